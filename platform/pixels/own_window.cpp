/*
 * Keeps one window's state in step with X events and works out whether a window manager hides it.
 * Follow applies the events that Concerns lets through; for facts fetched by request, the Since
 * members tell whether an event came after the request, because an earlier change is already in
 * the answer. A later one marks the fact unknown, to be fetched again. WmStateQuery fetches the
 * window manager's part: Ask sends its requests together and sets own.wm to kAsking, and Take
 * collects the answers and settles it.
 */
#include "platform/pixels/own_window.h"

#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string>

#include "platform/x_events.h"
#include "platform/x_replies.h"

namespace tamblor::pixels {

Atoms InternAtoms(xcb_connection_t* c, int screen) {
  const std::string selection = "WM_S" + std::to_string(screen);
  const char* names[] = {"WM_STATE",
                         "_NET_WM_STATE",
                         "_NET_WM_STATE_HIDDEN",
                         selection.c_str(),
                         "_NET_SUPPORTING_WM_CHECK",
                         x::Workspaces::kWindowDesktop,
                         x::Workspaces::kCurrentDesktop,
                         x::Workspaces::kNumberOfDesktops};
  constexpr int kCount = std::size(names);
  std::array<unsigned int, kCount> queries;
  // The requests all go out before the first wait, so the names share a round trip. A name that
  // gets no answer keeps atom 0, which is XCB_NONE.
  for (int i = 0; i < kCount; ++i)
    queries[i] =
        xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]).sequence;
  std::array<xcb_atom_t, kCount> atoms{};
  for (int i = 0; i < kCount; ++i) {
    x::Answer<xcb_intern_atom_reply_t> a;
    x::Wait(c, queries[i], a);
    if (a) atoms[i] = a->atom;
  }
  return {atoms[0], atoms[1], atoms[2],
          atoms[3], atoms[4], x::Workspaces(atoms[5], atoms[6], atoms[7])};
}

bool OwnWindow::Concerns(const XEvent& e, const Atoms& atoms) const {
  // Events made with XSendEvent are left out: a window manager may send a ConfigureNotify in root
  // coordinates, which tells nothing of a move within the frame.
  if (e.xany.send_event) return false;
  if (const Window s = x::StructureSubject(e))
    return s == xid || s == top || std::find(between.begin(), between.end(), s) != between.end();
  if (e.type == PropertyNotify)
    return (e.xproperty.window == top &&
            (e.xproperty.atom == atoms.wmState || e.xproperty.atom == atoms.netWmState)) ||
           atoms.workspaces.Concerns(e, top, root);
  return e.type == Expose && e.xexpose.window == xid;
}

void OwnWindow::BringForward(unsigned int floor) {
  for (x::Since* since : {&frameSince, &offsetSince, &wmSince}) since->BringForward(floor);
}

void OwnWindow::Follow(const XEvent& e, const Atoms& atoms) {
  if (!Concerns(e, atoms)) return;
  const Window s = x::StructureSubject(e);
  const unsigned long serial = e.xany.serial;
  switch (e.type) {
    case MapNotify:
    case UnmapNotify:
      if (s == xid) xidMapped = e.type == MapNotify;
      if (s == top) topMapped = e.type == MapNotify;
      if (s != xid && s != top) {
        std::erase(unmappedBetween, s);
        if (e.type == UnmapNotify) unmappedBetween.push_back(s);
      }
      return;
    case DestroyNotify:
      if (s == xid) xidMapped = false;
      if (s == top) topMapped = false;
      // One of the windows between has gone, so the known way up to the frame no longer holds; 0
      // has it looked for again.
      if (s != xid && s != top) frameWindow = 0;
      return;
    case ReparentNotify:
      if (frameSince.Tells(serial)) frameWindow = 0;
      if (offsetSince.Tells(serial)) offsetKnown = false;
      return;
    case ConfigureNotify:
      // Within the frame only a move of ours or of a window that holds us shifts us.
      if ((s != top || top != frameWindow) && offsetSince.Tells(serial)) offsetKnown = false;
      return;
    case PropertyNotify:
      if (wmSince.Tells(serial)) wm = WmState::kAsking;
      return;
    case Expose:
      exposed.push_back({e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height});
      return;
  }
}

bool OwnWindow::OutdatesWmState(const XEvent& e, const Atoms& atoms) const {
  return e.type == PropertyNotify && Concerns(e, atoms) && wmSince.Tells(e.xany.serial);
}

namespace {

unsigned int CheckOf(xcb_connection_t* c, xcb_window_t window, const Atoms& atoms) {
  return xcb_get_property(c, 0, window, atoms.supportingCheck, XCB_ATOM_WINDOW, 0, 1).sequence;
}

// Whether the root's check window (`rootCheck`, its answer) still names itself: a manager that
// has gone leaves the root naming a window destroyed with it.
bool Announced(xcb_connection_t* c, const x::Answer<xcb_get_property_reply_t>& rootCheck,
               const Atoms& atoms) {
  const std::optional<std::uint32_t> named = x::Cardinal(rootCheck);
  if (!named) return false;
  x::Answer<xcb_get_property_reply_t> itself;
  x::Wait(c, CheckOf(c, *named, atoms), itself);
  // An empty answer cannot equal `named`, which holds a value here, so a check window that is gone
  // counts as not announced.
  return x::Cardinal(itself) == named;
}

}  // namespace

void WmStateQuery::Ask(xcb_connection_t* c, OwnWindow& own, const Atoms& atoms) {
  Forget(c);
  wmState_ =
      xcb_get_property(c, 0, own.top, atoms.wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 1).sequence;
  netWmState_ = xcb_get_property(c, 0, own.top, atoms.netWmState, XCB_ATOM_ATOM, 0, 64).sequence;
  workspace_ = atoms.workspaces.Ask(c, own.top, own.root);
  owner_ = xcb_get_selection_owner(c, atoms.managerSelection).sequence;
  check_ = CheckOf(c, own.root, atoms);
  own.wm = WmState::kAsking;
  // Counted from the first request, so that a property change falling between it and the later
  // ones still makes the answer stale.
  own.wmSince = x::Since(wmState_);
}

void WmStateQuery::Take(xcb_connection_t* c, OwnWindow& own, const Atoms& atoms) {
  if (!wmState_) Ask(c, own, atoms);
  x::Answer<xcb_get_property_reply_t> wmState, netWmState;
  // When an answer cannot be taken, the early returns leave own.wm as it was, which after Ask is
  // kAsking.
  if (!x::Take(c, wmState_, true, wmState) || !x::Take(c, netWmState_, true, netWmState)) return;
  const std::optional<bool> onShownWorkspace = x::Workspaces::Take(c, workspace_);
  if (!onShownWorkspace) return;
  x::Answer<xcb_get_selection_owner_reply_t> owner;
  x::Answer<xcb_get_property_reply_t> check;
  if (!x::Take(c, owner_, true, owner) || !x::Take(c, check_, true, check)) return;
  const bool announced = Announced(c, check, atoms);
  const bool managed = announced || (owner && owner->owner != XCB_NONE);
  // With WM_STATE left at IconicState (3) but no selection owner and no announcement, `managed` is
  // false and the window counts as shown.
  bool hidden = managed && x::Cardinal(wmState) == IconicState;
  if (announced && netWmState && netWmState->format == 32) {
    const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(netWmState.reply));
    // The length is in bytes and format 32 means four to an atom, so 12 bytes are 3 atoms.
    const int count = xcb_get_property_value_length(netWmState.reply) / 4;
    hidden = hidden || std::find(states, states + count, atoms.hidden) != states + count;
  }
  // The whole || expression is the condition. The workspace can hide the window by itself, but
  // only under an announced manager.
  own.wm = hidden || (announced && !*onShownWorkspace) ? WmState::kHidden : WmState::kShown;
}

// Has to cover every request Ask stores, since Ask calls this before it overwrites their sequence
// numbers.
void WmStateQuery::Forget(xcb_connection_t* c) {
  x::Forget(c, wmState_);
  x::Forget(c, netWmState_);
  x::Forget(c, owner_);
  x::Forget(c, check_);
  x::Workspaces::Forget(c, workspace_);
}

}  // namespace tamblor::pixels
