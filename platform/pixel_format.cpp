/*
 * Converts between a display's pixels and colour values by the visual's channel masks. The
 * constructor checks the layout and picks an unused pixel only if it passes. Decode and Encode
 * search the drawn colours first and scale the channels only for the rest. Callers must see
 * Usable() before converting, because the scaling divides by a mask's top value, which is zero for
 * an empty mask.
 */
#include "platform/pixel_format.h"

#include <algorithm>
#include <array>
#include <bit>

namespace tamblor {
namespace {

constexpr TColor kMagenta = 0x00FF00FF;

// True for one unbroken run of set bits: 0xF800 shifts down to 0x1F, and adding one gives the
// single bit 0x20. With a gap, 0x5 + 1 = 0x6 has two bits and fails; an empty mask fails at once.
bool Contiguous(std::uint32_t mask) {
  return mask && std::has_single_bit((mask >> std::countr_zero(mask)) + 1);
}

}  // namespace

PixelFormat::PixelFormat(const PixelLayout& layout, std::span<const StoredColour> drawn)
    : layout_(layout), drawn_(drawn.begin(), drawn.end()), bytes_(layout.bitsPerPixel / 8) {
  lack_ = Check();
  if (!Usable()) return;
  // Starts at magenta's pixel and counts up past the pixels that drawn colours occupy.
  unused_ = ScaledPixel(kMagenta);
  while (IsDrawnPixel(unused_)) ++unused_;
}

std::string PixelFormat::Check() const {
  const std::string shown = std::to_string(layout_.depth) + "-bit " + layout_.className;
  if (!layout_.trueColour || layout_.depth < 15)
    return "the display shows " + shown +
           " colour; Tamblor needs TrueColor of 15 bits or more to read its colours back";
  const std::array masks{layout_.redMask, layout_.greenMask, layout_.blueMask};
  const bool stored = std::all_of(masks.begin(), masks.end(), Contiguous) &&
                      layout_.bitsPerPixel % 8 == 0 && bytes_ >= 1 && bytes_ <= 4 &&
                      layout_.depth <= layout_.bitsPerPixel;
  if (!stored) return "the display stores its " + shown + " pixels in a way Tamblor cannot read";
  // Decode goes by pixel alone, so two different colours may not share one; the same colour listed
  // twice may.
  for (auto a = drawn_.begin(); a != drawn_.end(); ++a)
    for (auto b = a + 1; b != drawn_.end(); ++b)
      if (a->pixel == b->pixel && a->colour != b->colour)
        return "the display's " + shown + " colour cannot tell Tamblor's colours apart";
  return "";
}

std::uint32_t PixelFormat::Load(const std::uint8_t* data) const {
  std::uint32_t pixel = 0;
  for (int i = 0; i < bytes_; ++i) {
    // The bytes 0x12, 0x34 of a two-byte pixel load as 0x1234 with msbFirst, else as 0x3412.
    const int shift = 8 * (layout_.msbFirst ? bytes_ - 1 - i : i);
    pixel |= std::uint32_t{data[i]} << shift;
  }
  return pixel;
}

TColor PixelFormat::Decode(std::uint32_t pixel) const {
  for (const StoredColour& d : drawn_)
    if (d.pixel == pixel) return d.colour;
  // The display's rounding may make another pixel look like one of ours.
  const TColor scaled = Scaled(pixel);
  // Changes the lowest bits until the value is no drawn colour. The first try flips only red's
  // lowest bit, so the result stays close; the drawn list is finite, so the search ends.
  TColor nearest = scaled;
  for (TColor flip = 1; IsDrawn(nearest); ++flip) nearest = scaled ^ flip;
  return nearest;
}

std::uint32_t PixelFormat::Encode(TColor colour) const {
  for (const StoredColour& d : drawn_)
    if (d.colour == colour) return d.pixel;
  return ScaledPixel(colour);
}

TColor PixelFormat::Scaled(std::uint32_t pixel) const {
  const std::array masks{layout_.redMask, layout_.greenMask, layout_.blueMask};
  TColor colour = 0;
  for (int k = 0; k < 3; ++k) {
    const int shift = std::countr_zero(masks[k]);
    const std::uint32_t top = masks[k] >> shift;
    const std::uint32_t value = (pixel & masks[k]) >> shift;
    // Scales 0..top to 0..255, rounding to nearest: 16 of 31 gives (16 * 255 + 15) / 31 = 132.
    // Red, at k = 0, lands in the low byte.
    colour |= ((value * 255 + top / 2) / top) << (8 * k);
  }
  return colour;
}

std::uint32_t PixelFormat::ScaledPixel(TColor colour) const {
  const std::array masks{layout_.redMask, layout_.greenMask, layout_.blueMask};
  std::uint32_t pixel = 0;
  for (int k = 0; k < 3; ++k) {
    const int shift = std::countr_zero(masks[k]);
    const std::uint32_t top = masks[k] >> shift;
    const std::uint32_t byte = (colour >> (8 * k)) & 0xFF;
    // The way back, also rounded: 132 with top 31 gives (132 * 31 + 127) / 255 = 16.
    pixel |= ((byte * top + 127) / 255) << shift;
  }
  return pixel;
}

bool PixelFormat::IsDrawn(TColor colour) const {
  return std::any_of(drawn_.begin(), drawn_.end(),
                     [&](const StoredColour& d) { return d.colour == colour; });
}

bool PixelFormat::IsDrawnPixel(std::uint32_t pixel) const {
  return std::any_of(drawn_.begin(), drawn_.end(),
                     [&](const StoredColour& d) { return d.pixel == pixel; });
}

}  // namespace tamblor
