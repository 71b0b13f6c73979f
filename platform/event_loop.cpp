#include "platform/event_loop.h"

#include <FL/Fl.H>

namespace tamblor {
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
