// Runs the real main window with marks on and the guard running, and compares what it costs with
// a bare FLTK 1 ms timer on the same display in the same run.
//
//   bench_window [--against BUILD_DIR] [SECONDS [BLOCK_SECONDS]]
//
// Each contender is a process of its own: the bare timer (FLTK's alone, no window), an empty
// TTimer (the application's loop, no window; the sampling rate is measured against it), the
// floor (the two round trips per tick that the step and the guard need, in pure XCB), this
// build's program and, with --against, the program of another build (its bench/bench_window).  They
// take turns in blocks of BLOCK_SECONDS (default 1), one at a time, the order rotating from round
// to round, until each has run SECONDS (default 10); so all see the same load on a shared machine,
// and none delays another.  The X server is the peer of the display connection unless
// $TAMBLOR_XSERVER_PID names it; the window manager is counted when $TAMBLOR_WM_PID names it.
//
//   bench_window --contender program|bare|empty|floor [LEFT TOP]
//
// is one contender: it prepares itself, says "ready", and then answers each "run SECONDS" on
// its standard input with one line of what that block did.  The program's window is moved to
// LEFT, TOP so that two of them lie side by side.

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/timerfd.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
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
int Serve(Block block) {
  std::printf("ready\n");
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

// FLTK's own 1 ms timer with nothing to do, on an open display without a window.
int BareTimer() {
  Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error("cannot open the display");
  fl_open_display(display);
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
// no judgement of what the reads show.
int Floor() {
  xcb_connection_t* c = xcb_connect(nullptr, nullptr);
  if (xcb_connection_has_error(c)) throw std::runtime_error("cannot open the display");
  const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
  const xcb_window_t window = xcb_generate_id(c);
  // Below the programs' windows, where no window manager puts it over them.
  const std::uint32_t attributes[] = {screen->white_pixel, 1};
  xcb_create_window(c, screen->root_depth, window, screen->root, 20, 600, 200, 100, 0,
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
    while (Clock::now() < end) {
      pollfd wake{timer, POLLIN, 0};
      poll(&wake, 1, -1);
      std::uint64_t expirations = 0;
      [[maybe_unused]] const auto n = read(timer, &expirations, sizeof expirations);
      ++ticks;
      std::free(xcb_wait_for_reply(connection, copy(3), nullptr));
      requests.PolyPoint(shown, context, {20, 20});
      // The fourth read and the guard's twelve, in one image.
      std::free(xcb_wait_for_reply(connection, copy(13), nullptr));
    }
    const itimerspec off{};
    timerfd_settime(timer, 0, &off, nullptr);
    return std::to_string(ticks);
  });
}

int Program(int left, int top) {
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
  if (!Form1->farbigePixel1.Checked()) Form1->farbigePixel1Click(nullptr);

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

  return Serve([](Clock::time_point end) {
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
  });
}

// ---- the harness

struct Tally {
  double seconds = 0;
  double events = 0;
  double cpu = 0;
  double server = 0;
  double wm = 0;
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
    if (Line() != "ready") throw std::runtime_error(name_ + " did not get ready");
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

  void Run(double block, long server, long wm) {
    const double server0 = ProcessCpu(server).value_or(0);
    const double wm0 = ProcessCpu(wm).value_or(0);
    std::fprintf(to_, "run %.6f\n", block);
    std::fflush(to_);
    const std::string answer = Line();
    tally_.server += ProcessCpu(server).value_or(0) - server0;
    tally_.wm += ProcessCpu(wm).value_or(0) - wm0;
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
  Tally tally_;
};

std::string SelfPath() {
  char path[4096];
  const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  if (n <= 0) throw std::runtime_error("cannot find this program");
  return std::string(path, static_cast<std::size_t>(n));
}

void Goal(const std::string& what, bool met) {
  std::printf("  %-52s %s\n", what.c_str(), met ? "met" : "MISSED");
}

int Harness(const std::string& against, double total, double blockLength) {
  const int blocks = std::max(1, static_cast<int>(total / blockLength + 0.5));
  const double block = total / blocks;
  const long server = XServerPid();
  const long wm = PidFromEnvironment("TAMBLOR_WM_PID");
  const std::string self = SelfPath();

  std::vector<std::unique_ptr<Contender>> all;
  all.push_back(
      std::make_unique<Contender>("bare", std::vector<std::string>{self, "--contender", "bare"}));
  all.push_back(
      std::make_unique<Contender>("empty", std::vector<std::string>{self, "--contender", "empty"}));
  all.push_back(
      std::make_unique<Contender>("floor", std::vector<std::string>{self, "--contender", "floor"}));
  all.push_back(std::make_unique<Contender>(
      "program", std::vector<std::string>{self, "--contender", "program", "20", "40"}));
  if (!against.empty())
    all.push_back(std::make_unique<Contender>(
        "against", std::vector<std::string>{against + "/bench/bench_window", "--contender",
                                            "program", "520", "40"}));

  for (int round = 0; round < blocks; ++round)
    for (std::size_t k = 0; k < all.size(); ++k)
      all[(k + static_cast<std::size_t>(round)) % all.size()]->Run(block, server, wm);

  const Tally& bare = all[0]->Total();
  const double bareRate = bare.events / bare.seconds;
  const double bareCpu = bare.cpu / (bare.events / 1000);
  const double bareServer = bare.server / (bare.events / 1000);
  std::printf("bench_window: %d blocks of %.2f s each per contender, processors %s\n", blocks,
              block, Processors().c_str());
  std::printf("bare timer ticks per second    %8.1f  (%.0f in %.2f s)\n", bareRate, bare.events,
              bare.seconds);
  std::printf("bare timer CPU s per 1000      %8.4f  (X server %.4f)\n", bareCpu, bareServer);
  const Tally& empty = all[1]->Total();
  const double emptyRate = empty.events / empty.seconds;
  std::printf("empty TTimer ticks per second  %8.1f  (CPU s per 1000 %.4f)\n", emptyRate,
              empty.cpu / (empty.events / 1000));
  const Tally& floor = all[2]->Total();
  const double floorCpu = floor.cpu / (floor.events / 1000);
  const double floorServer = floor.server / (floor.events / 1000);
  std::printf("two round trips per tick, pure XCB (the floor):\n");
  std::printf("  CPU s per 1000               %8.4f  (%.2f x bare)\n", floorCpu,
              floorCpu / bareCpu);
  if (server > 0)
    std::printf("  X server CPU s per 1000      %8.4f  (%.2f x bare)\n", floorServer,
                floorServer / bareCpu);

  struct Figures {
    double rate, cpu, server;
  };
  std::vector<Figures> figures;
  for (std::size_t k = 3; k < all.size(); ++k) {
    const Tally& t = all[k]->Total();
    const double thousands = t.events / 1000;
    const Figures f{t.events / t.seconds, t.cpu / thousands, t.server / thousands};
    figures.push_back(f);
    std::printf("%s%s:\n", all[k]->Name().c_str(),
                k == 4 ? (" (" + against + ")").c_str() : " (this build)");
    std::printf("  samples per second           %8.1f  (%.0f in %.2f s)\n", f.rate, t.events,
                t.seconds);
    std::printf(
        "  rate ratio                   %8.3f  to the empty TTimer, %.3f to the bare timer\n",
        f.rate / emptyRate, f.rate / bareRate);
    std::printf("  program CPU s per 1000       %8.4f  (%.2f x bare, %.2f x the floor)\n", f.cpu,
                f.cpu / bareCpu, f.cpu / floorCpu);
    if (server > 0)
      std::printf("  X server CPU s per 1000      %8.4f  (%.2f x bare, %.2f x the floor)\n",
                  f.server, f.server / bareCpu, f.server / floorServer);
    if (wm > 0) std::printf("  window manager CPU s per 1000 %7.4f\n", t.wm / thousands);
    std::printf("  guard ticks per second       %8.1f  (%.0f held the sampling)\n",
                t.guardTicks / t.seconds, t.guardHeld);
    std::printf("  trials %lld, hits %lld, 4 x hits / trials %.5f\n", t.trials, t.hits,
                t.trials ? 4.0 * static_cast<double>(t.hits) / static_cast<double>(t.trials) : 0.0);
  }
  if (figures.size() == 2) {
    std::printf("this build against %s:\n", against.c_str());
    std::printf("  program CPU %.3f, X server CPU %.3f, rate %.3f\n",
                figures[0].cpu / figures[1].cpu, figures[0].server / figures[1].server,
                figures[0].rate / figures[1].rate);
  }
  const Figures& f = figures[0];
  std::printf("goals:\n");
  Goal("rate >= 0.99 x empty TTimer's", f.rate >= 0.99 * emptyRate);
  Goal("program CPU <= 3.5 x bare timer's", f.cpu <= 3.5 * bareCpu);
  if (server > 0) Goal("X server CPU <= 3.0 x bare timer's", f.server <= 3.0 * bareCpu);
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (!args.empty() && args[0] == "--contender") {
      if (args.size() >= 2 && args[1] == "bare") return BareTimer();
      if (args.size() >= 2 && args[1] == "empty") return EmptyTimer();
      if (args.size() >= 2 && args[1] == "floor") return Floor();
      if (args.size() >= 2 && args[1] == "program")
        return Program(args.size() >= 4 ? std::atoi(args[2].c_str()) : 20,
                       args.size() >= 4 ? std::atoi(args[3].c_str()) : 40);
      std::fprintf(stderr, "usage: bench_window --contender program|bare|empty|floor [LEFT TOP]\n");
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
