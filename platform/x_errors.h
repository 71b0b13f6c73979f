#pragma once

// How the program meets the errors of its X requests.  They are expected: a request races
// with the window manager and the user, and the window it names may be unmapped, reparented
// or gone by the time the server takes it.  No error ends the program or shows; each kind of
// request has its error read so:
//
// - The pixel layer's requests of each tick, made through x::RequestWriter (CopyArea into the
//   slots, PolyPoint marks, PolyFillRectangle for the fill, GetImage and ShmGetImage of the
//   slots): screened by sequence number.  The writer knows its requests of its last
//   kScreenedSends writes, and its handler in front of Xlib's drops their errors.  A failed
//   copy leaves its slot as it was filled, which judging reads as unreadable; a failed image
//   leaves its batch unreadable; a failed mark is lost with the window it was for.  An error
//   read later than those writes goes on to Xlib's handler, the last entry below.
// - Queries, taken as an x::Answer (a window's attributes, tree, geometry, coordinates and
//   properties, atoms, the MIT-SHM version): the error comes with the reply, and the window
//   reads as gone, the property as absent.
// - Checked requests whose answer no one wants, sent through x::Quietly (GCs made, changed and
//   freed, pixmaps freed, event masks, the shared segment detached): XCB drops the error.
//   What they name has gone with its window, and whatever needs it next fails in its own way.
// - Requests checked at once (the slot row and its GC, the shared segment attached): the
//   error says the means is not to be had; without a slot row every read is unreadable,
//   without a segment images come in the replies.
// - All others (FLTK's and Xlib's own, the window manager's messages, the writer's errors read
//   late): Xlib's error handler, which the application object sets to one that passes them
//   over, instead of FLTK's that prints each.
//
// With TAMBLOR_X_ERRORS=1 in the environment, each error passed over so is printed on standard
// error, with the request it answers: major and minor opcode, the resource it names and its
// sequence number; all but the slot row's, which its maker frees unseen.  Then x::Quietly
// checks each request at once, a round trip, so that its error can be told.  Without it
// nothing is printed.

#include <X11/Xlib.h>
#include <xcb/xcb.h>

namespace tamblor::x {

// Tells the error on standard error when asked to by the environment; `how` says where it was
// passed over.
void TellPassedOver(const XErrorEvent& error, const char* how);
void TellPassedOver(const xcb_generic_error_t& error, const char* how);

void Quietly(xcb_connection_t* c, xcb_void_cookie_t cookie);

}  // namespace tamblor::x
