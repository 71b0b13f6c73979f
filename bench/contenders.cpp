// The contenders, each run as a process of its own by the harness: the bare timer (FLTK's alone, in
// a window that shows nothing), an empty TTimer (the application's loop, no window; the sampling
// rate is measured against it), the floor (one round trip per tick and the marks once per frame,
// in pure XCB) and the program with marks on or with "farbige Pixel" unchecked.  A window is
// placed at LEFT, TOP; the bare timer's and the floor's are WIDTH x HEIGHT.

#include "bench/contenders.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <poll.h>
#include <sys/resource.h>
#include <sys/timerfd.h>
#include <unistd.h>
#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "platform/application.h"
#include "platform/event_loop.h"
#include "platform/timer.h"
#include "ui/Unit1.h"
#include "ui/program.h"

namespace tamblor::bench {
namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

Clock::duration Duration(double seconds) {
  return std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
}

// User plus system time of this process.
double OwnCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

bool PumpUntil(bool (*done)(), Clock::duration timeout) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= end) return false;
    Fl::wait(0.01);
  }
  return true;
}

// The next command from standard input, read while the event loop goes on.
std::string NextCommand() {
  static std::string pending;
  static bool closed = false;
  for (;;) {
    if (const auto end = pending.find('\n'); end != std::string::npos) {
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      return line;
    }
    if (closed) return "quit";
    bool arrived = false;
    Fl::add_fd(
        STDIN_FILENO, FL_READ, [](int, void* flag) { *static_cast<bool*>(flag) = true; }, &arrived);
    while (!arrived) Fl::wait(1e20);
    Fl::remove_fd(STDIN_FILENO);
    char bytes[256];
    const ssize_t n = read(STDIN_FILENO, bytes, sizeof bytes);
    if (n <= 0)
      closed = true;
    else
      pending.append(bytes, static_cast<std::size_t>(n));
  }
}

// Runs the blocks the harness asks for; `block` runs one and returns its events.
template <typename Block>
int Serve(Block block, const std::string& ready = "ready") {
  std::printf("%s\n", ready.c_str());
  std::fflush(stdout);
  for (std::string command; (command = NextCommand()) != "quit";) {
    double seconds = 0;
    if (std::sscanf(command.c_str(), "run %lf", &seconds) != 1) continue;
    const double cpu0 = OwnCpu();
    const auto start = Clock::now();
    const std::string events = block(start + Duration(seconds));
    std::printf("%.6f %.6f %s\n", Seconds(Clock::now() - start), OwnCpu() - cpu0, events.c_str());
    std::fflush(stdout);
  }
  return 0;
}

std::int64_t bareTicks = 0;

void BareTick(void*) {
  ++bareTicks;
  Fl::repeat_timeout(0.001, BareTick);
}

// FLTK's own 1 ms timer with nothing to do, with a window like the program's that shows nothing.
int BareTimer(int left, int top, int width, int height) {
  static Fl_Window window(left, top, width, height, "bare timer");
  window.end();
  window.show();
  if (!PumpUntil([] { return window.visible() != 0; }, std::chrono::seconds(10)))
    throw std::runtime_error("the bare timer's window did not show");
  const auto settle = Clock::now() + std::chrono::milliseconds(300);
  while (Clock::now() < settle) Fl::wait(0.01);
  return Serve([](Clock::time_point end) {
    const std::int64_t ticks0 = bareTicks;
    Fl::add_timeout(0.001, BareTick);
    for (auto now = Clock::now(); now < end; now = Clock::now()) Fl::wait(Seconds(end - now));
    Fl::remove_timeout(BareTick);
    return std::to_string(bareTicks - ticks0);
  });
}

// An empty TTimer of 1 ms in the application's loop, without a window: what the sampling rate
// is measured against.
int EmptyTimer() {
  TApplication application;
  static std::int64_t ticks = 0;
  static TTimer timer;
  timer.SetEnabled(false);
  timer.SetInterval(1);
  timer.OnTimer = [](TObject*) { ++ticks; };
  return Serve([](Clock::time_point end) {
    const std::int64_t ticks0 = ticks;
    timer.SetEnabled(true);
    RunEventLoopUntil([end] { return Clock::now() >= end; });
    timer.SetEnabled(false);
    return std::to_string(ticks - ticks0);
  });
}

// The application's own loop until `end`; a timeout makes sure it looks then.
void RunProgramUntil(Clock::time_point end) {
  static bool due = false;
  due = false;
  const auto wake = [](void*) { due = true; };
  Fl::add_timeout(std::max(Seconds(end - Clock::now()), 0.0), wake);
  RunEventLoopUntil([] { return due; });
  Fl::remove_timeout(wake);
}

// The least any build of the program can cost: per 1 ms tick one round trip that reads one pixel
// of its window, and the ticks' marks drawn together once per frame of a 60 Hz display, in a
// window of the program's size, over a connection of its own in pure XCB.  It waits for its timer
// and its connection at once, as any program with a window must, and does nothing else: no
// toolkit, no judgement of what it reads.
class Floor {
 public:
  Floor(int left, int top, int width, int height)
      : connection_(xcb_connect(nullptr, nullptr)),
        timer_(timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC)) {
    if (xcb_connection_has_error(connection_)) throw std::runtime_error("cannot open the display");
    Show(left, top, width, height);
  }

  std::int64_t RunUntil(Clock::time_point end) {
    const itimerspec every{{0, 1000000}, {0, 1000000}};
    timerfd_settime(timer_, 0, &every, nullptr);
    std::int64_t ticks = 0;
    for (; Clock::now() < end; ++ticks) {
      AwaitTick();
      ReadOnePixel();
      Mark(ticks);
    }
    const itimerspec off{};
    timerfd_settime(timer_, 0, &off, nullptr);
    return ticks;
  }

 private:
  // A managed window where the harness puts it, shown once it has been exposed and settled.
  void Show(int left, int top, int width, int height) {
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
    const std::uint32_t attributes[] = {screen->white_pixel, XCB_EVENT_MASK_EXPOSURE};
    xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screen->root,
                      static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                      static_cast<std::uint16_t>(width), static_cast<std::uint16_t>(height), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_EVENT_MASK, attributes);
    const std::string_view name = "floor";
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NAME,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(name.size()), name.data());
    // WM_NORMAL_HINTS: the position and size are the user's, so that the manager keeps them.
    constexpr std::uint32_t kUserPosition = 1, kUserSize = 2;
    std::uint32_t hints[18] = {kUserPosition | kUserSize, static_cast<std::uint32_t>(left),
                               static_cast<std::uint32_t>(top), static_cast<std::uint32_t>(width),
                               static_cast<std::uint32_t>(height)};
    xcb_change_property(connection_, XCB_PROP_MODE_REPLACE, window_, XCB_ATOM_WM_NORMAL_HINTS,
                        XCB_ATOM_WM_SIZE_HINTS, 32, 18, hints);
    const std::uint32_t pen[] = {screen->black_pixel, 0};
    xcb_create_gc(connection_, gc_, window_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, pen);
    xcb_map_window(connection_, window_);
    xcb_flush(connection_);
    TakeEvents(Clock::now() + std::chrono::seconds(10), true);
    if (!exposed_) throw std::runtime_error("the floor's window did not show");
    TakeEvents(Clock::now() + std::chrono::milliseconds(300), false);
  }

  // Takes the events that come until `end`, or until the window is first exposed where
  // `untilExposed`.
  void TakeEvents(Clock::time_point end, bool untilExposed) {
    pollfd wake{xcb_get_file_descriptor(connection_), POLLIN, 0};
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        exposed_ = exposed_ || (event->response_type & 0x7f) == XCB_EXPOSE;
        std::free(event);
      }
      const auto now = Clock::now();
      if (now >= end || (untilExposed && exposed_)) return;
      poll(&wake, 1, static_cast<int>(Seconds(end - now) * 1000) + 1);
    }
  }

  // Events are taken from the connection only when it has some: a read that finds nothing would
  // be a system call of its own each tick.
  void AwaitTick() {
    pollfd wake[2] = {{timer_, POLLIN, 0}, {xcb_get_file_descriptor(connection_), POLLIN, 0}};
    for (;;) {
      while (xcb_generic_event_t* event = xcb_poll_for_queued_event(connection_)) std::free(event);
      poll(wake, 2, -1);
      if (wake[1].revents)
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) std::free(event);
      if (wake[0].revents) break;
    }
    std::uint64_t expirations = 0;
    [[maybe_unused]] const auto n = read(timer_, &expirations, sizeof expirations);
  }

  void ReadOnePixel() {
    const auto cookie =
        xcb_get_image(connection_, XCB_IMAGE_FORMAT_Z_PIXMAP, window_, 10, 10, 1, 1, ~0u);
    xcb_generic_error_t* error = nullptr;
    std::free(xcb_get_image_reply(connection_, cookie, &error));
    std::free(error);
  }

  // A random point of the square at each tick, as the program's marks fall, so that a
  // compositor repaints as much of the window for them; they go out with the next tick's read.
  void Mark(std::int64_t) {
    marks_.push_back(
        {static_cast<std::int16_t>(square_(random_)), static_cast<std::int16_t>(square_(random_))});
    const auto now = Clock::now();
    if (now - frame_ < std::chrono::microseconds(16667)) return;
    xcb_poly_point(connection_, XCB_COORD_MODE_ORIGIN, window_, gc_,
                   static_cast<std::uint32_t>(marks_.size()), marks_.data());
    marks_.clear();
    frame_ = now;
  }

  xcb_connection_t* connection_;
  const xcb_window_t window_ = xcb_generate_id(connection_);
  const xcb_gcontext_t gc_ = xcb_generate_id(connection_);
  const int timer_;
  bool exposed_ = false;
  std::vector<xcb_point_t> marks_;
  std::minstd_rand random_;
  std::uniform_int_distribution<int> square_{0, 162};
  Clock::time_point frame_ = Clock::now();
};

int RunFloor(int left, int top, int width, int height) {
  static Floor contender(left, top, width, height);
  return Serve([](Clock::time_point end) { return std::to_string(contender.RunUntil(end)); });
}

int Program(int left, int top, bool marks) {
  TApplication application;
  CreateProgramForms();
  Form1->Show();
  auto disc = [] { return Form1->Canvas().Pixel({100, 100}) == clWhite; };
  if (!PumpUntil(disc, std::chrono::seconds(10)))
    throw std::runtime_error("the main window did not show its disc");
  if (left >= 0) Form1->Window().position(left, top);
  Fl::flush();
  // Until the window manager has moved it and it has been drawn again.
  const auto settle = Clock::now() + std::chrono::milliseconds(300);
  while (Clock::now() < settle) Fl::wait(0.01);
  if (!PumpUntil(disc, std::chrono::seconds(10)))
    throw std::runtime_error("the moved main window did not show its disc");
  if (Form1->farbigePixel1.Checked() != marks) Form1->farbigePixel1Click(nullptr);

  static std::int64_t guardTicks = 0, guardHeld = 0;
  const TNotifyEvent guard = Form1->Timer2.OnTimer;
  Form1->Timer2.OnTimer = [guard](TObject* sender) {
    guard(sender);
    ++guardTicks;
    if (!Form1->Timer1.Enabled()) ++guardHeld;
  };

  // Start, let the first captions and the button changes settle, then pause.
  Form1->Start.Click();
  RunProgramUntil(Clock::now() + std::chrono::milliseconds(300));
  Form1->Stop.Click();
  RunProgramUntil(Clock::now() + std::chrono::milliseconds(100));

  return Serve(
      [](Clock::time_point end) {
        const std::int64_t samples0 = Zaehler.Versuche, guard0 = guardTicks, held0 = guardHeld;
        // "Weiter" resumes the run, "Stop" pauses it again.
        Form1->Stop.Click();
        RunProgramUntil(end);
        Form1->Stop.Click();
        char line[160];
        std::snprintf(
            line, sizeof line, "%lld %lld %lld %lld %lld",
            static_cast<long long>(Zaehler.Versuche - samples0),
            static_cast<long long>(guardTicks - guard0), static_cast<long long>(guardHeld - held0),
            static_cast<long long>(Zaehler.Versuche), static_cast<long long>(Zaehler.Treffer));
        return std::string(line);
      },
      "ready " + std::to_string(Form1->Window().w()) + " " + std::to_string(Form1->Window().h()));
}

}  // namespace

int RunContender(const std::string& kind, const std::vector<int>& numbers) {
  const auto number = [&numbers](std::size_t k, int otherwise) {
    return numbers.size() > k ? numbers[k] : otherwise;
  };
  if (kind == "bare")
    return BareTimer(number(0, 20), number(1, 40), number(2, 360), number(3, 260));
  if (kind == "empty") return EmptyTimer();
  if (kind == "floor")
    return RunFloor(number(0, 520), number(1, 400), number(2, 360), number(3, 260));
  if (kind == "program" || kind == "program-marks-off")
    return Program(number(0, 20), number(1, 40), kind == "program");
  std::fprintf(stderr,
               "usage: bench_window --contender "
               "program|program-marks-off|bare|empty|floor "
               "[LEFT TOP [WIDTH HEIGHT]]\n");
  return 2;
}

}  // namespace tamblor::bench
