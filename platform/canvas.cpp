#include "platform/canvas.h"

#include <FL/Fl.H>

#include <algorithm>

namespace tamblor {
namespace {

// FLTK grabs the events for a pull-down menu's loop while it is open, and only then.
bool MenuOpen() {
  return Fl::grab() != nullptr;
}

}  // namespace

TColor TCanvas::Pixel(Point at) {
  return MenuOpen() ? clUnreadable : WindowPixels::Pixel(at);
}

void TCanvas::ReadPixels(std::span<const Point> points, std::span<TColor> colours) {
  if (MenuOpen())
    std::fill(colours.begin(), colours.end(), clUnreadable);
  else
    WindowPixels::ReadPixels(points, colours);
}

}  // namespace tamblor
