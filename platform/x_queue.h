#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace tamblor::x {

// Moves the events XCB has read while we waited for answers into Xlib's queue, where FLTK
// looks for them, in the order they came, and hands the errors among them to Xlib's error
// handler; the connection is not touched.  FLTK's loop looks only at Xlib's queue, so without
// this an event read by XCB would wait there until the next one came.
//
// It does with each response what Xlib does with one it reads itself, through Xlib's internal
// calls, and that is right only while Xlib awaits no reply: Xlib would then be handed what
// came after that reply before the reply itself, out of the order it reads responses in.
// Outside its own calls Xlib awaits one only through an asynchronous handler; while one is
// installed this refuses, leaves everything where it is and returns false.
bool TakeInReadEvents(Display* display);

// Appends the events of Xlib's queue that `wanted` accepts to `out`, oldest first, and leaves
// them queued; the connection is not touched.
using EventFilter = bool (*)(const XEvent& event, const void* context);
void CopyQueued(Display* display, EventFilter wanted, const void* context,
                std::vector<XEvent>& out);

}  // namespace tamblor::x
