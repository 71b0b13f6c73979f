// Whether the estimate is fair on the desktop it runs in: over a long run the hits per trial must
// be the disc's share of the square's pixels, measured from the window, while the desktop is
// quiet, while other windows move, while the program's own window is moved about and while one
// of its menus is opened again and again.  The suite runs each case as a test of its own per
// desktop cell, side by side.
//
// The disc covers p = 0.787 of the square.  A bias of 1 % of it is 0.0079; the bound is 4
// standard deviations of the binomial count, sqrt(p (1 - p) / n), and reaches down to 1 % from
// n = 16 p (1 - p) / 0.0079^2 = 43 000 samples on: 45 000, some 45 s at 1000 samples per second.
// A cover that comes and goes over the square would cost about one hit per appearance if the
// sample of the tick it arrives in were counted, some 25 sigma in 6 000 samples (10 sigma for
// one dragged over most of the square): those cases take that many.  TAMBLOR_BIAS_SAMPLES sets
// another count for all.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>

#include "tests/e2e/desktop.h"
#include "tests/e2e/program.h"

namespace tamblor::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr double kBound = 4;
constexpr long long kSamples = 45000;
constexpr long long kCoverSamples = 6000;
// The client area, all of which a flickering cover lies over.
constexpr Rect kClientArea{0, 0, 358, 239};

long long Samples(long long wanted) {
  const char* text = std::getenv("TAMBLOR_BIAS_SAMPLES");
  return text && *text ? std::atoll(text) : wanted;
}

// What goes on while the run is measured; returns what undoes it.
struct Case {
  const char* name;
  std::function<std::shared_ptr<void>(Program&)> disturb;
  // Called now and then while the run goes, for disturbances driven step by step.
  std::function<void(Program&)> step;
  long long samples = kSamples;
};

void PrintTo(const Case& c, std::ostream* out) {
  *out << c.name;
}

std::shared_ptr<void> Nothing(Program&) {
  return nullptr;
}

// Another application's windows, far from ours, moved every 2 ms.
std::shared_ptr<void> OtherWindowsMoving(Program& program) {
  if (program.ToRoot(Point{0, 0}).x <= 260)
    throw std::runtime_error("the window lies too far left for the moving windows");
  auto mover = std::make_shared<Mover>(2ms);
  mover->AddWindow({0, 0, 60, 60}, {150, 90}, 0xFF8000, false);
  mover->AddWindow({40, 300, 80, 60}, {140, 340}, 0x00FF00, true);
  mover->Start();
  return mover;
}

// Our window moved every 20 ms between two places where all of it is on the screen.
std::shared_ptr<void> OwnWindowMoved(Program& program) {
  std::optional<Program::WindowArea> shown;
  const auto end = Clock::now() + 5s;
  while (!(shown = program.ShownWindow("Tamblor"))) {
    if (Clock::now() >= end) throw std::runtime_error("the main window is not shown");
    std::this_thread::sleep_for(10ms);
  }
  const Point from{shown->frame.x, shown->frame.y}, to{from.x + 120, from.y + 80};
  if (to.x + shown->frame.width > 1000 || to.y + shown->frame.height > 740)
    throw std::runtime_error("the window's second place is off the screen");
  auto mover = std::make_shared<Mover>(20ms);
  mover->AddForeign(program.TopLevel(), from, to);
  mover->Start();
  return mover;
}

// A window over the whole client area, there for `shown` and away for `hidden` in turns.
template <int shown, int hidden>
std::shared_ptr<void> CoverComingAndGoing(Program& program) {
  return std::make_shared<Flicker>(program.ToRoot(kClientArea), std::chrono::milliseconds(shown),
                                   std::chrono::milliseconds(hidden));
}

// A window dragged across the program: moved every 5 to 20 ms between a place over the centre
// probe and most of the square, and one beside the window.
std::shared_ptr<void> CoverMovingOverAProbe(Program& program) {
  const Rect over = program.ToRoot(Rect{10, 10, 150, 150});
  const Point beside = program.ToRoot(Point{kClientArea.width + 20, 10});
  auto mover = std::make_shared<Mover>(5ms, 20ms);
  mover->AddWindow(over, beside, 0xFF8000, false);
  mover->Start();
  return mover;
}

// "Datei" open for half a second, then closed for a second, over and over.
void MenuOpenAndClosed(Program& program) {
  program.OpenMenu("Datei");
  std::this_thread::sleep_for(500ms);
  Xdotool({"key", "Escape"});
  const auto end = Clock::now() + 2s;
  while (program.ShownMenu()) {
    if (Clock::now() >= end) throw std::runtime_error("Escape left the menu open");
    std::this_thread::sleep_for(10ms);
  }
  std::this_thread::sleep_for(1s);
}

class Bias : public ::testing::TestWithParam<Case> {};

TEST_P(Bias, HitsPerTrialAreTheDiscsShare) {
  Program program;
  const Screenshot plain = program.Square();
  program.ClickClient(kStartButton);
  const auto disturbance = GetParam().disturb(program);
  // The counts from here on are the measured stretch.
  Readout from;
  const auto startBy = Clock::now() + 5s;
  while (!(from = program.Report(10s)).trials) {
    ASSERT_LT(Clock::now(), startBy) << "the run did not start";
    std::this_thread::sleep_for(10ms);
  }
  const auto started = Clock::now();
  const long long samples = Samples(GetParam().samples);
  // Far more time than the samples need at full speed, or at a tenth of it under a cover that
  // comes and goes on a busy machine, within the test's time; a stuck run ends it.
  const auto deadline = started + std::chrono::seconds(std::min(samples / 100 + 30, 240LL));
  Readout to = from;
  while (Trials(to) - Trials(from) < samples) {
    ASSERT_LT(Clock::now(), deadline) << "the sampling fell behind: " << to.line;
    if (GetParam().step)
      GetParam().step(program);
    else
      std::this_thread::sleep_for(200ms);
    to = program.Report(10s);
    ASSERT_EQ(Inconsistency(to), "") << to.line;
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const Share share{Trials(to) - Trials(from), *to.hits - *from.hits, DiscShare(plain)};
  std::printf(
      "[ figures  ] bias %s: %s: %lld trials in %.1f s, %.4f hits per trial, %.4f "
      "expected, %+.2f sigma\n",
      GetParam().name, DesktopCell().c_str(), share.trials, seconds, share.Observed(),
      share.expected, share.Sigmas());
  EXPECT_LE(std::abs(share.Sigmas()), kBound) << share;
  EXPECT_EQ(program.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(
    , Bias,
    ::testing::Values(
        Case{"Quiet", Nothing, nullptr}, Case{"OtherWindowsMoving", OtherWindowsMoving, nullptr},
        Case{"OwnWindowMoved", OwnWindowMoved, nullptr},
        Case{"MenuOpen", Nothing, MenuOpenAndClosed},
        Case{"CoverFlickering5of5", CoverComingAndGoing<5, 5>, nullptr, kCoverSamples},
        Case{"CoverFlickering2of8", CoverComingAndGoing<2, 8>, nullptr, kCoverSamples},
        Case{"CoverFlickering20of80", CoverComingAndGoing<20, 80>, nullptr, kCoverSamples},
        Case{"CoverMovingOverAProbe", CoverMovingOverAProbe, nullptr, kCoverSamples}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tamblor::e2e
