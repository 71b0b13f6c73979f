#pragma once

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

  // Several reads, each its own read made in the given order; a window's surface makes them
  // together, as near one moment as the screen allows, and never reorders them.
  virtual void ReadPixels(std::span<const Point> points, std::span<TColor> colours) {
    for (std::size_t i = 0; i < points.size(); ++i) colours[i] = Pixel(points[i]);
  }
};

}  // namespace tamblor
