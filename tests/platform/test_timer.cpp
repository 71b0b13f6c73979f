#include <gtest/gtest.h>

#include <FL/Fl_Window.H>
#include <dlfcn.h>
#include <sys/timerfd.h>

#include <algorithm>
#include <chrono>
#include <thread>
#include <vector>

#include "platform/event_loop.h"
#include "platform/timer.h"
#include "tests/support/gui.h"

// How often the loop's kernel timer is set.
int kernelTimerSettings = 0;

extern "C" int timerfd_settime(int fd, int flags, const itimerspec* value, itimerspec* old) {
  using Settime = int (*)(int, int, const itimerspec*, itimerspec*);
  static const auto real = reinterpret_cast<Settime>(dlsym(RTLD_NEXT, "timerfd_settime"));
  ++kernelTimerSettings;
  return real(fd, flags, value, old);
}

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
  struct Case {
    int interval;  // ms
    int stall;     // ms
  };
  // Short stalls as well as long ones: FLTK's own timeouts bring a burst after either.
  for (const Case c : {Case{1, 3}, {2, 20}, {5, 5}, {5, 100}}) {
    SCOPED_TRACE(::testing::Message() << c.stall << " ms stall, " << c.interval << " ms interval");
    const auto interval = std::chrono::milliseconds(c.interval);
    TTimer timer;
    timer.SetInterval(c.interval);
    std::vector<Clock::time_point> ticks;
    Clock::time_point stallEnd;
    timer.OnTimer = [&](TObject*) {
      ticks.push_back(Clock::now());
      if (ticks.size() != 10) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(c.stall));
      stallEnd = Clock::now();
    };
    tamblor::testing::PumpUntil([&] { return ticks.size() >= 30; });
    ASSERT_GE(ticks.size(), 30u);
    // The tick overdue from the stall comes at once, the next not before one interval after
    // it: a busy machine delays ticks but can never bring a third within that interval.
    int withinAnInterval = 0;
    for (std::size_t i = 10; i < ticks.size(); ++i)
      if (ticks[i] - stallEnd < interval) ++withinAnInterval;
    EXPECT_LE(withinAnInterval, 2) << "ticks piled up to catch up on the stall";
  }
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

// Enabled again and again, as the guard does at every one of its ticks, it ticks on: were it
// started afresh, its deadline would move on each time and it would never tick.  Nor does it
// tick more often than its interval, however busy the machine.
TEST_F(TimerTest, EnablingAnEnabledTimerKeepsItsRhythm) {
  constexpr auto kInterval = std::chrono::milliseconds(20);
  TTimer timer;
  timer.SetInterval(kInterval.count());
  const auto enabled = Clock::now();
  int ticks = 0;
  timer.OnTimer = [&](TObject*) { ++ticks; };
  const auto end = enabled + std::chrono::seconds(10);
  while (ticks < 5 && Clock::now() < end) {
    timer.SetEnabled(true);
    Fl::wait(0.001);
  }
  EXPECT_EQ(ticks, 5);
  EXPECT_GE(Clock::now() - enabled, 5 * kInterval);
}

// A handler slower than the interval: each of FLTK's turns still runs one tick and then handles
// events, instead of running tick after tick while they keep coming due.
TEST_F(TimerTest, ASlowHandlerLetsEveryTurnOfTheLoopHandleEvents) {
  TTimer timer;
  timer.SetInterval(1);
  int ticks = 0;
  timer.OnTimer = [&](TObject*) {
    std::this_thread::sleep_for(std::chrono::milliseconds(3));
    if (++ticks == 5) timer.SetEnabled(false);
  };
  int mostInOneTurn = 0;
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (ticks < 5 && Clock::now() < end) {
    const int before = ticks;
    Fl::wait(0.1);
    mostInOneTurn = std::max(mostInOneTurn, ticks - before);
  }
  EXPECT_EQ(ticks, 5);
  EXPECT_EQ(mostInOneTurn, 1);
}

// FLTK takes the lateness of the last timeout it ran off the next one it is given; the tick
// still waits for its whole interval.
TEST_F(TimerTest, ALateTimeoutBeforeDoesNotBringTheTickEarly) {
  Fl::add_timeout(
      0.001, [](void*) {}, nullptr);
  std::this_thread::sleep_for(std::chrono::milliseconds(40));
  Fl::wait(0);  // runs it some 40 ms late
  constexpr auto kInterval = std::chrono::milliseconds(30);
  TTimer timer;
  const auto enabled = Clock::now();
  timer.SetInterval(kInterval.count());
  Clock::time_point tick;
  timer.OnTimer = [&](TObject*) { tick = Clock::now(); };
  ASSERT_TRUE(tamblor::testing::PumpUntil([&] { return tick != Clock::time_point(); }));
  EXPECT_GE(tick - enabled, kInterval);
}

// Two timers of the same interval, enabled one after the other as "Start" does, tick in the
// same turn of the loop: the loop wakes once per interval, not twice.
TEST_F(TimerTest, TimersOfOneIntervalTickInTheSameTurn) {
  for (const int interval : {1, 5}) {
    SCOPED_TRACE(::testing::Message() << interval << " ms");
    TTimer first, second;
    first.SetEnabled(false);
    second.SetEnabled(false);
    first.SetInterval(interval);
    second.SetInterval(interval);
    int firstTicks = 0, secondTicks = 0;
    first.OnTimer = [&](TObject*) { ++firstTicks; };
    second.OnTimer = [&](TObject*) { ++secondTicks; };
    // A busy machine may stall between the two, which makes them another pair, started apart:
    // such a start is made again.
    for (int attempt = 0; attempt < 20; ++attempt) {
      first.SetEnabled(false);
      second.SetEnabled(false);
      const auto before = Clock::now();
      first.SetEnabled(true);
      std::this_thread::sleep_for(std::chrono::microseconds(50));
      second.SetEnabled(true);
      if (Clock::now() - before < std::chrono::microseconds(200)) break;
    }
    int turnsWithTicks = 0;
    while (firstTicks < 40) {
      const int before = firstTicks + secondTicks;
      Fl::wait(1.0);
      if (firstTicks + secondTicks > before) ++turnsWithTicks;
    }
    EXPECT_GE(secondTicks, 38);
    EXPECT_LE(turnsWithTicks, 42) << firstTicks << " and " << secondTicks << " ticks";
  }
}

// A timer made without settings says it is enabled with 1000 ms, and so it ticks.
TEST_F(TimerTest, ATimerWithoutSettingsTicksEverySecond) {
  const auto made = Clock::now();
  TTimer timer;
  EXPECT_TRUE(timer.Enabled());
  EXPECT_EQ(timer.Interval(), 1000);
  Clock::time_point tick;
  timer.OnTimer = [&](TObject*) { tick = Clock::now(); };
  ASSERT_TRUE(tamblor::testing::PumpUntil([&] { return tick != Clock::time_point(); },
                                          std::chrono::seconds(10)));
  EXPECT_GE(tick - made, std::chrono::milliseconds(1000));
}

// Resumed as "Weiter" does, the guard's timer enabled before the sampling's, the two still tick
// in the order they were made.
TEST_F(TimerTest, TimersDueTogetherTickInTheOrderTheyWereMade) {
  TTimer first, second;
  first.SetInterval(1);
  second.SetInterval(1);
  std::vector<const TTimer*> turn;
  first.OnTimer = [&](TObject*) { turn.push_back(&first); };
  second.OnTimer = [&](TObject*) { turn.push_back(&second); };
  // As above, a start that a stall split is made again.
  for (int attempt = 0; attempt < 20; ++attempt) {
    first.SetEnabled(false);
    second.SetEnabled(false);
    const auto before = Clock::now();
    second.SetEnabled(true);
    first.SetEnabled(true);
    if (Clock::now() - before < std::chrono::microseconds(200)) break;
  }
  int together = 0, secondFirst = 0;
  const auto end = Clock::now() + std::chrono::seconds(10);
  while (together < 20 && Clock::now() < end) {
    turn.clear();
    Fl::wait(1.0);
    if (turn.size() != 2) continue;
    ++together;
    if (turn[0] == &second) ++secondFirst;
  }
  EXPECT_EQ(together, 20);
  EXPECT_EQ(secondFirst, 0);
}

// Two 1 ms timers and frame work each frame, as a sampling run has: ticking on time, they leave
// the kernel timer repeating as set.
TEST_F(TimerTest, TicksOnTimeLeaveTheKernelTimerAsSet) {
  TTimer first, second;
  first.SetInterval(1);
  second.SetInterval(1);
  FrameWork frame([](void*) {}, nullptr);
  int ticks = 0;
  first.OnTimer = [&](TObject*) {
    ++ticks;
    frame.Soon();
  };
  second.OnTimer = [&](TObject*) {};
  ASSERT_TRUE(tamblor::testing::PumpUntil([&] { return ticks >= 10; }));
  const int before = kernelTimerSettings;
  const int ticksBefore = ticks;
  ASSERT_TRUE(tamblor::testing::PumpUntil([&] { return ticks >= ticksBefore + 500; }));
  // A busy machine's stalls move the beat, each by a setting or two.
  EXPECT_LE(kernelTimerSettings - before, 50) << "in 500 ticks";
}

}  // namespace
