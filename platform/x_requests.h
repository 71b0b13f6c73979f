#pragma once

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "platform/x_replies.h"

namespace tamblor::x {

// The sequence number of a request the writer made.  It may not have been written yet, and
// XCB does not write while the writer owns the socket, so its answer is waited for only
// through the writer, which writes it first; x::Wait, x::Take and x::Forget refuse it.
class Written {
 public:
  Written() = default;
  operator unsigned int() const { return sequence_; }

 private:
  friend class RequestWriter;
  explicit Written(unsigned int sequence) : sequence_(sequence) {}
  unsigned int sequence_ = 0;
};

template <typename Reply>
void Wait(xcb_connection_t* c, Written request, Answer<Reply>& answer) = delete;

// Writes the requests made at every tick to the connection as they stand.  XCB's own path
// books each request as it is made; this writer takes the socket from XCB instead and writes
// its requests in one piece through xcb_writev, and whoever needs the socket next gets it back
// with these requests written first, so the order of all requests on the connection stays the
// order they were made in.
//
// XCB tells the sequence numbers of what it reads only from the low 16 bits, so the first
// request after the socket is taken causes a reply, and one at least every 65535: where the
// request made does not, a GetInputFocus whose reply is discarded goes before it.
//
// The errors of these requests are screened by sequence number, as x_errors.h says: the writer
// knows its requests of the last kScreenedSends writes, and an error read later than that
// reaches the handler it stands in front of.  The pixel layer waits for an image, and hands
// the errors read meanwhile to Xlib, at every batch, a few writes apart.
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

  static constexpr std::size_t kScreenedSends = 16;

  // Each returns the request's sequence number; 0 when the connection has failed.
  Written CopyArea(xcb_drawable_t from, xcb_drawable_t to, xcb_gcontext_t gc, std::int16_t fromX,
                   std::int16_t fromY, std::int16_t toX, std::int16_t toY, std::uint16_t width,
                   std::uint16_t height);
  // As few requests as hold the points; the last one's number.
  Written PolyPoint(xcb_drawable_t drawable, xcb_gcontext_t gc,
                    std::span<const xcb_point_t> points);
  Written PolyFillRectangle(xcb_drawable_t drawable, xcb_gcontext_t gc, xcb_rectangle_t rectangle);
  // All planes of a row of pixels, in Z format.
  Written GetImage(xcb_drawable_t drawable, std::int16_t x, std::int16_t y, std::uint16_t width);
  Written ShmGetImage(std::uint8_t extension, xcb_drawable_t drawable, std::int16_t x,
                      std::int16_t y, std::uint16_t width, std::uint32_t segment,
                      std::uint32_t offset);

  // Writes what has been made.
  void Send();

  // Writes what has been made and waits for the answer to `request`.
  template <typename Reply>
  void Wait(Written request, Answer<Reply>& answer) {
    Send();
    x::Wait(connection_, request.sequence_, answer);
    answered_ = request.sequence_;
  }
  // Takes the answer to `request` (0: none asked) as x::Take does, writing first.
  template <typename Reply>
  bool Take(Written& request, bool wait, Answer<Reply>& answer) {
    if (wait) Send();
    const unsigned int sequence = request.sequence_;
    if (!x::Take(connection_, request.sequence_, wait, answer)) return false;
    answered_ = sequence;
    return true;
  }
  void Forget(Written& request) {
    Send();
    x::Forget(connection_, request.sequence_);
  }

  // The request whose answer was taken last through the writer (0: none yet).  Every event
  // the server sends after that answer follows it.
  unsigned int Answered() const { return answered_; }

  // Whether the request `serial` is one of the last ones this writer sent.
  bool Wrote(unsigned long serial) const;

 private:
  enum class Reply { kNone, kSome };
  Written Put(const void* head, std::size_t headBytes, const void* tail, std::size_t tailBytes,
              Reply reply);
  void TakeSocket();
  void PutGetInputFocus();
  static void GiveBack(void* writer);

  struct Span {
    std::uint32_t first = 0, count = 0;
  };
  static constexpr std::size_t kBufferBytes = 4096;
  static constexpr std::uint32_t kMostWithoutReply = 65535;

  xcb_connection_t* connection_;
  bool owned_ = false;
  std::uint64_t sent_ = 0;  // sequence number of the last request written
  unsigned int answered_ = 0;
  std::size_t requests_ = 0;
  std::size_t bytes_ = 0;
  std::array<std::uint8_t, kBufferBytes> buffer_{};
  std::uint32_t withoutReply_ = 0;       // requests since the last that causes a reply
  std::vector<unsigned int> discarded_;  // GetInputFocus put in, not yet written
  std::array<Span, kScreenedSends> spans_{};
  std::size_t nextSpan_ = 0;
};

}  // namespace tamblor::x
