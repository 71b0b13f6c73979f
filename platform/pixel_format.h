#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/colour.h"

namespace tamblor {

// How a display stores the pixels of one visual, as the server describes it.
struct PixelLayout {
  bool trueColour = false;     // a fixed mapping from pixel to colour
  const char* className = "";  // as X names the visual's class
  int depth = 0;
  int bitsPerPixel = 0;
  bool msbFirst = false;
  std::uint32_t redMask = 0, greenMask = 0, blueMask = 0;
};

// A colour the program draws and the pixel its drawing leaves in the display.
struct StoredColour {
  TColor colour;
  std::uint32_t pixel;
};

// Pixels of one visual and colour values, both ways.  The colours the program draws read back
// as themselves however the display rounds them; any other pixel reads as its nearest colour
// value, never as one of the program's colours.
class PixelFormat {
 public:
  PixelFormat() = default;
  PixelFormat(const PixelLayout& layout, std::span<const StoredColour> drawn);

  // Empty when the program's colours can be read back exactly; else what the display lacks.
  const std::string& Lack() const { return lack_; }
  bool Usable() const { return lack_.empty(); }
  int Bytes() const { return bytes_; }
  int Depth() const { return layout_.depth; }

  // The pixel in `data`, stored as the server stores images (`Bytes()` of them).
  std::uint32_t Load(const std::uint8_t* data) const;
  TColor Decode(std::uint32_t pixel) const;
  std::uint32_t Encode(TColor colour) const;
  // A pixel that none of the program's colours is stored as.
  std::uint32_t Unused() const { return unused_; }

 private:
  TColor Scaled(std::uint32_t pixel) const;
  std::uint32_t ScaledPixel(TColor colour) const;
  bool IsDrawn(TColor colour) const;
  bool IsDrawnPixel(std::uint32_t pixel) const;
  std::string Check() const;

  PixelLayout layout_;
  std::vector<StoredColour> drawn_;
  int bytes_ = 0;
  std::uint32_t unused_ = 0;
  std::string lack_ = "no display";
};

}  // namespace tamblor
