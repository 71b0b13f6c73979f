#pragma once

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <optional>

namespace tamblor::x {

// Whether the workspace our window is on is the one shown.  Some window managers (kwin) keep a
// window of another workspace mapped, in the Normal state and not hidden; only our window's
// _NET_WM_DESKTOP against the root's _NET_CURRENT_DESKTOP tells.  A workspace the root's
// _NET_NUMBER_OF_DESKTOPS does not count is none (matchbox names one beyond).
class Workspaces {
 public:
  static constexpr const char* kWindowDesktop = "_NET_WM_DESKTOP";
  static constexpr const char* kCurrentDesktop = "_NET_CURRENT_DESKTOP";
  static constexpr const char* kNumberOfDesktops = "_NET_NUMBER_OF_DESKTOPS";
  Workspaces() = default;
  // The atoms of the three properties, interned by the caller with its others.
  Workspaces(xcb_atom_t windowDesktop, xcb_atom_t currentDesktop, xcb_atom_t numberOfDesktops)
      : windowDesktop_(windowDesktop),
        currentDesktop_(currentDesktop),
        numberOfDesktops_(numberOfDesktops) {}

  // Whether `e` changes any of the properties.
  bool Concerns(const XEvent& e, xcb_window_t top, xcb_window_t root) const;

  // The properties asked together.
  struct Query {
    unsigned int window = 0, current = 0, number = 0;
  };
  Query Ask(xcb_connection_t* c, xcb_window_t top, xcb_window_t root) const;
  static void Forget(xcb_connection_t* c, Query& query);
  // Waits for the answers and tells whether ours shows; nothing when not asked.
  static std::optional<bool> Take(xcb_connection_t* c, Query& query);

 private:
  xcb_atom_t windowDesktop_ = XCB_NONE, currentDesktop_ = XCB_NONE, numberOfDesktops_ = XCB_NONE;
};

}  // namespace tamblor::x
