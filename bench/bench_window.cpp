// Runs the real main window on a desktop with the guard running, with marks on and with marks off,
// and compares what it costs the whole desktop with a bare FLTK 1 ms timer in a window of the same
// size on the same display in the same run.
//
//   bench_window [--against BUILD_DIR] [SECONDS [BLOCK_SECONDS]]
//
// Each contender (see contenders.cpp) is a process of its own; with --against, the program of
// another build (its bench/bench_window) with marks on is one more.  They take turns in blocks of
// BLOCK_SECONDS (default 1), one at a time, the order rotating from round to round, until each
// has run SECONDS (default 10); so all see the same load on a shared machine, and none delays
// another.  Their windows stay mapped all the while.  Beside each contender's own CPU it counts
// the desktop's processes' (desktop_processes.h) and the screen's updates (screen_updates.h).
//
//   bench_window --contender program|program-marks-off|bare|empty|floor
//                [LEFT TOP [WIDTH HEIGHT]]
//
// is one contender, as contenders.h describes.

#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <vector>

#include "bench/contenders.h"
#include "bench/desktop_processes.h"
#include "bench/report.h"
#include "bench/screen_updates.h"
#include "bench/turns.h"

using namespace tamblor::bench;

namespace {

int Harness(const std::string& against, double total, double blockLength) {
  const Desktop desktop = FindDesktop();
  const ScreenUpdates screen;
  const Lineup lineup = StartContenders(against);
  const Blocks blocks = RunTurns(lineup, desktop, screen, total, blockLength);
  Report(lineup, desktop, blocks, against);
  return 0;
}

int Contend(const std::vector<std::string>& args) {
  std::vector<int> numbers;
  for (std::size_t k = 2; k < args.size(); ++k) numbers.push_back(std::atoi(args[k].c_str()));
  return RunContender(args.size() >= 2 ? args[1] : "", numbers);
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  try {
    if (!args.empty() && args[0] == "--contender") return Contend(args);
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
