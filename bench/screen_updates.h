#pragma once

// How often the screen's pixels change, from the X server's damage reports on the root window.
// The root's damage covers all that is drawn onto the screen inside it, children included, and
// with them the compositor's overlay window; what redirected windows draw into their own pixmaps
// is not on the screen and does not count.  So with a compositor this counts its paints of the
// screen, on the root or the overlay, and without one every drawing that reaches the screen.  The
// watcher maps, redirects and takes nothing: it only looks.  It takes each report at once and then
// waits for the next; changes made before it got round to that count as one.  Reports less than
// 0.3 ms apart are one update: kwin copies each changed rectangle of a frame by itself, about
// 0.1 ms apart, where picom's and xfwm4's paints at a thousand a second lie 0.4 ms apart or more.

#include <X11/extensions/Xdamage.h>

#include <atomic>
#include <thread>

namespace tamblor::bench {

class ScreenUpdates {
 public:
  struct Counts {
    long long reports, updates;
  };

  ScreenUpdates();
  ~ScreenUpdates();
  ScreenUpdates(const ScreenUpdates&) = delete;
  ScreenUpdates& operator=(const ScreenUpdates&) = delete;

  Counts Now() const { return {reports_.load(), updates_.load()}; }

 private:
  void Watch();

  Display* display_;
  int damageEvent_ = 0;
  Damage damage_ = 0;
  const int stop_;
  std::atomic<long long> reports_{0}, updates_{0};
  std::thread thread_;
};

}  // namespace tamblor::bench
