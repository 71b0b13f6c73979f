#pragma once

// Owns our window's state as X and the window manager tell it: whether it and its top-level
// are mapped, the frame that holds it and the windows between, where it lies in the frame,
// what the server has exposed of it, and whether the window manager shows it.  The events
// alone drive it, as they do the desktop's stacking, so a copy can be brought ahead.

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <vector>

#include "core/surface.h"
#include "platform/pixels/own_layout.h"
#include "platform/workspaces.h"
#include "platform/x_sequence.h"

namespace tamblor::pixels {

// The properties in which window managers keep a window's state, and the two ways a window
// manager tells that it lives: the selection WM_S<screen>, and the root's
// _NET_SUPPORTING_WM_CHECK naming a window that names itself.
struct Atoms {
  xcb_atom_t wmState = XCB_NONE;
  xcb_atom_t netWmState = XCB_NONE;
  xcb_atom_t hidden = XCB_NONE;
  xcb_atom_t managerSelection = XCB_NONE;
  xcb_atom_t supportingCheck = XCB_NONE;
  x::Workspaces workspaces;
};

Atoms InternAtoms(xcb_connection_t* c, int screen);

enum class WmState { kShown, kHidden, kAsking };

struct OwnWindow {
  xcb_window_t xid = 0, top = 0, root = 0;
  xcb_window_t frameWindow = 0;  // the root child that holds us; 0 until found again
  // The window manager's windows between the frame and our top-level, and those unmapped.
  std::vector<xcb_window_t> between, unmappedBetween;
  bool xidMapped = false, topMapped = false;
  WmState wm = WmState::kAsking;
  bool offsetKnown = false;
  Point offset{0, 0};         // our origin inside the frame's border
  Point measuredAt{0, 0};     // where FLTK kept us in our top-level when that was measured
  std::vector<Area> exposed;  // drawn over by the server, not yet repainted
  // The requests that found the frame, the offset and the window manager's state: what
  // happened before them is in their answers.
  x::Since frameSince, offsetSince, wmSince;

  bool Concerns(const XEvent& e, const Atoms& atoms) const;
  // Every event still to be handled follows request `floor`.
  void BringForward(unsigned int floor);
  // Brings the state to just after `e`; events it is not concerned with leave it as it is.
  void Follow(const XEvent& e, const Atoms& atoms);
  // Whether `e` changes the window manager's state after the question asked last.
  bool OutdatesWmState(const XEvent& e, const Atoms& atoms) const;
};

// Whether the window manager hides our top-level while it stays mapped (as when minimised by
// some window managers, or on a workspace not shown); asked afresh whenever one of the
// properties that tell changes.  What a window manager wrote counts only while one lives: one
// that has gone leaves its properties behind, and the server shows the window.  The EWMH ones
// count only while the manager that announces itself by EWMH lives.
class WmStateQuery {
 public:
  // Leaves `own` asking until the answer is taken.
  void Ask(xcb_connection_t* c, OwnWindow& own, const Atoms& atoms);
  // Waits for the answer (asking first when nothing is asked) and takes it into `own`.
  void Take(xcb_connection_t* c, OwnWindow& own, const Atoms& atoms);
  void Forget(xcb_connection_t* c);

 private:
  unsigned int wmState_ = 0;
  unsigned int netWmState_ = 0;
  unsigned int owner_ = 0, check_ = 0;
  x::Workspaces::Query workspace_;
};

}  // namespace tamblor::pixels
