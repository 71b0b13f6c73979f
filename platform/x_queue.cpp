#include "platform/x_queue.h"

// Xlib's queue is read in place: its public calls that scan it also read the connection.
// The internal header comes last, since it defines min and max as macros.
#include <X11/Xlibint.h>

namespace tamblor::x {

void TakeInReadEvents(Display* display) {
  LockDisplay(display);
  // XEventsQueued would return at once while its queue holds anything.
  _XEventsQueued(display, QueuedAfterReading);
  UnlockDisplay(display);
}

void CopyQueued(Display* display, EventFilter wanted, const void* context,
                std::vector<XEvent>& out) {
  LockDisplay(display);
  for (const _XQEvent* queued = display->head; queued; queued = queued->next)
    if (wanted(queued->event, context)) out.push_back(queued->event);
  UnlockDisplay(display);
}

}  // namespace tamblor::x
