/*
 * Times EstimateText against snprintf with "%.7f" on the same inputs, and one sampling step on a
 * surface held in memory. The reporter stores the times while the benchmarks run, and main reads
 * them afterwards to print the ratio of the two text benchmarks. Fixed seeds keep the random input
 * the same from run to run.
 */
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "core/colour.h"
#include "core/generator.h"
#include "core/readout.h"
#include "core/sampling.h"
#include "core/surface.h"

namespace {

using namespace tamblor;

struct Counts {
  std::int64_t hits;
  std::int64_t trials;
};

// Counts as a run produces them: trials over several magnitudes, hits near pi / 4 of them.
const std::vector<Counts>& Inputs() {
  static const std::vector<Counts> inputs = [] {
    std::mt19937_64 random(42);
    std::vector<Counts> v;
    for (int i = 0; i < 4096; ++i) {
      // The exponent is drawn first, then a count from 1 to 2 to that power: exponent 10 gives 1
      // to 1024. One even draw up to 2^31 would make small counts very rare.
      const std::int64_t trials = std::uniform_int_distribution<std::int64_t>(
          1, std::int64_t{1} << std::uniform_int_distribution<int>(1, 31)(random))(random);
      std::binomial_distribution<std::int64_t> hits(trials, 0.785);
      v.push_back({hits(random), trials});
    }
    return v;
  }();
  return inputs;
}

void BM_EstimateText(benchmark::State& state) {
  const auto& inputs = Inputs();
  std::size_t i = 0;
  for (auto _ : state) {
    const Counts& c = inputs[i++ % inputs.size()];
    benchmark::DoNotOptimize(EstimateText(c.hits, c.trials));
  }
}
BENCHMARK(BM_EstimateText);

void BM_SnprintfDouble(benchmark::State& state) {
  const auto& inputs = Inputs();
  std::size_t i = 0;
  char text[32];
  for (auto _ : state) {
    const Counts& c = inputs[i++ % inputs.size()];
    const double estimate = 4.0 * static_cast<double>(c.hits) / static_cast<double>(c.trials);
    benchmark::DoNotOptimize(std::snprintf(text, sizeof text, "%.7f", estimate));
    benchmark::DoNotOptimize(text);
  }
}
BENCHMARK(BM_SnprintfDouble);

// The client area in memory: silver with a white disc in the sampled square.
class MemorySurface : public PixelSurface {
 public:
  static constexpr int kWidth = 358;
  static constexpr int kHeight = 239;
  MemorySurface() : pixels_(kWidth * kHeight, clSilver) {
    for (int y = 0; y < Seitenlaenge; ++y) {
      for (int x = 0; x < Seitenlaenge; ++x) {
        // Doubled coordinates keep the centre of an even side in whole numbers. With a side of 4,
        // x = 0 to 3 gives -3, -1, 1, 3: the corner's 9 + 9 = 18 exceeds 16 and stays silver, its
        // neighbour's 9 + 1 = 10 turns white.
        const int dx = 2 * x - (Seitenlaenge - 1);
        const int dy = 2 * y - (Seitenlaenge - 1);
        if (dx * dx + dy * dy <= Seitenlaenge * Seitenlaenge) pixels_[y * kWidth + x] = clWhite;
      }
    }
  }
  // Rows lie one after another, so {2, 1} is element 1 * 358 + 2 = 360; `at` must lie inside the
  // area.
  TColor Pixel(Point at) override { return pixels_[at.y * kWidth + at.x]; }
  void SetPixel(Point at, TColor colour) override { pixels_[at.y * kWidth + at.x] = colour; }

 private:
  std::vector<TColor> pixels_;
};

void BM_SamplingStep(benchmark::State& state) {
  MemorySurface surface;
  Generator random(42);
  Counters counters;
  for (auto _ : state) benchmark::DoNotOptimize(SamplingStep(surface, random, true, counters));
}
BENCHMARK(BM_SamplingStep);

// Prints as usual and keeps each benchmark's time per iteration.
class TimingReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      // Leaves out aggregates such as the mean over repetitions; of several runs under one name
      // the last one stays.
      if (run.run_type == Run::RT_Iteration)
        nanoseconds[run.benchmark_name()] = run.GetAdjustedRealTime();
    }
  }
  std::map<std::string, double> nanoseconds;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  TimingReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  const auto ours = reporter.nanoseconds.find("BM_EstimateText");
  const auto theirs = reporter.nanoseconds.find("BM_SnprintfDouble");
  // A benchmark filter can leave out either one, and then no ratio is printed. Below 1 means
  // EstimateText is faster.
  if (ours != reporter.nanoseconds.end() && theirs != reporter.nanoseconds.end()) {
    std::printf("EstimateText / snprintf time ratio: %.2f\n", ours->second / theirs->second);
  }
  return 0;
}
