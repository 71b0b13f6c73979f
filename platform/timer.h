#pragma once

#include "platform/component.h"
#include "platform/event_loop.h"

namespace tamblor {

// Ticks on the user-interface thread, at most one per interval and none to catch up, and at
// most one per turn of the event loop, so that events are handled between ticks.  Timers whose
// deadlines lie within a quarter interval of each other, at most 1 ms, tick in the same turn,
// the earlier one that much later, in the order they were made.  A handler's modal loop runs
// the timers as well.  A new timer is enabled with an interval of 1000 ms, and ticks so.
class TTimer : public TNamedComponent<TTimer> {
 public:
  static constexpr auto kClassName = "TTimer";
  TTimer();
  ~TTimer() override;
  TTimer(const TTimer&) = delete;
  TTimer& operator=(const TTimer&) = delete;
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Interval() const { return interval_; }
  void SetInterval(int milliseconds);
  TNotifyEvent OnTimer;

 private:
  static void Tick(void* timer);
  void Start();
  bool enabled_ = true;
  int interval_ = 1000;
  Alarm alarm_;
};

}  // namespace tamblor
