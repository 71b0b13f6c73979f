// The real program while its window is disturbed from outside: moved off the screen, minimised,
// covered, its menus opened, or told to end by a signal.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program.h"

namespace tamblor::e2e {
namespace {

using Clock = std::chrono::steady_clock;

bool OnScreen(Point root) {
  return root.x >= 0 && root.y >= 0 && root.x < kScreenWidth && root.y < kScreenHeight;
}

bool Hidden(const Program& program) {
  for (const auto& name : program.WindowState())
    if (name == "_NET_WM_STATE_HIDDEN") return true;
  return false;
}

std::string Id(::Window window) {
  return std::to_string(window);
}

// Moves the window so that its client origin lies at `root`, and waits until it is there.
void MoveClientTo(const Program& program, Point root) {
  const Point now = program.ToRoot(Point{0, 0});
  // xdotool places the top-level window, whose menu bar lies above the client area.
  const Point top = program.ToRoot(Point{0, -20});
  Xdotool({"windowmove", Id(program.TopLevel()), std::to_string(top.x + root.x - now.x),
           std::to_string(top.y + root.y - now.y)});
  if (!Eventually([&] { return program.ToRoot(Point{0, 0}) == root; }))
    throw std::runtime_error("the window did not move");
}

// --- Faults of the window ---------------------------------------------------------------------

struct Fault {
  const char* name;
  // Disturbs the window and checks that it is disturbed as meant; returns what undoes it.
  std::function<std::function<void()>(Program&)> apply;
  bool holds;  // whether the guard must hold the sampling meanwhile
};

// Moves the client origin to `x` or `y` of the screen and checks that probes left the screen.
Fault Moved(const char* name, std::optional<int> x, std::optional<int> y) {
  return {name,
          [x, y](Program& program) -> std::function<void()> {
            const Point home = program.ToRoot(Point{0, 0});
            MoveClientTo(program, {x.value_or(home.x), y.value_or(home.y)});
            int off = 0;
            for (Point probe : kProbes) off += !OnScreen(program.ToRoot(probe));
            EXPECT_GT(off, 0) << "no probe off the screen";
            return [&program, home] { MoveClientTo(program, home); };
          },
          true};
}

Fault Minimised(const char* name, const char* restore) {
  return {name,
          [restore](Program& program) -> std::function<void()> {
            Xdotool({"windowminimize", Id(program.TopLevel())});
            if (!Eventually([&] { return Hidden(program); }))
              throw std::runtime_error("the window did not minimise");
            return [&program, restore] {
              Xdotool({restore, Id(program.TopLevel())});
              if (!Eventually([&] { return !Hidden(program); }))
                throw std::runtime_error("the window was not restored");
            };
          },
          true};
}

// A window of another application, managed by the window manager, over `probe` and around it.
Fault Covered(const char* name, Point probe, Stacking stacking, bool holds) {
  return {name,
          [=](Program& program) -> std::function<void()> {
            auto cover = std::make_shared<Cover>(
                program.ToRoot(Rect{probe.x - 10, probe.y - 10, 21, 21}), kOrange, stacking);
            std::this_thread::sleep_for(50ms);
            // What the screen shows at the probe: the cover on top, the program's pixel below it.
            const std::uint32_t shown = program.Grab({probe.x, probe.y, 1, 1}).At(0, 0);
            EXPECT_EQ(shown == kOrange, holds) << "the window manager stacked the cover otherwise";
            return [cover]() mutable { cover.reset(); };
          },
          holds};
}

TEST(WindowFaults, HoldTheSamplingWhileAProbeCannotBeSeenAndItGoesOnOnceAllAreBack) {
  const Fault faults[] = {
      // The square stays on the screen, only the probes at x = 199 or y = 199 leave it.
      Moved("moved right until the probes at x = 199 are off", kScreenWidth - 190, std::nullopt),
      Moved("moved down until the probes at y = 199 are off", std::nullopt, kScreenHeight - 190),
      Moved("moved left until the disc is partly off", -120, std::nullopt),
      Minimised("minimised, restored by mapping", "windowmap"),
      Minimised("minimised, restored by activating", "windowactivate"),
      Covered("under a managed top-most window over the disc", {100, 100}, Stacking::kManagedOnTop,
              true),
      Covered("under a managed top-most window over a corner", {1, 199}, Stacking::kManagedOnTop,
              true),
      // The window manager keeps an ordinary window below the top-most program.
      Covered("over a managed ordinary window", {100, 100}, Stacking::kManagedNormal, false),
  };
  Program program;
  StartRun(program);
  for (const Fault& fault : faults) {
    SCOPED_TRACE(fault.name);
    const auto undo = fault.apply(program);
    if (fault.holds)
      EXPECT_TRUE(Holds(program)) << "the sampling went on";
    else
      EXPECT_TRUE(GoesOn(program)) << "the sampling stopped";
    undo();
    EXPECT_TRUE(GoesOn(program)) << "the sampling did not go on afterwards";
  }
  // The window shows the disc again, nothing but the disc and its marks.
  const Screenshot square = program.Square();
  for (Point at : {Point{0, 0}, Point{162, 162}, Point{1, 1}})
    EXPECT_TRUE(square.At(at.x, at.y) == kSilver || square.At(at.x, at.y) == kTeal) << at;
  EXPECT_TRUE(square.At(100, 100) == kWhite || square.At(100, 100) == kBlue);
  EXPECT_EQ(square.At(81, 0), kBlack);
  EXPECT_EQ(program.UnaskedStdout(), "");
  EXPECT_EQ(program.Stderr(), "");
}

// --- Menus ------------------------------------------------------------------------------------

// Every pull-down of the program holds the sampling while it is open, also one that covers no
// probe: the samples under it would count as misses.
TEST(Menus, EveryOpenPullDownHoldsTheSamplingAndEscapeResumesIt) {
  Program program;
  StartRun(program);
  for (const char* menu : {"Datei", "Ansicht", "Hilfe"}) {
    SCOPED_TRACE(menu);
    program.OpenMenu(menu);
    EXPECT_TRUE(Holds(program)) << "the sampling went on under the open menu";
    ASSERT_TRUE(program.ShownMenu()) << "the menu closed by itself";
    Xdotool({"key", "Escape"});
    ASSERT_TRUE(Eventually([&] { return !program.ShownMenu(); })) << "Escape left it open";
    EXPECT_TRUE(GoesOn(program)) << "the sampling did not go on after the menu closed";
  }
  EXPECT_EQ(program.UnaskedStdout(), "");
  EXPECT_EQ(program.Stderr(), "");
}

// --- Termination signals ----------------------------------------------------------------------

enum class Situation { kReady, kRunning, kMenuOpen, kAboutBoxOpen };

struct Ending {
  const char* name;
  int signal;
  Situation situation;
};

void PrintTo(const Ending& ending, std::ostream* out) {
  *out << ending.name;
}

class SignalTest : public ::testing::TestWithParam<Ending> {};

TEST_P(SignalTest, EndsTheProgramAtOnceCleanlyWith128PlusTheSignal) {
  Program program;
  switch (GetParam().situation) {
    case Situation::kReady:
      break;
    case Situation::kRunning:
      StartRun(program);
      break;
    case Situation::kMenuOpen:
      StartRun(program);
      program.OpenMenu("Ansicht");
      break;
    case Situation::kAboutBoxOpen:
      StartRun(program);
      program.ChooseMenuItem("Hilfe", kHilfeInfo);
      ASSERT_TRUE(Eventually([&] { return program.ShownWindow("Info").has_value(); }))
          << "the About box did not open";
      break;
  }
  ASSERT_EQ(kill(program.Pid(), GetParam().signal), 0);
  const auto status = program.WaitForExit(500ms);
  ASSERT_TRUE(status.has_value()) << "still running half a second later";
  EXPECT_FALSE(program.Signalled()) << "killed by the signal instead of ending by itself";
  EXPECT_EQ(*status, 128 + GetParam().signal);
  EXPECT_EQ(program.UnaskedStdout(), "");
  EXPECT_EQ(program.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(
    , SignalTest,
    ::testing::Values(Ending{"TermBeforeStart", SIGTERM, Situation::kReady},
                      Ending{"TermWhileRunning", SIGTERM, Situation::kRunning},
                      Ending{"TermWithAMenuOpen", SIGTERM, Situation::kMenuOpen},
                      Ending{"TermWithTheAboutBoxOpen", SIGTERM, Situation::kAboutBoxOpen},
                      Ending{"IntBeforeStart", SIGINT, Situation::kReady},
                      Ending{"IntWhileRunning", SIGINT, Situation::kRunning},
                      Ending{"IntWithAMenuOpen", SIGINT, Situation::kMenuOpen},
                      Ending{"IntWithTheAboutBoxOpen", SIGINT, Situation::kAboutBoxOpen}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tamblor::e2e
