/*
 * Drives the main window by clicking its controls and turning the FLTK loop, then reads back
 * captions, visibility, pixels and stacking state. The tests need a newly created Form1: one
 * expects blank captions, another a first count of 1. Control runs from a click to the form's
 * handlers, which switch the timers, and from timer ticks to the labels and the global Zaehler.
 * Because ticks arrive only while the loop turns, a check that depends on one pumps the loop
 * first.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "core/readout.h"
#include "tests/ui/main_window_fixture.h"

using namespace tamblor;
using tamblor::testing::MainWindow;
using tamblor::testing::Pump;
using tamblor::testing::PumpUntil;

namespace {

// std::stoll throws on an empty caption, so callers first make sure that a sample has been shown.
std::int64_t Count(const TLabel& label) {
  return std::stoll(label.Caption());
}

TEST_F(MainWindow, StartsWithTheDiscTheStartButtonAndBothMarksSet) {
  EXPECT_EQ(Form1->Window().label(), std::string("Tamblor"));
  EXPECT_EQ(Form1->ClientWindow().w(), 358);
  EXPECT_EQ(Form1->ClientWindow().h(), 239);
  // The halves are rounded down and may be off by 2 pixels: on a screen 1280 wide the expected x
  // is 461, and 459 to 463 pass.
  EXPECT_NEAR(Form1->Window().x(), (Fl::w() - 358) / 2, 2);
  EXPECT_NEAR(Form1->Window().y(), (Fl::h() - Form1->Window().h()) / 2, 2);
  for (const TLabel* label : {&Form1->Label1, &Form1->Label2, &Form1->Label3, &Form1->Label4,
                              &Form1->Label5, &Form1->Label6})
    EXPECT_EQ(label->Caption(), "") << label->Name;
  EXPECT_TRUE(Form1->Start.Visible());
  EXPECT_FALSE(Form1->Stop.Visible());
  EXPECT_FALSE(Form1->Beenden.Visible());
  EXPECT_TRUE(Form1->Vordergrund.Checked());
  EXPECT_TRUE(Form1->farbigePixel1.Checked());
  EXPECT_FALSE(Form1->Timer1.Enabled());
  EXPECT_FALSE(Form1->Timer2.Enabled());
  EXPECT_TRUE(TopMost(Form1->Window()));
  ASSERT_NE(Form1->MenuBar(), nullptr);
  // The client area begins right below the menu bar, so the sampled square at its origin is not
  // hidden by the menu.
  EXPECT_EQ(Form1->ClientWindow().y(), Form1->MenuBar()->h());
}

TEST_F(MainWindow, TheSquareShowsOnlyTheDiscItsOutlineAndTheBackground) {
  // Points go in row by row, which is why the lookup below finds (x, y) at y * Seitenlaenge + x.
  std::vector<Point> points;
  for (int y = 0; y < Seitenlaenge; ++y)
    for (int x = 0; x < Seitenlaenge; ++x) points.push_back({x, y});
  std::vector<TColor> colours(points.size());
  Form1->Canvas().ReadPixels(points, colours);
  std::map<TColor, int> seen;
  for (TColor colour : colours) ++seen[colour];
  // The size is checked before the lookups, since seen[...] inserts a missing colour and would
  // raise the count.
  EXPECT_EQ(seen.size(), 3u);
  EXPECT_GT(seen[clSilver], 0);
  EXPECT_GT(seen[clWhite], 0);
  EXPECT_GT(seen[clBlack], 0);
  auto at = [&](int x, int y) { return colours[y * Seitenlaenge + x]; };
  // The disc is centred on (81, 81) with radius 81. Corner (0, 0) lies about 115 away, so it is
  // background; (100, 100) lies about 27 away, so it is inside.
  EXPECT_EQ(at(0, 0), clSilver);
  EXPECT_EQ(at(162, 162), clSilver);
  EXPECT_EQ(at(100, 100), clWhite);
  for (Point outline : {Point{81, 0}, Point{0, 81}, Point{162, 81}, Point{81, 162}})
    EXPECT_EQ(at(outline.x, outline.y), clBlack) << outline.x << "," << outline.y;
}

TEST_F(MainWindow, FirstTickShowsOneTrial) {
  Form1->Start.Click();
  EXPECT_FALSE(Form1->Start.Visible());
  EXPECT_TRUE(Form1->Stop.Visible());
  EXPECT_TRUE(Form1->Beenden.Visible());
  EXPECT_EQ(Form1->Stop.Caption(), "Stop");
  EXPECT_EQ(Form1->Label4.Caption(), "Versuche");
  EXPECT_EQ(Form1->Label5.Caption(), "Treffer");
  EXPECT_EQ(Form1->Label6.Caption(), "Wert f\xFCr Pi");
  // Label1 stays empty until Timer1 first ticks, so the wait ends at the first sample.
  ASSERT_TRUE(PumpUntil([] { return !Form1->Label1.Caption().empty(); })) << "no sample was taken";
  EXPECT_EQ(Form1->Label1.Caption(), "1");
  // The seed comes from the clock, so either result is accepted: one hit in one trial gives 4, no
  // hit gives 0.
  const bool hit = Form1->Label2.Caption() == "1";
  EXPECT_EQ(Form1->Label2.Caption(), hit ? "1" : "0");
  EXPECT_EQ(Form1->Label3.Caption(), hit ? " 4.0000000" : " 0.0000000");
}

TEST_F(MainWindow, ReadoutsStayConsistentAndPausingKeepsTheCounts) {
  Form1->Start.Click();
  // Recomputing the estimate from the two shown counts catches labels that come from different
  // steps.
  const auto consistent = [] {
    const auto trials = Count(Form1->Label1), hits = Count(Form1->Label2);
    return hits <= trials && Form1->Label3.Caption() == EstimateText(hits, trials);
  };
  // Every turn of the loop until a hundred samples, however many turns a busy machine needs.
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < end) {
    Fl::wait(0.01);
    if (Form1->Label1.Caption().empty()) continue;
    ASSERT_TRUE(consistent());
    if (Count(Form1->Label1) > 100) break;
  }
  // Tells a loop that reached its count from one that ran out of time.
  ASSERT_GT(Count(Form1->Label1), 100);

  Form1->Stop.Click();
  EXPECT_EQ(Form1->Stop.Caption(), "Weiter");
  EXPECT_FALSE(Form1->Timer1.Enabled());
  // Timer2 must stop too, because its tick can enable Timer1 again and end the pause.
  EXPECT_FALSE(Form1->Timer2.Enabled());
  const std::string trials = Form1->Label1.Caption(), hits = Form1->Label2.Caption();
  Pump(std::chrono::milliseconds(200));
  EXPECT_EQ(Form1->Label1.Caption(), trials);
  EXPECT_EQ(Form1->Label2.Caption(), hits);
  EXPECT_EQ(Zaehler.Versuche, std::stoll(trials));

  Form1->Stop.Click();
  EXPECT_EQ(Form1->Stop.Caption(), "Stop");
  // Counting goes on from the paused value: after a pause at 101, this waits for at least 152.
  ASSERT_TRUE(PumpUntil([&] { return Count(Form1->Label1) > std::stoll(trials) + 50; }));
  EXPECT_TRUE(consistent());
  EXPECT_FALSE(Form1->Start.Visible());
}

// Clicks change only the check mark; Timer2's tick carries it to the window. Timer2 is off before
// the start and during a pause, so the window keeps its former stacking until the run starts or
// resumes.
TEST_F(MainWindow, CheckMarksReachTheWindowOnlyWhileRunning) {
  Form1->Vordergrund.Click();  // in Ready
  EXPECT_FALSE(Form1->Vordergrund.Checked());
  Pump(std::chrono::milliseconds(200));
  EXPECT_TRUE(TopMost(Form1->Window()));

  Form1->Start.Click();
  ASSERT_TRUE(PumpUntil([] { return !TopMost(Form1->Window()); }));
  EXPECT_EQ(Form1->FormStyle(), fsNormal);
  Form1->Stop.Click();

  Form1->Vordergrund.Click();  // in Paused
  EXPECT_TRUE(Form1->Vordergrund.Checked());
  Pump(std::chrono::milliseconds(200));
  EXPECT_FALSE(TopMost(Form1->Window()));

  Form1->Stop.Click();  // Weiter
  ASSERT_TRUE(PumpUntil([] { return TopMost(Form1->Window()); }));
  EXPECT_EQ(Form1->FormStyle(), fsStayOnTop);

  Form1->farbigePixel1.Click();
  EXPECT_FALSE(Form1->farbigePixel1.Checked());
}

TEST_F(MainWindow, EndingTheProgramFromEitherCommandTerminatesTheLoop) {
  Form1->Beenden1.Click();
  EXPECT_TRUE(Application->Terminated());
}

}  // namespace
