#pragma once

// Owns the display's stored colours: the format FLTK draws every window in, with the pixel
// values the display stores for the colours the program draws.

#include "platform/pixel_format.h"

namespace tamblor::pixels {

// Taken once, on the display FLTK has open.
const PixelFormat& DisplayFormat();

}  // namespace tamblor::pixels
