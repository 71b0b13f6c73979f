#pragma once

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <array>
#include <cstddef>
#include <cstdint>

namespace tamblor::x {

// Writes the requests made at every tick to the connection as they stand.  XCB's own path
// polls the socket before each write and books each request; this writer takes the socket from
// XCB instead, and whoever needs it next gets it back with these requests written first, so
// the order of all requests on the connection stays the order they were made in.
//
// Errors of these requests reach no error handler, like those of XCB's checked requests whose
// answers are discarded: a copy that fails leaves its slot as it was filled, and that is the
// answer.
class RequestWriter {
 public:
  // On `display`, an error handler is put in front of the one installed, which it hands every
  // error but these requests' to.
  explicit RequestWriter(Display* display);
  explicit RequestWriter(xcb_connection_t* c);
  RequestWriter(const RequestWriter&) = delete;
  RequestWriter& operator=(const RequestWriter&) = delete;
  ~RequestWriter();

  xcb_connection_t* Connection() const { return connection_; }

  // Each returns the request's sequence number; 0 when the connection has failed.
  unsigned int CopyArea(xcb_drawable_t from, xcb_drawable_t to, xcb_gcontext_t gc,
                        std::int16_t fromX, std::int16_t fromY, std::int16_t toX, std::int16_t toY,
                        std::uint16_t width, std::uint16_t height);
  unsigned int PolyPoint(xcb_drawable_t drawable, xcb_gcontext_t gc, xcb_point_t point);
  unsigned int PolyFillRectangle(xcb_drawable_t drawable, xcb_gcontext_t gc,
                                 xcb_rectangle_t rectangle);
  // All planes of a row of pixels, in Z format.
  unsigned int GetImage(xcb_drawable_t drawable, std::int16_t x, std::int16_t y,
                        std::uint16_t width);
  unsigned int ShmGetImage(std::uint8_t extension, xcb_drawable_t drawable, std::int16_t x,
                           std::int16_t y, std::uint16_t width, std::uint32_t segment,
                           std::uint32_t offset);

  // Writes what has been made; an answer is waited for only once its request is written.
  void Send();

  // Whether the request `serial` is one of the last ones this writer sent.
  bool Wrote(unsigned long serial) const;

 private:
  unsigned int Put(const void* head, std::size_t headBytes, const void* tail,
                   std::size_t tailBytes);
  static void GiveBack(void* writer);

  struct Span {
    std::uint32_t first = 0, count = 0;
  };
  static constexpr std::size_t kBufferBytes = 4096;
  static constexpr std::size_t kSpans = 16;

  xcb_connection_t* connection_;
  bool owned_ = false;
  std::uint64_t sent_ = 0;  // sequence number of the last request written
  std::size_t requests_ = 0;
  std::size_t bytes_ = 0;
  std::array<std::uint8_t, kBufferBytes> buffer_{};
  std::array<Span, kSpans> spans_{};
  std::size_t nextSpan_ = 0;
};

}  // namespace tamblor::x
