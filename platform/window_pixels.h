#pragma once

#include <memory>
#include <span>

#include "core/colour.h"
#include "core/surface.h"

class Fl_Window;

namespace tamblor {

// The pixel layer.  Its pieces live in platform/pixels/, one concept a file; its words:
//   copy     a CopyArea of one pixel of our window into a slot; the server copies what the
//            screen shows there at that moment, so the copy is the read
//   slot     one pixel of the slot row, a pixmap one pixel high; filled beforehand with a
//            pixel we never draw, it is fresh until a copy goes into it
//   fill     the one request that makes every slot of the row fresh again; it goes out with
//            the first batch that finds too few fresh slots left
//   batch    the points of one ReadPixels, copied into fresh slots beside each other: one
//            request each, then one image of the slots, so one round trip for them all
//   image    the slots of a batch as the server sends them back: what each copy found
//   news     the events that have arrived but not been handled yet and tell of the desktop or
//            of our window, oldest first
//   moment   the desktop and our window as they stood at some point of the event stream: the
//            models as handled, brought ahead by replaying news up to that point; the latest
//            moment has replayed all news
//   judge    decide, at the moment of a copy, whether our window showed its own content at
//            the point; a copy that did not gives clUnreadable whatever its slot holds
//   frame window  the root child that holds our window: the window manager's frame, or our
//            top-level where nobody reparents it
//   mark     the paint of one point that a write decides; marks wait in a queue and go out
//            together once per frame of the display (the marks' frame, a turn of the event
//            loop's clock once a frame, which the labels' paints share)
//   session  what all our windows share: the connection, the atoms, the one event handler,
//            the one desktop model and the one writer of requests
//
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
  // The mark goes out with the others of its frame, before any later read of its point, and
  // before a repaint of the window, a click or a key.
  void SetPixel(Point at, TColor colour) override;
  // Each read is its own request, made in order; one image brings the colours of them all.
  void ReadPixels(std::span<const Point> points, std::span<TColor> colours) override;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace tamblor
