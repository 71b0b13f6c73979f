/*
 * Climbs from our top-level to the root's child that holds it, follows the windows passed on the
 * way and asks where our window lies inside that frame. FindFrame first drops the previous result;
 * MeasureOffset relies on the frame it finds.
 */
#include "platform/pixels/frame.h"

#include <vector>

#include "platform/x_replies.h"

namespace tamblor::pixels {

void ForgetFrame(xcb_connection_t* c, Selections& selections, OwnWindow& own) {
  for (xcb_window_t w : own.between) selections.Remove(c, w);
  own.between.clear();
  own.unmappedBetween.clear();
  own.frameWindow = 0;
  own.offsetKnown = false;
}

void FindFrame(xcb_connection_t* c, xcb_window_t root, Selections& selections, OwnWindow& own) {
  ForgetFrame(c, selections, own);
  std::vector<xcb_window_t> chain;
  // Asked only for its sequence number, which precedes every tree query below; the reply is
  // dropped.
  const unsigned int since = xcb_get_input_focus(c).sequence;
  xcb_discard_reply(c, since);
  own.frameSince = x::Since(since);
  // With the top-level inside A, inside F, under the root, the chain becomes A, F and the frame is
  // F. The limit ends an overlong climb with no frame.
  for (xcb_window_t w = own.top; chain.size() < 64;) {
    x::Answer<xcb_query_tree_reply_t> tree;
    x::Wait(c, xcb_query_tree(c, w).sequence, tree);
    if (!tree || tree->parent == XCB_NONE) return;
    if (tree->parent == root) {
      own.frameWindow = w;
      break;
    }
    w = tree->parent;
    chain.push_back(w);
  }
  if (!own.frameWindow) return;
  // The frame itself is followed as a child of the root.
  if (!chain.empty()) chain.pop_back();
  // Selected before the map states are asked for, so that a change after the answer still arrives
  // as an event.
  for (xcb_window_t w : chain) selections.Add(c, w, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  own.between = chain;
  std::vector<unsigned int> queries;
  for (xcb_window_t w : chain) queries.push_back(xcb_get_window_attributes(c, w).sequence);
  for (std::size_t i = 0; i < chain.size(); ++i) {
    x::Answer<xcb_get_window_attributes_reply_t> a;
    x::Wait(c, queries[i], a);
    // A window that gives no answer counts as unmapped.
    if (!a || a->map_state == XCB_MAP_STATE_UNMAPPED) own.unmappedBetween.push_back(chain[i]);
  }
}

void MeasureOffset(xcb_connection_t* c, OwnWindow& own, Point inTop) {
  x::Answer<xcb_translate_coordinates_reply_t> at;
  const unsigned int query = xcb_translate_coordinates(c, own.xid, own.frameWindow, 0, 0).sequence;
  x::Wait(c, query, at);
  own.offsetSince = x::Since(query);
  own.offsetKnown = false;
  if (!at || !at->same_screen) return;
  own.offset = {at->dst_x, at->dst_y};
  own.offsetKnown = true;
  own.measuredAt = inTop;
}

}  // namespace tamblor::pixels
