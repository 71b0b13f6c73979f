/*
 * Joins what the X server tells of FLTK's visual with the pixels FLTK gets for the program's
 * colours, and builds from both the one PixelFormat that DisplayFormat hands out. The first call
 * does the work, so FLTK's display and visual must be open by then; later calls return the same
 * object.
 */
#include "platform/pixels/display_format.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include <vector>

#include "core/colour.h"

namespace tamblor::pixels {
namespace {

// The colours the program draws, as FLTK stores them on this display.
std::vector<StoredColour> DrawnColours() {
  std::vector<StoredColour> drawn;
  // A TColor keeps red in its low byte: 0x0080FF reaches fl_xpixel as red 255, green 128, blue 0.
  for (const auto& [name, c] : kDrawnColours)
    drawn.push_back(
        {c, static_cast<std::uint32_t>(fl_xpixel(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF))});
  return drawn;
}

const char* ClassName(int c) {
  // Indexed by X's class numbers, StaticGray 0 to DirectColor 5, so the order matters.
  constexpr const char* kNames[] = {"StaticGray",  "GrayScale", "StaticColor",
                                    "PseudoColor", "TrueColor", "DirectColor"};
  return c >= 0 && c < 6 ? kNames[c] : "unknown";
}

PixelFormat FormatOf(const Visual& visual, int depth) {
  PixelLayout layout;
  layout.trueColour = visual.c_class == TrueColor;
  layout.className = ClassName(visual.c_class);
  layout.depth = depth;
  layout.redMask = static_cast<std::uint32_t>(visual.red_mask);
  layout.greenMask = static_cast<std::uint32_t>(visual.green_mask);
  layout.blueMask = static_cast<std::uint32_t>(visual.blue_mask);
  layout.msbFirst = ImageByteOrder(fl_display) == MSBFirst;
  int count = 0;
  // Depth does not tell the stored size: 24 bits often take 32.
  XPixmapFormatValues* formats = XListPixmapFormats(fl_display, &count);
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == depth) layout.bitsPerPixel = formats[i].bits_per_pixel;
  XFree(formats);
  const std::vector<StoredColour> drawn =
      layout.trueColour ? DrawnColours() : std::vector<StoredColour>{};
  return PixelFormat(layout, drawn);
}

}  // namespace

// FLTK draws every window in its one visual.
const PixelFormat& DisplayFormat() {
  static const PixelFormat format = FormatOf(*fl_visual->visual, fl_visual->depth);
  return format;
}

}  // namespace tamblor::pixels
