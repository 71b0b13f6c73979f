#include <gtest/gtest.h>

#include <FL/Fl_Window.H>

#include <chrono>
#include <thread>
#include <vector>

#include "platform/components.h"
#include "tests/support/gui.h"

using namespace tamblor;
using Clock = std::chrono::steady_clock;

namespace {

// FLTK's wait returns at once while no window is shown.
class TimerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.show();
    Fl::flush();
  }
  Fl_Window window{10, 10};
};

TEST_F(TimerTest, AStallCostsTicksInsteadOfBringingABurst) {
  TTimer timer;
  timer.SetInterval(1);
  std::vector<Clock::time_point> ticks;
  timer.OnTimer = [&](TObject*) {
    ticks.push_back(Clock::now());
    if (ticks.size() == 20) std::this_thread::sleep_for(std::chrono::milliseconds(60));
  };
  tamblor::testing::PumpUntil([&] { return ticks.size() >= 40; });
  ASSERT_GE(ticks.size(), 40u);
  // Ticks after the stall come one interval apart at most once each, never all at once.
  int rightAfterTheStall = 0;
  for (std::size_t i = 20; i < 30; ++i)
    if (ticks[i] - ticks[19] < std::chrono::milliseconds(62)) ++rightAfterTheStall;
  EXPECT_LE(rightAfterTheStall, 2) << "ticks piled up to catch up on the stall";
}

TEST_F(TimerTest, ADisabledTimerFiresNoTickEvenOneAlreadyDue) {
  TTimer first, second;
  int firstTicks = 0, secondTicks = 0;
  first.SetInterval(5);
  second.SetInterval(5);
  first.OnTimer = [&](TObject*) {
    ++firstTicks;
    second.SetEnabled(false);
  };
  second.OnTimer = [&](TObject*) {
    ++secondTicks;
    first.SetEnabled(false);
  };
  first.SetEnabled(true);
  second.SetEnabled(true);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));  // both are due now
  tamblor::testing::Pump(std::chrono::milliseconds(50));
  // Whichever ticked first disabled the other, which then never ticked.
  EXPECT_TRUE((firstTicks > 0) != (secondTicks > 0)) << firstTicks << " and " << secondTicks;
  EXPECT_NE(first.Enabled(), second.Enabled());
}

TEST_F(TimerTest, EnablingAnEnabledTimerKeepsItsRhythm) {
  TTimer timer;
  timer.SetInterval(20);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) { ++ticks; };
  const auto end = Clock::now() + std::chrono::milliseconds(110);
  while (Clock::now() < end) {
    timer.SetEnabled(true);  // as the guard does at every one of its ticks
    Fl::wait(0.001);
  }
  EXPECT_GE(ticks, 4);
  EXPECT_LE(ticks, 6);
}

}  // namespace
