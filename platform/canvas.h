#pragma once

#include <span>

#include "core/colour.h"
#include "core/surface.h"
#include "platform/window_pixels.h"

namespace tamblor {

// A form's client area as pixels: what the screen shows there, read and painted directly.
// While a pull-down menu of the program is open, Pixel and ReadPixels answer clUnreadable: the
// menu lies over the window, and a guard that probes a few points holds the sampling for any
// menu, also one that covers none of them.  PaintIfShown is not held: its read is judged by
// what lies over its point, as any read is, so the menu keeps it from painting only where it
// covers that point.
class TCanvas final : public WindowPixels {
 public:
  using WindowPixels::WindowPixels;
  TColor Pixel(Point at) override;
  void ReadPixels(std::span<const Point> points, std::span<TColor> colours) override;
};

}  // namespace tamblor
