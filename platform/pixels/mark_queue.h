#pragma once

// Owns the marks decided but not yet sent: they reach the screen together, once per frame, so
// that a compositor repaints once for them all.  A later decision for a point replaces an
// earlier one.

#include <xcb/xcb.h>

#include <functional>
#include <optional>
#include <span>
#include <vector>

#include "core/colour.h"
#include "core/surface.h"
#include "platform/event_loop.h"
#include "platform/x_requests.h"

namespace tamblor::pixels {

class MarkQueue {
 public:
  void Add(Point at, TColor colour);
  bool Empty() const { return marks_.empty(); }
  // The colour of the mark waiting at `at`, if any.
  std::optional<TColor> At(Point at) const;
  bool HoldsAny(std::span<const Point> points) const;
  // Whether the oldest mark waits a frame or longer.
  bool FrameOld() const;
  void Clear() { marks_.clear(); }

  // Writes the marks at the points where `shows` holds, all at once, one request for each:
  // a request damages the bounding box of its points, and a request per colour cut the frame's
  // damage into a dozen bands, which kwin copies to the screen one by one; many one-pixel boxes
  // it copies as their bounding box.  Empties the queue.
  void Send(x::RequestWriter& requests, xcb_window_t window,
            const std::function<bool(Point)>& shows,
            const std::function<xcb_gcontext_t(TColor)>& pen);

 private:
  struct Mark {
    Point at;
    TColor colour;
  };
  std::vector<Mark> marks_;
  LoopClock::time_point oldest_{};
};

}  // namespace tamblor::pixels
