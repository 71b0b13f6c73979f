#include "platform/pixels/slot_row.h"

#include <algorithm>
#include <cassert>
#include <cstdlib>

namespace tamblor::pixels {

void SlotRow::Open(xcb_connection_t* c, xcb_window_t window, const PixelFormat& format) {
  Close(connection_);
  connection_ = c;
  window_ = window;
  format_ = format;
  transfer_.Open(c);
}

void SlotRow::Close(xcb_connection_t* c) {
  if (c != connection_) connection_ = nullptr;
  Free();
  transfer_.Close(c);
  connection_ = nullptr;
  window_ = 0;
  format_ = PixelFormat();
  copies_.clear();
}

bool SlotRow::Copy(x::RequestWriter& requests, std::span<const Point> points,
                   const std::function<bool(Point)>& shows, bool subwindows) {
  const int n = static_cast<int>(points.size());
  copies_.assign(points.size(), x::Written());
  bool any = false;
  for (int i = 0; i < n; ++i) {
    if (!shows(points[i])) continue;
    if (!any) {
      if (!TakeFresh(requests, n)) return false;
      IncludeSubwindows(subwindows);
    }
    copies_[i] = requests.CopyArea(window_, pixmap_, gc_, static_cast<std::int16_t>(points[i].x),
                                   static_cast<std::int16_t>(points[i].y),
                                   static_cast<std::int16_t>(batchStart_ + i), 0, 1, 1);
    any = true;
  }
  return any;
}

std::span<const std::uint8_t> SlotRow::Image(x::RequestWriter& requests,
                                             x::Answer<xcb_get_image_reply_t>& image) {
  requests.Wait(transfer_.Ask(requests, pixmap_, batchStart_, static_cast<int>(copies_.size()),
                              format_.Bytes()),
                image);
  return image ? transfer_.Pixels(image.reply) : std::span<const std::uint8_t>();
}

bool SlotRow::Make(int n) {
  Free();
  xcb_connection_t* c = connection_;
  const int count = std::max(n, kRow);
  const xcb_pixmap_t pixmap = xcb_generate_id(c);
  const xcb_gcontext_t gc = xcb_generate_id(c);
  const auto made = xcb_create_pixmap_checked(c, static_cast<std::uint8_t>(format_.Depth()), pixmap,
                                              window_, static_cast<std::uint16_t>(count), 1);
  // Copies report no exposures.
  const std::uint32_t values[] = {format_.Unused(), XCB_SUBWINDOW_MODE_CLIP_BY_CHILDREN, 0};
  const auto gcMade = xcb_create_gc_checked(
      c, gc, pixmap, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES, values);
  xcb_generic_error_t* pixmapError = xcb_request_check(c, made);
  xcb_generic_error_t* gcError = xcb_request_check(c, gcMade);
  const bool good = !pixmapError && !gcError;
  std::free(pixmapError);
  std::free(gcError);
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

// Without a connection the row's resources are only forgotten.
void SlotRow::Free() {
  if (connection_ && gc_) x::Quietly(connection_, xcb_free_gc_checked(connection_, gc_));
  if (connection_ && pixmap_)
    x::Quietly(connection_, xcb_free_pixmap_checked(connection_, pixmap_));
  pixmap_ = 0;
  gc_ = 0;
  includesSubwindows_ = false;
  count_ = firstFresh_ = batchStart_ = 0;
}

bool SlotRow::TakeFresh(x::RequestWriter& requests, int n) {
  if ((!pixmap_ || n > count_) && !Make(n)) return false;
  if (firstFresh_ + n > count_) {
    // The fill goes out with the batch's copies.
    firstFresh_ = 0;
    requests.PolyFillRectangle(pixmap_, gc_, {0, 0, static_cast<std::uint16_t>(count_), 1});
  }
  batchStart_ = firstFresh_;
  firstFresh_ += n;
  return true;
}

// Where there are no subwindows, the server is spared working out the region of the window
// with its inferiors at every copy.
void SlotRow::IncludeSubwindows(bool include) {
  if (include == includesSubwindows_) return;
  const std::uint32_t mode =
      include ? XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS : XCB_SUBWINDOW_MODE_CLIP_BY_CHILDREN;
  x::Quietly(connection_, xcb_change_gc_checked(connection_, gc_, XCB_GC_SUBWINDOW_MODE, &mode));
  includesSubwindows_ = include;
}

}  // namespace tamblor::pixels
