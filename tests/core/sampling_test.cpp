#include "core/sampling.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <numbers>
#include <optional>
#include <vector>

#include "core/colour.h"
#include "tests/core/surfaces.h"

namespace tamblor {
namespace {

using testing::Access;
using testing::DiscSurface;
using testing::NextSample;
using testing::ReadOf;
using testing::SeedWhere;
using testing::Write;
using testing::WriteOf;

constexpr std::uint32_t kSeed = 20240611;

// The surface the tests sample shows the window's disc: checked by what is known of it without
// the drawing code, the points the guard and the window tests name, its symmetry and its area.
TEST(TestDisc, ShowsTheWindowsDisc) {
  const DiscSurface surface;
  EXPECT_EQ(surface.At({100, 100}), clWhite);
  EXPECT_EQ(surface.At({81, 81}), clWhite);
  EXPECT_EQ(surface.At({1, 1}), clSilver);
  EXPECT_EQ(surface.At({170, 1}), clSilver);
  for (const Point edge : {Point{81, 0}, {0, 81}, {162, 81}, {81, 162}})
    EXPECT_EQ(surface.At(edge), clBlack) << edge.x << ", " << edge.y;
  int inside = 0;
  for (int y = 0; y < Seitenlaenge; ++y)
    for (int x = 0; x < Seitenlaenge; ++x) {
      const TColor shown = surface.At({x, y});
      ASSERT_EQ(shown, surface.At({Seitenlaenge - 1 - x, y})) << x << ", " << y;
      ASSERT_EQ(shown, surface.At({y, x})) << x << ", " << y;
      inside += shown != clSilver;
    }
  EXPECT_NEAR(inside / double(Seitenlaenge * Seitenlaenge), std::numbers::pi / 4, 0.002);
  EXPECT_EQ(surface.At({Seitenlaenge, 81}), clSilver);  // nothing of it beyond the square
}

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
      EXPECT_EQ(readout.Versuche, "1");
      EXPECT_EQ(readout.Treffer, c.hit ? "1" : "0");
      EXPECT_EQ(readout.PiWert, c.hit ? " 4.0000000" : " 0.0000000");
      // Four fresh reads of the sampled point, one per test: a blue mark of the third test
      // is painted before the fourth read, a teal one after it.
      std::vector<Access> expected(3, ReadOf(at));
      const bool painted = marking && c.painted;
      if (painted && *c.painted == clBlue) expected.push_back(WriteOf(at, clBlue));
      expected.push_back(ReadOf(at));
      if (painted && *c.painted == clTeal) expected.push_back(WriteOf(at, clTeal));
      EXPECT_EQ(surface.log, expected);
    }
  }
}

// A colour that changes between the reads is classified read by read.
TEST(SamplingStep, ReadsThePixelAfreshForEachTest) {
  class Changing : public DiscSurface {
   public:
    TColor Pixel(Point at) override {
      DiscSurface::Pixel(at);
      return script.at(reads++);
    }
    std::vector<TColor> script{clBlue, clBlack, clWhite, clSilver};
    std::size_t reads = 0;
  } surface;
  Generator random(kSeed);
  const Point at = NextSample(random);
  Counters counters;
  SamplingStep(surface, random, true, counters);
  EXPECT_EQ(counters.Treffer, 3);
  EXPECT_EQ(surface.Writes(), (std::vector<Write>{{at, clBlue}, {at, clTeal}}));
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
  ASSERT_EQ(surface.Writes().size(), 1u);
  EXPECT_EQ(surface.Writes()[0].at, (Point{second, first}));
}

TEST(SamplingStep, CountsTheOutlineAsAHit) {
  DiscSurface surface;
  const std::uint32_t seed = SeedWhere([&](Point p) { return surface.At(p) == clBlack; });
  Generator random(seed);
  Counters counters;
  const Readout readout = SamplingStep(surface, random, true, counters);
  EXPECT_EQ(counters.Treffer, 1);
  EXPECT_EQ(readout.PiWert, " 4.0000000");
  EXPECT_TRUE(surface.Writes().empty());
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
    EXPECT_EQ(surface.Writes(), (std::vector<Write>{{corner, clTeal}}));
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
