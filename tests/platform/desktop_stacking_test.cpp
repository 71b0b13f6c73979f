// Ahead of the X headers, whose macros (None, Bool, ...) would break it.
#include <gtest/gtest.h>

#include "platform/desktop_stacking.h"

#include <vector>

namespace tamblor {
namespace {

constexpr xcb_window_t kRoot = 1, kOurs = 10, kOther = 11, kThird = 12;

// Root-reported structure events as the server numbers them: serial is the last request of
// ours the server had taken.
XEvent Event(int type, xcb_window_t subject, unsigned long serial = 100) {
  XEvent e{};
  e.type = type;
  e.xany.serial = serial;
  e.xany.window = kRoot;
  switch (type) {
    case CreateNotify:
      e.xcreatewindow.parent = kRoot;
      e.xcreatewindow.window = subject;
      break;
    case MapNotify:
      e.xmap.window = subject;
      break;
    case UnmapNotify:
      e.xunmap.window = subject;
      break;
    case DestroyNotify:
      e.xdestroywindow.window = subject;
      break;
    case ConfigureNotify:
      e.xconfigure.window = subject;
      break;
    case ReparentNotify:
      e.xreparent.window = subject;
      break;
    case CirculateNotify:
      e.xcirculate.window = subject;
      break;
  }
  return e;
}

XEvent Created(xcb_window_t id, int x, int y, int width, int height) {
  XEvent e = Event(CreateNotify, id);
  e.xcreatewindow.x = x;
  e.xcreatewindow.y = y;
  e.xcreatewindow.width = width;
  e.xcreatewindow.height = height;
  return e;
}

XEvent Configured(xcb_window_t id, int x, int y, int width, int height, xcb_window_t above) {
  XEvent e = Event(ConfigureNotify, id);
  e.xconfigure.x = x;
  e.xconfigure.y = y;
  e.xconfigure.width = width;
  e.xconfigure.height = height;
  e.xconfigure.above = above;
  return e;
}

// Ours at 0,0 100 x 100, another window over its right half, both mapped and known.
Stacking TwoWindows() {
  Stacking s(kRoot, x::Since(50), 1000, 1000);
  for (const XEvent& e : {Created(kOurs, 0, 0, 100, 100), Event(MapNotify, kOurs),
                          Created(kOther, 50, 0, 100, 100), Event(MapNotify, kOther)})
    s.Apply(e);
  for (TopWindow& w : s.Windows()) w.classKnown = true;
  return s;
}

TEST(DesktopStacking, FollowsMapsRestackingAndMoves) {
  struct Case {
    const char* name;
    std::vector<XEvent> events;
    bool coveredRight, coveredLeft;
  };
  XEvent lowered = Event(CirculateNotify, kOther);
  lowered.xcirculate.place = PlaceOnBottom;
  XEvent unknownSibling = Configured(kOurs, 0, 0, 100, 100, kThird);
  const Case cases[] = {
      {"as created", {}, true, false},
      {"the other unmapped", {Event(UnmapNotify, kOther)}, false, false},
      {"the other destroyed", {Event(DestroyNotify, kOther)}, false, false},
      {"ours raised above it", {Configured(kOurs, 0, 0, 100, 100, kOther)}, false, false},
      {"the other put at the bottom",
       {Configured(kOther, 50, 0, 100, 100, XCB_NONE)},
       false,
       false},
      {"the other circulated down", {lowered}, false, false},
      {"the other moved over all of ours", {Configured(kOther, 0, 0, 100, 100, kOurs)}, true, true},
      {"the other moved away", {Configured(kOther, 500, 500, 100, 100, kOurs)}, false, false},
      // Above a window we never heard of: on top, the cautious place.
      {"ours above an unknown window", {unknownSibling}, false, false},
      {"the other reparented away", {Event(ReparentNotify, kOther)}, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stacking s = TwoWindows();
    for (const XEvent& e : c.events) s.Apply(e);
    EXPECT_EQ(s.CoveredAbove(kOurs, 75, 50), c.coveredRight);
    EXPECT_EQ(s.CoveredAbove(kOurs, 25, 50), c.coveredLeft);
  }
}

TEST(DesktopStacking, WhatIsNotKnownYetCovers) {
  Stacking s = TwoWindows();
  s.Windows().back().classKnown = false;
  s.Windows().back().inputOnly = true;
  EXPECT_TRUE(s.CoveredAbove(kOurs, 75, 50)) << "a window of unknown class shows";
  s.Windows().back().classKnown = true;
  EXPECT_FALSE(s.CoveredAbove(kOurs, 75, 50)) << "an input-only window shows nothing";

  // A window found by the tree query covers everything until its geometry is known, and a
  // window reparented to the root arrives unmapped.
  s.Adopt(kThird);
  EXPECT_TRUE(s.CoveredAbove(kOurs, 25, 50));
  XEvent reparented = Event(ReparentNotify, kThird);
  reparented.xreparent.parent = kRoot;
  s.Apply(reparented);
  EXPECT_FALSE(s.CoveredAbove(kOurs, 25, 50));
  EXPECT_TRUE(s.CoveredAbove(kThird + 1, 25, 50)) << "a window it does not hold";
}

// A window's border lies outside its width and height, on each side: a bordered popup over the
// window covers its border's width beyond them, right and bottom as well as left and top.
TEST(DesktopStacking, ABorderCoversOnEverySide) {
  for (const int border : {1, 2, 3}) {
    SCOPED_TRACE(::testing::Message() << "border " << border);
    Stacking s = TwoWindows();
    s.Apply(Event(UnmapNotify, kOther));
    // The outer corner at 20, 30; inside it 10 x 10 pixels, then the border.
    XEvent created = Created(kThird, 20, 30, 10, 10);
    created.xcreatewindow.border_width = border;
    s.Apply(created);
    s.Apply(Event(MapNotify, kThird));
    s.Windows().back().classKnown = true;
    const int right = 20 + 10 + 2 * border - 1, bottom = 30 + 10 + 2 * border - 1;
    struct Edge {
      const char* name;
      int x, y;
      bool covered;
    };
    for (const Edge& edge :
         {Edge{"left border", 20, 35, true}, Edge{"pixel left of the border", 19, 35, false},
          Edge{"top border", 25, 30, true}, Edge{"pixel above the border", 25, 29, false},
          Edge{"right border", right, 35, true},
          Edge{"pixel right of the border", right + 1, 35, false},
          Edge{"bottom border", 25, bottom, true},
          Edge{"pixel below the border", 25, bottom + 1, false},
          Edge{"bottom right corner of the border", right, bottom, true}}) {
      EXPECT_EQ(s.CoveredAbove(kOurs, edge.x, edge.y), edge.covered)
          << (edge.covered ? "a bordered window over ours goes unseen at the "
                           : "a bordered window is taken to cover the ")
          << edge.name << " (" << edge.x << "," << edge.y << ")";
    }
    // Moved with another border, the border of the move counts.
    XEvent moved = Configured(kThird, 20, 30, 10, 10, kOurs);
    moved.xconfigure.border_width = border + 1;
    s.Apply(moved);
    EXPECT_TRUE(s.CoveredAbove(kOurs, right + 2, bottom + 2))
        << "a bordered window goes unseen at the wider border of a move";
    EXPECT_FALSE(s.CoveredAbove(kOurs, right + 3, 35));
  }
}

TEST(DesktopStacking, IgnoresWhatTheTreeQueryAlreadyHeldAndWhatWasSent) {
  Stacking s = TwoWindows();
  s.Apply(Event(UnmapNotify, kOther, 49));
  EXPECT_TRUE(s.CoveredAbove(kOurs, 75, 50)) << "older than the tree query";
  XEvent sent = Event(UnmapNotify, kOther);
  sent.xany.send_event = True;
  s.Apply(sent);
  EXPECT_TRUE(s.CoveredAbove(kOurs, 75, 50)) << "sent by a client";

  XEvent resized = Configured(kRoot, 0, 0, 60, 40, XCB_NONE);
  resized.xconfigure.window = kRoot;
  s.Apply(resized);
  EXPECT_TRUE(s.OnScreen(59, 39));
  EXPECT_FALSE(s.OnScreen(60, 10));
  EXPECT_FALSE(s.OnScreen(10, -1));
}

// The server's own windows over ours, as a compositor's start, or a screen resized under one,
// reports them: the Composite overlay window shows what the compositor draws of the windows
// below, ours among them; the screen saver's hides them.
TEST(DesktopStacking, TheCompositeOverlayWindowCoversNothingTheScreenSaversWindowCovers) {
  constexpr std::uint32_t kClientIds = 0x1FFFFF;
  constexpr xcb_window_t kClientsOwn = 0x600001, kAnotherClients = 0x800001, kServersOwn = 0x3F;
  struct Case {
    const char* name;
    std::vector<XEvent> events;
    bool covered;
  };
  const Case cases[] = {
      {"the overlay window made",
       {Created(kServersOwn, 0, 0, 1000, 1000), Event(MapNotify, kServersOwn)},
       false},
      {"the overlay window, made before, resized",
       {Configured(kServersOwn, 0, 0, 800, 600, kClientsOwn)},
       false},
      {"the overlay window, made before, mapped: its size not known yet",
       {Event(MapNotify, kServersOwn)},
       true},
      {"the screen saver's window",
       {Created(kServersOwn, -32, -32, 1032, 1032), Event(MapNotify, kServersOwn)},
       true},
      {"a client's window at the origin",
       {Created(kAnotherClients, 0, 0, 1000, 1000), Event(MapNotify, kAnotherClients)},
       true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stacking s(kRoot, x::Since(50), 1000, 1000, kClientIds);
    s.Apply(Created(kClientsOwn, 100, 100, 100, 100));
    s.Apply(Event(MapNotify, kClientsOwn));
    for (const XEvent& e : c.events) s.Apply(e);
    EXPECT_EQ(s.CoveredAbove(kClientsOwn, 150, 150), c.covered);
  }
}

// A client's window that the model never heard of can only mean it has lost step: the tree
// query lists all of them.  The server's own windows it does not list.
TEST(DesktopStacking, AClientsWindowNeverHeardOfMeansItHasLostStep) {
  constexpr std::uint32_t kClientIds = 0x1FFFFF;
  constexpr xcb_window_t kClientsOwn = 0x600001, kUnheardOf = 0x800001, kServersOwn = 0x3F;
  struct Case {
    const char* name;
    XEvent event;
    bool lost;
  };
  const Case cases[] = {
      {"a client's window made", Created(kUnheardOf, 0, 0, 10, 10), false},
      {"a client's window never heard of mapped", Event(MapNotify, kUnheardOf), true},
      {"a client's window never heard of unmapped", Event(UnmapNotify, kUnheardOf), true},
      {"a client's window never heard of moved", Configured(kUnheardOf, 0, 0, 10, 10, XCB_NONE),
       true},
      {"ours put above a client's window never heard of",
       Configured(kClientsOwn, 0, 0, 10, 10, kUnheardOf), true},
      {"the server's own window mapped", Event(MapNotify, kServersOwn), false},
      {"ours put above the server's own window", Configured(kClientsOwn, 0, 0, 10, 10, kServersOwn),
       false},
      {"a window never heard of destroyed", Event(DestroyNotify, kUnheardOf), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Stacking s(kRoot, x::Since(50), 1000, 1000, kClientIds);
    s.Apply(Created(kClientsOwn, 100, 100, 100, 100));
    s.Apply(c.event);
    EXPECT_EQ(s.LostStep(), c.lost);
  }
}

}  // namespace
}  // namespace tamblor
