#pragma once

#include <X11/Xlib.h>

#include <vector>

namespace tamblor::x {

// Moves the events XCB has read while we waited for answers into Xlib's queue, where FLTK
// looks for them, in the order they came; the connection is not touched.
void TakeInReadEvents(Display* display);

// Appends the events of Xlib's queue that `wanted` accepts to `out`, oldest first, and leaves
// them queued; the connection is not touched.
using EventFilter = bool (*)(const XEvent& event, const void* context);
void CopyQueued(Display* display, EventFilter wanted, const void* context,
                std::vector<XEvent>& out);

}  // namespace tamblor::x
