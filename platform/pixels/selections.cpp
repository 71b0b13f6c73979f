/*
 * Adds event bits to a window's mask and later tells which incoming events came only through those
 * bits. Add records what this client had selected and what it put on top, Remove writes the former
 * back, and Foreign compares an event's mask bit with the added ones. An Add must be matched by
 * one Remove, as entries count their users.
 */
#include "platform/pixels/selections.h"

#include <algorithm>
#include <utility>

#include "platform/x_events.h"
#include "platform/x_replies.h"

namespace tamblor::pixels {
namespace {

// The selection under which `e` was reported on its window.
std::uint32_t MaskOf(const XEvent& e) {
  // An event about the window it was reported on stems from that window's own selection, one about
  // another window from the selection on a parent.
  if (const Window subject = x::StructureSubject(e))
    return subject == e.xany.window ? XCB_EVENT_MASK_STRUCTURE_NOTIFY
                                    : XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  if (e.type == PropertyNotify) return XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Client messages to the root reach whoever follows its children.
  if (e.type == ClientMessage) return XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  // No bit matches zero, so Foreign lets these events pass.
  return 0;
}

}  // namespace

void Selections::Add(xcb_connection_t* c, xcb_window_t window, std::uint32_t wanted) {
  if (Entry* e = Find(window)) {
    ++e->users;
    return;
  }
  x::Answer<xcb_get_window_attributes_reply_t> attributes;
  x::Wait(c, xcb_get_window_attributes(c, window).sequence, attributes);
  // Gone already: nothing was selected, so nothing may be hidden from FLTK.
  if (!attributes) return;
  const std::uint32_t base = attributes->your_event_mask;
  // A change replaces the client's whole mask on the window, so the old bits are sent along with
  // the added ones. With property changes selected and structure plus property wanted, just
  // structure counts as added.
  const Entry& e = entries_.emplace_back(Entry{window, base, wanted & ~base, 1});
  const std::uint32_t mask = base | e.added;
  if (e.added)
    x::Quietly(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask));
}

void Selections::Remove(xcb_connection_t* c, xcb_window_t window) {
  Entry* e = Find(window);
  if (!e || --e->users > 0) return;
  if (e->added)
    x::Quietly(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &e->base));
  std::erase_if(entries_, [&](const Entry& x) { return x.window == window; });
}

bool Selections::Foreign(const XEvent& e) const {
  const Entry* entry = Find(static_cast<xcb_window_t>(e.xany.window));
  return entry && (entry->added & MaskOf(e));
}

const Selections::Entry* Selections::Find(xcb_window_t window) const {
  const auto it = std::find_if(entries_.begin(), entries_.end(),
                               [&](const Entry& x) { return x.window == window; });
  return it == entries_.end() ? nullptr : &*it;
}

Selections::Entry* Selections::Find(xcb_window_t window) {
  return const_cast<Entry*>(std::as_const(*this).Find(window));
}

}  // namespace tamblor::pixels
