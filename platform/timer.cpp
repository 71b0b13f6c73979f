#include "platform/timer.h"

#include <FL/Fl.H>

#include <algorithm>

namespace tamblor {

TTimer::TTimer() {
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
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval_);
  Schedule();
}

void TTimer::Stop() {
  Fl::remove_timeout(Tick, this);
  Fl::remove_check(ScheduleAfterTurn, this);
}

void TTimer::Schedule() {
  if (interval_ == 0) return;
  const auto wait = deadline_ - std::chrono::steady_clock::now();
  Fl::add_timeout(std::max(std::chrono::duration<double>(wait).count(), 0.0), Tick, this);
}

// FLTK's wait runs every timeout that is due, also those added meanwhile, before it handles
// any event: a tick scheduled from within a tick could come again and again in one turn.  So
// the next one is scheduled by a check, which FLTK runs once its timeouts are done.
void TTimer::ScheduleAfterTurn(void* data) {
  Fl::remove_check(ScheduleAfterTurn, data);
  static_cast<TTimer*>(data)->Schedule();
}

void TTimer::Tick(void* data) {
  auto& timer = *static_cast<TTimer*>(data);
  const auto now = std::chrono::steady_clock::now();
  Fl::add_check(ScheduleAfterTurn, &timer);
  // FLTK 1.3 takes the lateness of the last timeout off every new one, so it may fire early.
  if (now < timer.deadline_) return;
  // The next deadline is due one interval after this one, but never in the past: a stall
  // costs ticks instead of bringing a burst of them.
  timer.deadline_ = std::max(timer.deadline_ + std::chrono::milliseconds(timer.interval_), now);
  Dispatch(timer.OnTimer, &timer);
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
