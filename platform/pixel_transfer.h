#pragma once

#include <xcb/xcb.h>

#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/x_requests.h"

namespace tamblor::x {

// Fetches pixels of the first row of a drawable: through memory shared with the X server where
// it takes such memory over the connection (the answer then carries no pixels and the server
// writes it in one piece), else in the answer itself.  One fetch is outstanding at a time.
class PixelTransfer {
 public:
  PixelTransfer() = default;
  PixelTransfer(const PixelTransfer&) = delete;
  PixelTransfer& operator=(const PixelTransfer&) = delete;
  ~PixelTransfer();

  void Open(xcb_connection_t* c);
  void Close(xcb_connection_t* c);

  // Asks for `count` pixels of `drawable`'s first row from `x` on.
  Written Ask(RequestWriter& requests, xcb_drawable_t drawable, int x, int count,
              int bytesPerPixel);
  // What the answer to the last fetch brought.
  std::span<const std::uint8_t> Pixels(const xcb_get_image_reply_t* answer) const;

 private:
  static constexpr std::size_t kBytes = 16384;
  void Unmap();

  xcb_connection_t* connection_ = nullptr;
  std::uint32_t segment_ = 0;
  std::uint8_t extension_ = 0;  // MIT-SHM's major opcode
  const std::uint8_t* memory_ = nullptr;
  bool shared_ = false;  // the last fetch came through the shared memory
};

}  // namespace tamblor::x
