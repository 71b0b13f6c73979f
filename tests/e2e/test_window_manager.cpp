// The real program where its requests race with the window manager: the manager's frame
// destroyed under a running window.  No X error may end the program or show on standard error.
#include <gtest/gtest.h>

#include <X11/Xlib.h>

#include <csignal>
#include <stdexcept>
#include <string>
#include <string_view>

#include "tests/e2e/program.h"

namespace tamblor::e2e {
namespace {

// The window manager's frame around a top-level window: its parent below the root.
::Window FrameOf(Display* display, ::Window window) {
  ::Window root, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent == root ? 0 : parent;
}

// The managed window of this title, or 0.
::Window ManagedWindowNamed(Display* display, std::string_view title) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  ::Window found = 0;
  if (XGetWindowProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 1024, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data) {
    const auto* windows = reinterpret_cast<const ::Window*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      if (XFetchName(display, windows[i], &name) && name && title == name) found = windows[i];
      if (name) XFree(name);
    }
    XFree(data);
  }
  return found;
}

// SIGTERM ends a program whose event loop still runs at once, with 128 + SIGTERM.
void ExpectEndsOnSigterm(Program& program) {
  ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
  const auto status = program.WaitForExit(1s);
  ASSERT_TRUE(status.has_value()) << "still running a second after SIGTERM";
  EXPECT_EQ(*status, 128 + SIGTERM);
}

// The frame around the program's running main window, found from outside.
::Window RunningFrame(Program& program) {
  StartRun(program);
  const ::Window frame = FrameOf(program.XDisplay(), program.TopLevel());
  if (!frame) throw std::runtime_error("the window manager gave the window no frame");
  return frame;
}

// Destroying the frame takes the program's window with it, which FLTK reports as a close: the
// program ends as by its close box, and its last requests on the window that has gone fail
// quietly.
TEST(FrameDestroyed, EndsTheProgramAsItsCloseBoxDoesAndPrintsNothing) {
  Program program;
  const ::Window frame = RunningFrame(program);
  XDestroyWindow(program.XDisplay(), frame);
  XSync(program.XDisplay(), False);
  const auto status = program.WaitForExit(1s);
  ASSERT_TRUE(status.has_value()) << "still running a second after its window went";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(program.Stderr(), "");
}

// The About box's frame destroyed while it is open: the box counts as closed by its close box,
// and the main window goes on.
TEST(FrameDestroyed, UnderTheAboutBoxClosesItAndTheRunGoesOn) {
  Program program;
  StartRun(program);
  program.ChooseMenuItem("Hilfe", kHilfeInfo);
  ASSERT_TRUE(Eventually([&] { return program.ShownWindow("Info").has_value(); }))
      << "the About box did not open";
  const ::Window frame =
      FrameOf(program.XDisplay(), ManagedWindowNamed(program.XDisplay(), "Info"));
  ASSERT_NE(frame, 0u) << "the window manager gave the About box no frame";
  XDestroyWindow(program.XDisplay(), frame);
  XSync(program.XDisplay(), False);
  EXPECT_TRUE(GoesOn(program)) << "the sampling did not go on";
  program.ChooseMenuItem("Hilfe", kHilfeInfo);
  EXPECT_TRUE(Eventually([&] { return program.ShownWindow("Info").has_value(); }))
      << "the About box does not open again";
  EXPECT_EQ(program.Stderr(), "");
  ExpectEndsOnSigterm(program);
}

// The manager's connection killed: the server destroys the frame and hands the window back to
// the root, where the program samples on.
TEST(FrameDestroyed, WithItsManagerTheProgramSamplesOnAndPrintsNothing) {
  Program program;
  const ::Window frame = RunningFrame(program);
  XKillClient(program.XDisplay(), frame);
  XSync(program.XDisplay(), False);
  EXPECT_TRUE(Eventually([&] { return FrameOf(program.XDisplay(), program.TopLevel()) == 0; }))
      << "the window did not come back to the root";
  EXPECT_TRUE(GoesOn(program)) << "the sampling stopped";
  EXPECT_EQ(program.Stderr(), "");
  ExpectEndsOnSigterm(program);
}

}  // namespace
}  // namespace tamblor::e2e
