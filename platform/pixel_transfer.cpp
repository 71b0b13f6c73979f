#include "platform/pixel_transfer.h"

#include <sys/mman.h>
#include <unistd.h>
#include <xcb/shm.h>

#include <algorithm>
#include <cstdlib>

#include "platform/x_replies.h"

namespace tamblor::x {
namespace {

// Version 1.2 takes a descriptor passed over the connection, which works only where the
// server shares our memory; a segment named by number could be another one on a remote host.
bool TakesDescriptors(xcb_connection_t* c) {
  const xcb_query_extension_reply_t* extension = xcb_get_extension_data(c, &xcb_shm_id);
  if (!extension || !extension->present) return false;
  Answer<xcb_shm_query_version_reply_t> version;
  Wait(c, xcb_shm_query_version(c).sequence, version);
  return version && (version->major_version > 1 ||
                     (version->major_version == 1 && version->minor_version >= 2));
}

}  // namespace

PixelTransfer::~PixelTransfer() {
  // Releases only the local mapping; telling the server to detach takes Close, which has the
  // connection.
  Unmap();
}

void PixelTransfer::Open(xcb_connection_t* c) {
  Close(c);
  if (!TakesDescriptors(c)) return;
  const int fd = memfd_create("tamblor-pixels", MFD_CLOEXEC);
  if (fd < 0) return;
  void* memory =
      ftruncate(fd, kBytes) == 0 ? mmap(nullptr, kBytes, PROT_READ, MAP_SHARED, fd, 0) : MAP_FAILED;
  if (memory == MAP_FAILED) {
    close(fd);
    return;
  }
  const xcb_shm_seg_t segment = xcb_generate_id(c);
  // XCB closes the descriptor once it is sent.
  xcb_generic_error_t* error = xcb_request_check(c, xcb_shm_attach_fd_checked(c, segment, fd, 0));
  if (error) {
    TellPassedOver(*error, "checked");
    std::free(error);
    munmap(memory, kBytes);
    return;
  }
  connection_ = c;
  segment_ = segment;
  extension_ = xcb_get_extension_data(c, &xcb_shm_id)->major_opcode;
  memory_ = static_cast<const std::uint8_t*>(memory);
}

void PixelTransfer::Close(xcb_connection_t* c) {
  // A segment id belongs to the connection that attached it, so no other one is sent the detach.
  if (segment_ && c == connection_) Quietly(c, xcb_shm_detach_checked(c, segment_));
  Unmap();
}

void PixelTransfer::Unmap() {
  if (memory_) munmap(const_cast<std::uint8_t*>(memory_), kBytes);
  memory_ = nullptr;
  segment_ = 0;
  connection_ = nullptr;
}

Written PixelTransfer::Ask(RequestWriter& requests, xcb_drawable_t drawable, int x, int count,
                           int bytesPerPixel) {
  const auto left = static_cast<std::int16_t>(x);
  const auto width = static_cast<std::uint16_t>(count);
  shared_ = memory_ && static_cast<std::size_t>(count * bytesPerPixel) <= kBytes;
  if (!shared_) return requests.GetImage(drawable, left, 0, width);
  return requests.ShmGetImage(extension_, drawable, left, 0, width, segment_, 0);
}

std::span<const std::uint8_t> PixelTransfer::Pixels(const xcb_get_image_reply_t* answer) const {
  if (!answer) return {};
  if (!shared_)
    return {xcb_get_image_data(answer),
            static_cast<std::size_t>(xcb_get_image_data_length(answer))};
  // Both answers start alike; this one tells only how many bytes the server wrote.
  const auto* shared = reinterpret_cast<const xcb_shm_get_image_reply_t*>(answer);
  return {memory_, std::min<std::size_t>(shared->size, kBytes)};
}

}  // namespace tamblor::x
