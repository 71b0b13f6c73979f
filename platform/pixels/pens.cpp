/*
 * Hands out GCs by foreground pixel from a fixed set of slots, making one in an empty slot and
 * recolouring the least recently used once the slots are full.
 */
#include "platform/pixels/pens.h"

#include "platform/x_replies.h"

namespace tamblor::pixels {

xcb_gcontext_t Pens::For(xcb_connection_t* c, xcb_window_t window, std::uint32_t pixel) {
  Pen* oldest = &pens_.front();
  for (Pen& pen : pens_) {
    // An empty slot also has pixel 0, so the pixel alone would match it.
    if (pen.gc && pen.pixel == pixel) {
      pen.used = ++takings_;
      return pen.gc;
    }
    // Empty slots have `used` 0, below any taking, so they go first.
    if (pen.used < oldest->used) oldest = &pen;
  }
  Pen& pen = *oldest;
  pen.used = ++takings_;
  pen.pixel = pixel;
  if (pen.gc) {
    x::Quietly(c, xcb_change_gc_checked(c, pen.gc, XCB_GC_FOREGROUND, &pixel));
  } else {
    pen.gc = xcb_generate_id(c);
    const std::uint32_t values[] = {pixel, 0};
    x::Quietly(c, xcb_create_gc_checked(c, pen.gc, window,
                                        XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values));
  }
  return pen.gc;
}

void Pens::Free(xcb_connection_t* c) {
  for (const Pen& pen : pens_)
    if (pen.gc) x::Quietly(c, xcb_free_gc_checked(c, pen.gc));
  *this = Pens{};
}

}  // namespace tamblor::pixels
