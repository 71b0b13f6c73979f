/*
 * Holds at most one mark per point and writes them to the window in one go. The first Add to an
 * empty queue starts the clock that FrameOld reads, and emptying the queue lets the next Add start
 * it afresh.
 */
#include "platform/pixels/mark_queue.h"

#include <algorithm>

namespace tamblor::pixels {

void MarkQueue::Add(Point at, TColor colour) {
  if (marks_.empty()) oldest_ = LoopClock::now();
  const auto same =
      std::find_if(marks_.begin(), marks_.end(), [&](const Mark& m) { return m.at == at; });
  // A new colour for a waiting point leaves `oldest_` alone, so repeated changes cannot put off
  // the sending.
  if (same != marks_.end())
    same->colour = colour;
  else
    marks_.push_back({at, colour});
}

std::optional<TColor> MarkQueue::At(Point at) const {
  for (const Mark& m : marks_)
    if (m.at == at) return m.colour;
  return std::nullopt;
}

bool MarkQueue::HoldsAny(std::span<const Point> points) const {
  return std::any_of(points.begin(), points.end(), [&](Point p) { return At(p).has_value(); });
}

bool MarkQueue::FrameOld() const {
  return !marks_.empty() && LoopClock::now() - oldest_ >= kFrame;
}

void MarkQueue::Send(x::RequestWriter& requests, xcb_window_t window,
                     const std::function<bool(Point)>& shows,
                     const std::function<xcb_gcontext_t(TColor)>& pen) {
  for (const Mark& m : marks_) {
    if (!shows(m.at)) continue;
    const xcb_point_t point{static_cast<std::int16_t>(m.at.x), static_cast<std::int16_t>(m.at.y)};
    requests.PolyPoint(window, pen(m.colour), std::span(&point, 1));
  }
  // Marks that `shows` turned down are dropped too, not kept for a later frame.
  marks_.clear();
}

}  // namespace tamblor::pixels
