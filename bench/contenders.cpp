// The contenders, each run as a process of its own by the harness: the bare timer (FLTK's alone, in
// a window that shows nothing), an empty TTimer (the application's loop, no window; the sampling
// rate is measured against it), the floor (the two round trips per tick that the step and the
// guard need, in pure XCB; once more with its marks sent once per frame) and the program with
// marks on or with "farbige Pixel" unchecked.  A window is placed at LEFT, TOP; the bare timer's
// is WIDTH x HEIGHT.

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
#include <stdexcept>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/event_loop.h"
#include "platform/pixel_transfer.h"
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

// The least any build of the program can cost: per 1 ms tick the two round trips the step and
// the guard need one after the other (3 reads, then the blue mark, the fourth read and 12 reads
// in one write), over a connection of its own with nothing else to do: no toolkit, no events,
// no judgement of what the reads show.  With `marksPerFrame` the marks are held back and go out
// together once per frame of a 60 Hz display: what that saves the desktop.
int Floor(bool marksPerFrame) {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) throw std::runtime_error("cannot open the display");
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  // Below the programs' windows, where no window manager puts it over them, and beside the
  // other floor's, so that the marks of each reach the screen.
  const std::uint32_t attributes[] = {screen->white_pixel, 1};
  xcb_create_window(c, screen->root_depth, window, screen->root, 900,
                    static_cast<std::int16_t>(marksPerFrame ? 520 : 640), 120, 100, 0,
                    XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                    XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, attributes);
  xcb_map_window(c, window);
  const xcb_pixmap_t slots = xcb_generate_id(c);
  xcb_create_pixmap(c, screen->root_depth, slots, window, 16, 1);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const std::uint32_t values[] = {0, 0};
  xcb_create_gc(c, gc, slots, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values);
  static x::PixelTransfer transfer;
  transfer.Open(c);
  static xcb_connection_t* connection = c;
  static x::RequestWriter requests(c);
  static xcb_window_t shown = window;
  static xcb_pixmap_t pixmap = slots;
  static xcb_gcontext_t context = gc;
  static int timer = timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  static bool perFrame = marksPerFrame;
  return Serve([](Clock::time_point end) {
    // Written as the program writes them.
    const auto copy = [](int count) {
      for (int i = 0; i < count; ++i)
        requests.CopyArea(shown, pixmap, context, static_cast<std::int16_t>(10 + i), 10,
                          static_cast<std::int16_t>(i), 0, 1, 1);
      const unsigned int image = transfer.Ask(requests, pixmap, 0, count, 4, 0);
      requests.Send();
      return image;
    };
    const itimerspec every{{0, 1000000}, {0, 1000000}};
    timerfd_settime(timer, 0, &every, nullptr);
    std::int64_t ticks = 0;
    std::vector<xcb_point_t> marks;
    auto frame = Clock::now();
    while (Clock::now() < end) {
      pollfd wake{timer, POLLIN, 0};
      poll(&wake, 1, -1);
      std::uint64_t expirations = 0;
      [[maybe_unused]] const auto n = read(timer, &expirations, sizeof expirations);
      ++ticks;
      std::free(xcb_wait_for_reply(connection, copy(3), nullptr));
      const xcb_point_t mark{static_cast<std::int16_t>(20 + ticks % 80),
                             static_cast<std::int16_t>(20 + ticks / 80 % 60)};
      if (!perFrame) {
        requests.PolyPoint(shown, context, {&mark, 1});
      } else {
        marks.push_back(mark);
        if (const auto now = Clock::now(); now - frame >= std::chrono::microseconds(16667)) {
          xcb_poly_point(connection, XCB_COORD_MODE_ORIGIN, shown, context,
                         static_cast<std::uint32_t>(marks.size()), marks.data());
          marks.clear();
          frame = now;
        }
      }
      // The fourth read and the guard's twelve, in one image.
      std::free(xcb_wait_for_reply(connection, copy(13), nullptr));
    }
    const itimerspec off{};
    timerfd_settime(timer, 0, &off, nullptr);
    return std::to_string(ticks);
  });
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
  if (kind == "floor" || kind == "floor-marks-per-frame")
    return Floor(kind == "floor-marks-per-frame");
  if (kind == "program" || kind == "program-marks-off")
    return Program(number(0, 20), number(1, 40), kind == "program");
  std::fprintf(stderr,
               "usage: bench_window --contender "
               "program|program-marks-off|bare|empty|floor|floor-marks-per-frame "
               "[LEFT TOP [WIDTH HEIGHT]]\n");
  return 2;
}

}  // namespace tamblor::bench
