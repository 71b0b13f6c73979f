#pragma once

// Owns the pending read (the fourth of PaintIfShown's reads, and any other made without
// waiting): the copy that made it, the slot it went into, its own image where no batch brings
// its answer along, and what its answer calls for.

#include <cstdint>
#include <optional>
#include <span>

#include "core/colour.h"
#include "core/surface.h"
#include "platform/pixel_format.h"
#include "platform/pixel_transfer.h"
#include "platform/x_requests.h"

namespace tamblor::pixels {

struct PendingRead {
  static constexpr int kRegion = 1;  // of the transfer; batches use region 0

  x::Written image;  // the GetImage of its slot alone; 0: none asked
  x::Written copy;   // 0: no read pending
  int slot = 0;
  Point at{0, 0};
  TColor shown = 0;
  std::optional<TColor> paint;

  bool Waiting() const { return copy != 0; }
  // Whether a batch whose slots start at `batchStart` can bring its answer along.
  bool Precedes(int batchStart) const { return copy && !image && slot + 1 == batchStart; }
  // Asks for its slot's own image, unless that is asked already.
  void AskImage(x::PixelTransfer& transfer, x::RequestWriter& requests, xcb_pixmap_t slots,
                int bytes);
  // Whether the pixels it answered show what it looked for, and it asks for a paint then.
  bool CallsForPaint(std::span<const std::uint8_t> pixels, const PixelFormat& format) const;
};

}  // namespace tamblor::pixels
