#include "platform/timer.h"

#include <FL/Fl.H>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <memory_resource>
#include <system_error>
#include <vector>

namespace tamblor {
namespace {

using Clock = std::chrono::steady_clock;

// Every timer's deadline is kept here, and one kernel timer wakes the event loop at the earliest
// of them, at that time exactly: FLTK's own timeouts take the lateness of the last one off the
// next, so they come early and wake the loop twice per tick.  Being a file descriptor, it also
// wakes the loops of menus and message boxes.  Timers due within a little of each other are
// made due together, so that two 1 ms timers wake the loop once per millisecond, not twice.
struct Schedule {
  std::vector<TTimer*> timers;  // the running ones, in the order they were made
  int fd = -1;
  std::uint64_t starts = 0;  // how many times a timer was started, to tell starts apart
  std::uint64_t made = 0;    // how many timers were made, to order them
  // The kernel timer fires at `beat` and every `period` after it, until it is set again.
  Clock::time_point beat{};
  Clock::duration period{};
};

Schedule& TheSchedule() {
  static Schedule schedule;
  return schedule;
}

// How far a deadline may move later to meet another timer's.
Clock::duration Slack(int interval, int other) {
  const auto quarter = std::chrono::microseconds(250) * std::min(interval, other);
  return std::min<Clock::duration>(quarter, std::chrono::milliseconds(1));
}

// Whether the kernel timer as set fires next at `deadline`, repeating every `period`.
bool OnBeat(Clock::time_point deadline, Clock::duration period) {
  const Schedule& schedule = TheSchedule();
  if (period != schedule.period || period <= Clock::duration::zero() || deadline < schedule.beat)
    return false;
  return (deadline - schedule.beat) % period == Clock::duration::zero() &&
         deadline - Clock::now() <= period;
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
  Schedule& schedule = TheSchedule();
  if (schedule.fd < 0) {
    schedule.fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // Said, rather than a window that never samples.
    if (schedule.fd < 0)
      throw std::system_error(errno, std::generic_category(), "cannot make a timer");
    Fl::add_fd(schedule.fd, FL_READ, [](int, void*) { RunDue(); });
  }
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

// The kernel timer repeats at the earliest timer's interval, so that a timer ticking on time
// needs no setting of it.
void TTimer::Arm() {
  Schedule& schedule = TheSchedule();
  if (schedule.fd < 0) return;
  itimerspec when{};
  if (!schedule.timers.empty()) {
    const TTimer* first = *std::min_element(
        schedule.timers.begin(), schedule.timers.end(),
        [](const TTimer* a, const TTimer* b) { return a->deadline_ < b->deadline_; });
    const Clock::duration period = std::chrono::milliseconds(first->interval_);
    if (OnBeat(first->deadline_, period)) return;
    // steady_clock is CLOCK_MONOTONIC.
    const auto ns =
        std::chrono::duration_cast<std::chrono::nanoseconds>(first->deadline_.time_since_epoch())
            .count();
    when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
    when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
    // Zero would disarm it.
    if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
    when.it_interval.tv_nsec = static_cast<long>(
        std::chrono::duration_cast<std::chrono::nanoseconds>(period).count() % 1000000000);
    when.it_interval.tv_sec = static_cast<time_t>(first->interval_ / 1000);
    schedule.beat = first->deadline_;
    schedule.period = period;
  } else {
    schedule.period = Clock::duration::zero();
  }
  timerfd_settime(schedule.fd, TFD_TIMER_ABSTIME, &when, nullptr);
}

// Once per turn of the event loop that the kernel timer woke: each timer that is due ticks
// once, in the order of their deadlines, so that events are handled between ticks however
// slow a handler is.  A handler's modal loop runs the timers as well.
void TTimer::RunDue() {
  Schedule& schedule = TheSchedule();
  std::uint64_t expirations = 0;
  [[maybe_unused]] const auto n = read(schedule.fd, &expirations, sizeof expirations);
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
  if (beforeTicks_) beforeTicks_();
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
