#pragma once

// Owns the event-mask bookkeeping: which events we select on windows that FLTK uses too, and
// which of the events that come are ours alone, so that FLTK never sees what it did not ask for.

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

namespace tamblor::pixels {

// The root's properties tell which workspace shows.
constexpr std::uint32_t kRootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                      XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                      XCB_EVENT_MASK_PROPERTY_CHANGE;
constexpr std::uint32_t kWindowEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
constexpr std::uint32_t kTopEvents =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

class Selections {
 public:
  // Adds what `wanted` holds beyond what the window selects already; counted per window.
  void Add(xcb_connection_t* c, xcb_window_t window, std::uint32_t wanted);
  // Gives back what was added once the window's last user leaves.
  void Remove(xcb_connection_t* c, xcb_window_t window);
  // Whether `e` came only because we selected it.
  bool Foreign(const XEvent& e) const;

 private:
  struct Entry {
    xcb_window_t window;
    std::uint32_t base;
    std::uint32_t added;
    int users;
  };
  const Entry* Find(xcb_window_t window) const;
  Entry* Find(xcb_window_t window);
  std::vector<Entry> entries_;
};

}  // namespace tamblor::pixels
