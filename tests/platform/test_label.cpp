#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <chrono>
#include <cmath>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/label.h"
#include "platform/text.h"
#include "platform/timer.h"
#include "tests/support/gui.h"

using namespace tamblor;
using Clock = std::chrono::steady_clock;

namespace {

class TLabelForm : public TForm {
 public:
  TLabelForm() {
    Field("Label1", Label1);
    LoadDefinition("label.form",
                   "object LabelForm: TLabelForm\n"
                   "  ClientWidth = 120\n"
                   "  ClientHeight = 40\n"
                   "  Color = clSilver\n"
                   "  object Label1: TLabel\n"
                   "    Left = 10\n"
                   "    Top = 10\n"
                   "    Caption = '0'\n"
                   "  end\n"
                   "end\n");
  }
  const char* ClassName() const override { return "TLabelForm"; }
  TLabel Label1;
};

class LabelPainting : public ::testing::Test {
 protected:
  void SetUp() override {
    Application->CreateForm(form);
    form->Show();
    ASSERT_TRUE(tamblor::testing::PumpUntil([&] { return form->Label1.Paints() > 0; }));
  }

  // What the screen shows where the label is (the area of its widest caption here).
  std::vector<TColor> Shown() {
    std::vector<Point> points;
    for (int y = 10; y < 30; ++y)
      for (int x = 10; x < 110; ++x) points.push_back({x, y});
    std::vector<TColor> colours(points.size());
    form->Canvas().ReadPixels(points, colours);
    return colours;
  }

  // What a full repaint of the window shows.
  std::vector<TColor> Repainted() {
    form->ClientWindow().redraw();
    Fl::flush();
    return Shown();
  }

  TApplication application;
  TLabelForm* form = nullptr;
};

TEST_F(LabelPainting, CaptionsSetAtEveryTickArePaintedAtMostOncePerFrame) {
  TTimer timer;
  timer.SetInterval(1);
  int step = 0;
  timer.OnTimer = [&](TObject*) { form->Label1.SetCaption(std::to_string(++step)); };
  const int paints0 = form->Label1.Paints();
  const auto start = Clock::now();
  // However busy the machine: a good number of captions over several frames.
  ASSERT_TRUE(tamblor::testing::PumpUntil(
      [&] { return step > 30 && Clock::now() - start >= std::chrono::milliseconds(300); }));
  timer.SetEnabled(false);
  const double frames = std::chrono::duration<double>(Clock::now() - start).count() * 60;
  const int paints = form->Label1.Paints() - paints0;
  EXPECT_GT(paints, 0);
  // Besides a paint per frame (FLTK may fire its timeout a little early), a caption that
  // changes the label's size (1, 10, 100) repaints it at once.
  EXPECT_LE(paints, frames * 1.25 + 4) << step << " captions";
}

// While captions change at every tick, the frame's paint comes with a tick: the loop wakes no
// more often than the timer does, where the machine has the time to keep the ticks on time.
class LabelPace : public LabelPainting {};

TEST_F(LabelPace, PaintsWhileTicksGoOnWakeTheLoopNoMoreOftenThanTheTimer) {
  TTimer timer;
  timer.SetInterval(1);
  int step = 0;
  timer.OnTimer = [&](TObject*) { form->Label1.SetCaption(std::to_string(1000 + ++step)); };
  tamblor::testing::Pump(std::chrono::milliseconds(50));
  const int steps0 = step, paints0 = form->Label1.Paints();
  int turns = 0;
  for (const auto end = Clock::now() + std::chrono::milliseconds(500); Clock::now() < end; ++turns)
    Fl::wait(1.0);
  timer.SetEnabled(false);
  ASSERT_GT(form->Label1.Paints() - paints0, 10);
  // A paint between ticks would add a turn per frame, some 30 here.
  EXPECT_LE(turns - (step - steps0), 8) << step - steps0 << " ticks";
}

TEST_F(LabelPainting, TheLastCaptionIsPaintedWithinAFrameWhenTheChangesStop) {
  // A burst as at every tick of a run, whose last caption keeps the label's size, as when a
  // run pauses: no resize repaints the label, only the paint scheduled for the caption can.
  for (int i = 0; i < 20; ++i) {
    form->Label1.SetCaption(std::to_string(1000 + i));
    Fl::wait(0);
  }
  const int width = form->Label1.Width();
  form->Label1.SetCaption("1020");
  ASSERT_EQ(form->Label1.Width(), width) << "the last caption changed the label's size";
  const auto set = Clock::now();
  const int paints = form->Label1.Paints();
  ASSERT_TRUE(tamblor::testing::PumpUntil([&] { return form->Label1.Paints() > paints; },
                                          std::chrono::seconds(2)))
      << "the last caption was never painted: the label shows an older one until the window "
         "is exposed";
  // The paint is due at most a frame after the last one; a busy machine may add to that.
  EXPECT_LT(Clock::now() - set, std::chrono::milliseconds(500));
  Fl::flush();
  const std::vector<TColor> shown = Shown();
  EXPECT_EQ(shown, Repainted()) << "the label shows another caption than its last";
}

TEST_F(LabelPainting, AnExposedLabelShowsItsCurrentCaptionAtOnce) {
  form->Label1.SetCaption("88888");
  tamblor::testing::Pump(std::chrono::milliseconds(50));
  const std::vector<TColor> wide = Shown();
  form->Label1.SetCaption("1");
  // Whether or not the coalesced paint has come yet, a repaint draws the caption as it is now.
  const std::vector<TColor> repainted = Repainted();
  EXPECT_NE(repainted, wide);
  tamblor::testing::Pump(std::chrono::milliseconds(50));
  EXPECT_EQ(Shown(), repainted);
}

TEST_F(LabelPainting, TakesTheSizeOfItsText) {
  const TFont& font = form->Label1.Font();
  for (const std::string caption :
       {"0", "1", "88888", " 3.1415926", "-12", "Treffer:", "\xe4\xf6\xfc \xdf", "a\tb", ""}) {
    SCOPED_TRACE(caption);
    form->Label1.SetCaption(caption);
    fl_font(font.Face(), font.Size());
    const std::string utf8 = Cp1252ToUtf8(caption);
    EXPECT_EQ(form->Label1.Width(), static_cast<int>(std::ceil(fl_width(utf8.c_str()))));
    EXPECT_EQ(form->Label1.Height(), fl_height());
  }
}

}  // namespace
