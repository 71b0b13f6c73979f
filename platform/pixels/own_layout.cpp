#include "platform/pixels/own_layout.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>

namespace tamblor::pixels {
namespace {

// The shown subwindows of `group` other than `skip`, moved by `shift` (from the coordinates of
// the window that holds `group`).
void AddSubwindows(Fl_Group& group, const Fl_Widget* skip, Point shift, std::vector<Area>& out) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    if (child == skip || !child->visible()) continue;
    if (Fl_Window* w = child->as_window()) {
      if (w->shown()) out.push_back({w->x() + shift.x, w->y() + shift.y, w->w(), w->h()});
    } else if (Fl_Group* g = child->as_group()) {
      AddSubwindows(*g, skip, shift, out);
    }
  }
}

}  // namespace

bool OwnLayout::Hides(Point p) const {
  return !inside.Contains(p) ||
         std::any_of(over.begin(), over.end(), [&](const Area& a) { return a.Contains(p); });
}

// A subwindow is clipped by the windows it sits in and may lie under sibling subwindows; the
// model of the root's children sees neither.
OwnLayout LayoutOf(const Fl_Window& window) {
  OwnLayout layout;
  layout.exposed = window.damage() & FL_DAMAGE_EXPOSE;
  Area& inside = layout.inside;
  inside = {0, 0, window.w(), window.h()};
  Point at{0, 0};  // our origin in the window being looked at
  for (const Fl_Window* w = &window; w->parent();) {
    Fl_Window* outer = w->window();
    if (!outer) {
      inside = {0, 0, 0, 0};
      break;
    }
    at = {at.x + w->x(), at.y + w->y()};
    const int left = std::max(inside.x, -at.x), top = std::max(inside.y, -at.y);
    const int right = std::min(inside.x + inside.width, outer->w() - at.x);
    const int bottom = std::min(inside.y + inside.height, outer->h() - at.y);
    inside = {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
    AddSubwindows(*outer, w, {-at.x, -at.y}, layout.over);
    w = outer;
  }
  layout.offset = at;
  return layout;
}

Point OffsetInTop(const Fl_Window& window) {
  Point offset{0, 0};
  for (const Fl_Window* w = &window; w->parent(); w = w->window()) {
    offset.x += w->x();
    offset.y += w->y();
  }
  return offset;
}

// Asked of FLTK's few shown windows rather than of all the widgets inside ours, since it is
// asked at every batch.
bool HoldsSubwindows(const Fl_Window& window) {
  for (Fl_Window* shown = Fl::first_window(); shown; shown = Fl::next_window(shown))
    for (const Fl_Window* outer = shown->window(); outer; outer = outer->window())
      if (outer == &window) return true;
  return false;
}

}  // namespace tamblor::pixels
