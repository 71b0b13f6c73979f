#pragma once

// Owns keeping our window's state up to date: what is asked of the server about it (its map
// state, the window manager's state, the frame, the offset) and when, from the events that
// come and those still queued.

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <vector>

#include "core/surface.h"
#include "platform/pixels/own_window.h"
#include "platform/pixels/session.h"

namespace tamblor::pixels {

class OwnWindowWatch {
 public:
  explicit OwnWindowWatch(Session& session) : session_(session) {}

  const OwnWindow& Own() const { return own_; }

  // Follows `xid` in its top-level `top`; false when either is gone already.
  bool Start(xcb_window_t xid, xcb_window_t top);
  void AskWmState();
  // Gives back the selections made for the window.
  void Stop();
  void Reset() { own_ = OwnWindow{}; }

  // Brings in what is still asked and may wait for it; `inTop` is where FLTK keeps us in our
  // top-level now.
  void Complete(Point inTop);
  // Brings the state to just after `e`, asking afresh what `e` makes stale.
  void Follow(const XEvent& e);
  // What the queued `news` would leave unknown at the latest moment is asked afresh.
  void AskAhead(const std::vector<XEvent>& news, Point inTop);
  // The state to judge copies up to request `last` by.
  const OwnWindow& AtCopies(const std::vector<XEvent>& news, unsigned int last);

  // Whether `e` tells of the desktop or of our window.
  bool Tells(const XEvent& e) const;
  // The events that have arrived but not been handled yet and tell of the desktop or of our
  // window, in order; all stay in the queue.  With `read`, also those XCB read while we waited
  // for answers; without, the connection is not touched.
  const std::vector<XEvent>& Queued(bool read);

 private:
  xcb_connection_t* Connection() const { return session_.Connection(); }
  // Drops the requests that no event still to be handled can come before.
  void BringForward();

  Session& session_;
  OwnWindow own_;
  OwnWindow before_;  // as it was before the state was asked afresh
  WmStateQuery wmState_;
  std::vector<XEvent> queued_;
};

}  // namespace tamblor::pixels
