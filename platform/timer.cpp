#include "platform/timer.h"

#include <FL/Fl.H>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <vector>

#include "platform/event_loop.h"

namespace tamblor {

// Every timer's deadline is kept here, and the loop's clock wakes the loop at the earliest of
// them.  Timers due within a little of each other are made due together, so that two 1 ms
// timers wake the loop once per millisecond, not twice.
struct TimerSchedule {
  std::vector<TTimer*> timers;  // the running ones, in the order they were made
  std::uint64_t starts = 0;     // how many times a timer was started, to tell starts apart
  std::uint64_t made = 0;       // how many timers were made, to order them
  Alarm alarm{TTimer::RunDue, nullptr, Alarm::Rank::kTick};
};

namespace {

using Clock = std::chrono::steady_clock;

TimerSchedule& TheSchedule() {
  static TimerSchedule schedule;
  return schedule;
}

// How far a deadline may move later to meet another timer's.
Clock::duration Slack(int interval, int other) {
  const auto quarter = std::chrono::microseconds(250) * std::min(interval, other);
  return std::min<Clock::duration>(quarter, std::chrono::milliseconds(1));
}

}  // namespace

TTimer::TTimer() : made_(++TheSchedule().made) {
  Start();
}

TTimer::~TTimer() {
  Stop();
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Stop();
  if (enabled_) Start();
}

void TTimer::SetInterval(int milliseconds) {
  interval_ = std::max(milliseconds, 0);
  if (!enabled_) return;
  Stop();
  Start();
}

void TTimer::Start() {
  if (interval_ == 0) return;
  TimerSchedule& schedule = TheSchedule();
  // Timers due together tick in the order they were made, as the form declares them.
  const auto place = std::find_if(schedule.timers.begin(), schedule.timers.end(),
                                  [&](const TTimer* t) { return t->made_ > made_; });
  schedule.timers.insert(place, this);
  start_ = ++schedule.starts;
  SetDeadline(Clock::now() + std::chrono::milliseconds(interval_));
  Arm();
}

void TTimer::Stop() {
  if (std::erase(TheSchedule().timers, this)) Arm();
}

// Meets another timer's deadline that lies a little later, or brings it here from a little
// earlier: no deadline ever moves earlier.
void TTimer::SetDeadline(Clock::time_point deadline) {
  deadline_ = deadline;
  for (TTimer* other : TheSchedule().timers) {
    if (other == this) continue;
    const auto slack = Slack(interval_, other->interval_);
    if (other->deadline_ >= deadline_ && other->deadline_ - deadline_ <= slack)
      deadline_ = other->deadline_;
    else if (other->deadline_ < deadline_ && deadline_ - other->deadline_ <= slack)
      other->deadline_ = deadline_;
  }
}

// The clock repeats at the earliest timer's interval, so that a timer ticking on time needs no
// setting of the kernel timer.
void TTimer::Arm() {
  TimerSchedule& schedule = TheSchedule();
  if (schedule.timers.empty()) {
    schedule.alarm.Clear();
    return;
  }
  const TTimer* first = *std::min_element(
      schedule.timers.begin(), schedule.timers.end(),
      [](const TTimer* a, const TTimer* b) { return a->deadline_ < b->deadline_; });
  schedule.alarm.Set(first->deadline_, std::chrono::milliseconds(first->interval_));
}

// Once per turn of the event loop that the clock woke for the timers: each timer that is due
// ticks once, in the order of their deadlines, so that events are handled between ticks
// however slow a handler is.  A handler's modal loop runs the timers as well.
void TTimer::RunDue(void*) {
  TimerSchedule& schedule = TheSchedule();
  const auto now = Clock::now();
  // Made at every tick: a few timers fit on the stack.
  struct Due {
    TTimer* timer;
    std::uint64_t start;
  };
  std::array<std::byte, 16 * sizeof(Due)> room;
  std::pmr::monotonic_buffer_resource arena(room.data(), room.size());
  std::pmr::vector<Due> due(&arena);
  due.reserve(schedule.timers.size());
  // In the order of their deadlines; those due together in the order they were made.
  for (TTimer* timer : schedule.timers)
    if (timer->deadline_ <= now)
      due.insert(std::upper_bound(
                     due.begin(), due.end(), timer->deadline_,
                     [](Clock::time_point d, const Due& x) { return d < x.timer->deadline_; }),
                 Due{timer, timer->start_});
  // The next deadline is due one interval after this one, but never in the past: a stall
  // costs ticks instead of bringing a burst of them.  All are set before any handler runs, so
  // that a modal loop in one is woken for the others.
  for (const Due& d : due)
    d.timer->SetDeadline(
        std::max(d.timer->deadline_ + std::chrono::milliseconds(d.timer->interval_), now));
  Arm();
  if (due.empty()) return;
  // The handlers read what the screen shows: what FLTK still has to draw is drawn first.
  if (Fl::damage()) Fl::flush();
  for (const Due& d : due) {
    // An earlier handler may have disabled, restarted or destroyed it.
    if (std::find(schedule.timers.begin(), schedule.timers.end(), d.timer) ==
            schedule.timers.end() ||
        d.timer->start_ != d.start)
      continue;
    Dispatch(d.timer->OnTimer, d.timer);
  }
}

void TTimer::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  if (property.name == "Interval")
    SetInterval(property.value.Integer());
  else if (property.name == "Enabled")
    SetEnabled(property.value.Boolean());
  else if (property.name == "OnTimer")
    OnTimer = context.Handler(property.value.Name());
  else
    TComponent::SetProperty(property, context);
}

}  // namespace tamblor
