// The real program, driven from outside: buttons, menu, guard and window state as the user sees
// them on the screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program.h"

namespace tamblor::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Client points of the buttons' centres; "Stop" and "Weiter" are one button.
constexpr Point kBeendenButton{286, 218};
constexpr int kAnsichtVordergrund = 0;
constexpr int kAnsichtFarbigePixel = 1;
constexpr int kDateiBeenden = 1;  // below the separator line
// The centre of the About box's "OK" in its client area, and the main window's client width.
constexpr Point kOkButton{148, 192};
constexpr int kClientWidth = 358;
// The square with the background around it, up to the labels and the buttons.
constexpr Rect kAroundSquare{0, 0, 185, 205};
constexpr int kSide = 163;
// No colour the program shows or accepts.

std::string Hex(std::uint32_t rgb) {
  char text[8];
  std::snprintf(text, sizeof text, "#%06X", rgb);
  return text;
}

// How a screenshot differs from the plain one: marks where they belong, anything else a fault.
struct Changes {
  std::set<int> marks;  // y * width + x
  int blue = 0, teal = 0;
  int faults = 0;
  std::string firstFaults;
};

Changes Compare(const Screenshot& plain, const Screenshot& now) {
  Changes changes;
  for (int y = 0; y < plain.height; ++y)
    for (int x = 0; x < plain.width; ++x) {
      const std::uint32_t was = plain.At(x, y), is = now.At(x, y);
      if (was == is) continue;
      const bool inSquare = x < kSide && y < kSide;
      if (inSquare && was == kWhite && is == kBlue) {
        ++changes.blue;
      } else if (inSquare && was == kSilver && is == kTeal) {
        ++changes.teal;
      } else {
        if (changes.faults++ < 5)
          changes.firstFaults +=
              " (" + std::to_string(x) + "," + std::to_string(y) + ") " + Hex(was) + "->" + Hex(is);
        continue;
      }
      changes.marks.insert(y * plain.width + x);
    }
  return changes;
}

// The marks of `changes` that lie outside `area` (client coordinates).
std::set<int> MarksOutside(const Changes& changes, Rect area, int width) {
  std::set<int> kept;
  for (int at : changes.marks)
    if (!area.Contains({at % width, at / width})) kept.insert(at);
  return kept;
}

std::size_t CountIn(const std::set<int>& marks, const Changes& changes) {
  std::size_t count = 0;
  for (int at : marks) count += changes.marks.count(at);
  return count;
}

// Reports until the trials reach `atLeast`.
Readout RunUntil(Program& program, long long atLeast, std::chrono::milliseconds timeout = 5s) {
  const auto end = Clock::now() + timeout;
  for (;;) {
    Readout readout = program.Report();
    if (readout.trials && *readout.trials >= atLeast) return readout;
    if (Clock::now() >= end)
      throw std::runtime_error("the trials did not reach " + std::to_string(atLeast) +
                               "; last report: " + readout.line);
    std::this_thread::sleep_for(10ms);
  }
}

Readout StartRun(Program& program, long long atLeast) {
  program.ClickClient(kStartButton);
  return RunUntil(program, atLeast);
}

// The counts once they hold still; nothing when they go on.
std::optional<Readout> HeldStill(Program& program) {
  Readout first, held;
  const bool still = Eventually([&] {
    first = program.Report();
    std::this_thread::sleep_for(30ms);
    held = program.Report();
    return first == held;
  });
  if (!still) return std::nullopt;
  return held;
}

// Clicks "Stop" and returns the counts once they hold still.
Readout Pause(Program& program) {
  program.ClickClient(kStopButton);
  const std::optional<Readout> held = HeldStill(program);
  if (!held) throw std::runtime_error("the counts went on after Stop: " + program.Report().line);
  return *held;
}

// --- Ending the program ---------------------------------------------------------------------

enum class State { kReady, kRunning, kPaused };

struct Ending {
  const char* name;
  State state;
  std::function<void(Program&)> end;
};

void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

class EndingTest : public ::testing::TestWithParam<Ending> {};

TEST_P(EndingTest, EndsAtOnceWithStatusZeroAndPrintsNothing) {
  Program program;
  if (GetParam().state != State::kReady) StartRun(program, 50);
  if (GetParam().state == State::kPaused) Pause(program);
  GetParam().end(program);
  const auto status = program.WaitForExit(2s);
  ASSERT_TRUE(status.has_value()) << "still running 2 s later";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(program.UnaskedStdout(), "");
  EXPECT_EQ(program.Stderr(), "");
}

void CloseBox(Program& program) {
  program.ClickCloseBox();
}
void BeendenButton(Program& program) {
  program.ClickClient(kBeendenButton);
}
void DateiBeenden(Program& program) {
  program.ChooseMenuItem("Datei", kDateiBeenden);
}

INSTANTIATE_TEST_SUITE_P(
    , EndingTest,
    ::testing::Values(Ending{"CloseBoxBeforeStart", State::kReady, CloseBox},
                      Ending{"CloseBoxWhileRunning", State::kRunning, CloseBox},
                      Ending{"BeendenButtonWhileRunning", State::kRunning, BeendenButton},
                      Ending{"BeendenButtonWhilePaused", State::kPaused, BeendenButton},
                      Ending{"DateiBeendenBeforeStart", State::kReady, DateiBeenden},
                      Ending{"DateiBeendenWhileRunning", State::kRunning, DateiBeenden},
                      Ending{"DateiBeendenWhilePaused", State::kPaused, DateiBeenden}),
    [](const auto& info) { return std::string(info.param.name); });

// --- Sampling and marks ---------------------------------------------------------------------

TEST(Marks, AppearOnlyAsBlueOnWhiteAndTealOnSilverInTheSquareAndGrow) {
  Program program;
  const Screenshot plain = program.Grab(kAroundSquare);
  program.ClickClient(kStartButton);

  std::vector<Changes> shots;
  for (long long trials : {200, 800}) {
    const Readout before = RunUntil(program, trials);
    const Changes changes = Compare(plain, program.Grab(kAroundSquare));
    const Readout after = program.Report();
    EXPECT_EQ(changes.faults, 0) << "after " << trials << " trials:" << changes.firstFaults;
    // Each sample paints at most one pixel.
    EXPECT_LE(static_cast<long long>(changes.marks.size()), Trials(after));
    EXPECT_GT(changes.marks.size(), 0u);
    shots.push_back(changes);
  }
  // Nothing repaints the window meanwhile, so every mark stays and new ones join.
  EXPECT_EQ(CountIn(shots[0].marks, shots[1]), shots[0].marks.size());
  EXPECT_GT(shots[1].marks.size(), shots[0].marks.size());
  EXPECT_GT(shots[1].blue, 0);
  EXPECT_GT(shots[1].teal, 0);
}

// The generator is seeded from the clock at "Start": two programs started one after the other
// draw other points.  With one seed, the points of the shorter run would all be among the
// longer run's marks; with two, they share about |A| |B| / 163^2 of them.
TEST(Marks, TwoRunsStartedAtDifferentTimesMarkDifferentPoints) {
  std::vector<Changes> runs;
  for (int run = 0; run < 2; ++run) {
    Program program;
    const Screenshot plain = program.Square();
    StartRun(program, 300);
    Pause(program);
    runs.push_back(Compare(plain, program.Square()));
    ASSERT_EQ(runs.back().faults, 0) << runs.back().firstFaults;
    ASSERT_GT(runs.back().marks.size(), 200u);
  }
  const std::size_t shared = CountIn(runs[0].marks, runs[1]);
  const std::size_t fewer = std::min(runs[0].marks.size(), runs[1].marks.size());
  EXPECT_LT(shared * 4, fewer) << shared << " of " << fewer
                               << " marks in the same places: both runs drew the same points";
}

// --- Stop and Weiter ------------------------------------------------------------------------

TEST(Pausing, StopHoldsTheSquareAndTheCountsAndWeiterGoesOnFromThem) {
  Program program;
  StartRun(program, 500);
  const Readout held = Pause(program);
  const Screenshot square = program.Square();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(program.Square(), square) << "the square changed while paused";
  EXPECT_EQ(program.Report().line, held.line);

  program.ClickClient(kStopButton);  // now "Weiter"
  // The first counts that move must go on from the held ones, not start afresh.
  Readout resumed;
  ASSERT_TRUE(Eventually([&] { return (resumed = program.Report()).line != held.line; }))
      << "the counts stayed after Weiter";
  EXPECT_GT(Trials(resumed), Trials(held)) << resumed.line << " after " << held.line;
  ASSERT_TRUE(resumed.hits && held.hits);
  EXPECT_GE(*resumed.hits, *held.hits);
  EXPECT_TRUE(Eventually([&] { return program.Square() != square; }))
      << "no new marks after Weiter";

  // The guard runs again too.
  const Cover cover(program.ToRoot(Rect{100, 100, 1, 1}), kOrange);
  const std::optional<Readout> covered = HeldStill(program);
  ASSERT_TRUE(covered) << "unguarded after Weiter";
  std::this_thread::sleep_for(250ms);
  EXPECT_EQ(program.Report().line, covered->line) << "unguarded after Weiter";
}

// "Stop" decides by its caption, not by whether the sampling runs: pressed while the guard holds
// the sampling, it pauses the run, which stays paused once the cover has gone.
TEST(Pausing, StopWhileTheGuardHoldsPausesTheRunUntilWeiter) {
  Program program;
  StartRun(program, 100);
  {
    const Cover cover(program.ToRoot(Rect{100, 100, 1, 1}), kOrange);
    ASSERT_TRUE(HeldStill(program)) << "the guard did not hold the sampling under the cover";
    program.ClickClient(kStopButton);
    std::this_thread::sleep_for(100ms);
  }
  std::this_thread::sleep_for(300ms);
  const Readout paused = program.Report();
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(program.Report().line, paused.line) << "the run went on after Stop and the cover";
  program.ClickClient(kStopButton);  // now "Weiter"
  EXPECT_NO_THROW(RunUntil(program, Trials(paused) + 50)) << "Weiter did not resume the run";
}

// --- What the labels show once the run pauses ------------------------------------------------

// The value labels "Versuche", "Treffer" and "Wert f\u00FCr Pi" with room for long counts.
constexpr Rect kValueLabels{240, 0, 118, 85};

bool Overlap(Rect a, Rect b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// Pauses a run in one of the ways the user can, checks that it holds, and returns what resumes
// it.
struct PauseWay {
  const char* name;
  std::function<std::function<void()>(Program&)> pause;
};

void PrintTo(const PauseWay& way, std::ostream* out) {
  *out << way.name;
}

class PausedLabelsTest : public ::testing::TestWithParam<PauseWay> {};

// Captions change at every tick and are painted once a frame: the last counts of a run must
// still reach the screen when the ticks stop, not only once something exposes the window.  Each
// round pauses a run whose last tick came at a random moment of a frame.
TEST_P(PausedLabelsTest, ShowTheCountsAsTheProgramDrawsThemAfresh) {
  Program program;
  StartRun(program, 100);
  for (int round = 1; round <= 3; ++round) {
    SCOPED_TRACE(::testing::Message() << "pause " << round);
    const auto resume = GetParam().pause(program);
    // Ample time for a paint due a frame later.
    std::this_thread::sleep_for(200ms);
    const Readout held = program.Report();
    const Screenshot shown = program.Grab(kValueLabels);
    EXPECT_EQ(program.Report().line, held.line) << "the run did not pause";
    EXPECT_TRUE(shown == program.Redrawn(kValueLabels))
        << "the labels show older counts than the program holds (" << held.line
        << ") until the window is exposed";
    resume();
    ASSERT_NO_THROW(RunUntil(program, Trials(held) + 200)) << "the run did not go on";
  }
}

std::function<void()> ByStop(Program& program) {
  Pause(program);
  return [&program] { program.ClickClient(kStopButton); };
}

std::function<void()> ByCover(Program& program) {
  auto cover = std::make_shared<Cover>(program.ToRoot(Rect{90, 90, 21, 21}), kOrange);
  if (!Holds(program)) throw std::runtime_error("the guard did not hold the sampling");
  return [cover]() mutable { cover.reset(); };
}

std::function<void()> ByMenu(Program& program) {
  const Rect menu = program.OpenMenu("Datei");
  if (Overlap(menu, kValueLabels)) throw std::runtime_error("the menu lies over the labels");
  if (!Holds(program)) throw std::runtime_error("the open menu did not hold the sampling");
  return [&program] {
    Xdotool({"key", "Escape"});
    if (!Eventually([&] { return !program.ShownMenu(); }))
      throw std::runtime_error("Escape left the menu open");
  };
}

// The box opens over the labels; moved aside as the user would, it still lies over probes.
std::function<void()> ByAboutBox(Program& program) {
  program.ChooseMenuItem("Hilfe", kHilfeInfo);
  std::optional<Program::WindowArea> about;
  if (!Eventually([&] { return (about = program.ShownWindow("Info")).has_value(); }, 10s))
    throw std::runtime_error("the About box did not open");
  const Rect labels = program.ToRoot(kValueLabels);
  const int left = labels.x - about->frame.width - 20;
  const int shift = about->client.x - about->frame.x;
  Xdotool({"search", "--name", "^Info$", "windowmove", "%1", std::to_string(left + shift),
           std::to_string(about->client.y)});
  if (!Eventually([&] {
        about = program.ShownWindow("Info");
        return about && !Overlap(about->frame, labels);
      }))
    throw std::runtime_error("the About box did not move aside");
  if (!Holds(program)) throw std::runtime_error("the About box did not hold the sampling");
  const Point ok{about->client.x + kOkButton.x, about->client.y + kOkButton.y};
  return [&program, ok] {
    program.ClickRoot(ok);
    if (!Eventually([&] { return !program.ShownWindow("Info"); }))
      throw std::runtime_error("OK did not close the About box");
  };
}

INSTANTIATE_TEST_SUITE_P(, PausedLabelsTest,
                         ::testing::Values(PauseWay{"Stop", ByStop}, PauseWay{"Guard", ByCover},
                                           PauseWay{"Menu", ByMenu},
                                           PauseWay{"AboutBox", ByAboutBox}),
                         [](const auto& info) { return std::string(info.param.name); });

// --- Guard ----------------------------------------------------------------------------------

struct Covering {
  const char* name;
  Point at;    // the one client pixel covered
  bool holds;  // whether the guard must stop the sampling
};

TEST(Guard, ACoverOverAnyProbeHoldsTheSamplingUntilItLeaves) {
  const Covering coverings[] = {
      {"probe 1", {1, 1}, true},
      {"probe 2", {199, 199}, true},
      {"probe 3", {1, 199}, true},
      {"probe 4", {199, 1}, true},
      {"probe 5", {170, 1}, true},
      {"probe 6", {100, 100}, true},
      {"background away from the probes", {300, 150}, false},
  };
  Program program;
  StartRun(program, 100);
  for (const Covering& covering : coverings) {
    SCOPED_TRACE(covering.name);
    Readout after;
    {
      const Cover cover(program.ToRoot(Rect{covering.at.x, covering.at.y, 1, 1}), kOrange);
      if (covering.holds) {
        const std::optional<Readout> held = HeldStill(program);
        ASSERT_TRUE(held) << "sampling went on under the cover";
        std::this_thread::sleep_for(250ms);
        after = program.Report();
        EXPECT_EQ(after.line, held->line) << "sampling went on under the cover";
      } else {
        const long long before = Trials(program.Report());
        EXPECT_NO_THROW(after = RunUntil(program, before + 50, 2s))
            << "a cover off the probes held the sampling";
      }
    }
    // The sampling goes on by itself once the probe shows its colour again.
    if (covering.holds) {
      EXPECT_NO_THROW(RunUntil(program, Trials(after) + 50, 2s)) << "no resumption";
    }
  }
}

// --- "farbige Pixel" ------------------------------------------------------------------------

TEST(MarkingSwitch, OffPaintsNoMoreMarksKeepsTheOldOnesAndOnPaintsAgain) {
  Program program;
  const Screenshot plain = program.Square();
  StartRun(program, 600);
  const Changes marked = Compare(plain, program.Square());

  const Rect menu = program.ChooseMenuItem("Ansicht", kAnsichtFarbigePixel);
  std::this_thread::sleep_for(100ms);  // the area under the pull-down is repainted
  const Screenshot off = program.Square();
  const Readout offAt = program.Report();
  std::this_thread::sleep_for(300ms);
  const Readout offLater = program.Report();
  EXPECT_EQ(program.Square(), off) << "marks painted while switched off";
  EXPECT_GT(Trials(offLater), Trials(offAt) + 50) << "the sampling stopped";

  // Only the closing pull-down's repaint may take marks away.
  const std::set<int> outside = MarksOutside(marked, menu, kSide);
  ASSERT_GT(outside.size(), 100u);
  const Changes kept = Compare(plain, off);
  EXPECT_EQ(kept.faults, 0) << kept.firstFaults;
  EXPECT_EQ(CountIn(outside, kept), outside.size()) << "marks vanished";

  program.ChooseMenuItem("Ansicht", kAnsichtFarbigePixel);
  const Changes before = Compare(plain, off);
  EXPECT_TRUE(Eventually([&] {
    const Changes now = Compare(plain, program.Square());
    return std::any_of(now.marks.begin(), now.marks.end(),
                       [&](int at) { return !before.marks.count(at); });
  })) << "no new marks after switching back on";
}

// --- About box ------------------------------------------------------------------------------

// What the user may do while the About box is open, before closing it.
struct AboutPrelude {
  const char* name;
  std::function<void(Program&, Point mainPoint)> act;
};

void PrintTo(const AboutPrelude& prelude, std::ostream* out) {
  *out << prelude.name;
}

class AboutBoxTest : public ::testing::TestWithParam<AboutPrelude> {};

// However the keyboard and the pointer were used meanwhile, one click on "OK" closes the box
// for good, and the main window takes clicks again.
TEST_P(AboutBoxTest, OneClickOnOkClosesIt) {
  Program program;
  program.ChooseMenuItem("Hilfe", kHilfeInfo);
  std::optional<Program::WindowArea> about;
  ASSERT_TRUE(Eventually([&] { return (about = program.ShownWindow("Info")).has_value(); }))
      << "the About box did not open";
  // A point of the main window's background that the box leaves free.
  std::optional<Point> free;
  for (int x = kClientWidth - 1; x >= 0 && !free; --x)
    if (!about->frame.Contains(program.ToRoot(Point{x, 150}))) free = program.ToRoot(Point{x, 150});
  ASSERT_TRUE(free) << "the About box covers the main window";

  GetParam().act(program, *free);
  std::this_thread::sleep_for(200ms);
  ASSERT_TRUE(program.ShownWindow("Info")) << "the About box closed before OK";
  program.ClickRoot({about->client.x + kOkButton.x, about->client.y + kOkButton.y});
  EXPECT_TRUE(Eventually([&] { return !program.ShownWindow("Info"); })) << "OK did not close it";
  std::this_thread::sleep_for(300ms);
  EXPECT_FALSE(program.ShownWindow("Info")) << "the About box came back";

  program.ClickClient(kStartButton);
  EXPECT_NO_THROW(RunUntil(program, 1)) << "the main window takes no clicks after the box";
  EXPECT_EQ(program.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(
    , AboutBoxTest,
    ::testing::Values(
        AboutPrelude{"Nothing", [](Program&, Point) {}},
        AboutPrelude{"ClickOnTheMainWindow",
                     [](Program& program, Point at) { program.ClickRoot(at); }},
        AboutPrelude{"EscapeOverTheMainWindow",
                     [](Program&, Point at) {
                       Xdotool({"mousemove", "--sync", std::to_string(at.x), std::to_string(at.y)});
                       Xdotool({"key", "Escape"});
                     }},
        AboutPrelude{"ClickOnTheMainWindowThenEscape",
                     [](Program& program, Point at) {
                       program.ClickRoot(at);
                       Xdotool({"key", "Escape"});
                     }}),
    [](const auto& info) { return std::string(info.param.name); });

// --- "immer im Vordergrund" -----------------------------------------------------------------

TEST(StayOnTop, OffDropsAboveAndRepaintsTheSquareKeepingTheCountsAndOnRestoresIt) {
  Program program;
  const Screenshot plain = program.Square();
  const Point origin = program.ToRoot(Point{0, 0});
  EXPECT_TRUE(program.OnTop());
  StartRun(program, 800);
  const Changes marked = Compare(plain, program.Square());
  const Readout before = program.Report();

  const Rect menu = program.ChooseMenuItem("Ansicht", kAnsichtVordergrund);
  EXPECT_TRUE(Eventually([&] { return !program.OnTop(); }))
      << "still _NET_WM_STATE_ABOVE with the check mark off";

  // The repaint takes all old marks; the few that the ongoing run paints meanwhile hardly ever
  // fall on an old one.
  const std::set<int> old = MarksOutside(marked, menu, kSide);
  ASSERT_GT(old.size(), 200u);
  Changes now;
  EXPECT_TRUE(Eventually([&] {
    now = Compare(plain, program.Square());
    return CountIn(old, now) * 10 <= old.size();
  })) << CountIn(old, now)
      << " of " << old.size() << " old marks are still there";
  EXPECT_EQ(now.faults, 0) << now.firstFaults;

  const Readout after = program.Report();
  EXPECT_GE(Trials(after), Trials(before)) << "the counts went back: " << after.line;
  ASSERT_TRUE(after.hits && before.hits);
  EXPECT_GE(*after.hits, *before.hits);
  EXPECT_NO_THROW(RunUntil(program, Trials(after) + 50)) << "the sampling stopped";
  EXPECT_EQ(program.ToRoot(Point{0, 0}), origin) << "the window moved";

  program.ChooseMenuItem("Ansicht", kAnsichtVordergrund);
  EXPECT_TRUE(Eventually([&] { return program.OnTop(); }))
      << "not _NET_WM_STATE_ABOVE again with the check mark on";
}

// What the stacking does: above an ordinary window while on, an ordinary window mapped later over
// it while off, above it again once on.  Without a window manager nothing enforces it; the state
// still tells what the program asks.
TEST(StayOnTop, OnlyWhileOnStaysAboveOrdinaryWindows) {
  Program program;
  const bool managed = WindowManagerRunning(program.XDisplay());
  auto shows = [&](Point client) {
    const Point at = program.ToRoot(client);
    return GrabScreen(program.XDisplay(), {at.x, at.y, 1, 1}).At(0, 0);
  };
  // Background away from the probes, so the sampling goes on throughout.
  constexpr Rect kFirst{300, 140, 20, 20}, kSecond{330, 140, 20, 20};
  constexpr Point kInFirst{310, 150}, kInSecond{340, 150};
  StartRun(program, 100);
  std::optional<Cover> first, second;
  if (managed) {
    first.emplace(program.ToRoot(kFirst), kOrange, Stacking::kManagedNormal);
    EXPECT_TRUE(Eventually([&] { return shows(kInFirst) == kSilver; }, 1s))
        << "an ordinary window mapped later lies above the top-most one";
  }

  program.ChooseMenuItem("Ansicht", kAnsichtVordergrund);
  EXPECT_TRUE(Eventually([&] {
    return !program.OnTop() && !program.HasState("_NET_WM_STATE_STAYS_ON_TOP");
  })) << "still above with the check mark off";
  if (managed) {
    second.emplace(program.ToRoot(kSecond), kOrange, Stacking::kManagedNormal);
    EXPECT_TRUE(Eventually([&] { return shows(kInSecond) == kOrange; }, 1s))
        << "the window stays above an ordinary window mapped later with the check mark off";
  }

  program.ChooseMenuItem("Ansicht", kAnsichtVordergrund);
  EXPECT_TRUE(Eventually([&] { return program.OnTop(); }))
      << "not above again with the check mark on";
  if (managed) {
    EXPECT_TRUE(Eventually([&] {
      return shows(kInFirst) == kSilver && shows(kInSecond) == kSilver;
    })) << "an ordinary window lies above the window with the check mark on again";
  }
  EXPECT_NO_THROW(RunUntil(program, Trials(program.Report()) + 50)) << "the sampling stopped";
}

// Only the guard applies the check mark, and it runs only while the run goes.
TEST(StayOnTop, ASwitchBeforeStartOrWhilePausedWaitsForTheRun) {
  struct Case {
    const char* name;
    bool started;  // paused after a run rather than before Start
  };
  for (const Case& c : {Case{"before Start", false}, Case{"while paused", true}}) {
    SCOPED_TRACE(c.name);
    Program program;
    if (c.started) {
      StartRun(program, 50);
      Pause(program);
    }
    program.ChooseMenuItem("Ansicht", kAnsichtVordergrund);
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(program.OnTop()) << "the style changed without a run";
    program.ClickClient(c.started ? kStopButton : kStartButton);
    EXPECT_TRUE(Eventually([&] { return !program.OnTop(); })) << "the run did not apply it";
  }
}

}  // namespace
}  // namespace tamblor::e2e
