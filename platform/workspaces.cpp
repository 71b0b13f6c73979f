#include "platform/workspaces.h"

#include <cstdint>

#include "platform/x_replies.h"

namespace tamblor::x {
namespace {

// Sticky windows show on every workspace.
constexpr std::uint32_t kEveryWorkspace = 0xFFFFFFFF;

}  // namespace

bool Workspaces::Concerns(const XEvent& e, xcb_window_t top, xcb_window_t root) const {
  if (e.type != PropertyNotify) return false;
  const XPropertyEvent& p = e.xproperty;
  return (p.window == top && p.atom == windowDesktop_) ||
         (p.window == root && (p.atom == currentDesktop_ || p.atom == numberOfDesktops_));
}

Workspaces::Query Workspaces::Ask(xcb_connection_t* c, xcb_window_t top, xcb_window_t root) const {
  return {xcb_get_property(c, 0, top, windowDesktop_, XCB_ATOM_CARDINAL, 0, 1).sequence,
          xcb_get_property(c, 0, root, currentDesktop_, XCB_ATOM_CARDINAL, 0, 1).sequence,
          xcb_get_property(c, 0, root, numberOfDesktops_, XCB_ATOM_CARDINAL, 0, 1).sequence};
}

void Workspaces::Forget(xcb_connection_t* c, Query& query) {
  x::Forget(c, query.window);
  x::Forget(c, query.current);
  x::Forget(c, query.number);
}

std::optional<bool> Workspaces::Take(xcb_connection_t* c, Query& query) {
  Answer<xcb_get_property_reply_t> window, current, number;
  if (!x::Take(c, query.window, true, window) || !x::Take(c, query.current, true, current) ||
      !x::Take(c, query.number, true, number))
    return std::nullopt;
  const std::optional<std::uint32_t> ours = Cardinal(window), shown = Cardinal(current),
                                     count = Cardinal(number);
  // Without either property the window manager knows no workspaces.
  if (!ours || !shown || *ours == kEveryWorkspace || *ours == *shown) return true;
  return count && *ours >= *count;
}

}  // namespace tamblor::x
