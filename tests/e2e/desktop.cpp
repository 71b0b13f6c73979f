/*
 * Gives the end-to-end tests a measure of how a run's hits compare with the disc on the screen,
 * and two sources of disturbance: windows that move and a window that comes and goes. The disc's
 * share is taken from a screenshot, and the deviation of the observed hits from it is counted in
 * sigmas. Each source opens its own X connection, works from its own thread until an atomic flag
 * is set, and joins that thread before it destroys windows or closes the connection.
 */
#include "tests/e2e/desktop.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <random>
#include <stdexcept>

namespace tamblor::e2e {
namespace {

// Xlib's default handler ends the process on an error reply; returning from here lets the test go
// on.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

}  // namespace

std::string DesktopCell() {
  const char* cell = std::getenv("TAMBLOR_DESKTOP");
  return cell && *cell ? cell : "openbox";
}

// Hidden pixels are left out of the count but stay in the divisor: 60 disc pixels in a 10 x 10
// square, 12 of them hidden, give 0.48.
double DiscShare(const Screenshot& square, Rect hidden) {
  long long disc = 0;
  for (int y = 0; y < square.height; ++y)
    for (int x = 0; x < square.width; ++x) {
      const std::uint32_t c = square.At(x, y);
      disc += !hidden.Contains({x, y}) && (c == kWhite || c == kBlack || c == kBlue);
    }
  return static_cast<double>(disc) / (square.width * square.height);
}

// Needs `expected` strictly between 0 and 1, or sigma is zero. With 7900 hits in 10000 trials
// against 0.78, sigma is about 0.00414 and the result about 2.4.
double Share::Sigmas() const {
  if (!trials) return 0;
  const double sigma = std::sqrt(expected * (1 - expected) / static_cast<double>(trials));
  return (Observed() - expected) / sigma;
}

std::ostream& operator<<(std::ostream& out, const Share& share) {
  return out << share.hits << " hits in " << share.trials << " trials: " << share.Observed()
             << " against the disc's share " << share.expected << ", " << share.Sigmas()
             << " sigma";
}

Mover::Mover(std::chrono::milliseconds period, std::chrono::milliseconds longest)
    : period_(period), longest_(std::max(period, longest)) {
  display_ = XOpenDisplay(nullptr);
  if (!display_) throw std::runtime_error("the mover cannot open the display");
  // The program's window may go while it is being moved.
  XSetErrorHandler(IgnoreXError);
}

Mover::~Mover() {
  // The thread uses `display_` and `paths_`, so it must have ended before either is taken down. It
  // sees the flag only after its current sleep.
  stop_ = true;
  if (thread_.joinable()) thread_.join();
  for (const Path& path : paths_)
    if (path.own) XDestroyWindow(display_, path.window);
  XCloseDisplay(display_);
}

void Mover::AddWindow(Rect from, Point to, std::uint32_t rgb, bool managed) {
  XSetWindowAttributes attributes{};
  attributes.override_redirect = !managed;
  attributes.background_pixel = PixelOf(display_, rgb);
  const ::Window window = XCreateWindow(
      display_, DefaultRootWindow(display_), from.x, from.y, static_cast<unsigned>(from.width),
      static_cast<unsigned>(from.height), 0, CopyFromParent, InputOutput, CopyFromParent,
      CWOverrideRedirect | CWBackPixel, &attributes);
  if (managed) {
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PWinGravity;
    hints.x = from.x;
    hints.y = from.y;
    hints.width = from.width;
    hints.height = from.height;
    hints.win_gravity = StaticGravity;
    XSetWMNormalHints(display_, window, &hints);
    XStoreName(display_, window, "Mover");
  }
  XMapWindow(display_, window);
  XSync(display_, False);
  paths_.push_back({window, {from.x, from.y}, to, true});
}

void Mover::AddForeign(::Window window, Point from, Point to) {
  paths_.push_back({window, from, to, false});
}

// Add every window before this call: the thread reads `paths_` without a lock.
void Mover::Start() {
  thread_ = std::thread([this] { Run(); });
}

void Mover::Run() {
  bool there = false;
  const bool sway = SwayRuns();
  auto next = std::chrono::steady_clock::now();
  // A fixed seed gives the same sequence of waits in each run.
  std::minstd_rand random(1);
  std::uniform_int_distribution<long long> wait(period_.count(), longest_.count());
  while (!stop_) {
    there = !there;
    for (const Path& path : paths_) {
      const Point at = there ? path.to : path.from;
      if (sway && !path.own)
        SwayMove(path.window, at);
      else
        XMoveWindow(display_, path.window, at.x, at.y);
    }
    XSync(display_, False);
    ++moves_;
    // The schedule advances from the last due time, not from now, so time spent on moving does not
    // lengthen the period.
    next += std::chrono::milliseconds(wait(random));
    std::this_thread::sleep_until(next);
  }
}

Flicker::Flicker(Rect area, std::chrono::milliseconds shown, std::chrono::milliseconds hidden) {
  display_ = XOpenDisplay(nullptr);
  if (!display_) throw std::runtime_error("the flicker cannot open the display");
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = PixelOf(display_, 0xFF8000);
  window_ = XCreateWindow(display_, DefaultRootWindow(display_), area.x, area.y,
                          static_cast<unsigned>(area.width), static_cast<unsigned>(area.height), 0,
                          CopyFromParent, InputOutput, CopyFromParent,
                          CWOverrideRedirect | CWBackPixel, &attributes);
  // Each phase lasts its time from when the server has done the change: on a busy server a
  // schedule that fell behind would leave the window away for no time at all.
  thread_ = std::thread([this, shown, hidden] {
    while (!stop_) {
      XMapRaised(display_, window_);
      XSync(display_, False);
      std::this_thread::sleep_for(shown);
      XUnmapWindow(display_, window_);
      XSync(display_, False);
      std::this_thread::sleep_for(hidden);
    }
  });
}

Flicker::~Flicker() {
  // The flag is read once per cycle, so the join may take up to `shown` plus `hidden`.
  stop_ = true;
  thread_.join();
  XDestroyWindow(display_, window_);
  XCloseDisplay(display_);
}

}  // namespace tamblor::e2e
