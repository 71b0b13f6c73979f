#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <chrono>
#include <string>
#include <vector>

#include "platform/event_loop.h"
#include "tests/support/gui.h"

using namespace tamblor;
using namespace std::chrono_literals;

namespace {

// What ran, in which turn of the loop.
struct Log {
  int turn = 0;
  std::vector<std::pair<std::string, int>> ran;
};

struct Named {
  Log* log;
  std::string name;
};

void Note(void* data) {
  auto* n = static_cast<Named*>(data);
  n->log->ran.push_back({n->name, n->log->turn});
}

// Turns of the loop until `count` works have run.
void TurnUntil(Log& log, std::size_t count) {
  const auto end = LoopClock::now() + 5s;
  while (log.ran.size() < count && LoopClock::now() < end) {
    Fl::wait(1.0);
    ++log.turn;
  }
}

// FLTK's wait returns at once while no window is shown.
class AlarmClockTest : public ::testing::Test {
 protected:
  void SetUp() override {
    window.show();
    Fl::flush();
  }
  Fl_Window window{10, 10};
};

// An alarm with slack waits for another due within it, and they share one turn: frame work
// first, then by time.
TEST_F(AlarmClockTest, AlarmsDueTogetherShareATurnFrameWorkFirst) {
  Log log;
  Named early{&log, "early"}, tick{&log, "tick"}, frame{&log, "frame"};
  Alarm earlyAlarm(Note, &early, Alarm::Rank::kTick, 5ms);
  Alarm tickAlarm(Note, &tick, Alarm::Rank::kTick);
  Alarm frameAlarm(Note, &frame, Alarm::Rank::kFrame, 5ms);
  const auto now = LoopClock::now();
  earlyAlarm.Set(now + 20ms);
  tickAlarm.Set(now + 22ms);
  frameAlarm.Set(now + 21ms);
  TurnUntil(log, 3);
  ASSERT_EQ(log.ran.size(), 3u);
  EXPECT_EQ(log.ran[0].first, "frame");
  EXPECT_EQ(log.ran[1].first, "early");
  EXPECT_EQ(log.ran[2].first, "tick");
  EXPECT_EQ(log.ran[0].second, log.ran[2].second) << "they took turns of their own";
  EXPECT_GE(LoopClock::now() - now, 22ms);
}

// Alone, an alarm with slack still runs, no earlier than its time.
TEST_F(AlarmClockTest, AnAlarmAloneRunsAfterItsTime) {
  Log log;
  Named alone{&log, "alone"};
  Alarm alarm(Note, &alone, Alarm::Rank::kTick, 1ms);
  const auto set = LoopClock::now();
  alarm.Set(set + 15ms);
  TurnUntil(log, 1);
  ASSERT_EQ(log.ran.size(), 1u);
  EXPECT_GE(LoopClock::now() - set, 15ms);
  EXPECT_FALSE(alarm.IsSet());
}

// An earlier work of the turn that clears, sets again or destroys a later alarm keeps it from
// running in that turn.
TEST_F(AlarmClockTest, WhatAnEarlierWorkChangesDoesNotRunInItsTurn) {
  Log log;
  Named cleared{&log, "cleared"}, moved{&log, "moved"}, gone{&log, "gone"};
  auto* doomed = new Alarm(Note, &gone, Alarm::Rank::kTick);
  Alarm clearedAlarm(Note, &cleared, Alarm::Rank::kTick);
  Alarm movedAlarm(Note, &moved, Alarm::Rank::kTick);
  struct First {
    Log* log;
    Alarm *cleared, *moved, **doomed;
  } first{&log, &clearedAlarm, &movedAlarm, &doomed};
  Alarm firstAlarm(
      [](void* data) {
        auto* f = static_cast<First*>(data);
        f->log->ran.push_back({"first", f->log->turn});
        f->cleared->Clear();
        f->moved->Set(LoopClock::now() + 30ms);
        delete *f->doomed;
        *f->doomed = nullptr;
      },
      &first, Alarm::Rank::kFrame);
  const auto at = LoopClock::now() + 10ms;
  firstAlarm.Set(at);
  clearedAlarm.Set(at);
  movedAlarm.Set(at);
  doomed->Set(at);
  TurnUntil(log, 2);
  ASSERT_EQ(log.ran.size(), 2u);
  EXPECT_EQ(log.ran[0].first, "first");
  EXPECT_EQ(log.ran[1].first, "moved");
  EXPECT_GT(log.ran[1].second, log.ran[0].second);
  EXPECT_EQ(doomed, nullptr);
}

}  // namespace
