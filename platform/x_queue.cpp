#include "platform/x_queue.h"

#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>

// Xlib's queue is read and fed in place: its public calls that scan it also read the
// connection.  The internal header comes last, since it defines min and max as macros.
#include <X11/Xlibint.h>

namespace tamblor::x {
namespace {

// The full sequence number of a response, from its low 32 bits and the last one Xlib read.
std::uint64_t Widened(std::uint64_t last, std::uint32_t low) {
  std::uint64_t full = (last & ~std::uint64_t{0xFFFFFFFF}) | low;
  if (full < last && last - full > 0x80000000ULL) full += 0x100000000ULL;
  return full;
}

// What Xlib does with a response it takes from XCB itself: the serial first, then the event
// into its queue or the error to its handler.
void Hand(Display* display, xcb_generic_event_t* response) {
  X_DPY_SET_LAST_REQUEST_READ(
      display, Widened(X_DPY_GET_LAST_REQUEST_READ(display), response->full_sequence));
  if (response->response_type == 0) {
    _XError(display, reinterpret_cast<xError*>(response));
    return;
  }
  // XCB keeps the longer part of a generic event after its own sequence field; Xlib wants
  // it right after the first 32 bytes.
  if ((response->response_type & 0x7f) == GenericEvent) {
    auto* generic = reinterpret_cast<xcb_ge_generic_event_t*>(response);
    if (generic->length)
      std::memmove(&generic->full_sequence, generic + 1, std::size_t{generic->length} * 4);
  }
  _XEnq(display, reinterpret_cast<xEvent*>(response));
}

}  // namespace

bool TakeInReadEvents(Display* display) {
  xcb_connection_t* c = XGetXCBConnection(display);
  LockDisplay(display);
  if (display->async_handlers) {
    UnlockDisplay(display);
    return false;
  }
  while (xcb_generic_event_t* response = xcb_poll_for_queued_event(c)) {
    Hand(display, response);
    std::free(response);
  }
  UnlockDisplay(display);
  return true;
}

void CopyQueued(Display* display, EventFilter wanted, const void* context,
                std::vector<XEvent>& out) {
  LockDisplay(display);
  for (const _XQEvent* queued = display->head; queued; queued = queued->next)
    if (wanted(queued->event, context)) out.push_back(queued->event);
  UnlockDisplay(display);
}

}  // namespace tamblor::x
