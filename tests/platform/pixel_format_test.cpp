/*
 * Checks the translation between a display's stored pixels and the program's colours, without a
 * server: every layout is built by hand. A test describes the pixel masks, works out which pixel
 * the display would hold for each entry of kDrawnColours, and gives both to a PixelFormat. Decode
 * and Encode must then agree with that list, and IsDrawn must reject whatever pixel is not on it.
 * Layouts that cannot be read back must instead yield an unusable format whose Lack() gives the
 * reason.
 */
#include "platform/pixel_format.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace tamblor {
namespace {

PixelLayout TrueColour(int depth, int bitsPerPixel, std::uint32_t red, std::uint32_t green,
                       std::uint32_t blue) {
  return {true, "TrueColor", depth, bitsPerPixel, false, red, green, blue};
}

// The pixels a display stores for the program's colours, rounding down to its masks as a
// server may: each component keeps its top bits.
std::vector<StoredColour> DrawnTruncated(const PixelLayout& layout) {
  // Colours hold red in the low byte and blue in the third, so k = 0, 1, 2 pairs each byte with
  // its mask. With 16-bit masks clTeal (green and blue 0x80) becomes 0x20 << 5 | 0x10 = 0x0410. A
  // mask may have at most 8 bits, or the shift by 8 - bits would be negative; the 30-bit test
  // therefore builds its own list.
  std::vector<StoredColour> drawn;
  for (const auto& [name, colour] : kDrawnColours) {
    std::uint32_t pixel = 0;
    const std::uint32_t masks[] = {layout.redMask, layout.greenMask, layout.blueMask};
    for (int k = 0; k < 3; ++k) {
      const int bits = std::popcount(masks[k]);
      const std::uint32_t byte = (colour >> (8 * k)) & 0xFF;
      pixel |= (byte >> (8 - bits)) << std::countr_zero(masks[k]);
    }
    drawn.push_back({colour, pixel});
  }
  return drawn;
}

TEST(PixelFormat, TwentyFourBitsReadAndWriteEveryColourExactly) {
  const PixelLayout layout = TrueColour(24, 32, 0xFF0000, 0x00FF00, 0x0000FF);
  const PixelFormat format(layout, DrawnTruncated(layout));
  ASSERT_TRUE(format.Usable()) << format.Lack();
  EXPECT_EQ(format.Bytes(), 4);
  EXPECT_EQ(format.Encode(clBlue), 0x0000FFu);  // the server's pixels are 0xRRGGBB
  EXPECT_EQ(format.Encode(clTeal), 0x008080u);
  // Three different components show up a swap of red and blue: red 0x12 leaves the pixel's top
  // byte for the colour's lowest.
  EXPECT_EQ(format.Decode(0x123456), 0x00563412u);
  for (const auto& [name, colour] : kDrawnColours)
    EXPECT_EQ(format.Decode(format.Encode(colour)), colour) << std::hex << colour;
  // Unused() has to be a pixel that cannot be mistaken for a drawn colour.
  EXPECT_FALSE(IsDrawn(format.Decode(format.Unused())));
}

TEST(PixelFormat, LoadsPixelsInTheServersByteOrder) {
  PixelLayout layout = TrueColour(24, 32, 0xFF0000, 0x00FF00, 0x0000FF);
  const std::uint8_t lsbFirst[] = {0x56, 0x34, 0x12, 0x00};
  const std::uint8_t msbFirst[] = {0x00, 0x12, 0x34, 0x56};
  EXPECT_EQ(PixelFormat(layout, DrawnTruncated(layout)).Load(lsbFirst), 0x123456u);
  layout.msbFirst = true;
  EXPECT_EQ(PixelFormat(layout, DrawnTruncated(layout)).Load(msbFirst), 0x123456u);
  // Packed pixels take three bytes, 56 34 12, with no padding byte to skip.
  const PixelLayout packed = TrueColour(24, 24, 0xFF0000, 0x00FF00, 0x0000FF);
  EXPECT_EQ(PixelFormat(packed, DrawnTruncated(packed)).Load(lsbFirst), 0x123456u);
}

// On a display with fewer bits, the program's colours read back as themselves wherever the
// server's rounding puts them, and no other pixel passes for one of them.
TEST(PixelFormat, FewerBitsStillTellTheProgramsColoursApart) {
  for (const PixelLayout& layout :
       {TrueColour(16, 16, 0xF800, 0x07E0, 0x001F), TrueColour(15, 16, 0x7C00, 0x03E0, 0x001F)}) {
    SCOPED_TRACE(layout.depth);
    const std::vector<StoredColour> drawn = DrawnTruncated(layout);
    const PixelFormat format(layout, drawn);
    ASSERT_TRUE(format.Usable()) << format.Lack();
    for (const StoredColour& each : drawn) {
      // Widening the bits alone would not do: white's 0xFF is cut to 0x1F in five bits, and
      // shifting that back gives 0xF8.
      EXPECT_EQ(format.Decode(each.pixel), each.colour) << std::hex << each.colour;
      EXPECT_EQ(format.Encode(each.colour), each.pixel) << std::hex << each.colour;
    }
    // Bounded by depth, not by bits per pixel: 65536 pixels at 16 bits, 32768 at 15, where the top
    // bit of the 16 belongs to no mask.
    for (std::uint32_t pixel = 0; pixel < (1u << layout.depth); ++pixel) {
      bool drawnPixel = false;
      for (const StoredColour& each : drawn) drawnPixel |= each.pixel == pixel;
      if (drawnPixel) continue;
      // Stops at the first wrong pixel rather than reporting thousands.
      ASSERT_FALSE(IsDrawn(format.Decode(pixel))) << std::hex << pixel;
    }
  }
}

// At 30 bits FLTK stores each 8-bit component in the top of its 10 bits, so white is 0x3FC
// per component and a display's full white is another colour.
TEST(PixelFormat, ThirtyBitsReadBackWhatFltkStores) {
  const PixelLayout layout = TrueColour(30, 32, 0x3FF00000, 0x000FFC00, 0x000003FF);
  std::vector<StoredColour> drawn;
  for (const auto& [name, colour] : kDrawnColours) {
    const std::uint32_t r = colour & 0xFF, g = (colour >> 8) & 0xFF, b = (colour >> 16) & 0xFF;
    // Each shift is the mask's lowest bit plus 2, so white gives 0x3FC00000 | 0xFF000 | 0x3FC =
    // 0x3FCFF3FC.
    drawn.push_back({colour, (r << 22) | (g << 12) | (b << 2)});
  }
  const PixelFormat format(layout, drawn);
  ASSERT_TRUE(format.Usable()) << format.Lack();
  EXPECT_EQ(format.Encode(clWhite), 0x3FCFF3FCu);
  for (const StoredColour& each : drawn) {
    EXPECT_EQ(format.Decode(each.pixel), each.colour) << std::hex << each.colour;
    EXPECT_EQ(format.Encode(each.colour), each.pixel) << std::hex << each.colour;
  }
  EXPECT_FALSE(IsDrawn(format.Decode(0x3FFFFFFF)));
  EXPECT_FALSE(IsDrawn(format.Decode(format.Unused())));
}

TEST(PixelFormat, SaysWhatADisplayLacks) {
  struct Case {
    PixelLayout layout;
    const char* lack;
  };
  PixelLayout pseudo = TrueColour(8, 8, 0, 0, 0);
  pseudo.trueColour = false;
  pseudo.className = "PseudoColor";
  const PixelLayout shallow = TrueColour(12, 16, 0xF00, 0x0F0, 0x00F);
  // Deep enough to pass the 15-bit limit, but red's mask has bit 0 apart from its other eight, so
  // a single shift cannot extract it.
  const PixelLayout scattered = TrueColour(24, 32, 0xFF0001, 0x00FF00, 0x0000FE);
  const Case cases[] = {
      {pseudo,
       "the display shows 8-bit PseudoColor colour; Tamblor needs TrueColor of 15 bits or more "
       "to read its colours back"},
      {shallow,
       "the display shows 12-bit TrueColor colour; Tamblor needs TrueColor of 15 bits or more to "
       "read its colours back"},
      {scattered, "the display stores its 24-bit TrueColor pixels in a way Tamblor cannot read"},
  };
  for (const Case& each : cases) {
    // With no stored colours given, the refusal has to come from the layout alone.
    const PixelFormat format(each.layout, {});
    EXPECT_FALSE(format.Usable());
    EXPECT_EQ(format.Lack(), each.lack);
  }
  // Two of the program's colours stored as one pixel cannot be told apart.
  const PixelLayout layout = TrueColour(24, 32, 0xFF0000, 0x00FF00, 0x0000FF);
  const StoredColour merged[] = {{clWhite, 0xFFFFFF}, {clSilver, 0xFFFFFF}};
  EXPECT_EQ(PixelFormat(layout, merged).Lack(),
            "the display's 24-bit TrueColor colour cannot tell Tamblor's colours apart");
  // A format made without a layout must also count as unusable.
  EXPECT_FALSE(PixelFormat().Usable());
}

}  // namespace
}  // namespace tamblor
