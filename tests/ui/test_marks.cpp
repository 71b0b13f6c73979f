// What the marks must keep however late they reach the screen: the counts and captions of the
// core's steps, and every mark a step decided.

#include "tests/ui/main_window_fixture.h"

#include <X11/Xutil.h>

#include <cstdint>
#include <vector>

#include "core/readout.h"
#include "tests/core/surfaces.h"

namespace tamblor::testing {
namespace {

// What the window shows of the sampled square, read straight from the server.
std::vector<TColor> ShownSquare() {
  XSync(fl_display, False);
  XImage* image = XGetImage(fl_display, fl_xid(&Form1->ClientWindow()), 0, 0, Seitenlaenge,
                            Seitenlaenge, AllPlanes, ZPixmap);
  std::vector<TColor> shown;
  if (!image) return shown;
  const auto stored = [](TColor c) {
    return fl_xpixel(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF);
  };
  for (int y = 0; y < Seitenlaenge; ++y)
    for (int x = 0; x < Seitenlaenge; ++x) {
      const unsigned long pixel = XGetPixel(image, x, y);
      TColor colour = clUnreadable;
      for (const auto& [name, c] : kDrawnColours)
        if (pixel == stored(c)) colour = c;
      shown.push_back(colour);
    }
  XDestroyImage(image);
  return shown;
}

std::vector<TColor> ModelSquare(const DiscSurface& model) {
  std::vector<TColor> square;
  for (int y = 0; y < Seitenlaenge; ++y)
    for (int x = 0; x < Seitenlaenge; ++x) square.push_back(model.At({x, y}));
  return square;
}

using Marks = MainWindow;

// Steps back to back, with no turn of the loop between, take many points whose marks are still
// on their way; then steps at the timer's pace.  Either way the counts, the captions and in the
// end the square are the core's, run on the same points of a surface that shows each mark at
// once.
TEST_F(Marks, CountsOverALongRunEqualTheCoresStepsOnTheSamePoints) {
  constexpr std::uint32_t kSeed = 20261225;
  DiscSurface model;
  model.logging = false;
  Generator random(kSeed);
  Counters counts;
  Readout last;
  Zufall.Seed(kSeed);
  const auto step = [&] {
    Form1->Timer1Timer(nullptr);
    last = SamplingStep(model, random, true, counts);
  };
  for (int i = 0; i < 20000; ++i) step();
  EXPECT_EQ(Zaehler.Versuche, counts.Versuche);
  EXPECT_EQ(Zaehler.Treffer, counts.Treffer);
  for (int i = 0; i < 2000; ++i) {
    step();
    Fl::wait(0.001);
  }
  EXPECT_EQ(Zaehler.Versuche, counts.Versuche);
  EXPECT_EQ(Zaehler.Treffer, counts.Treffer);
  EXPECT_EQ(Form1->Label1.Caption(), last.Versuche);
  EXPECT_EQ(Form1->Label2.Caption(), last.Treffer);
  EXPECT_EQ(Form1->Label3.Caption(), last.PiWert);
  Pump(std::chrono::milliseconds(100));
  EXPECT_EQ(ShownSquare(), ModelSquare(model));
}

// The switch goes off right after the step that decided the mark, before any frame.
TEST_F(Marks, AMarkDecidedWhileMarkingIsOnIsPaintedThoughTheSwitchGoesOffBeforeTheFrame) {
  struct Case {
    TColor found, mark;
  };
  for (const Case c : {Case{clWhite, clBlue}, Case{clSilver, clTeal}}) {
    SCOPED_TRACE(c.mark == clBlue ? "inside" : "outside");
    const DiscSurface plain;
    const std::uint32_t seed = SeedWhere([&](Point p) { return plain.At(p) == c.found; });
    const Point at = NextSample(Generator(seed));
    ASSERT_TRUE(Form1->farbigePixel1.Checked());
    Zufall.Seed(seed);
    Form1->Timer1Timer(nullptr);
    Form1->farbigePixel1.Click();
    ASSERT_FALSE(Form1->farbigePixel1.Checked());
    Pump(std::chrono::milliseconds(100));
    const std::vector<TColor> shown = ShownSquare();
    ASSERT_FALSE(shown.empty());
    EXPECT_EQ(shown[at.y * Seitenlaenge + at.x], c.mark);
    Form1->farbigePixel1.Click();
  }
}

}  // namespace
}  // namespace tamblor::testing
