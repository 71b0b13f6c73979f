#pragma once

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <vector>

#include "platform/x_sequence.h"

namespace tamblor {

// One child of the root window as far as covering goes.  What is not known yet is taken to
// cover: a window of unknown class shows, one of unknown geometry covers everything.
struct TopWindow {
  xcb_window_t id = 0;
  int x = 0, y = 0, width = 0, height = 0, border = 0;
  bool mapped = false;
  bool inputOnly = false;
  bool classKnown = false;
  bool geometryKnown = false;

  void Place(int left, int top, int w, int h, int borderWidth) {
    x = left;
    y = top;
    width = w;
    height = h;
    border = borderWidth;
    geometryKnown = true;
  }
  bool Contains(int px, int py) const {
    return !geometryKnown ||
           (px >= x && py >= y && px < x + width + 2 * border && py < y + height + 2 * border);
  }
};

// The root window's children in stacking order, bottom first, as the root's structure events
// tell of them.  The events alone drive it, so a copy can be brought ahead of the live one by
// the events that are queued but not yet handled.
class Stacking {
 public:
  Stacking() = default;
  // Events older than request `since` are already in what the tree query found.  A client's
  // ids differ from the server's own outside `clientIdMask` (the connection's resource id mask).
  Stacking(xcb_window_t root, x::Since since, int screenWidth, int screenHeight,
           std::uint32_t clientIdMask = 0)
      : root_(root),
        since_(since),
        screenWidth_(screenWidth),
        screenHeight_(screenHeight),
        clientIdMask_(clientIdMask) {}

  xcb_window_t Root() const { return root_; }
  // Every event still to be handled follows request `floor`.
  void BringForward(unsigned int floor) { since_.BringForward(floor); }
  // Whether `e` tells of the root's children or of the root's size.
  bool Concerns(const XEvent& e) const;
  void Apply(const XEvent& e);

  // A window found by the tree query, put on top; its class and geometry still unknown.
  TopWindow& Adopt(xcb_window_t id);
  TopWindow* Find(xcb_window_t id);
  const TopWindow* Find(xcb_window_t id) const;

  bool OnScreen(int x, int y) const {
    return x >= 0 && y >= 0 && x < screenWidth_ && y < screenHeight_;
  }
  // Whether a window stacked above `frame` shows at root position (x, y).
  bool CoveredAbove(xcb_window_t frame, int x, int y) const;
  // The server's own windows over the root (the Composite overlay window, the screen saver's)
  // are the only ones a tree query does not list.
  bool ServersOwn(xcb_window_t id) const { return (id & ~clientIdMask_) == 0; }
  // Whether `w` is the Composite overlay window, which a compositor draws the screen into: the
  // server's own at the root's origin.  The screen saver's lies beyond the top-left corner and
  // covers.
  bool Overlay(const TopWindow& w) const {
    return ServersOwn(w.id) && w.geometryKnown && w.x == 0 && w.y == 0;
  }
  // Whether an event named a client's window that the model never heard of: it cannot place
  // that window in the stack, and has lost step with the server.
  bool LostStep() const { return lostStep_; }
  // Bottom first.
  std::vector<TopWindow>& Windows() { return windows_; }
  const std::vector<TopWindow>& Windows() const { return windows_; }

 private:
  std::vector<TopWindow>::iterator Position(xcb_window_t id);
  void Drop(xcb_window_t id);
  void PlaceAbove(xcb_window_t id, xcb_window_t sibling);
  TopWindow& Known(xcb_window_t id);

  xcb_window_t root_ = 0;
  x::Since since_;
  int screenWidth_ = 0, screenHeight_ = 0;
  std::uint32_t clientIdMask_ = 0;
  bool lostStep_ = false;
  std::vector<TopWindow> windows_;
};

// The live model: selects nothing itself, asks the server about windows it learns of, and
// takes the answers in as they come.
class Desktop {
 public:
  // The root must already report its structure events to us.
  Desktop(xcb_connection_t* c, xcb_window_t root);
  ~Desktop();
  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  bool Valid() const { return valid_; }
  const Stacking& Now() const { return now_; }
  // Brings the model to just after `e`, asking about the windows it tells of.
  void Apply(const XEvent& e);
  // Takes in the answers that have arrived, without waiting for any.
  void Collect();
  // Learns the root's children afresh from a tree query, as at the start.
  void Relearn();
  void BringForward(unsigned int floor) { now_.BringForward(floor); }
  // Waits for what is still asked about `frame` and the windows above it that show.
  void AwaitAbove(xcb_window_t frame);

 private:
  struct Query {
    xcb_window_t id;
    unsigned int classQuery = 0;
    unsigned int geometryQuery = 0;
    bool mapFromQuery = false;  // no map event newer than classQuery yet
  };
  void Learn(xcb_window_t root);
  void ForgetQueries();
  void AskAboutNewWindows();
  // Takes the answers to `q` that have come; with `wait`, waits for them.
  void TakeAnswers(Query& q, bool wait);
  Query* Asked(xcb_window_t id);

  xcb_connection_t* c_;
  Stacking now_;
  std::vector<Query> queries_;
  bool valid_ = false;
};

}  // namespace tamblor
