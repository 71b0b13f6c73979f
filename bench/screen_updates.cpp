/*
 * Counts the root window's damage reports in a thread of its own, which alone uses the X
 * connection from its start until the destructor has joined it, while callers read just the atomic
 * counters.
 */
#include "bench/screen_updates.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <stdexcept>

namespace tamblor::bench {

using Clock = std::chrono::steady_clock;

ScreenUpdates::ScreenUpdates() : display_(XOpenDisplay(nullptr)), stop_(eventfd(0, EFD_CLOEXEC)) {
  int error = 0;
  if (!display_ || !XDamageQueryExtension(display_, &damageEvent_, &error))
    throw std::runtime_error("no DAMAGE extension to count the screen's updates");
  damage_ = XDamageCreate(display_, DefaultRootWindow(display_), XDamageReportNonEmpty);
  XFlush(display_);
  thread_ = std::thread([this] { Watch(); });
}

ScreenUpdates::~ScreenUpdates() {
  const std::uint64_t one = 1;
  [[maybe_unused]] const auto n = write(stop_, &one, sizeof one);
  thread_.join();
  XDamageDestroy(display_, damage_);
  XCloseDisplay(display_);
  close(stop_);
}

void ScreenUpdates::Watch() {
  auto last = Clock::now();
  for (;;) {
    while (XPending(display_)) {
      XEvent event;
      XNextEvent(display_, &event);
      if (event.type != damageEvent_ + XDamageNotify) continue;
      const auto now = Clock::now();
      ++reports_;
      // The gap is measured from the previous report, not the last counted update, so reports 0.1
      // ms apart stay one update however many follow.
      if (now - last >= std::chrono::microseconds(300)) ++updates_;
      last = now;
      // A report comes only when the damage turns non-empty, so without emptying it here no
      // further one would arrive.
      XDamageSubtract(display_, damage_, None, None);
    }
    XFlush(display_);
    pollfd wake[2] = {{ConnectionNumber(display_), POLLIN, 0}, {stop_, POLLIN, 0}};
    poll(wake, 2, -1);
    if (wake[1].revents) return;
  }
}

}  // namespace tamblor::bench
