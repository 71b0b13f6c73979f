#pragma once

#include <X11/Xlib.h>

namespace tamblor::x {

// The window a structure event is about, or 0 for any other event: the one list of the eight
// structure events that the desktop model and our window's model both follow.
inline Window StructureSubject(const XEvent& e) {
  switch (e.type) {
    case CreateNotify:
      return e.xcreatewindow.window;
    case DestroyNotify:
      return e.xdestroywindow.window;
    case MapNotify:
      return e.xmap.window;
    case UnmapNotify:
      return e.xunmap.window;
    case ConfigureNotify:
      return e.xconfigure.window;
    case ReparentNotify:
      return e.xreparent.window;
    case CirculateNotify:
      return e.xcirculate.window;
    case GravityNotify:
      return e.xgravity.window;
    default:
      return 0;
  }
}

}  // namespace tamblor::x
