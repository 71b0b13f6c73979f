#pragma once

// Owns what FLTK's own windows add to a judgement: where FLTK keeps our window inside its
// top-level, the part of it inside all the windows that hold it, the sibling subwindows over
// it, and whether FLTK still has an exposure of it to draw.  X reports none of these to us.

#include <vector>

#include "core/surface.h"

class Fl_Window;

namespace tamblor::pixels {

struct Area {
  int x, y, width, height;
  bool Contains(Point p) const {
    return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
  }
};

// Taken once for a batch of points, in our window's coordinates.
struct OwnLayout {
  Point offset{0, 0};  // where FLTK keeps us inside our top-level
  Area inside{0, 0, 0, 0};
  std::vector<Area> over;
  bool exposed = false;

  bool Hides(Point p) const;
};

OwnLayout LayoutOf(const Fl_Window& window);
// Where FLTK keeps `window` inside its top-level; moving a subwindow that holds it is not
// reported by X.
Point OffsetInTop(const Fl_Window& window);
// Whether FLTK shows a window inside `window`.
bool HoldsSubwindows(const Fl_Window& window);

}  // namespace tamblor::pixels
