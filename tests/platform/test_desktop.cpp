// The live desktop model against a real server: the server's own overlay window, and a model
// that has lost step with the server.
#include <gtest/gtest.h>

#include <X11/Xlib-xcb.h>
#include <X11/extensions/Xcomposite.h>

#include <functional>
#include <vector>

#include "platform/desktop_stacking.h"

namespace tamblor {
namespace {

class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
    root_ = DefaultRootWindow(display_);
    XSelectInput(display_, root_, SubstructureNotifyMask | StructureNotifyMask);
    ours_ = Window(100, 100, 100, 100);
    XSync(display_, False);
    Drain();
    desktop_.emplace(XGetXCBConnection(display_), static_cast<xcb_window_t>(root_));
    ASSERT_TRUE(desktop_->Valid());
  }
  void TearDown() override {
    desktop_.reset();
    XCloseDisplay(display_);
  }

  // A mapped window that the window manager leaves alone.
  ::Window Window(int x, int y, int width, int height) {
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    const ::Window w = XCreateWindow(display_, root_, x, y, static_cast<unsigned>(width),
                                     static_cast<unsigned>(height), 0, CopyFromParent, InputOutput,
                                     CopyFromParent, CWOverrideRedirect, &attributes);
    XMapWindow(display_, w);
    return w;
  }

  std::vector<XEvent> Drain() {
    XSync(display_, False);
    std::vector<XEvent> events;
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      events.push_back(e);
    }
    return events;
  }

  // Hands the model the root's events that have come, less those `withheld` picks.
  void Feed(const std::function<bool(const XEvent&)>& withheld = [](const XEvent&) {
    return false;
  }) {
    for (const XEvent& e : Drain())
      if (!withheld(e)) desktop_->Apply(e);
    desktop_->AwaitAbove(static_cast<xcb_window_t>(ours_));
  }

  bool Covered() const {
    return desktop_->Now().CoveredAbove(static_cast<xcb_window_t>(ours_), 150, 150);
  }

  Display* display_ = nullptr;
  ::Window root_ = 0, ours_ = 0;
  std::optional<Desktop> desktop_;
};

// The server makes the overlay window at the first client's asking, above every window.
TEST_F(DesktopTest, TheOverlayWindowCoversNothingAClientsWindowOverAllOfItCovers) {
  Display* compositor = XOpenDisplay(nullptr);
  ASSERT_NE(compositor, nullptr);
  XCompositeGetOverlayWindow(compositor, DefaultRootWindow(compositor));
  XSync(compositor, False);
  Feed();
  EXPECT_FALSE(Covered()) << "the overlay window";
  Window(0, 0, 1024, 768);
  Feed();
  EXPECT_TRUE(Covered()) << "a client's window over the whole screen";
  XCloseDisplay(compositor);
}

// A window it has heard of only by its map, lowered below ours by events it never saw: the model
// cannot place it and learns the tree afresh, rather than guessing it on top for ever.
TEST_F(DesktopTest, AModelThatLostStepLearnsTheTreeAfresh) {
  const ::Window other = Window(100, 100, 100, 100);
  XLowerWindow(display_, other);
  Feed([&](const XEvent& e) { return e.type != MapNotify || e.xmap.window != other; });
  EXPECT_FALSE(desktop_->Now().LostStep());
  EXPECT_FALSE(Covered()) << "the other window, below ours, taken for one above it";
  ASSERT_NE(desktop_->Now().Find(static_cast<xcb_window_t>(other)), nullptr);
  XRaiseWindow(display_, other);
  Feed();
  EXPECT_TRUE(Covered()) << "the other window raised over ours";
}

// A window over ours whose end the model never heard of: the tree learnt afresh no longer lists
// it, and it covers nothing.
TEST_F(DesktopTest, ARelearnDropsTheWindowsTheTreeNoLongerLists) {
  const ::Window gone = Window(100, 100, 100, 100);
  Feed();
  ASSERT_TRUE(Covered());
  XDestroyWindow(display_, gone);
  // Known to the model only by a move, which makes it learn the tree afresh.
  const ::Window stranger = Window(500, 500, 10, 10);
  XMoveWindow(display_, stranger, 510, 510);
  Feed([&](const XEvent& e) {
    return e.type == DestroyNotify || e.type == CreateNotify || e.type == MapNotify;
  });
  EXPECT_EQ(desktop_->Now().Find(static_cast<xcb_window_t>(gone)), nullptr);
  EXPECT_NE(desktop_->Now().Find(static_cast<xcb_window_t>(stranger)), nullptr);
  EXPECT_FALSE(Covered()) << "the window destroyed";
}

}  // namespace
}  // namespace tamblor
