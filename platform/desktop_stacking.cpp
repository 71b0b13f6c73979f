/*
 * Keeps a bottom-first list of the root's children, so that whether a window is covered at a point
 * can be answered from memory. A tree query fills the list; after that the root's structure events
 * change it, each checked by serial number against that query. Desktop asks the server for the
 * classes and geometries that the tree and the events leave out, and merges the answers as they
 * come, an event newer than a question winning over its answer. A map or configure event for a
 * client's window absent from the list marks it as out of step, and Desktop then reads the tree
 * again.
 */
#include "platform/desktop_stacking.h"

#include <algorithm>

#include "platform/x_events.h"
#include "platform/x_replies.h"

namespace tamblor {

// A model made without a root concerns itself with nothing. Events that clients send with
// XSendEvent are left out, since they report no change the server made.
bool Stacking::Concerns(const XEvent& e) const {
  return root_ && e.xany.window == root_ && x::StructureSubject(e) != 0 && !e.xany.send_event;
}

void Stacking::Apply(const XEvent& e) {
  if (!Concerns(e)) return;
  // The root's size is taken before the serial check, and the return keeps the root out of its own
  // list of children.
  if (e.type == ConfigureNotify && e.xconfigure.window == root_) {
    screenWidth_ = e.xconfigure.width;
    screenHeight_ = e.xconfigure.height;
    return;
  }
  // The tree query's result already holds what older events tell; replaying one could bring back a
  // window that is gone or undo a later move.
  if (!since_.Tells(e.xany.serial)) return;
  switch (e.type) {
    case CreateNotify: {
      const XCreateWindowEvent& c = e.xcreatewindow;
      if (Find(c.window)) return;
      // A new window starts unmapped on top; only its class is not in the event.
      TopWindow& w = windows_.emplace_back();
      w.id = static_cast<xcb_window_t>(c.window);
      w.Place(c.x, c.y, c.width, c.height, c.border_width);
      return;
    }
    case DestroyNotify:
      Drop(e.xdestroywindow.window);
      return;
    case MapNotify:
      Known(e.xmap.window).mapped = true;
      return;
    case UnmapNotify:
      Known(e.xunmap.window).mapped = false;
      return;
    case ConfigureNotify: {
      const XConfigureEvent& c = e.xconfigure;
      Known(c.window).Place(c.x, c.y, c.width, c.height, c.border_width);
      // X names in `above` the sibling directly beneath the window, so a plain move puts the
      // window back where it was.
      PlaceAbove(c.window, c.above);
      return;
    }
    case ReparentNotify: {
      const XReparentEvent& r = e.xreparent;
      // Dropped even when the new parent is the root: Adopt then enters it afresh with class and
      // geometry unknown, so that both are asked for again.
      Drop(r.window);
      if (r.parent != root_) return;
      // It arrives unmapped and on top of its siblings; its size is not in the event.
      TopWindow& w = Adopt(r.window);
      w.mapped = false;
      w.x = r.x;
      w.y = r.y;
      return;
    }
    case CirculateNotify: {
      const auto it = Position(e.xcirculate.window);
      if (it == windows_.end()) return;
      // Copied first, because the erase invalidates the iterator.
      const TopWindow w = *it;
      windows_.erase(it);
      windows_.insert(e.xcirculate.place == PlaceOnTop ? windows_.end() : windows_.begin(), w);
      return;
    }
    case GravityNotify: {
      TopWindow& w = Known(e.xgravity.window);
      w.x = e.xgravity.x;
      w.y = e.xgravity.y;
      return;
    }
  }
}

// Counted as mapped until something says otherwise, so that an unknown window errs towards
// covering. The reference holds only until the list next changes.
TopWindow& Stacking::Adopt(xcb_window_t id) {
  TopWindow& w = windows_.emplace_back();
  w.id = id;
  w.mapped = true;
  return w;
}

TopWindow* Stacking::Find(xcb_window_t id) {
  const auto it = Position(id);
  return it == windows_.end() ? nullptr : &*it;
}

const TopWindow* Stacking::Find(xcb_window_t id) const {
  return const_cast<Stacking*>(this)->Find(id);
}

// Walks upwards from just above `frame`; a frame that is not in the list counts as covered.
// Input-only windows are passed over, but only once their class is known. A window at x 10, 100
// wide with a border of 2, covers x 10 to 113.
bool Stacking::CoveredAbove(xcb_window_t frame, int x, int y) const {
  auto it = std::find_if(windows_.begin(), windows_.end(),
                         [&](const TopWindow& w) { return w.id == frame; });
  if (it == windows_.end()) return true;
  for (++it; it != windows_.end(); ++it)
    if (it->mapped && !(it->classKnown && it->inputOnly) && !Overlay(*it) && it->Contains(x, y))
      return true;
  return false;
}

std::vector<TopWindow>::iterator Stacking::Position(xcb_window_t id) {
  return std::find_if(windows_.begin(), windows_.end(),
                      [&](const TopWindow& w) { return w.id == id; });
}

void Stacking::Drop(xcb_window_t id) {
  const auto it = Position(id);
  if (it != windows_.end()) windows_.erase(it);
}

// With A, B, C from the bottom, placing A above B takes A out, leaving B, C, and puts it back
// after B: B, A, C. The sibling is looked up after the erase, which shifts positions.
void Stacking::PlaceAbove(xcb_window_t id, xcb_window_t sibling) {
  const auto it = Position(id);
  if (it == windows_.end() || id == sibling) return;
  const TopWindow w = *it;
  windows_.erase(it);
  if (sibling == XCB_NONE) {
    windows_.insert(windows_.begin(), w);
    return;
  }
  // A sibling we do not know of: on top is the cautious place.
  const auto below = Position(sibling);
  if (below == windows_.end() && !ServersOwn(sibling)) lostStep_ = true;
  windows_.insert(below == windows_.end() ? windows_.end() : below + 1, w);
}

TopWindow& Stacking::Known(xcb_window_t id) {
  if (TopWindow* w = Find(id)) return *w;
  if (!ServersOwn(id)) lostStep_ = true;
  // On top, where the server keeps its own.
  return Adopt(id);
}

Desktop::Desktop(xcb_connection_t* c, xcb_window_t root) : c_(c) {
  Learn(root);
}

Desktop::~Desktop() {
  ForgetQueries();
}

void Desktop::Learn(xcb_window_t root) {
  valid_ = false;
  // Both requests go out before either answer is awaited, so the two share one round trip. If
  // either fails, the model stays invalid and Apply ignores events.
  const unsigned int treeQuery = xcb_query_tree(c_, root).sequence;
  const unsigned int sizeQuery = xcb_get_geometry(c_, root).sequence;
  x::Answer<xcb_query_tree_reply_t> tree;
  x::Answer<xcb_get_geometry_reply_t> size;
  x::Wait(c_, treeQuery, tree);
  x::Wait(c_, sizeQuery, size);
  if (!tree || !size) return;
  now_ = Stacking(root, x::Since(treeQuery), size->width, size->height,
                  xcb_get_setup(c_)->resource_id_mask);
  const xcb_window_t* ids = xcb_query_tree_children(tree.reply);
  const int count = xcb_query_tree_children_length(tree.reply);
  for (int i = 0; i < count; ++i) now_.Adopt(ids[i]);
  AskAboutNewWindows();
  // Waiting here lets the model start with its answers in, instead of with every window taken to
  // cover.
  for (Query& q : queries_) TakeAnswers(q, true);
  queries_.clear();
  valid_ = true;
}

void Desktop::Relearn() {
  ForgetQueries();
  // A copy, since Learn replaces the model and with it the lost-step mark.
  const Stacking before = now_;
  Learn(before.Root());
  // The server's own windows, which the tree does not list, stay on top where they were.
  for (const TopWindow& w : before.Windows())
    if (before.ServersOwn(w.id) && !now_.Find(w.id)) now_.Windows().push_back(w);
}

void Desktop::ForgetQueries() {
  for (Query& q : queries_) {
    x::Forget(c_, q.classQuery);
    x::Forget(c_, q.geometryQuery);
  }
  queries_.clear();
}

void Desktop::Apply(const XEvent& e) {
  if (!valid_ || !now_.Concerns(e)) return;
  const unsigned long serial = e.xany.serial;
  // An event newer than a question makes that part of its answer stale.
  if (e.type == MapNotify || e.type == UnmapNotify) {
    Query* q = Asked(e.type == MapNotify ? e.xmap.window : e.xunmap.window);
    // With the question at request 50 and a map event of serial 52, the event is newer, so the
    // answer's map state will be ignored; its class still counts.
    if (q && q->classQuery && x::NotBefore(serial, q->classQuery)) q->mapFromQuery = false;
  } else if (e.type == ConfigureNotify) {
    Query* q = Asked(e.xconfigure.window);
    if (q && q->geometryQuery && x::NotBefore(serial, q->geometryQuery))
      x::Forget(c_, q->geometryQuery);
  }
  now_.Apply(e);
  if (now_.LostStep()) Relearn();
  AskAboutNewWindows();
}

void Desktop::AskAboutNewWindows() {
  // Questions about windows gone from the list, or with no part left open, go before new ones are
  // made.
  std::erase_if(queries_, [&](Query& q) {
    if (now_.Find(q.id) && (q.classQuery || q.geometryQuery)) return false;
    x::Forget(c_, q.classQuery);
    x::Forget(c_, q.geometryQuery);
    return true;
  });
  for (const TopWindow& w : now_.Windows()) {
    // One entry per window: while a question about it is open, it is not asked about again.
    if ((w.classKnown && w.geometryKnown) || Asked(w.id)) continue;
    Query& q = queries_.emplace_back(Query{w.id});
    if (!w.classKnown) {
      q.classQuery = xcb_get_window_attributes(c_, w.id).sequence;
      // Adopted windows take their map state from the answer; new ones start unmapped.
      q.mapFromQuery = w.mapped;
    }
    if (!w.geometryKnown) q.geometryQuery = xcb_get_geometry(c_, w.id).sequence;
  }
}

void Desktop::Collect() {
  for (Query& q : queries_) TakeAnswers(q, false);
  std::erase_if(queries_, [](const Query& q) { return !q.classQuery && !q.geometryQuery; });
}

void Desktop::AwaitAbove(xcb_window_t frame) {
  Collect();
  if (queries_.empty()) return;
  const auto& windows = now_.Windows();
  auto it = std::find_if(windows.begin(), windows.end(),
                         [&](const TopWindow& w) { return w.id == frame; });
  bool wanted = false;
  // The search starts at `frame` itself, which counts even when unmapped; a frame not in the list
  // leaves nothing to wait for.
  for (; it != windows.end() && !wanted; ++it)
    wanted = (it->mapped || it->id == frame) && (!it->classKnown || !it->geometryKnown);
  if (!wanted) return;
  // Every open question is waited for, not just the wanted one, so the list can be emptied whole.
  for (Query& q : queries_) TakeAnswers(q, true);
  queries_.clear();
}

void Desktop::TakeAnswers(Query& q, bool wait) {
  TopWindow* w = now_.Find(q.id);
  // Take stands before the test of `w`, so that an answer is collected even when its window has
  // left the list.
  if (x::Answer<xcb_get_window_attributes_reply_t> a; x::Take(c_, q.classQuery, wait, a) && w) {
    // No answer: the window is gone, and its DestroyNotify is on the way.
    w->classKnown = true;
    w->inputOnly = a && a->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
    if (q.mapFromQuery) w->mapped = a && a->map_state != XCB_MAP_STATE_UNMAPPED;
  }
  if (x::Answer<xcb_get_geometry_reply_t> g; x::Take(c_, q.geometryQuery, wait, g) && w) {
    if (g) {
      w->Place(g->x, g->y, g->width, g->height, g->border_width);
    } else {
      // Gone: it covers nothing, and its DestroyNotify is on the way.
      w->mapped = false;
      w->geometryKnown = true;
    }
  }
}

// The pointer lasts only until `queries_` next grows or shrinks.
Desktop::Query* Desktop::Asked(xcb_window_t id) {
  const auto it =
      std::find_if(queries_.begin(), queries_.end(), [&](const Query& q) { return q.id == id; });
  return it == queries_.end() ? nullptr : &*it;
}

}  // namespace tamblor
