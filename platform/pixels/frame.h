#pragma once

// Owns finding the frame and measuring the offset: the root child that holds our window (the
// window manager's frame, or the top-level), the windows between, whose moves and maps are
// followed too, and where our window lies inside the frame.

#include <xcb/xcb.h>

#include "core/surface.h"
#include "platform/pixels/own_window.h"
#include "platform/pixels/selections.h"

namespace tamblor::pixels {

// Leaves `own.frameWindow` 0 when the chain up to the root breaks off.
void FindFrame(xcb_connection_t* c, xcb_window_t root, Selections& selections, OwnWindow& own);
void ForgetFrame(xcb_connection_t* c, Selections& selections, OwnWindow& own);
// `inTop` is where FLTK keeps our window inside its top-level now.
void MeasureOffset(xcb_connection_t* c, OwnWindow& own, Point inTop);

}  // namespace tamblor::pixels
