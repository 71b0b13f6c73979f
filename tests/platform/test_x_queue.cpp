#include <gtest/gtest.h>

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdlib>
#include <vector>

#include "platform/x_queue.h"

// Xlib's internal header comes last, since it defines min and max as macros.
#include <X11/Xlibint.h>

namespace {

std::vector<XErrorEvent> errors;

int Record(Display*, XErrorEvent* e) {
  errors.push_back(*e);
  return 0;
}

// What XCB read on the way to an answer reaches Xlib's queue and its error handler as Xlib
// itself would hand it on: in order, each with the serial of the request that caused it, and
// nothing that came after.
TEST(XQueueTest, TakesInWhatCameBeforeAnAnswerInOrder) {
  fl_open_display();
  Display* d = fl_display;
  xcb_connection_t* c = XGetXCBConnection(d);
  const Window w = XCreateSimpleWindow(d, RootWindow(d, fl_screen), 0, 0, 10, 10, 0, 0, 0);
  XSelectInput(d, w, PropertyChangeMask);
  XSync(d, False);
  const auto previous = XSetErrorHandler(Record);

  const auto change = [&] {
    const char value = 'x';
    return xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 1,
                               &value)
        .sequence;
  };
  const unsigned int first = change();
  const unsigned int bad = xcb_map_window(c, w + 1000).sequence;
  const unsigned int second = change();
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  EXPECT_EQ(XQLength(d), 0);
  // A change after the answer waits in the connection, which is not read.
  xcb_connection_t* other = xcb_connect(nullptr, nullptr);
  const char value = 'y';
  xcb_change_property(other, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 1,
                      &value);
  std::free(xcb_get_input_focus_reply(other, xcb_get_input_focus(other), nullptr));
  xcb_disconnect(other);

  tamblor::x::TakeInReadEvents(d);
  XSetErrorHandler(previous);
  ASSERT_EQ(errors.size(), 1u);
  EXPECT_EQ(errors[0].error_code, BadWindow);
  EXPECT_EQ(errors[0].serial, bad);
  ASSERT_EQ(XQLength(d), 2);
  for (const unsigned int serial : {first, second}) {
    XEvent e;
    XNextEvent(d, &e);
    EXPECT_EQ(e.type, PropertyNotify);
    EXPECT_EQ(e.xany.serial, serial);
  }
  XDestroyWindow(d, w);
}

// While Xlib awaits a reply through an asynchronous handler, the handover leaves what XCB read
// where it is; once no reply is awaited it takes it in.
TEST(XQueueTest, RefusesWhileXlibAwaitsAReply) {
  fl_open_display();
  Display* d = fl_display;
  xcb_connection_t* c = XGetXCBConnection(d);
  const Window w = XCreateSimpleWindow(d, RootWindow(d, fl_screen), 0, 0, 10, 10, 0, 0, 0);
  XSelectInput(d, w, PropertyChangeMask);
  XSync(d, False);
  const char value = 'x';
  xcb_change_property(c, XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 8, 1, &value);
  std::free(xcb_get_input_focus_reply(c, xcb_get_input_focus(c), nullptr));
  const int queued = XQLength(d);

  _XAsyncHandler awaiting{d->async_handlers,
                          [](Display*, xReply*, char*, int, XPointer) { return False; }, nullptr};
  d->async_handlers = &awaiting;
  EXPECT_FALSE(tamblor::x::TakeInReadEvents(d));
  EXPECT_EQ(XQLength(d), queued);
  DeqAsyncHandler(d, &awaiting);
  EXPECT_TRUE(tamblor::x::TakeInReadEvents(d));
  EXPECT_EQ(XQLength(d), queued + 1);
  XDestroyWindow(d, w);
  XSync(d, False);
}

}  // namespace
