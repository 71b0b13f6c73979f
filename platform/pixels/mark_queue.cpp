#include "platform/pixels/mark_queue.h"

#include <algorithm>

namespace tamblor::pixels {

void MarkQueue::Add(Point at, TColor colour) {
  if (marks_.empty()) oldest_ = LoopClock::now();
  const auto same =
      std::find_if(marks_.begin(), marks_.end(), [&](const Mark& m) { return m.at == at; });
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
  // Each colour at its first mark gathers all of its marks.
  for (auto first = marks_.begin(); first != marks_.end(); ++first) {
    const TColor colour = first->colour;
    if (std::any_of(marks_.begin(), first, [&](const Mark& m) { return m.colour == colour; }))
      continue;
    points_.clear();
    for (auto m = first; m != marks_.end(); ++m)
      if (m->colour == colour && shows(m->at))
        points_.push_back({static_cast<std::int16_t>(m->at.x), static_cast<std::int16_t>(m->at.y)});
    if (!points_.empty()) requests.PolyPoint(window, pen(colour), points_);
  }
  marks_.clear();
}

}  // namespace tamblor::pixels
