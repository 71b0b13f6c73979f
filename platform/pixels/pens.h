#pragma once

// Owns the pens the marks are painted with: a GC for each of the marks' two colours, so that
// no change of a GC goes between them; another colour takes the one used longer ago.

#include <xcb/xcb.h>

#include <array>
#include <cstddef>
#include <cstdint>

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
  };
  std::array<Pen, 2> pens_{};
  std::size_t last_ = 0;
};

}  // namespace tamblor::pixels
