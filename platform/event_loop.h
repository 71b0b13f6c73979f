#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace tamblor {

using LoopClock = std::chrono::steady_clock;

// A frame of a 60 Hz display: what changes faster is shown at most once per frame.
constexpr LoopClock::duration kFrame = std::chrono::microseconds(16667);

// A wake of the event loop's one clock, which the timers' ticks, the labels' paints and the
// pixel layer's settling all run on.  One kernel timer wakes the loop at the earliest time an
// alarm may run, exactly, and also the loops of menus and message boxes, being a file descriptor.
// This is the one place that brings wakes together.  An alarm that runs once runs at its time or,
// to share a turn of the loop with another one due then, up to its slack later.  Alarms that repeat
// run on their beats, and two whose times lie within the slack of both share a beat from then on,
// the earlier moving later.  In a turn the alarms due run once each, frame work first, then by
// time, those of one time in the order the alarms were made.
class Alarm {
 public:
  enum class Rank { kFrame, kTick };
  using Work = void (*)(void* data);
  Alarm(Work work, void* data, Rank rank, LoopClock::duration slack = {});
  ~Alarm();
  Alarm(const Alarm&) = delete;
  Alarm& operator=(const Alarm&) = delete;

  // `repeat`: the alarm is set again that much later each time it runs, before any work of
  // that turn runs, but never in the past: a stall costs runs instead of bringing a burst.
  void Set(LoopClock::time_point at, LoopClock::duration repeat = {});
  void Clear();
  bool IsSet() const { return set_; }
  // Takes effect at the next setting.
  void SetSlack(LoopClock::duration slack) { slack_ = slack; }

 private:
  friend struct AlarmClock;
  Work work_;
  void* data_;
  Rank rank_;
  LoopClock::duration slack_;
  std::uint64_t made_;  // orders those due at one time
  LoopClock::time_point at_{};
  LoopClock::duration repeat_{};
  bool set_ = false;
  std::uint64_t setting_ = 0;  // tells settings apart
};

// Work whose result the screen shows at most once per frame and never more than a frame late:
// the labels' paints and the marks.  All of it that waits runs in one turn as frame work, so
// that what it draws reaches the screen together: once a frame has passed since the last such
// turn, the next tick's turn runs it before the tick's handlers; when no tick comes, the clock
// wakes the loop for it a little after the frame.
class FrameWork {
 public:
  FrameWork(Alarm::Work work, void* data) : work_(work), data_(data) {}
  ~FrameWork();
  FrameWork(const FrameWork&) = delete;
  FrameWork& operator=(const FrameWork&) = delete;

  // Runs once in the next frame's turn.
  void Soon();
  void Cancel();

 private:
  friend struct FramePace;
  Alarm::Work work_;
  void* data_;
  bool waiting_ = false;
};

// Handles events until `done` holds.  When a timer's handler makes it hold, the loop ends at
// once instead of waiting for the next input.  The main, modal and message loops all run here.
void RunEventLoopUntil(const std::function<bool()>& done);

// Asks every running loop to end once the current event is handled; an open menu, which runs
// a loop of its own, is closed.
void Terminate();
bool Terminated();
// Loops run again: each application object starts afresh.
void ResetTermination();

}  // namespace tamblor
