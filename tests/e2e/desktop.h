#pragma once

#include <X11/Xlib.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program.h"

namespace tamblor::e2e {

// The desktop cell the test runs in (tools/with-display's TAMBLOR_DESKTOP); "openbox" if unset.
std::string DesktopCell();

// The disc's share of the square's pixels as the window shows them: white, black and blue count
// as the disc, as the sampling step counts them.  `hidden` pixels count as outside.
double DiscShare(const Screenshot& square, Rect hidden = {});

// How far the hits per trial of a stretch of a run lie from an expected share, in standard
// deviations of the binomial count.
struct Share {
  long long trials = 0, hits = 0;
  double expected = 0;
  double Observed() const { return trials ? static_cast<double>(hits) / trials : 0; }
  double Sigmas() const;
};
std::ostream& operator<<(std::ostream& out, const Share& share);

// Windows moved back and forth from a thread of its own, on a connection of its own, every
// `period` until the mover is destroyed: a busy desktop, or the program's window dragged about.
// With `longest`, each move waits a time drawn between `period` and it.
class Mover {
 public:
  explicit Mover(std::chrono::milliseconds period, std::chrono::milliseconds longest = {});
  ~Mover();
  Mover(const Mover&) = delete;
  Mover& operator=(const Mover&) = delete;

  // A window of its own, filled with `rgb`, shuttled between the root rectangle `from` and the
  // same size at `to`; managed by the window manager or above all of it.
  void AddWindow(Rect from, Point to, std::uint32_t rgb, bool managed);
  // Another client's top-level window, shuttled between two root origins of its frame.
  void AddForeign(::Window window, Point from, Point to);
  void Start();
  long long Moves() const { return moves_; }

 private:
  struct Path {
    ::Window window;
    Point from, to;
    bool own;
  };
  void Run();

  Display* display_ = nullptr;
  std::chrono::milliseconds period_, longest_;
  std::vector<Path> paths_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> moves_{0};
};

// A window above all over the root rectangle `area`, mapped for `shown` and unmapped for
// `hidden` in turns, from a thread and a connection of its own, until it is destroyed: a
// tooltip or a notification that comes and goes over the program.
class Flicker {
 public:
  Flicker(Rect area, std::chrono::milliseconds shown, std::chrono::milliseconds hidden);
  ~Flicker();
  Flicker(const Flicker&) = delete;
  Flicker& operator=(const Flicker&) = delete;

 private:
  Display* display_ = nullptr;
  ::Window window_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
};

}  // namespace tamblor::e2e
