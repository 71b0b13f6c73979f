#include "platform/timer.h"

#include <FL/Fl.H>

#include <algorithm>

namespace tamblor {

TTimer::TTimer() {
  Start();
}

TTimer::~TTimer() {
  Fl::remove_timeout(Tick, this);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Fl::remove_timeout(Tick, this);
  if (enabled_) Start();
}

void TTimer::SetInterval(int milliseconds) {
  interval_ = std::max(milliseconds, 0);
  if (!enabled_) return;
  Fl::remove_timeout(Tick, this);
  Start();
}

void TTimer::Start() {
  deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval_);
  Schedule();
}

void TTimer::Schedule() {
  if (interval_ == 0) return;
  const auto wait = deadline_ - std::chrono::steady_clock::now();
  Fl::add_timeout(std::max(std::chrono::duration<double>(wait).count(), 0.0), Tick, this);
}

void TTimer::Tick(void* data) {
  auto& timer = *static_cast<TTimer*>(data);
  // The next deadline is due one interval after this one, but never in the past: a stall
  // costs ticks instead of bringing a burst of them.
  const auto now = std::chrono::steady_clock::now();
  timer.deadline_ = std::max(timer.deadline_ + std::chrono::milliseconds(timer.interval_), now);
  timer.Schedule();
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
