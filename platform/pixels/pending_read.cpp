/*
 * Fetches the slot of a read made without waiting, and compares its pixel with the colour looked
 * for.
 */
#include "platform/pixels/pending_read.h"

#include <cassert>

namespace tamblor::pixels {

void PendingRead::AskImage(x::PixelTransfer& transfer, x::RequestWriter& requests,
                           xcb_pixmap_t slots, int bytes) {
  assert(!copy || slots);
  // Without a copy there is nothing to fetch, and an image already asked for is not asked twice.
  if (copy && !image) image = transfer.Ask(requests, slots, slot, 1, bytes, kRegion);
}

bool PendingRead::CallsForPaint(std::span<const std::uint8_t> pixels,
                                const PixelFormat& format) const {
  // An answer shorter than one pixel, an empty one included, calls for no paint.
  if (!paint || static_cast<int>(pixels.size()) < format.Bytes()) return false;
  const std::uint32_t pixel = format.Load(pixels.data());
  return pixel != format.Unused() && format.Decode(pixel) == shown;
}

}  // namespace tamblor::pixels
