#include "core/sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/colour.h"
#include "tests/core/surfaces.h"

namespace tamblor {
namespace {

using testing::DiscSurface;
using testing::NextSample;
using testing::SeedWhere;
using testing::Write;

constexpr std::uint32_t kSeed = 20240611;

struct ColourCase {
  TColor found;
  int hit;
  std::optional<TColor> painted;  // with marking on
};

// One step on a surface that shows `found` everywhere, with marking on and off.
TEST(SamplingStep, ClassifiesAndMarksByTheColourFound) {
  const ColourCase cases[] = {
      {clBlue, 1, std::nullopt},        // marked inside point
      {clBlack, 1, std::nullopt},       // the disc's outline
      {clWhite, 1, clBlue},             // unmarked inside point
      {clSilver, 0, clTeal},            // unmarked outside point
      {clTeal, 0, std::nullopt},        // marked outside point
      {clYellow, 0, std::nullopt},      // any other colour
      {clUnreadable, 0, std::nullopt},  // where the window shows no content of its own
  };
  for (const auto& c : cases) {
    for (const bool marking : {true, false}) {
      SCOPED_TRACE(::testing::Message()
                   << std::hex << "found " << c.found << " marking " << marking);
      DiscSurface surface;
      surface.Fill(c.found);
      Generator random(kSeed);
      const Point at = NextSample(random);
      Counters counters;

      const Readout readout = SamplingStep(surface, random, marking, counters);

      EXPECT_EQ(counters.Versuche, 1);
      EXPECT_EQ(counters.Treffer, c.hit);
      EXPECT_EQ(readout.trials, "1");
      EXPECT_EQ(readout.hits, c.hit ? "1" : "0");
      EXPECT_EQ(readout.estimate, c.hit ? " 4.0000000" : " 0.0000000");
      // Four fresh reads of the sampled point, the first three issued together.
      EXPECT_EQ(surface.reads, std::vector<Point>(4, at));
      EXPECT_EQ(surface.batches, std::vector<std::size_t>{3});
      std::vector<Write> expected;
      if (marking && c.painted) expected.push_back({at, *c.painted});
      EXPECT_EQ(surface.writes, expected);
    }
  }
}

// A colour that changes between the reads is classified read by read.
TEST(SamplingStep, ReadsThePixelAfreshForEachTest) {
  class Changing : public DiscSurface {
   public:
    TColor Pixel(Point at) override {
      DiscSurface::Pixel(at);
      return script[reads.size() - 1];
    }
    std::vector<TColor> script{clBlue, clBlack, clWhite, clSilver};
  } surface;
  Generator random(kSeed);
  const Point at = NextSample(random);
  Counters counters;
  SamplingStep(surface, random, true, counters);
  EXPECT_EQ(counters.Treffer, 3);
  EXPECT_EQ(surface.writes, (std::vector<Write>{{at, clBlue}, {at, clTeal}}));
}

TEST(SamplingStep, DrawsTheRowBeforeTheColumn) {
  const std::uint32_t seed = SeedWhere([](Point p) { return p.x != p.y; });
  Generator random(seed);
  Generator copy(seed);
  const int first = copy.Draw(Seitenlaenge);
  const int second = copy.Draw(Seitenlaenge);
  DiscSurface surface;
  surface.Fill(clWhite);
  Counters counters;
  SamplingStep(surface, random, true, counters);
  ASSERT_EQ(surface.writes.size(), 1u);
  EXPECT_EQ(surface.writes[0].at, (Point{second, first}));
}

TEST(SamplingStep, CountsTheOutlineAsAHit) {
  DiscSurface surface;
  const std::uint32_t seed = SeedWhere([&](Point p) { return surface.At(p) == clBlack; });
  Generator random(seed);
  Counters counters;
  const Readout readout = SamplingStep(surface, random, true, counters);
  EXPECT_EQ(counters.Treffer, 1);
  EXPECT_EQ(readout.estimate, " 4.0000000");
  EXPECT_TRUE(surface.writes.empty());
}

TEST(SamplingStep, CornersLieOutsideAndArePaintedTeal) {
  for (const Point corner : {Point{0, 0}, Point{162, 162}}) {
    SCOPED_TRACE(::testing::Message() << corner.x << "," << corner.y);
    DiscSurface surface;
    ASSERT_EQ(surface.At(corner), clSilver);
    const std::uint32_t seed = SeedWhere([&](Point p) { return p == corner; });
    Counters counters;
    Generator random(seed);
    SamplingStep(surface, random, true, counters);
    EXPECT_EQ(counters.Treffer, 0);
    EXPECT_EQ(surface.writes, (std::vector<Write>{{corner, clTeal}}));
    EXPECT_EQ(surface.At(corner), clTeal);
  }
}

// Marks change a pixel's colour, never its class: the same draws count alike with marking on
// and off, and without marking the surface stays as it was.
TEST(SamplingStep, CountsAlikeWithAndWithoutMarks) {
  const DiscSurface plain;
  DiscSurface marked;
  DiscSurface unmarked;
  marked.logging = unmarked.logging = false;
  Generator markedRandom(kSeed);
  Generator unmarkedRandom(kSeed);
  Counters markedCounts;
  Counters unmarkedCounts;
  for (int i = 0; i < 100'000; ++i) {
    // Switched off in the middle, marking leaves the marks painted so far.
    SamplingStep(marked, markedRandom, i < 60'000, markedCounts);
    SamplingStep(unmarked, unmarkedRandom, false, unmarkedCounts);
  }
  EXPECT_EQ(markedCounts.Versuche, unmarkedCounts.Versuche);
  EXPECT_EQ(markedCounts.Treffer, unmarkedCounts.Treffer);

  int blue = 0;
  int teal = 0;
  for (int y = 0; y < DiscSurface::kHeight; ++y) {
    for (int x = 0; x < DiscSurface::kWidth; ++x) {
      const Point p{x, y};
      ASSERT_EQ(unmarked.At(p), plain.At(p));
      const TColor now = marked.At(p);
      if (now == plain.At(p)) continue;
      ASSERT_TRUE((plain.At(p) == clWhite && now == clBlue) ||
                  (plain.At(p) == clSilver && now == clTeal))
          << x << "," << y;
      ASSERT_TRUE(x < Seitenlaenge && y < Seitenlaenge) << x << "," << y;
      ++(now == clBlue ? blue : teal);
    }
  }
  EXPECT_GT(blue, 0);
  EXPECT_GT(teal, 0);
}

TEST(SamplingStep, HitShareMatchesTheDiscShare) {
  DiscSurface surface;
  surface.logging = false;
  int disc = 0;
  for (int y = 0; y < Seitenlaenge; ++y) {
    for (int x = 0; x < Seitenlaenge; ++x) disc += surface.At({x, y}) != clSilver;
  }
  const double share = static_cast<double>(disc) / (Seitenlaenge * Seitenlaenge);

  constexpr int kSteps = 1'000'000;
  Generator random(kSeed);
  Counters counters;
  for (int i = 0; i < kSteps; ++i) SamplingStep(surface, random, true, counters);

  ASSERT_EQ(counters.Versuche, kSteps);
  const double sd = std::sqrt(share * (1 - share) / kSteps);
  EXPECT_NEAR(static_cast<double>(counters.Treffer) / kSteps, share, 4 * sd);
}

}  // namespace
}  // namespace tamblor
