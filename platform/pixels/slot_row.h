#pragma once

// Owns the slot row and what goes through it: a pixmap row of one-pixel slots that the copies
// of our window's pixels go into, each filled beforehand with a pixel the program never draws,
// so that a copy that failed or did not happen leaves that pixel in the image; which slots are
// fresh; the copies of the last batch; and its image.  One fill serves several batches.

#include <xcb/xcb.h>

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "core/surface.h"
#include "platform/pixel_format.h"
#include "platform/pixel_transfer.h"
#include "platform/x_replies.h"
#include "platform/x_requests.h"

namespace tamblor::pixels {

class SlotRow {
 public:
  // The row copies from `window`, whose pixels are stored as `format` says.
  void Open(xcb_connection_t* c, xcb_window_t window, const PixelFormat& format);
  // Frees what the row holds on `c`; with no connection (the display gone), forgets it.
  void Close(xcb_connection_t* c);

  // Copies each of `points` that `shows` into a fresh slot of its own, one request each, in
  // order; false when none is copied.  With `subwindows`, copies include what FLTK's windows
  // inside ours show, as the screen does.
  bool Copy(x::RequestWriter& requests, std::span<const Point> points,
            const std::function<bool(Point)>& shows, bool subwindows);
  // The copies of the last batch, one per point; 0 for a point not copied.
  std::span<const x::Written> Copies() const { return copies_; }
  // Asks for the last batch's image and waits for it into `image`: the pixels of its slots, one
  // per point in the display's format, or none when it did not come.  They live as long as
  // `image` and until the next batch.
  std::span<const std::uint8_t> Image(x::RequestWriter& requests,
                                      x::Answer<xcb_get_image_reply_t>& image);

 private:
  static constexpr int kRow = 64;
  bool Make(int n);
  void Free();
  // Takes the next `n` fresh slots, filling the row afresh where too few are left.
  bool TakeFresh(x::RequestWriter& requests, int n);
  void IncludeSubwindows(bool include);

  xcb_connection_t* connection_ = nullptr;
  xcb_window_t window_ = 0;
  PixelFormat format_;
  xcb_pixmap_t pixmap_ = 0;
  xcb_gcontext_t gc_ = 0;
  bool includesSubwindows_ = false;
  int count_ = 0;
  int firstFresh_ = 0;  // slots from here on have not been used since they were filled
  int batchStart_ = 0;
  std::vector<x::Written> copies_;
  x::PixelTransfer transfer_;
};

}  // namespace tamblor::pixels
