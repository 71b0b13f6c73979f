#pragma once

// Owns the replay of queued events and the judgement made on it: the state of the desktop and
// of our window at some point of the event stream (the live one, or the live one brought
// ahead by events not yet handled), and whether our window shows its own content at a point
// at that moment.

#include <X11/Xlib.h>

#include <cstdint>
#include <optional>
#include <span>

#include "core/colour.h"
#include "platform/desktop_stacking.h"
#include "platform/pixel_format.h"
#include "platform/pixels/own_layout.h"
#include "platform/pixels/own_window.h"
#include "platform/x_requests.h"

namespace tamblor::pixels {

class Moment {
 public:
  // The models must outlive the moment; each is copied only when an event changes it.  `news`
  // are the events not yet handled, oldest first, which the moment replays in order.
  Moment(const Stacking& desktop, const OwnWindow& own, const Atoms& atoms,
         std::span<const XEvent> news = {})
      : desktop_(&desktop), own_(&own), atoms_(atoms), news_(news) {}
  Moment(const Moment&) = delete;
  Moment& operator=(const Moment&) = delete;

  // Brings the moment to just before request `request` reached the server; requests come in
  // the order they were made.
  Moment& Before(unsigned int request);
  // Brings the moment to the last of the news.
  Moment& Latest();

  const Stacking& Desktop() const { return *desktop_; }
  const OwnWindow& Own() const { return *own_; }

 private:
  void Replay(const XEvent& e);

  const Stacking* desktop_;
  std::optional<Stacking> desktopAhead_;
  const OwnWindow* own_;
  std::optional<OwnWindow> ownAhead_;
  const Atoms& atoms_;
  std::span<const XEvent> news_;  // those not replayed yet
};

// Whether our window shows its own content at `p` at that moment.
bool Shows(const Moment& m, const OwnLayout& layout, Point p);

// Takes the colour each copied point's slot answered where the point showed at the moment of
// its copy (`copies`: one request per point, 0 for those not copied); without `layout`, no
// event has come since the points were chosen, so each copied one still shows.
void JudgeCopies(Moment& then, const std::optional<OwnLayout>& layout,
                 std::span<const Point> points, std::span<const x::Written> copies,
                 std::span<const std::uint8_t> pixels, const PixelFormat& format,
                 std::span<TColor> colours);

// The last request of `copies` that was made: copies go out in order, so it is the latest.
// At least one must have been made.
unsigned int LatestCopy(std::span<const x::Written> copies);

}  // namespace tamblor::pixels
