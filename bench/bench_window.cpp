// Runs the real main window on a desktop with the guard running, with marks on and with marks off,
// and compares what it costs the whole desktop with a bare FLTK 1 ms timer in a window of the same
// size on the same display in the same run.
//
//   bench_window [--against BUILD_DIR] [SECONDS [BLOCK_SECONDS]]
//
// Each contender is a process of its own: the bare timer (FLTK's alone, in a window that shows
// nothing), an empty TTimer (the application's loop, no window; the sampling rate is measured
// against it), the floor (the two round trips per tick that the step and the guard need, in pure
// XCB; once more with its marks sent once per frame), this build's program with marks on and with
// "farbige Pixel" unchecked and, with
// --against, the program of another build (its bench/bench_window) with marks on.  They take turns
// in blocks of BLOCK_SECONDS (default 1), one at a time, the order rotating from round to round,
// until each has run SECONDS (default 10); so all see the same load on a shared machine, and none
// delays another.  Their windows stay mapped side by side all the while.
//
// Beside each contender's own CPU it counts the X server's (the peer of the display connection
// unless $TAMBLOR_XSERVER_PID names it), the compositor's ($TAMBLOR_COMPOSITOR_PID, or the window
// manager's, $TAMBLOR_WM_PID, where it composites itself), the window manager's where that is
// another process, and the screen's updates (see ScreenUpdates).
//
//   bench_window --contender program|program-marks-off|bare|empty|floor|floor-marks-per-frame
//                [LEFT TOP [WIDTH HEIGHT]]
//
// is one contender: it prepares itself, says "ready" (the program adds its window's width and
// height), and then answers each "run SECONDS" on its standard input with one line of what that
// block did.  A window is placed at LEFT, TOP; the bare timer's is WIDTH x HEIGHT.

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/extensions/Xdamage.h>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "platform/application.h"
#include "platform/event_loop.h"
#include "platform/pixel_transfer.h"
#include "platform/timer.h"
#include "ui/Unit1.h"
#include "ui/program.h"

using namespace tamblor;
using Clock = std::chrono::steady_clock;

namespace {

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

// CPU time of another process, all its threads; nullopt when it cannot be read.  The
// scheduler's own count is in nanoseconds, where /proc/PID/stat counts clock ticks of 10 ms.
std::optional<double> ProcessCpu(long pid) {
  if (pid <= 0) return std::nullopt;
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  double seconds = 0;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long ran = 0;
    if (!(in >> ran)) continue;
    seconds += static_cast<double>(ran) * 1e-9;
    any = true;
  }
  if (!any) return std::nullopt;
  return seconds;
}

long PidFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atol(value) : 0;
}

// The X server: as named, else the peer of a connection to the display.
long XServerPid() {
  if (const long pid = PidFromEnvironment("TAMBLOR_XSERVER_PID")) return pid;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  ucred peer{};
  socklen_t length = sizeof peer;
  const bool known =
      getsockopt(ConnectionNumber(display), SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0;
  XCloseDisplay(display);
  return known ? peer.pid : 0;
}

std::string Processors() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) != 0) return "?";
  std::string list;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &set)) {
      if (!list.empty()) list += ',';
      list += std::to_string(cpu);
    }
  return list;
}

// ---- a contender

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
      const unsigned int image = transfer.Ask(requests, pixmap, 0, count, 4);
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

// ---- the harness

// The processes counted beside each contender's own.
struct Desktop {
  long server = 0;
  long compositor = 0;
  long wm = 0;  // only where it does not composite itself
};

// The process that composites: the compositor where it is one of its own, else the window
// manager where the screen's compositing selection has an owner (xfwm4 with its compositor,
// kwin, mutter).
long CompositorPid() {
  if (const long pid = PidFromEnvironment("TAMBLOR_COMPOSITOR_PID")) return pid;
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 0;
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  const bool compositing =
      XGetSelectionOwner(display, XInternAtom(display, selection.c_str(), False)) != None;
  XCloseDisplay(display);
  return compositing ? PidFromEnvironment("TAMBLOR_WM_PID") : 0;
}

std::string ProcessName(long pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/comm");
  std::string name;
  std::getline(in, name);
  return name.empty() ? "?" : name;
}

// How often the screen's pixels change, from the X server's damage reports on the root window.
// The root's damage covers all that is drawn onto the screen inside it, children included, and
// with them the compositor's overlay window; what redirected windows draw into their own pixmaps
// is not on the screen and does not count.  So with a compositor this counts its paints of the
// screen, on the root or the overlay, and without one every drawing that reaches the screen.  The
// watcher maps, redirects and takes nothing: it only looks.  It takes each report at once and then
// waits for the next; changes made before it got round to that count as one.  Reports less than
// 0.3 ms apart are one update: kwin copies each changed rectangle of a frame by itself, about
// 0.1 ms apart, where picom's and xfwm4's paints at a thousand a second lie 0.4 ms apart or more.
class ScreenUpdates {
 public:
  struct Counts {
    long long reports, updates;
  };

  ScreenUpdates() : display_(XOpenDisplay(nullptr)) {
    int error = 0;
    if (!display_ || !XDamageQueryExtension(display_, &damageEvent_, &error))
      throw std::runtime_error("no DAMAGE extension to count the screen's updates");
    damage_ = XDamageCreate(display_, DefaultRootWindow(display_), XDamageReportNonEmpty);
    XFlush(display_);
    thread_ = std::thread([this] { Watch(); });
  }

  ~ScreenUpdates() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const auto n = write(stop_, &one, sizeof one);
    thread_.join();
    XDamageDestroy(display_, damage_);
    XCloseDisplay(display_);
    close(stop_);
  }

  ScreenUpdates(const ScreenUpdates&) = delete;
  ScreenUpdates& operator=(const ScreenUpdates&) = delete;

  Counts Now() const { return {reports_.load(), updates_.load()}; }

 private:
  void Watch() {
    auto last = Clock::now();
    for (;;) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type != damageEvent_ + XDamageNotify) continue;
        const auto now = Clock::now();
        ++reports_;
        if (now - last >= std::chrono::microseconds(300)) ++updates_;
        last = now;
        XDamageSubtract(display_, damage_, None, None);
      }
      XFlush(display_);
      pollfd wake[2] = {{ConnectionNumber(display_), POLLIN, 0}, {stop_, POLLIN, 0}};
      poll(wake, 2, -1);
      if (wake[1].revents) return;
    }
  }

  Display* display_;
  int damageEvent_ = 0;
  Damage damage_ = 0;
  const int stop_ = eventfd(0, EFD_CLOEXEC);
  std::atomic<long long> reports_{0}, updates_{0};
  std::thread thread_;
};

struct Tally {
  double seconds = 0;
  double events = 0;
  double cpu = 0;
  double server = 0;
  double compositor = 0;
  double wm = 0;
  double reports = 0;
  double updates = 0;
  double guardTicks = 0;
  double guardHeld = 0;
  long long trials = 0, hits = 0;
};

class Contender {
 public:
  Contender(std::string name, std::vector<std::string> argv) : name_(std::move(name)) {
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("no pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("cannot fork");
    if (pid_ == 0) {
      dup2(in[0], STDIN_FILENO);
      dup2(out[1], STDOUT_FILENO);
      std::vector<char*> args;
      for (auto& a : argv) args.push_back(a.data());
      args.push_back(nullptr);
      execv(args[0], args.data());
      std::fprintf(stderr, "bench_window: cannot run %s\n", args[0]);
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    to_ = fdopen(in[1], "w");
    from_ = fdopen(out[0], "r");
    ready_ = Line();
    if (ready_.rfind("ready", 0) != 0) throw std::runtime_error(name_ + " did not get ready");
  }

  ~Contender() {
    if (to_) {
      std::fputs("quit\n", to_);
      std::fclose(to_);
    }
    if (from_) std::fclose(from_);
    if (pid_ > 0) waitpid(pid_, nullptr, 0);
  }

  Contender(const Contender&) = delete;
  Contender& operator=(const Contender&) = delete;

  const std::string& Name() const { return name_; }
  const Tally& Total() const { return tally_; }

  // The program's window size, as it said when it got ready.
  std::pair<int, int> WindowSize() const {
    int width = 0, height = 0;
    if (std::sscanf(ready_.c_str(), "ready %d %d", &width, &height) != 2)
      throw std::runtime_error(name_ + " did not say its window's size");
    return {width, height};
  }

  void Run(double block, const Desktop& desktop, const ScreenUpdates& screen) {
    const double server0 = ProcessCpu(desktop.server).value_or(0);
    const double compositor0 = ProcessCpu(desktop.compositor).value_or(0);
    const double wm0 = ProcessCpu(desktop.wm).value_or(0);
    const ScreenUpdates::Counts screen0 = screen.Now();
    std::fprintf(to_, "run %.6f\n", block);
    std::fflush(to_);
    const std::string answer = Line();
    const ScreenUpdates::Counts screen1 = screen.Now();
    tally_.reports += static_cast<double>(screen1.reports - screen0.reports);
    tally_.updates += static_cast<double>(screen1.updates - screen0.updates);
    tally_.server += ProcessCpu(desktop.server).value_or(0) - server0;
    tally_.compositor += ProcessCpu(desktop.compositor).value_or(0) - compositor0;
    tally_.wm += ProcessCpu(desktop.wm).value_or(0) - wm0;
    double seconds = 0, cpu = 0, events = 0, guardTicks = 0, guardHeld = 0;
    long long trials = 0, hits = 0;
    const int n = std::sscanf(answer.c_str(), "%lf %lf %lf %lf %lf %lld %lld", &seconds, &cpu,
                              &events, &guardTicks, &guardHeld, &trials, &hits);
    if (n < 3) throw std::runtime_error(name_ + " answered \"" + answer + "\"");
    tally_.seconds += seconds;
    tally_.cpu += cpu;
    tally_.events += events;
    tally_.guardTicks += guardTicks;
    tally_.guardHeld += guardHeld;
    if (n == 7) {
      tally_.trials = trials;
      tally_.hits = hits;
    }
  }

 private:
  std::string Line() {
    char buffer[512];
    if (!std::fgets(buffer, sizeof buffer, from_)) throw std::runtime_error(name_ + " ended early");
    std::string line(buffer);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    return line;
  }

  std::string name_;
  pid_t pid_ = -1;
  FILE* to_ = nullptr;
  FILE* from_ = nullptr;
  std::string ready_;
  Tally tally_;
};

std::string SelfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) throw std::runtime_error("cannot find this program");
  return std::string(path, static_cast<std::size_t>(n));
}

// CPU seconds of each side over some span; the whole desktop is their sum.
struct Sides {
  double program, server, compositor, wm;
  double Whole() const { return program + server + compositor + wm; }
};

Sides Scaled(const Tally& t, double by) {
  return {t.cpu * by, t.server * by, t.compositor * by, t.wm * by};
}

Sides PerSecond(const Tally& t) {
  return Scaled(t, 1000 / t.seconds);
}

Sides PerThousand(const Tally& t) {
  return Scaled(t, 1000 / t.events);
}

void Goal(const std::string& what, bool met) {
  std::printf("  %-58s %s\n", what.c_str(), met ? "met" : "MISSED");
}

// One row of figures, "-" for a process that is not counted.
void Row(const std::string& name, const Sides& sides, const Desktop& desktop, const char* format,
         const std::string& tail) {
  const auto cell = [format](bool counted, double value) {
    char text[32] = "-";
    if (counted) std::snprintf(text, sizeof text, format, value);
    std::printf(" %10s", text);
  };
  std::printf("  %-18s", name.c_str());
  cell(true, sides.program);
  cell(desktop.server > 0, sides.server);
  cell(desktop.compositor > 0, sides.compositor);
  cell(desktop.wm > 0, sides.wm);
  cell(true, sides.Whole());
  std::printf("%s\n", tail.c_str());
}

void Heading(const char* last) {
  std::printf("  %-18s %10s %10s %10s %10s %10s%s\n", "", "program", "X server", "compositor", "wm",
              "desktop", last);
}

int Harness(const std::string& against, double total, double blockLength) {
  const int blocks = std::max(1, static_cast<int>(total / blockLength + 0.5));
  const double block = total / blocks;
  Desktop desktop{XServerPid(), CompositorPid(), PidFromEnvironment("TAMBLOR_WM_PID")};
  if (desktop.wm == desktop.compositor) desktop.wm = 0;
  const ScreenUpdates screen;
  const std::string self = SelfPath();
  const auto start = [&self](const std::string& name, std::vector<std::string> args) {
    args.insert(args.begin(), {self, "--contender"});
    return std::make_unique<Contender>(name, std::move(args));
  };

  // Two rows of windows: the programs above, the program with marks off and the bare timer below.
  const auto program = start("marks on", {"program", "20", "40"});
  const auto unmarked = start("marks off", {"program-marks-off", "20", "400"});
  const auto [width, height] = program->WindowSize();
  const auto bare =
      start("bare timer", {"bare", "520", "400", std::to_string(width), std::to_string(height)});
  const auto empty = start("empty TTimer", {"empty"});
  const auto floor = start("floor", {"floor"});
  const auto floorPerFrame = start("floor, per frame", {"floor-marks-per-frame"});
  std::unique_ptr<Contender> other;
  if (!against.empty())
    other = std::make_unique<Contender>(
        "against", std::vector<std::string>{against + "/bench/bench_window", "--contender",
                                            "program", "520", "40"});
  std::vector<Contender*> turns{bare.get(),          empty.get(),   floor.get(),
                                floorPerFrame.get(), program.get(), unmarked.get()};
  if (other) turns.push_back(other.get());
  // Between blocks a pause counted for no one: the paints that a block's end leaves behind (the
  // button's new caption, the compositor's frame after it) do not land in the next one's count.
  for (int round = 0; round < blocks; ++round)
    for (std::size_t k = 0; k < turns.size(); ++k) {
      turns[(k + static_cast<std::size_t>(round)) % turns.size()]->Run(block, desktop, screen);
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }

  const char* cell = std::getenv("TAMBLOR_DESKTOP");
  std::printf("bench_window: desktop %s, %d blocks of %.2f s each per contender, processors %s\n",
              cell ? cell : "?", blocks, block, Processors().c_str());
  std::printf("counted: the contender, the X server (%ld)", desktop.server);
  if (desktop.compositor > 0)
    std::printf(", the compositor %s (%ld)", ProcessName(desktop.compositor).c_str(),
                desktop.compositor);
  if (desktop.wm > 0)
    std::printf(", the window manager %s (%ld)", ProcessName(desktop.wm).c_str(), desktop.wm);
  std::printf(
      ";\n  screen updates: the root window's damage reports, those < 0.3 ms apart as one; where "
      "one composites, its paints\n");

  const double emptyRate = empty->Total().events / empty->Total().seconds;
  std::vector<Contender*> programs{program.get(), unmarked.get()};
  if (other) programs.push_back(other.get());
  std::printf("rate per second:\n");
  std::printf("  %-18s %10.1f ticks\n", "bare timer", bare->Total().events / bare->Total().seconds);
  std::printf("  %-18s %10.1f ticks\n", "empty TTimer", emptyRate);
  for (const Contender* c : {floor.get(), floorPerFrame.get()})
    std::printf("  %-18s %10.1f ticks\n", c->Name().c_str(),
                c->Total().events / c->Total().seconds);
  for (const Contender* c : programs) {
    const Tally& t = c->Total();
    std::printf("  %-18s %10.1f samples, %.3f x the empty TTimer's\n", c->Name().c_str(),
                t.events / t.seconds, t.events / t.seconds / emptyRate);
  }

  std::vector<Contender*> rows{bare.get(), floor.get(), floorPerFrame.get()};
  rows.insert(rows.end(), programs.begin(), programs.end());
  std::printf("CPU ms per second of wall clock:\n");
  Heading("  screen updates/s (damage reports/s)");
  for (const Contender* c : rows) {
    char updates[48];
    const Tally& t = c->Total();
    std::snprintf(updates, sizeof updates, " %17.1f (%.1f)", t.updates / t.seconds,
                  t.reports / t.seconds);
    Row(c->Name(), PerSecond(t), desktop, "%.1f", updates);
  }
  const double bareWhole = PerThousand(bare->Total()).Whole();
  std::printf(
      "CPU per 1000 samples (ticks) as a multiple of the bare timer's whole desktop, %.4f s:\n",
      bareWhole);
  Heading("");
  for (const Contender* c : rows) {
    const Sides s = PerThousand(c->Total());
    Row(c->Name(),
        {s.program / bareWhole, s.server / bareWhole, s.compositor / bareWhole, s.wm / bareWhole},
        desktop, "%.2f", "");
  }
  for (const Contender* c : programs) {
    const Tally& t = c->Total();
    std::printf(
        "%s: guard ticks per second %.1f (%.0f held the sampling); trials %lld, hits %lld, "
        "4 x hits / trials %.5f\n",
        c->Name().c_str(), t.guardTicks / t.seconds, t.guardHeld, t.trials, t.hits,
        t.trials ? 4.0 * static_cast<double>(t.hits) / static_cast<double>(t.trials) : 0.0);
  }

  const Tally& on = program->Total();
  const Sides onCpu = PerThousand(on);
  if (other) {
    const Tally& before = other->Total();
    const Sides beforeCpu = PerThousand(before);
    std::printf("this build against %s, per 1000 samples, both with marks on:\n", against.c_str());
    std::printf(
        "  program %.3f, X server %.3f, compositor %.3f, whole desktop %.3f; screen updates "
        "%.3f, rate %.3f\n",
        onCpu.program / beforeCpu.program, onCpu.server / beforeCpu.server,
        onCpu.compositor / beforeCpu.compositor, onCpu.Whole() / beforeCpu.Whole(),
        (on.updates / on.seconds) / (before.updates / before.seconds),
        (on.events / on.seconds) / (before.events / before.seconds));
  }
  std::printf("goals:\n");
  Goal("rate >= 0.99 x empty TTimer's", on.events / on.seconds >= 0.99 * emptyRate);
  Goal("screen updates <= 65 per second with marks on", on.updates / on.seconds <= 65);
  Goal("whole desktop with marks on <= 1.25 x with marks off",
       onCpu.Whole() <= 1.25 * PerThousand(unmarked->Total()).Whole());
  if (desktop.compositor == 0) {
    Goal("program CPU <= 3.0 x the bare timer's whole desktop", onCpu.program <= 3.0 * bareWhole);
    Goal("X server CPU <= 2.5 x the bare timer's whole desktop", onCpu.server <= 2.5 * bareWhole);
  }
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (!args.empty() && args[0] == "--contender") {
      const std::string kind = args.size() >= 2 ? args[1] : "";
      auto number = [&args](std::size_t k, int otherwise) {
        return args.size() > k ? std::atoi(args[k].c_str()) : otherwise;
      };
      if (kind == "bare")
        return BareTimer(number(2, 20), number(3, 40), number(4, 360), number(5, 260));
      if (kind == "empty") return EmptyTimer();
      if (kind == "floor" || kind == "floor-marks-per-frame")
        return Floor(kind == "floor-marks-per-frame");
      if (kind == "program" || kind == "program-marks-off")
        return Program(number(2, 20), number(3, 40), kind == "program");
      std::fprintf(stderr,
                   "usage: bench_window --contender "
                   "program|program-marks-off|bare|empty|floor|floor-marks-per-frame "
                   "[LEFT TOP [WIDTH HEIGHT]]\n");
      return 2;
    }
    std::string against;
    if (args.size() >= 2 && args[0] == "--against") {
      against = args[1];
      args.erase(args.begin(), args.begin() + 2);
    }
    const double total = !args.empty() ? std::atof(args[0].c_str()) : 10.0;
    const double blockLength = args.size() > 1 ? std::atof(args[1].c_str()) : 1.0;
    if (!(total > 0) || !(blockLength > 0)) {
      std::fprintf(stderr, "usage: bench_window [--against BUILD_DIR] [SECONDS [BLOCK_SECONDS]]\n");
      return 2;
    }
    signal(SIGPIPE, SIG_IGN);
    return Harness(against, total, blockLength);
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "bench_window: %s\n", fault.what());
    return 1;
  }
}
