#include "platform/x_requests.h"

#include <X11/Xlib-xcb.h>
#include <sys/uio.h>
#include <xcb/shm.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/x_errors.h"

namespace tamblor::x {
namespace {

// What XSetErrorHandler returned when the first listed writer was made; the last one to go puts it
// back.
XErrorHandler handedOn = nullptr;

// Holds only writers made from a Display; one made from a bare connection is never entered. As a
// local static it exists from its first use on.
std::vector<const RequestWriter*>& Screening() {
  static std::vector<const RequestWriter*> writers;
  return writers;
}

int OnError(Display* display, XErrorEvent* error) {
  const xcb_connection_t* c = XGetXCBConnection(display);
  for (const RequestWriter* writer : Screening())
    if (writer->Connection() == c && writer->Wrote(error->serial)) {
      TellPassedOver(*error, "written by the pixel layer");
      return 0;
    }
  return handedOn ? handedOn(display, error) : 0;
}

// X counts a request's length in units of 4 bytes, so `bytes` must be a multiple of 4 and include
// the data after the struct: a PolyPoint of 12 bytes with 10 points gives 52 / 4 = 13. Zeroing the
// struct keeps stray memory out of its padding.
template <typename Request>
Request Header(std::uint8_t opcode, std::size_t bytes) {
  Request request{};
  request.major_opcode = opcode;
  request.length = static_cast<std::uint16_t>(bytes / 4);
  return request;
}

// What both kinds of image request ask for: all planes of a row of pixels.
template <typename Request>
void AskRow(Request& request, xcb_drawable_t drawable, std::int16_t x, std::int16_t y,
            std::uint16_t width) {
  request.drawable = drawable;
  request.x = x;
  request.y = y;
  request.width = width;
  request.height = 1;
  request.plane_mask = ~0u;
}

}  // namespace

RequestWriter::RequestWriter(xcb_connection_t* c) : connection_(c) {}

RequestWriter::RequestWriter(Display* display) : RequestWriter(XGetXCBConnection(display)) {
  // Only the first writer installs the handler. A second installation would return OnError itself
  // as the previous handler, and OnError would then call itself without end.
  if (Screening().empty()) handedOn = XSetErrorHandler(OnError);
  Screening().push_back(this);
}

RequestWriter::~RequestWriter() {
  if (owned_) {
    // XCB has no call that gives the socket back: taking it for an owner with nothing to
    // write sends what is left and leaves XCB no pointer to this writer.
    std::uint64_t sent = 0;
    xcb_take_socket(
        connection_, +[](void*) {}, nullptr, 0, &sent);
  }
  auto& writers = Screening();
  const auto screened = std::find(writers.begin(), writers.end(), this);
  // A writer made from a bare connection has no entry and must leave the handler alone.
  if (screened == writers.end()) return;
  writers.erase(screened);
  if (!writers.empty()) return;
  // Only where no one has put a handler in front of ours since.
  const XErrorHandler current = XSetErrorHandler(handedOn);
  // Xlib can only tell the current handler by replacing it, so a foreign one is put back after the
  // look.
  if (current != OnError) XSetErrorHandler(current);
}

Written RequestWriter::CopyArea(xcb_drawable_t from, xcb_drawable_t to, xcb_gcontext_t gc,
                                std::int16_t fromX, std::int16_t fromY, std::int16_t toX,
                                std::int16_t toY, std::uint16_t width, std::uint16_t height) {
  auto request = Header<xcb_copy_area_request_t>(XCB_COPY_AREA, sizeof(xcb_copy_area_request_t));
  request.src_drawable = from;
  request.dst_drawable = to;
  request.gc = gc;
  request.src_x = fromX;
  request.src_y = fromY;
  request.dst_x = toX;
  request.dst_y = toY;
  request.width = width;
  request.height = height;
  return Put(&request, sizeof request, nullptr, 0, Reply::kNone);
}

Written RequestWriter::PolyPoint(xcb_drawable_t drawable, xcb_gcontext_t gc,
                                 std::span<const xcb_point_t> points) {
  // A request fits the buffer with the GetInputFocus that may go before it.
  constexpr std::size_t kMostPoints =
      (kBufferBytes - sizeof(xcb_poly_point_request_t) - sizeof(xcb_get_input_focus_request_t)) /
      sizeof(xcb_point_t);
  // Stays 0 for an empty span, for which no request is made.
  Written last;
  while (!points.empty()) {
    // With 4096 bytes of buffer, 12 of request and 4 of GetInputFocus, a part holds (4096 - 12 -
    // 4) / 4 = 1020 points, so 2500 points go as 1020, 1020 and 460.
    const auto part = points.first(std::min(points.size(), kMostPoints));
    points = points.subspan(part.size());
    const std::size_t bytes = part.size() * sizeof(xcb_point_t);
    auto request =
        Header<xcb_poly_point_request_t>(XCB_POLY_POINT, sizeof(xcb_poly_point_request_t) + bytes);
    request.coordinate_mode = XCB_COORD_MODE_ORIGIN;
    request.drawable = drawable;
    request.gc = gc;
    last = Put(&request, sizeof request, part.data(), bytes, Reply::kNone);
  }
  return last;
}

Written RequestWriter::PolyFillRectangle(xcb_drawable_t drawable, xcb_gcontext_t gc,
                                         xcb_rectangle_t rectangle) {
  auto request = Header<xcb_poly_fill_rectangle_request_t>(
      XCB_POLY_FILL_RECTANGLE, sizeof(xcb_poly_fill_rectangle_request_t) + sizeof rectangle);
  request.drawable = drawable;
  request.gc = gc;
  return Put(&request, sizeof request, &rectangle, sizeof rectangle, Reply::kNone);
}

Written RequestWriter::GetImage(xcb_drawable_t drawable, std::int16_t x, std::int16_t y,
                                std::uint16_t width) {
  auto request = Header<xcb_get_image_request_t>(XCB_GET_IMAGE, sizeof(xcb_get_image_request_t));
  request.format = XCB_IMAGE_FORMAT_Z_PIXMAP;
  AskRow(request, drawable, x, y, width);
  return Put(&request, sizeof request, nullptr, 0, Reply::kSome);
}

Written RequestWriter::ShmGetImage(std::uint8_t extension, xcb_drawable_t drawable, std::int16_t x,
                                   std::int16_t y, std::uint16_t width, std::uint32_t segment,
                                   std::uint32_t offset) {
  auto request =
      Header<xcb_shm_get_image_request_t>(extension, sizeof(xcb_shm_get_image_request_t));
  // An extension's requests share the one major opcode passed in as `extension`; the minor opcode
  // picks the request among them.
  request.minor_opcode = XCB_SHM_GET_IMAGE;
  request.format = XCB_IMAGE_FORMAT_Z_PIXMAP;
  AskRow(request, drawable, x, y, width);
  request.shmseg = segment;
  request.offset = offset;
  return Put(&request, sizeof request, nullptr, 0, Reply::kSome);
}

// Appends one request, head then tail, and returns its number. The order matters: room first, then
// the socket, then a GetInputFocus if one is due, and only then the copy, since each of these
// steps can change bytes_, sent_ or requests_.
Written RequestWriter::Put(const void* head, std::size_t headBytes, const void* tail,
                           std::size_t tailBytes, Reply reply) {
  if (bytes_ + headBytes + tailBytes + sizeof(xcb_get_input_focus_request_t) > buffer_.size())
    Send();
  if (!owned_) TakeSocket();
  // Taking the socket failed, so nothing is buffered and the caller gets 0.
  if (!owned_) return Written();
  if (reply == Reply::kNone && withoutReply_ + 1 >= kMostWithoutReply) PutGetInputFocus();
  std::memcpy(buffer_.data() + bytes_, head, headBytes);
  if (tailBytes) std::memcpy(buffer_.data() + bytes_ + headBytes, tail, tailBytes);
  bytes_ += headBytes + tailBytes;
  ++requests_;
  withoutReply_ = reply == Reply::kSome ? 0 : withoutReply_ + 1;
  // With sent_ at 100 and two requests already buffered, this one makes requests_ 3 and gets
  // number 103. The sum is cut to 32 bits.
  return Written(static_cast<unsigned int>(sent_ + requests_));
}

void RequestWriter::TakeSocket() {
  std::uint64_t sent = 0;
  // On success `sent` is the number of the last request before ours, from which all numbers here
  // count on.
  if (!xcb_take_socket(connection_, GiveBack, this, 0, &sent)) return;
  owned_ = true;
  sent_ = sent;
  // What XCB read before is numbered; the first request of ours must cause a reply.
  withoutReply_ = kMostWithoutReply;
}

// Called by Put alone, which has already kept room for these bytes. It takes a sequence number of
// its own, so the request that follows gets the next one.
void RequestWriter::PutGetInputFocus() {
  const auto request = Header<xcb_get_input_focus_request_t>(XCB_GET_INPUT_FOCUS,
                                                             sizeof(xcb_get_input_focus_request_t));
  std::memcpy(buffer_.data() + bytes_, &request, sizeof request);
  bytes_ += sizeof request;
  ++requests_;
  withoutReply_ = 0;
  discarded_.push_back(static_cast<unsigned int>(sent_ + requests_));
}

void RequestWriter::Send() {
  // The buffer is also empty whenever the socket is not ours, so calling this without owning it
  // does nothing.
  if (!requests_) return;
  iovec all{buffer_.data(), bytes_};
  // XCB books the requests, so that its sequence numbers stay ours.
  xcb_writev(connection_, &all, 1, requests_);
  // XCB knows these numbers only once xcb_writev has counted the requests, so the replies are
  // discarded after the write.
  for (const unsigned int request : discarded_) xcb_discard_reply(connection_, request);
  discarded_.clear();
  // Must come before sent_ moves on: with sent_ at 100 and 3 requests the span is {101, 3}. Once
  // the array is full, each write replaces the oldest span.
  spans_[nextSpan_] = {static_cast<std::uint32_t>(sent_ + 1),
                       static_cast<std::uint32_t>(requests_)};
  nextSpan_ = (nextSpan_ + 1) % spans_.size();
  sent_ += requests_;
  requests_ = bytes_ = 0;
}

// The unsigned difference does both range checks at once and holds across the 32-bit wrap. For the
// span {101, 3}, serial 103 gives 2 and matches, while 100 wraps to 4294967295 and does not.
// Unused spans have a count of 0 and match nothing.
bool RequestWriter::Wrote(unsigned long serial) const {
  const auto low = static_cast<std::uint32_t>(serial);
  return std::any_of(spans_.begin(), spans_.end(),
                     [low](const Span& s) { return low - s.first < s.count; });
}

// Called by XCB when someone else wants the socket. The buffer goes out while it is still ours, so
// the numbers already handed out stay right; the next Put takes the socket again.
void RequestWriter::GiveBack(void* writer) {
  auto* self = static_cast<RequestWriter*>(writer);
  self->Send();
  self->owned_ = false;
}

}  // namespace tamblor::x
