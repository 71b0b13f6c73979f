#include "platform/timer.h"

#include <FL/Fl.H>

#include <algorithm>
#include <chrono>

namespace tamblor {

namespace {

// How far a deadline may move later to meet another timer's.
LoopClock::duration Slack(int interval) {
  const auto quarter = std::chrono::microseconds(250) * interval;
  return std::min<LoopClock::duration>(quarter, std::chrono::milliseconds(1));
}

}  // namespace

// The loop's clock brings the deadlines together and repeats the ticks, so that two 1 ms timers
// wake the loop once per millisecond and a timer ticking on time needs no setting of the kernel
// timer.
TTimer::TTimer() : alarm_(Tick, this, Alarm::Rank::kTick) {
  Start();
}

TTimer::~TTimer() = default;

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  alarm_.Clear();
  if (enabled_) Start();
}

void TTimer::SetInterval(int milliseconds) {
  interval_ = std::max(milliseconds, 0);
  if (!enabled_) return;
  alarm_.Clear();
  Start();
}

void TTimer::Start() {
  if (interval_ == 0) return;
  const auto interval = std::chrono::milliseconds(interval_);
  alarm_.SetSlack(Slack(interval_));
  alarm_.Set(LoopClock::now() + interval, interval);
}

void TTimer::Tick(void* timer) {
  // The handlers read what the screen shows: what FLTK still has to draw is drawn first.
  if (Fl::damage()) Fl::flush();
  auto* self = static_cast<TTimer*>(timer);
  Dispatch(self->OnTimer, self);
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
