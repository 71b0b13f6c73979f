#include "platform/pixels/finish_timeout.h"

#include <FL/Fl.H>

#include <algorithm>

namespace tamblor::pixels {

void FinishTimeout::Later() {
  by_ = Clock::now() + kAfter;
  if (!armed_) Arm(kAfter);
}

void FinishTimeout::Stop() {
  Fl::remove_timeout(Fire, this);
  armed_ = false;
}

void FinishTimeout::Arm(Clock::duration after) {
  armed_ = true;
  armedFor_ = by_;
  Fl::add_timeout(std::chrono::duration<double>(after).count(), Fire, this);
}

// FLTK takes the lateness of the timeout it runs off a timeout made meanwhile; that is given
// back, so that the finish stays where the reads put it, inside a tick's turn of the loop, and
// does not creep ahead of the ticks to wake the loop between them.
void FinishTimeout::Fire(void* timeout) {
  auto* t = static_cast<FinishTimeout*>(timeout);
  t->armed_ = false;
  if (!t->client_.HasWork()) return;
  const auto now = Clock::now();
  if (const auto left = t->by_ - now; left > Clock::duration::zero()) {
    t->Arm(left + std::max(now - t->armedFor_, Clock::duration::zero()));
    return;
  }
  t->client_.Finish();
}

}  // namespace tamblor::pixels
