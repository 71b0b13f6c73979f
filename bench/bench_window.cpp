// Runs the real main window with marks on and the guard running, and compares its sampling rate
// with what an empty 1 ms TTimer reaches on the same display in the same process.
//
//   bench_window [SECONDS [BLOCK_SECONDS]]
//
// SECONDS (default 10) of sampling and as many of the empty timer, taken in alternating blocks
// of BLOCK_SECONDS (default 1) so that both see the same load on a shared machine; an empty timer
// running beside the program's two would delay them and itself.  CPU is counted over the
// sampling blocks only.  The X server is the peer of the display connection unless
// $TAMBLOR_XSERVER_PID names it; the window manager is counted when $TAMBLOR_WM_PID names it.

#include <FL/Fl.H>
#include <FL/x.H>
#include <sched.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "platform/application.h"
#include "platform/timer.h"
#include "ui/Unit1.h"
#include "ui/program.h"

using namespace tamblor;
using Clock = std::chrono::steady_clock;

namespace {

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// User plus system time of this process.
double OwnCpu() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  auto s = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec * 1e-6; };
  return s(usage.ru_utime) + s(usage.ru_stime);
}

// User plus system time of another process, all its threads; nullopt when it cannot be read.
std::optional<double> ProcessCpu(long pid) {
  if (pid <= 0) return std::nullopt;
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  if (!std::getline(in, line)) return std::nullopt;
  // The command name in parentheses may hold blanks; fields 14 and 15 follow it.
  const auto close = line.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(close + 2));
  std::string skip;
  for (int field = 3; field < 14; ++field) fields >> skip;
  unsigned long long user = 0, system = 0;
  if (!(fields >> user >> system)) return std::nullopt;
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

long PidFromEnvironment(const char* name) {
  const char* value = std::getenv(name);
  return value ? std::atol(value) : 0;
}

// The process at the other end of our display connection.
long XServerPid() {
  if (const long pid = PidFromEnvironment("TAMBLOR_XSERVER_PID")) return pid;
  ucred peer{};
  socklen_t length = sizeof peer;
  if (getsockopt(ConnectionNumber(fl_display), SOL_SOCKET, SO_PEERCRED, &peer, &length) != 0)
    return 0;
  return peer.pid;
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

// Handles events as the application's loop does, until `end`.
void RunUntil(Clock::time_point end) {
  for (auto now = Clock::now(); now < end; now = Clock::now()) Fl::wait(Seconds(end - now));
}

bool PumpUntil(bool (*done)(), Clock::duration timeout) {
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= end) return false;
    Fl::wait(0.01);
  }
  return true;
}

// What one phase used, summed over its blocks.
struct Tally {
  double seconds = 0;
  std::int64_t events = 0;
  double cpu = 0;
  double server = 0;
  double wm = 0;
};

struct Others {
  long server;
  long wm;
};

// Runs `block` seconds with `on` applied before and `off` after, adding what happened to `t`.
template <typename On, typename Off, typename Count>
void Block(double block, Tally& t, const Others& pids, On on, Off off, Count count) {
  const double cpu0 = OwnCpu();
  const double server0 = ProcessCpu(pids.server).value_or(0);
  const double wm0 = ProcessCpu(pids.wm).value_or(0);
  const std::int64_t events0 = count();
  const auto start = Clock::now();
  on();
  RunUntil(start +
           std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(block)));
  off();
  t.seconds += Seconds(Clock::now() - start);
  t.events += count() - events0;
  t.cpu += OwnCpu() - cpu0;
  t.server += ProcessCpu(pids.server).value_or(0) - server0;
  t.wm += ProcessCpu(pids.wm).value_or(0) - wm0;
}

void Goal(const char* what, bool met) {
  std::printf("  %-44s %s\n", what, met ? "met" : "MISSED");
}

}  // namespace

int main(int argc, char** argv) {
  const double total = argc > 1 ? std::atof(argv[1]) : 10.0;
  const double blockLength = argc > 2 ? std::atof(argv[2]) : 1.0;
  if (!(total > 0) || !(blockLength > 0)) {
    std::fprintf(stderr, "usage: bench_window [SECONDS [BLOCK_SECONDS]]\n");
    return 2;
  }
  const int blocks = std::max(1, static_cast<int>(total / blockLength + 0.5));
  const double block = total / blocks;

  try {
    TApplication application;
    const Others pids{XServerPid(), PidFromEnvironment("TAMBLOR_WM_PID")};
    CreateProgramForms();
    Form1->Show();
    if (!PumpUntil(
            [] {
              return Form1->Canvas().Pixel({100, 100}) == clWhite;
            },
            std::chrono::seconds(10))) {
      std::fprintf(stderr, "bench_window: the main window did not show its disc\n");
      return 1;
    }
    if (!Form1->farbigePixel1.Checked()) Form1->farbigePixel1Click(nullptr);

    // Guard ticks, and those that left the sampling held.
    std::int64_t guardTicks = 0, guardHeld = 0;
    const TNotifyEvent guard = Form1->Timer2.OnTimer;
    Form1->Timer2.OnTimer = [&](TObject* sender) {
      guard(sender);
      ++guardTicks;
      if (!Form1->Timer1.Enabled()) ++guardHeld;
    };

    std::int64_t emptyTicks = 0;
    TTimer empty;
    empty.SetEnabled(false);
    empty.SetInterval(1);
    empty.OnTimer = [&](TObject*) { ++emptyTicks; };

    // Start, let the first captions and the button changes settle, then pause.
    Form1->Start.Click();
    RunUntil(Clock::now() + std::chrono::milliseconds(300));
    Form1->Stop.Click();
    RunUntil(Clock::now() + std::chrono::milliseconds(100));

    Tally idle, sampling;
    const std::int64_t guard0 = guardTicks, held0 = guardHeld;
    for (int i = 0; i < blocks; ++i) {
      Block(
          block, idle, pids, [&] { empty.SetEnabled(true); }, [&] { empty.SetEnabled(false); },
          [&] { return emptyTicks; });
      // "Weiter" resumes the run, "Stop" pauses it again.
      Block(
          block, sampling, pids, [] { Form1->Stop.Click(); }, [] { Form1->Stop.Click(); },
          [] { return Zaehler.Versuche; });
    }

    const double samplesPerSecond = sampling.events / sampling.seconds;
    const double ticksPerSecond = idle.events / idle.seconds;
    const double ratio = samplesPerSecond / ticksPerSecond;
    const double thousands = sampling.events / 1000.0;
    const double ownPer1000 = sampling.cpu / thousands;
    std::printf("bench_window: %d blocks of %.2f s each, processors %s\n", blocks, block,
                Processors().c_str());
    std::printf("samples per second            %8.1f  (%lld in %.2f s)\n", samplesPerSecond,
                static_cast<long long>(sampling.events), sampling.seconds);
    std::printf("empty timer ticks per second  %8.1f  (%lld in %.2f s)\n", ticksPerSecond,
                static_cast<long long>(idle.events), idle.seconds);
    std::printf("ratio                         %8.3f\n", ratio);
    std::printf("program CPU s per 1000        %8.3f  (idle timer: %.3f s per 1000 ticks)\n",
                ownPer1000, idle.cpu / (idle.events / 1000.0));
    if (pids.server > 0)
      std::printf("X server CPU s per 1000       %8.3f  (pid %ld; idle timer: %.3f)\n",
                  sampling.server / thousands, pids.server, idle.server / (idle.events / 1000.0));
    else
      std::printf("X server CPU s per 1000            n/a  (no X server pid)\n");
    if (pids.wm > 0)
      std::printf("window manager CPU s per 1000 %8.3f  (pid %ld)\n", sampling.wm / thousands,
                  pids.wm);
    std::printf("estimate                      %s  (%lld trials, %lld hits)\n",
                Form1->Label3.Caption().c_str(), static_cast<long long>(Zaehler.Versuche),
                static_cast<long long>(Zaehler.Treffer));
    std::printf("guard ticks per second        %8.1f  (%lld held the sampling)\n",
                (guardTicks - guard0) / sampling.seconds,
                static_cast<long long>(guardHeld - held0));
    std::printf("goals:\n");
    Goal("ratio >= 0.98", ratio >= 0.98);
    Goal(Processors() == "0,1" ? "samples per second >= 950 (two cores)"
                               : "samples per second >= 990",
         samplesPerSecond >= (Processors() == "0,1" ? 950 : 990));
    Goal("program CPU <= 0.15 s per 1000 samples", ownPer1000 <= 0.15);
    std::fflush(stdout);
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "bench_window: %s\n", fault.what());
    return 1;
  }
  return 0;
}
