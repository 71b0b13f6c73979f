#include "core/guard.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

#include "core/colour.h"
#include "tests/core/surfaces.h"

namespace tamblor {
namespace {

using testing::Access;
using testing::DiscSurface;
using testing::kProbes;
using testing::ReadOf;

TEST(SamplingMayRun, ReadsEachProbeOncePerColourInTableOrder) {
  DiscSurface surface;
  EXPECT_TRUE(SamplingMayRun(surface, kProbes));
  std::vector<Access> expected;
  for (const Point at : {Point{1, 1}, {199, 199}, {1, 199}, {199, 1}, {170, 1}, {100, 100}})
    expected.insert(expected.end(), {ReadOf(at), ReadOf(at)});
  // The reads only, in table order, each probe once per colour; nothing is painted.
  EXPECT_EQ(surface.log, expected);
}

TEST(SamplingMayRun, AcceptsTheMarks) {
  DiscSurface surface;
  for (std::size_t i = 0; i < 5; ++i) surface.Put(kProbes[i].at, clTeal);
  surface.Put(kProbes[5].at, clBlue);
  EXPECT_TRUE(SamplingMayRun(surface, kProbes));
}

TEST(SamplingMayRun, FailsWhenAnyProbeShowsAnotherColour) {
  for (std::size_t i = 0; i < kProbes.size(); ++i) {
    const bool inside = i == 5;
    // Besides foreign colours, the colours the other kind of probe accepts.
    for (const TColor colour :
         {clYellow, clUnreadable, clBlack, inside ? clSilver : clWhite, inside ? clTeal : clBlue}) {
      SCOPED_TRACE(::testing::Message() << "probe " << i + 1 << " shows " << std::hex << colour);
      DiscSurface surface;
      surface.Put(kProbes[i].at, colour);
      EXPECT_FALSE(SamplingMayRun(surface, kProbes));
    }
  }
}

// A probe whose colour changes between its two reads.
TEST(SamplingMayRun, NeedsExactlySixMatches) {
  struct Case {
    std::size_t probe;
    TColor firstRead;
    TColor secondRead;
  };
  const Case cases[] = {
      {0, clSilver, clTeal},  // scores twice: 7
      {5, clWhite, clBlue},   // scores twice: 7
      {0, clTeal, clSilver},  // both accepted, each at the wrong read: 5
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(::testing::Message() << "probe " << c.probe + 1);
    class Flicker : public DiscSurface {
     public:
      TColor Pixel(Point at) override {
        const TColor shown = DiscSurface::Pixel(at);
        if (at != probe) return shown;
        return seen++ == 0 ? firstRead : secondRead;
      }
      Point probe{};
      TColor firstRead{};
      TColor secondRead{};
      int seen = 0;
    } surface;
    surface.probe = kProbes[c.probe].at;
    surface.firstRead = c.firstRead;
    surface.secondRead = c.secondRead;
    EXPECT_FALSE(SamplingMayRun(surface, kProbes));
  }
}

}  // namespace
}  // namespace tamblor
