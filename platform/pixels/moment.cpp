/*
 * Judges copied pixels by the state the desktop and our window had when each copy was made. A
 * Moment starts on the live models and replays queued events up to a request; JudgeCopies moves
 * one Moment through the copies and, given a layout, asks Shows about each point. The replay never
 * goes back, so requests must come in ascending order.
 */
#include "platform/pixels/moment.h"

#include <algorithm>
#include <cassert>

#include "platform/x_replies.h"

namespace tamblor::pixels {

Moment& Moment::Before(unsigned int request) {
  // An event carries the number of the last request the server had processed: for request 42, one
  // numbered 41 is replayed and one numbered 42 stays queued.
  while (!news_.empty() && !x::NotBefore(news_.front().xany.serial, request)) {
    Replay(news_.front());
    news_ = news_.subspan(1);
  }
  return *this;
}

Moment& Moment::Latest() {
  for (const XEvent& e : news_) Replay(e);
  news_ = {};
  return *this;
}

void Moment::Replay(const XEvent& e) {
  if (desktop_->Concerns(e)) {
    // The first event that matters copies the model and turns the pointer to the copy; later ones
    // change that copy, and the live model stays as it was.
    if (!desktopAhead_) desktop_ = &desktopAhead_.emplace(*desktop_);
    desktopAhead_->Apply(e);
  }
  if (own_->Concerns(e, atoms_)) {
    if (!ownAhead_) own_ = &ownAhead_.emplace(*own_);
    ownAhead_->Follow(e, atoms_);
  }
}

bool Shows(const Moment& m, const OwnLayout& layout, Point p) {
  const OwnWindow& own = m.Own();
  if (!own.xidMapped || !own.topMapped || own.wm != WmState::kShown) return false;
  if (!own.unmappedBetween.empty()) return false;
  // An offset measured while FLTK kept our window elsewhere in its top-level would misplace the
  // point.
  if (!own.frameWindow || !own.offsetKnown || layout.offset != own.measuredAt) return false;
  if (layout.Hides(p)) return false;
  // An exposed area holds someone else's pixels until FLTK has drawn it again.
  if (layout.exposed) return false;
  if (std::any_of(own.exposed.begin(), own.exposed.end(),
                  [&](const Area& a) { return a.Contains(p); }))
    return false;
  const Stacking& desktop = m.Desktop();
  const TopWindow* frame = desktop.Find(own.frameWindow);
  if (!frame || !frame->mapped || !frame->geometryKnown) return false;
  const Point inFrame{own.offset.x + p.x, own.offset.y + p.y};
  if (inFrame.x < 0 || inFrame.y < 0 || inFrame.x >= frame->width || inFrame.y >= frame->height)
    return false;
  // A window's position is its border's outer corner: frame at 100, border 2, offset 5 and point
  // 10 give 117.
  const int x = frame->x + frame->border + inFrame.x;
  const int y = frame->y + frame->border + inFrame.y;
  return desktop.OnScreen(x, y) && !desktop.CoveredAbove(own.frameWindow, x, y);
}

void JudgeCopies(Moment& then, const std::optional<OwnLayout>& layout,
                 std::span<const Point> points, std::span<const x::Written> copies,
                 std::span<const std::uint8_t> pixels, const PixelFormat& format,
                 std::span<TColor> colours) {
  assert(copies.size() == points.size());
  const int bytes = format.Bytes();
  const auto length = static_cast<int>(pixels.size());
  for (std::size_t i = 0; i < points.size(); ++i) {
    // Slots go by point, copied or not: at 4 bytes, the third needs a length of 12. A skipped
    // point keeps the caller's colour.
    if (!copies[i] || static_cast<int>(i + 1) * bytes > length) continue;
    then.Before(copies[i]);
    const std::uint32_t pixel = format.Load(pixels.data() + i * bytes);
    if (pixel != format.Unused() && (!layout || Shows(then, *layout, points[i])))
      colours[i] = format.Decode(pixel);
  }
}

unsigned int LatestCopy(std::span<const x::Written> copies) {
  // Searched from the back, past points not copied: 40, 41, 0 gives 41.
  const auto last =
      std::find_if(copies.rbegin(), copies.rend(), [](x::Written s) { return s != 0; });
  assert(last != copies.rend());
  return *last;
}

}  // namespace tamblor::pixels
