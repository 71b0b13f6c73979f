#include "platform/pixels/own_window_watch.h"

#include <FL/x.H>

#include <algorithm>

#include "platform/pixels/frame.h"
#include "platform/x_queue.h"
#include "platform/x_replies.h"

namespace tamblor::pixels {

bool OwnWindowWatch::Start(xcb_window_t xid, xcb_window_t top) {
  xcb_connection_t* c = Connection();
  Selections& selections = session_.Selected();
  own_ = OwnWindow{};
  own_.xid = xid;
  own_.top = top;
  own_.root = session_.Root();
  selections.Add(c, xid, xid == top ? kTopEvents : kWindowEvents);
  if (top != xid) selections.Add(c, top, kTopEvents);
  const unsigned int xidQuery = xcb_get_window_attributes(c, xid).sequence;
  const unsigned int topQuery = xcb_get_window_attributes(c, top).sequence;
  x::Answer<xcb_get_window_attributes_reply_t> ours, topAttributes;
  x::Wait(c, xidQuery, ours);
  x::Wait(c, topQuery, topAttributes);
  if (!ours || !topAttributes) return false;
  own_.xidMapped = ours->map_state != XCB_MAP_STATE_UNMAPPED;
  own_.topMapped = topAttributes->map_state != XCB_MAP_STATE_UNMAPPED;
  return true;
}

void OwnWindowWatch::AskWmState() {
  wmState_.Ask(Connection(), own_, session_.WmAtoms());
}

void OwnWindowWatch::Stop() {
  xcb_connection_t* c = Connection();
  Selections& selections = session_.Selected();
  wmState_.Forget(c);
  selections.Remove(c, own_.xid);
  if (own_.top != own_.xid) selections.Remove(c, own_.top);
  ForgetFrame(c, selections, own_);
}

void OwnWindowWatch::Complete(Point inTop) {
  // No event need tell that the manager which hid the window has gone: while hidden, it is
  // asked afresh at every read.
  if (own_.wm == WmState::kHidden) AskWmState();
  if (own_.wm == WmState::kAsking) wmState_.Take(Connection(), own_, session_.WmAtoms());
  if (!own_.frameWindow) FindFrame(Connection(), session_.Root(), session_.Selected(), own_);
  if (own_.frameWindow && (!own_.offsetKnown || inTop != own_.measuredAt))
    MeasureOffset(Connection(), own_, inTop);
}

void OwnWindowWatch::Follow(const XEvent& e) {
  const Atoms& atoms = session_.WmAtoms();
  // A change after the question asked last makes its answer stale.
  const bool stale = own_.OutdatesWmState(e, atoms);
  own_.Follow(e, atoms);
  if (stale) AskWmState();
}

// So that a change of our own window does not hold the reads until FLTK has handled its events.
void OwnWindowWatch::AskAhead(const std::vector<XEvent>& news, Point inTop) {
  const Atoms& atoms = session_.WmAtoms();
  OwnWindow ahead = own_;
  for (const XEvent& e : news) ahead.Follow(e, atoms);
  if (ahead.wm == WmState::kAsking && own_.wm != WmState::kAsking) {
    AskWmState();
    wmState_.Take(Connection(), own_, atoms);
  }
  if (!ahead.frameWindow && own_.frameWindow)
    FindFrame(Connection(), session_.Root(), session_.Selected(), own_);
  if (own_.frameWindow && (!own_.offsetKnown || !ahead.offsetKnown))
    MeasureOffset(Connection(), own_, inTop);
}

// Some window managers rewrite their state properties often without changing them; when the
// state read afresh after the copies is the one known before, it held all along.
const OwnWindow& OwnWindowWatch::AtCopies(const std::vector<XEvent>& news, unsigned int last) {
  const Atoms& atoms = session_.WmAtoms();
  // A rewrite made before the copies but handled since has left the state to be asked; the
  // copies were made while the window showed, so the answer tells whether that held.
  if (own_.wm == WmState::kAsking) {
    wmState_.Take(Connection(), own_, atoms);
    return own_;
  }
  const bool changed = std::any_of(news.begin(), news.end(), [&](const XEvent& e) {
    return !x::NotBefore(e.xany.serial, last) && own_.OutdatesWmState(e, atoms);
  });
  if (!changed) return own_;
  before_ = own_;
  AskWmState();
  wmState_.Take(Connection(), own_, atoms);
  return own_.wm == before_.wm ? own_ : before_;
}

bool OwnWindowWatch::Tells(const XEvent& e) const {
  return session_.Desk().Now().Concerns(e) || own_.Concerns(e, session_.WmAtoms());
}

const std::vector<XEvent>& OwnWindowWatch::Queued(bool read) {
  queued_.clear();
  const bool allRead = read && x::TakeInReadEvents(fl_display);
  const auto tells = [](const XEvent& e, const void* watch) {
    return static_cast<const OwnWindowWatch*>(watch)->Tells(e);
  };
  x::CopyQueued(fl_display, tells, this, queued_);
  if (allRead) BringForward();
  return queued_;
}

// Every event still to come follows the last answer taken, but for those before it, which are
// all in Xlib's queue now or being handled.
void OwnWindowWatch::BringForward() {
  unsigned int floor = session_.Requests().Answered();
  if (!floor) return;
  const auto lower = [&](unsigned long serial) {
    if (!x::NotBefore(serial, floor)) floor = static_cast<unsigned int>(serial);
  };
  if (!queued_.empty()) lower(queued_.front().xany.serial);
  if (const XEvent* handled = session_.Handling()) lower(handled->xany.serial);
  session_.Desk().BringForward(floor);
  own_.BringForward(floor);
}

}  // namespace tamblor::pixels
