#pragma once

// Owns the slot pixmap: a row of one-pixel slots that the copies of our window's pixels go
// into, each filled beforehand with a pixel the program never draws, so that a copy that
// failed or did not happen leaves that pixel as its answer.  One fill serves several batches.

#include <xcb/xcb.h>

#include "platform/pixel_format.h"
#include "platform/x_requests.h"

namespace tamblor::pixels {

class SlotPixmap {
 public:
  bool Made() const { return pixmap_ != 0; }
  xcb_pixmap_t Pixmap() const { return pixmap_; }
  xcb_gcontext_t Gc() const { return gc_; }
  int Count() const { return count_; }
  bool Fits(int n) const { return pixmap_ && n <= count_; }
  // A pixmap of at least `n` slots beside each other, for copies from `window`, and its GC;
  // false when none can be made.  What the old slots hold is lost.
  bool Make(xcb_connection_t* c, int n, const PixelFormat& format, xcb_window_t window);
  void Free(xcb_connection_t* c);

  // Slots from FirstFresh() on have not been used since they were filled.
  int FirstFresh() const { return firstFresh_; }
  bool Refills(int n) const { return firstFresh_ + n > count_; }
  // Fills all slots from `from` on afresh.
  void Refill(x::RequestWriter& requests, int from);
  // Takes the next `n` fresh slots for a batch; they must fit without a refill.
  void TakeBatch(int n);
  // `n` fresh slots beside each other for a batch, in a pixmap made for `window` where none
  // fits; false when none can be made.  The refill goes out with the batch's copies.
  bool TakeFresh(int n, xcb_connection_t* c, x::RequestWriter& requests, const PixelFormat& format,
                 xcb_window_t window);
  // Where the last batch's slots start.
  int BatchStart() const { return batchStart_; }

  // Copies include what FLTK's subwindows inside ours show, as the screen does.  Where there
  // are none, the server is spared working out the region of the window with its inferiors
  // at every copy.
  void IncludeSubwindows(xcb_connection_t* c, bool include);

 private:
  static constexpr int kRow = 64;
  xcb_pixmap_t pixmap_ = 0;
  xcb_gcontext_t gc_ = 0;
  bool includesSubwindows_ = false;
  int count_ = 0;
  int firstFresh_ = 0;
  int batchStart_ = 0;
};

}  // namespace tamblor::pixels
