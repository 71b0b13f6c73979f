#pragma once

#include <memory>
#include <span>

#include "core/colour.h"
#include "core/surface.h"

class Fl_Window;

namespace tamblor {

// Pixel access to one FLTK window's X window, in the window's own coordinates.  A read gives
// exactly what the window shows there, or clUnreadable where it does not show its own content
// (unmapped, minimised or hidden by the window manager, off the screen, outside the window, or
// under another window), with a compositor or without.  What covers the window is worked out
// from the stacking of the screen's top-level windows, which X events keep up to date, and each
// read is judged as the desktop stood when the server made it.
class WindowPixels : public PixelSurface {
 public:
  explicit WindowPixels(Fl_Window& window);
  ~WindowPixels() override;
  WindowPixels(const WindowPixels&) = delete;
  WindowPixels& operator=(const WindowPixels&) = delete;

  TColor Pixel(Point at) override;
  void SetPixel(Point at, TColor colour) override;
  // Each read is its own request, made in order; one answer brings the colours of them all.
  void ReadPixels(std::span<const Point> points, std::span<TColor> colours) override;
  // The read goes out at once; its answer is taken when it has come, at the latest before the
  // next read or write of the same point, or in a later turn of the event loop.
  void PaintIfShown(Point at, TColor shown, std::optional<TColor> paint) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tamblor
