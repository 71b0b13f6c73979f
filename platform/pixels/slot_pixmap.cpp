/*
 * Manages a pixmap one pixel high whose slots are handed out in batches from left to right. Make
 * creates it with no slot fresh; Refill paints slots in the format's unused value and makes them
 * fresh again, and TakeBatch moves firstFresh_ past those it hands out. TakeFresh joins these
 * steps for a caller that just needs n slots.
 */
#include "platform/pixels/slot_pixmap.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

#include "platform/x_replies.h"

namespace tamblor::pixels {

bool SlotPixmap::Make(xcb_connection_t* c, int n, const PixelFormat& format, xcb_window_t window) {
  Free(c);
  const int count = std::max(n, kRow);
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const auto made = xcb_create_pixmap_checked(c, static_cast<std::uint8_t>(format.Depth()), pixmap,
                                              window, static_cast<std::uint16_t>(count), 1);
  // Copies report no exposures.
  const std::uint32_t values[] = {format.Unused(), XCB_SUBWINDOW_MODE_CLIP_BY_CHILDREN, 0};
  const auto gcMade = xcb_create_gc_checked(
      c, gc, pixmap, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
  xcb_generic_error_t* pixmapError = xcb_request_check(c, made);
  xcb_generic_error_t* gcError = xcb_request_check(c, gcMade);
  const bool good = !pixmapError && !gcError;
  std::free(pixmapError);
  std::free(gcError);
  // The pixmap can exist although the GC failed, so both ids are given back; the members stay as
  // Free left them.
  if (!good) {
    x::Quietly(c, xcb_free_gc_checked(c, gc));
    x::Quietly(c, xcb_free_pixmap_checked(c, pixmap));
    return false;
  }
  pixmap_ = pixmap;
  gc_ = gc;
  includesSubwindows_ = false;
  count_ = count;
  firstFresh_ = count;  // not filled yet
  return true;
}

void SlotPixmap::Free(xcb_connection_t* c) {
  if (gc_) x::Quietly(c, xcb_free_gc_checked(c, gc_));
  if (pixmap_) x::Quietly(c, xcb_free_pixmap_checked(c, pixmap_));
  *this = SlotPixmap{};
}

void SlotPixmap::Refill(x::RequestWriter& requests, int from) {
  assert(pixmap_ && from >= 0 && from < count_);
  firstFresh_ = from;
  // With count_ 100 and `from` 30, this paints 70 pixels from x 30; slots 0 to 29 keep what they
  // hold.
  requests.PolyFillRectangle(
      pixmap_, gc_,
      {static_cast<std::int16_t>(from), 0, static_cast<std::uint16_t>(count_ - from), 1});
}

void SlotPixmap::TakeBatch(int n) {
  assert(pixmap_ && !Refills(n));
  // From firstFresh_ 0, a batch of 8 starts at 0 and the next, of 5, at 8, leaving firstFresh_ at
  // 13.
  batchStart_ = firstFresh_;
  firstFresh_ += n;
}

bool SlotPixmap::TakeFresh(int n, xcb_connection_t* c, x::RequestWriter& requests,
                           const PixelFormat& format, xcb_window_t window) {
  // Make drops the old pixmap with whatever earlier batches left in it, and its new GC clips by
  // children again.
  if (!Fits(n) && !Make(c, n, format, window)) return false;
  if (Refills(n)) Refill(requests, 0);
  TakeBatch(n);
  return true;
}

void SlotPixmap::IncludeSubwindows(xcb_connection_t* c, bool include) {
  // The flag mirrors the GC's mode, so asking for the mode already set sends no request.
  if (include == includesSubwindows_) return;
  const std::uint32_t mode =
      include ? XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS : XCB_SUBWINDOW_MODE_CLIP_BY_CHILDREN;
  x::Quietly(c, xcb_change_gc_checked(c, gc_, XCB_GC_SUBWINDOW_MODE, &mode));
  includesSubwindows_ = include;
}

}  // namespace tamblor::pixels
