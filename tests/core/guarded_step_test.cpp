#include "core/guarded_step.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/colour.h"
#include "core/guard.h"
#include "tests/core/surfaces.h"

namespace tamblor {
namespace {

using testing::DiscSurface;
using testing::kProbes;
using testing::NextSample;
using testing::SeedWhere;
using testing::Write;

// A disc whose every pixel turns unreadable once a batch of reads has been answered, as under a
// cover that arrives right after it: what the step does later cannot come from a fresh read.
class CoveredAfterABatch : public DiscSurface {
 public:
  void ReadPixels(std::span<const Point> points, std::span<TColor> colours) override {
    ++batches;
    DiscSurface::ReadPixels(points, colours);
    covered = true;
  }
  TColor Pixel(Point at) override {
    const TColor shown = DiscSurface::Pixel(at);
    return covered ? clUnreadable : shown;
  }
  int batches = 0;
  bool covered = false;
};

bool IsProbe(Point p) {
  for (const Probe& probe : kProbes)
    if (probe.at == p) return true;
  return false;
}

// Every test of the step reads the moment of the probes' batch: one batch, and a point found
// silver there is marked teal though the screen is covered by the fourth test.
TEST(GuardedStep, ReadsTheSampleAndTheProbesInOneBatch) {
  struct Case {
    TColor found;
    int hit;
    std::optional<TColor> painted;
  };
  const Case cases[] = {
      {clWhite, 1, clBlue},      {clSilver, 0, clTeal},     {clBlack, 1, std::nullopt},
      {clBlue, 1, std::nullopt}, {clTeal, 0, std::nullopt}, {clYellow, 0, std::nullopt},
  };
  const std::uint32_t seed = SeedWhere([](Point p) { return !IsProbe(p); });
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << "found " << c.found);
    CoveredAfterABatch surface;
    Generator random(seed);
    const Point at = NextSample(random);
    surface.Put(at, c.found);
    Counters counters;

    const std::optional<Readout> readout = GuardedStep(surface, kProbes, random, true, counters);

    ASSERT_TRUE(readout);
    EXPECT_EQ(surface.batches, 1);
    EXPECT_EQ(counters.Versuche, 1);
    EXPECT_EQ(counters.Treffer, c.hit);
    EXPECT_EQ(readout->PiWert, c.hit ? " 4.0000000" : " 0.0000000");
    const std::vector<Write> expected =
        c.painted ? std::vector<Write>{{at, *c.painted}} : std::vector<Write>{};
    EXPECT_EQ(surface.Writes(), expected);
  }
}

// A probe that fails at the moment of the sample: nothing is counted or painted, and there is no
// readout, whichever probe it is and whatever it shows instead.
TEST(GuardedStep, CountsNothingWhereAProbeFailsAtTheMomentOfTheSample) {
  const std::uint32_t seed = SeedWhere([](Point p) { return !IsProbe(p); });
  for (std::size_t i = 0; i < kProbes.size(); ++i) {
    for (const TColor shown : {clUnreadable, clYellow, i == 5 ? clSilver : clWhite}) {
      SCOPED_TRACE(::testing::Message() << "probe " << i + 1 << " shows " << std::hex << shown);
      DiscSurface surface;
      surface.Put(kProbes[i].at, shown);
      Generator random(seed);
      surface.Put(NextSample(random), clSilver);
      Counters counters{10, 8};

      EXPECT_FALSE(GuardedStep(surface, kProbes, random, true, counters));
      EXPECT_EQ(counters.Versuche, 10);
      EXPECT_EQ(counters.Treffer, 8);
      EXPECT_TRUE(surface.Writes().empty());
    }
  }
}

// With every probe showing its colour, the guarded step counts as the design's step does, with
// the marks of earlier steps among the probes.
TEST(GuardedStep, CountsAsThePlainStepWhileTheProbesPass) {
  DiscSurface guarded;
  DiscSurface plain;
  guarded.logging = plain.logging = false;
  Generator guardedRandom(20240611);
  Generator plainRandom(20240611);
  Counters guardedCounts;
  Counters plainCounts;
  for (int i = 0; i < 20'000; ++i) {
    ASSERT_TRUE(GuardedStep(guarded, kProbes, guardedRandom, true, guardedCounts));
    SamplingStep(plain, plainRandom, true, plainCounts);
  }
  EXPECT_EQ(guardedCounts.Versuche, plainCounts.Versuche);
  EXPECT_EQ(guardedCounts.Treffer, plainCounts.Treffer);
}

}  // namespace
}  // namespace tamblor
