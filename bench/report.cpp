/*
 * Prints the whole result of a benchmark run to standard output, working from the totals each
 * contender has gathered. Report fixes the order: header, rates, CPU tables, waits, guard figures,
 * an optional comparison with another build, then the goals. The totals become comparable by
 * scaling them to CPU per wall second or per thousand events, and the tables and goals are both
 * built on those scaled values. A missed goal changes the text alone, since nothing is returned to
 * the caller.
 */
#include "bench/report.h"

#include <sched.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

namespace tamblor::bench {
namespace {

// The CPUs this process may run on, as a comma-separated list: a mask with bits 0, 2 and 3 set
// gives "0,2,3". A failed query gives "?" so that the header can still be printed.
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

// CPU cost split by process, all four in the same unit. Whole() adds them without asking which
// were counted, so an uncounted process has to hold zero here.
struct Sides {
  double program, server, compositor, wm;
  double Whole() const { return program + server + compositor + wm; }
};

Sides Scaled(const Tally& t, double by) {
  return {t.cpu * by, t.server * by, t.compositor * by, t.wm * by};
}

// CPU milliseconds per wall second: 0.5 s of CPU in a 10 s total gives 50.
Sides PerSecond(const Tally& t) {
  return Scaled(t, 1000 / t.seconds);
}

// CPU seconds, not milliseconds, per 1000 events: 0.5 s over 10000 events gives 0.05. Contenders
// that ran at different rates are compared through this.
Sides PerThousand(const Tally& t) {
  return Scaled(t, 1000 / t.events);
}

void Goal(const std::string& what, bool met) {
  std::printf("  %-58s %s\n", what.c_str(), met ? "met" : "MISSED");
}

// One row of figures, "-" for a process that is not counted.
void Row(const std::string& name, const Sides& sides, const Desktop& desktop, const char* format,
         const std::string& tail) {
  // `format` must take exactly one double; the text keeps its "-" when the process is not counted.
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

// The column widths must match those in Row, or the titles drift away from their figures.
void Heading(const char* last) {
  std::printf("  %-18s %10s %10s %10s %10s %10s%s\n", "", "program", "X server", "compositor", "wm",
              "desktop", last);
}

double Rate(const Tally& t) {
  return t.events / t.seconds;
}

void Header(const Desktop& desktop, const Blocks& blocks) {
  const char* cell = std::getenv("TAMBLOR_DESKTOP");
  std::printf("bench_window: desktop %s, %d blocks of %.2f s each per contender, processors %s\n",
              cell ? cell : "?", blocks.count, blocks.seconds, Processors().c_str());
  std::printf("counted: the contender, the X server (%ld)", desktop.server);
  if (desktop.compositor > 0)
    std::printf(", the compositor %s (%ld)", ProcessName(desktop.compositor).c_str(),
                desktop.compositor);
  // FindDesktop sets wm to 0 when the window manager is itself the compositor, so such a process
  // is listed and counted once.
  if (desktop.wm > 0)
    std::printf(", the window manager %s (%ld)", ProcessName(desktop.wm).c_str(), desktop.wm);
  std::printf(
      ";\n  screen updates: the root window's damage reports, those < 0.3 ms apart as one; where "
      "one composites, its paints\n");
}

// The empty TTimer's rate is the yardstick: 990 samples per second against its 1000 ticks prints
// 0.990.
void Rates(const Lineup& lineup) {
  const double emptyRate = Rate(lineup.empty->Total());
  std::printf("rate per second:\n");
  for (const Contender* c : {lineup.bare.get(), lineup.empty.get(), lineup.floor.get()})
    std::printf("  %-18s %10.1f ticks\n", c->Name().c_str(), Rate(c->Total()));
  for (const Contender* c : lineup.Programs())
    std::printf("  %-18s %10.1f samples, %.3f x the empty TTimer's\n", c->Name().c_str(),
                Rate(c->Total()), Rate(c->Total()) / emptyRate);
}

void CpuPerSecond(const std::vector<Contender*>& rows, const Desktop& desktop) {
  std::printf("CPU ms per second of wall clock:\n");
  Heading("  screen updates/s (damage reports/s)");
  for (const Contender* c : rows) {
    char updates[48];
    const Tally& t = c->Total();
    std::snprintf(updates, sizeof updates, " %17.1f (%.1f)", t.updates / t.seconds,
                  t.reports / t.seconds);
    Row(c->Name(), PerSecond(t), desktop, "%.1f", updates);
  }
}

// `bareWhole` is in seconds per 1000 ticks, as PerThousand returns it. With 0.04 s there, a
// program that costs 0.06 s shows 1.50, and the bare timer's own desktop column comes out as 1.00.
void CpuPerThousand(const std::vector<Contender*>& rows, const Desktop& desktop, double bareWhole) {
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
}

// The system calls per sample where they were counted, else nullopt.
std::optional<double> CallsPerSample(const Tally& t) {
  // Calls are divided by callEvents rather than events, because system calls are not counted while
  // CPU time is, so the two belong to different blocks.
  if (!t.calls || t.callEvents <= 0) return std::nullopt;
  return *t.calls / t.callEvents;
}

void Waits(const std::vector<Contender*>& rows) {
  std::printf("the contender's own per sample (tick):\n");
  std::printf("  %-18s %28s %14s\n", "", "voluntary context switches", "system calls");
  for (const Contender* c : rows) {
    char calls[32] = "-";
    if (const auto perSample = CallsPerSample(c->Total()))
      std::snprintf(calls, sizeof calls, "%.2f", *perSample);
    std::printf("  %-18s %28.2f %14s\n", c->Name().c_str(), c->Total().switches / c->Total().events,
                calls);
  }
}

// With 785 hits in 1000 trials the last figure is 3.14000; no trials prints 0 instead of dividing
// by zero.
void Guard(const std::vector<Contender*>& programs) {
  for (const Contender* c : programs) {
    const Tally& t = c->Total();
    std::printf(
        "%s: guard ticks per second %.1f (%.0f held the sampling); trials %lld, hits %lld, "
        "4 x hits / trials %.5f\n",
        c->Name().c_str(), t.guardTicks / t.seconds, t.guardHeld, t.trials, t.hits,
        t.trials ? 4.0 * static_cast<double>(t.hits) / static_cast<double>(t.trials) : 0.0);
  }
}

// Ratios of this build to the other, so below 1 means less. The CPU ratios are per 1000 samples,
// while those for screen updates and rate are per wall second.
void Against(const Tally& on, const Tally& before, const Desktop& desktop,
             const std::string& against) {
  const Sides onCpu = PerThousand(on);
  const Sides beforeCpu = PerThousand(before);
  char compositor[32] = "-";
  if (desktop.compositor > 0)
    std::snprintf(compositor, sizeof compositor, "%.3f", onCpu.compositor / beforeCpu.compositor);
  std::printf("this build against %s, per 1000 samples, both with marks on:\n", against.c_str());
  std::printf(
      "  program %.3f, X server %.3f, compositor %s, whole desktop %.3f; screen updates %.3f, "
      "rate %.3f\n",
      onCpu.program / beforeCpu.program, onCpu.server / beforeCpu.server, compositor,
      onCpu.Whole() / beforeCpu.Whole(),
      (on.updates / on.seconds) / (before.updates / before.seconds), Rate(on) / Rate(before));
}

// Expects bare, empty, floor, program and unmarked to be present; `other` alone is tested before
// use.
void Goals(const Lineup& lineup, const Desktop& desktop) {
  const Tally& on = lineup.program->Total();
  const Sides onCpu = PerThousand(on);
  const double bareWhole = PerThousand(lineup.bare->Total()).Whole();
  std::printf("goals:\n");
  Goal("rate >= 0.99 x empty TTimer's", Rate(on) >= 0.99 * Rate(lineup.empty->Total()));
  Goal("screen updates <= 65 per second with marks on", on.updates / on.seconds <= 65);
  Goal("whole desktop with marks on <= 1.25 x with marks off",
       onCpu.Whole() <= 1.25 * PerThousand(lineup.unmarked->Total()).Whole());
  Goal("whole desktop with marks on <= 1.3 x the floor's",
       onCpu.Whole() <= 1.3 * PerThousand(lineup.floor->Total()).Whole());
  if (lineup.other)
    Goal("whole desktop with marks on <= the other build's",
         onCpu.Whole() <= PerThousand(lineup.other->Total()).Whole());
  // The remaining limits are judged only where no compositor was found.
  if (desktop.compositor != 0) return;
  Goal("program CPU <= 3.0 x the bare timer's whole desktop", onCpu.program <= 3.0 * bareWhole);
  Goal("X server CPU <= 2.5 x the bare timer's whole desktop", onCpu.server <= 2.5 * bareWhole);
  Goal("voluntary context switches <= 2.2 per sample", on.switches / on.events <= 2.2);
  // Uncounted calls leave this goal out, neither met nor missed.
  if (const auto calls = CallsPerSample(on)) Goal("system calls <= 8 per sample", *calls <= 8);
}

}  // namespace

void Report(const Lineup& lineup, const Desktop& desktop, const Blocks& blocks,
            const std::string& against) {
  Header(desktop, blocks);
  Rates(lineup);
  // The empty TTimer has no row in these tables; it serves for the rates and the rate goal.
  std::vector<Contender*> rows{lineup.bare.get(), lineup.floor.get()};
  for (Contender* c : lineup.Programs()) rows.push_back(c);
  CpuPerSecond(rows, desktop);
  CpuPerThousand(rows, desktop, PerThousand(lineup.bare->Total()).Whole());
  Waits(rows);
  Guard(lineup.Programs());
  if (lineup.other) Against(lineup.program->Total(), lineup.other->Total(), desktop, against);
  Goals(lineup, desktop);
  std::fflush(stdout);
}

}  // namespace tamblor::bench
