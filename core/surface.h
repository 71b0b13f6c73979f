#pragma once

#include <optional>
#include <span>

#include "core/colour.h"

namespace tamblor {

struct Point {
  int x;
  int y;
  friend bool operator==(Point, Point) = default;
};

// Pixels of a window's client area, in client coordinates.
class PixelSurface {
 public:
  virtual ~PixelSurface() = default;

  // One fresh read of what the window shows at `at`.
  virtual TColor Pixel(Point at) = 0;
  virtual void SetPixel(Point at, TColor colour) = 0;

  // Several reads, each its own read made in the given order; a surface may overlap their
  // latency, but never reorders them.
  virtual void ReadPixels(std::span<const Point> points, std::span<TColor> colours) {
    for (std::size_t i = 0; i < points.size(); ++i) colours[i] = Pixel(points[i]);
  }

  // One fresh read of `at`, made after everything before it; when it shows `shown`, `paint` (if
  // any) is painted there.  Nothing but that paint depends on the read, so a surface may take
  // its answer when it arrives, as long as every later read or write of `at` comes after the
  // paint.
  virtual void PaintIfShown(Point at, TColor shown, std::optional<TColor> paint) {
    if (Pixel(at) == shown && paint) SetPixel(at, *paint);
  }
};

}  // namespace tamblor
