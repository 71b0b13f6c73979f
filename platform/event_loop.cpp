#include "platform/event_loop.h"

#include <FL/Fl.H>
#include <sys/timerfd.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstddef>
#include <memory_resource>
#include <system_error>
#include <vector>

namespace tamblor {

// The alarms that are set, and the kernel timer that wakes the loop for them.  FLTK's own
// timeouts take the lateness of the last one off the next, so they come early and wake the
// loop twice per tick; a kernel timer fires at the time it is given.
struct AlarmClock {
  struct Due {
    Alarm* alarm;
    std::uint64_t setting;
  };
  std::vector<Alarm*> set;
  // The due alarms of the turns running, innermost last: a modal loop in one alarm's work
  // runs turns of its own.
  std::vector<std::pmr::vector<Due>*> turns;
  int fd = -1;
  std::uint64_t settings = 0;
  std::uint64_t made = 0;
  // The kernel timer fires at `beat` and every `period` after it (0: once), until set again.
  LoopClock::time_point beat{};
  LoopClock::duration period{};
  bool armed = false;

  static AlarmClock& The() {
    // Never destroyed: alarms of static objects may outlive any other static.
    static auto* clock = new AlarmClock;
    return *clock;
  }

  void Open() {
    if (fd >= 0) return;
    fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    // Said, rather than a window that never samples.
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot make a timer");
    Fl::add_fd(fd, FL_READ, [](int, void*) { The().RunTurn(); });
  }

  static bool Repeats(const Alarm& a) { return a.repeat_ != LoopClock::duration::zero(); }

  // The latest time an alarm may run: one that runs once waits up to its slack for another's
  // turn; one that repeats runs on its beat, which Meet has brought to the others'.
  static LoopClock::time_point Latest(const Alarm* a) {
    return Repeats(*a) ? a->at_ : a->at_ + a->slack_;
  }

  // A repeating alarm's time meets another's that lies a little later, or brings one from a
  // little earlier, within the slack of both: no time ever moves earlier.
  void Meet(Alarm& alarm) {
    if (!Repeats(alarm)) return;
    for (Alarm* other : set) {
      if (other == &alarm || !Repeats(*other)) continue;
      const auto slack = std::min(alarm.slack_, other->slack_);
      if (other->at_ >= alarm.at_ && other->at_ - alarm.at_ <= slack)
        alarm.at_ = other->at_;
      else if (other->at_ < alarm.at_ && alarm.at_ - other->at_ <= slack)
        other->at_ = alarm.at_;
    }
  }

  // Whether the kernel timer as set fires next at `wake`, repeating every `repeat`.
  bool Fires(LoopClock::time_point wake, LoopClock::duration repeat) const {
    if (!armed || repeat != period || wake < beat) return false;
    const auto now = LoopClock::now();
    if (period <= LoopClock::duration::zero()) return wake == beat && beat > now;
    return (wake - beat) % period == LoopClock::duration::zero() && wake - now <= period;
  }

  // Sets the kernel timer to the earliest time an alarm may run, unless it fires then already.
  void Arm() {
    if (fd < 0) return;
    itimerspec when{};
    if (set.empty()) {
      if (!armed) return;
      armed = false;
    } else {
      const Alarm* first =
          *std::min_element(set.begin(), set.end(),
                            [](const Alarm* a, const Alarm* b) { return Latest(a) < Latest(b); });
      const LoopClock::time_point wake = Latest(first);
      if (Fires(wake, first->repeat_)) return;
      when.it_value = Timespec(wake.time_since_epoch());  // steady_clock is monotonic
      // Zero would disarm it.
      if (when.it_value.tv_sec == 0 && when.it_value.tv_nsec == 0) when.it_value.tv_nsec = 1;
      when.it_interval = Timespec(first->repeat_);
      beat = wake;
      period = first->repeat_;
      armed = true;
    }
    timerfd_settime(fd, TFD_TIMER_ABSTIME, &when, nullptr);
  }

  static timespec Timespec(LoopClock::duration d) {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(d).count();
    return {static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
  }

  // An alarm that ran is cleared, or moved on one repeat, never into the past.
  void Retire(Alarm& alarm, LoopClock::time_point now) {
    if (!Repeats(alarm)) {
      alarm.set_ = false;
      std::erase(set, &alarm);
      return;
    }
    alarm.at_ = std::max(alarm.at_ + alarm.repeat_, now);
  }

  // One turn of the loop that the kernel timer woke: each alarm due runs once, so that events
  // are handled between turns however slow a work is.
  void RunTurn() {
    std::uint64_t expirations = 0;
    [[maybe_unused]] const auto n = read(fd, &expirations, sizeof expirations);
    const auto now = LoopClock::now();
    // Made at every tick: a few alarms fit on the stack.
    std::array<std::byte, 16 * sizeof(Due)> room;
    std::pmr::monotonic_buffer_resource arena(room.data(), room.size());
    std::pmr::vector<Due> due(&arena);
    for (Alarm* a : set)
      if (a->at_ <= now) due.push_back({a, a->setting_});
    std::sort(due.begin(), due.end(), [](const Due& a, const Due& b) {
      if (a.alarm->rank_ != b.alarm->rank_) return a.alarm->rank_ < b.alarm->rank_;
      if (a.alarm->at_ != b.alarm->at_) return a.alarm->at_ < b.alarm->at_;
      return a.alarm->made_ < b.alarm->made_;
    });
    // All are set again before any work runs, so that a modal loop in one is woken for the
    // others; they meet others once all have moved on, so that none meets a time gone by.
    for (const Due& d : due) Retire(*d.alarm, now);
    for (const Due& d : due)
      if (d.alarm->set_) Meet(*d.alarm);
    Arm();
    turns.push_back(&due);
    for (const Due& d : due)
      // An earlier work may have destroyed, cleared or set it again.
      if (d.alarm && d.alarm->setting_ == d.setting) d.alarm->work_(d.alarm->data_);
    turns.pop_back();
  }
};

Alarm::Alarm(Work work, void* data, Rank rank, LoopClock::duration slack)
    : work_(work), data_(data), rank_(rank), slack_(slack), made_(++AlarmClock::The().made) {}

Alarm::~Alarm() {
  Clear();
  for (auto* turn : AlarmClock::The().turns)
    for (AlarmClock::Due& d : *turn)
      if (d.alarm == this) d.alarm = nullptr;
}

void Alarm::Set(LoopClock::time_point at, LoopClock::duration repeat) {
  AlarmClock& clock = AlarmClock::The();
  clock.Open();
  if (!set_) clock.set.push_back(this);
  set_ = true;
  at_ = at;
  repeat_ = repeat;
  setting_ = ++clock.settings;
  clock.Meet(*this);
  clock.Arm();
}

void Alarm::Clear() {
  AlarmClock& clock = AlarmClock::The();
  // Due in the turn running, it no longer runs there either.
  setting_ = ++clock.settings;
  if (!set_) return;
  set_ = false;
  std::erase(clock.set, this);
  clock.Arm();
}

// The frame work that waits, and the one alarm it all runs on.
struct FramePace {
  static constexpr LoopClock::duration kLongestAfterFrame = std::chrono::milliseconds(1);

  std::vector<FrameWork*> waiting;
  // The work of the turns running, innermost last; what is cancelled there is taken out.
  std::vector<std::vector<FrameWork*>*> turns;
  LoopClock::time_point last;
  Alarm alarm{Run, nullptr, Alarm::Rank::kFrame, kLongestAfterFrame};

  static FramePace& The() {
    // Never destroyed, as the clock: frame work of static objects may outlive any other static.
    static auto* pace = new FramePace;
    return *pace;
  }

  static void Run(void*) {
    FramePace& pace = The();
    pace.last = LoopClock::now();
    std::vector<FrameWork*> due;
    due.swap(pace.waiting);
    for (FrameWork* w : due) w->waiting_ = false;
    pace.turns.push_back(&due);
    for (FrameWork* w : due)
      if (w) w->work_(w->data_);
    pace.turns.pop_back();
  }
};

FrameWork::~FrameWork() {
  Cancel();
}

void FrameWork::Soon() {
  if (waiting_) return;
  FramePace& pace = FramePace::The();
  waiting_ = true;
  pace.waiting.push_back(this);
  if (!pace.alarm.IsSet()) pace.alarm.Set(std::max(pace.last + kFrame, LoopClock::now()));
}

void FrameWork::Cancel() {
  FramePace& pace = FramePace::The();
  // Due in a turn running, it no longer runs there either.
  for (auto* turn : pace.turns)
    std::replace(turn->begin(), turn->end(), this, static_cast<FrameWork*>(nullptr));
  if (!waiting_) return;
  waiting_ = false;
  std::erase(pace.waiting, this);
}

namespace {

bool terminated = false;

// An installed idle handler keeps Fl::wait from blocking.  Fl::wait runs timers, then checks,
// then idle handlers, then decides how long to sleep: so the check below, seeing a loop done
// after a timer, installs one that stays until the loop has ended.
void StayAwake(void*) {}

void WakeIfDone(void* done) {
  if ((*static_cast<const std::function<bool()>*>(done))() && !Fl::has_idle(StayAwake, done))
    Fl::add_idle(StayAwake, done);
}

}  // namespace

void RunEventLoopUntil(const std::function<bool()>& done) {
  void* const key = const_cast<std::function<bool()>*>(&done);
  Fl::add_check(WakeIfDone, key);
  while (!done()) Fl::wait(1e20);
  Fl::remove_check(WakeIfDone, key);
  Fl::remove_idle(StayAwake, key);
}

void Terminate() {
  terminated = true;
  // An open menu runs a loop of its own that knows nothing of ours; Escape ends it.
  if (Fl::grab()) {
    Fl::e_keysym = FL_Escape;
    Fl::handle(FL_KEYBOARD, Fl::grab());
  }
}

bool Terminated() {
  return terminated;
}

void ResetTermination() {
  terminated = false;
}

}  // namespace tamblor
