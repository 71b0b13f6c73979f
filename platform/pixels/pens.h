#pragma once

// Owns the pens the marks are painted with: a GC for each of the marks' colours, so that no
// change of a GC goes between them; another colour takes the one used longest ago.

#include <xcb/xcb.h>

#include <array>
#include <cstdint>
#include <iterator>

#include "core/colour.h"

namespace tamblor::pixels {

class Pens {
 public:
  // A GC that draws `pixel` on `window`.
  xcb_gcontext_t For(xcb_connection_t* c, xcb_window_t window, std::uint32_t pixel);
  void Free(xcb_connection_t* c);

 private:
  struct Pen {
    xcb_gcontext_t gc = 0;
    std::uint32_t pixel = 0;
    std::uint64_t used = 0;  // when it was last taken, in takings
  };
  std::array<Pen, std::size(kMarkColours)> pens_{};
  std::uint64_t takings_ = 0;
};

}  // namespace tamblor::pixels
