#pragma once

#include <cstdint>
#include <optional>

namespace tamblor::x {

// An event's serial is the last request of ours the server had taken when it made the event;
// sequence numbers wrap at 32 bits on the wire side of XCB.
inline bool NotBefore(unsigned long serial, unsigned int sequence) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(serial) - sequence) >= 0;
}

// A request whose answer holds every event made before it: those tell nothing new, the later
// ones do.  Once no event from before it is left to come, it tells nothing apart any more and
// is dropped, so that it cannot grow stale: 2^31 requests on, every new event would look
// older than it.
class Since {
 public:
  Since() = default;  // every event tells something new
  explicit Since(unsigned int request) : request_(request) {}

  // Whether an event of `serial` tells what the answer did not hold.
  bool Tells(unsigned long serial) const { return !request_ || NotBefore(serial, *request_); }
  // Every event still to come follows request `floor`.
  void BringForward(unsigned int floor) {
    if (request_ && NotBefore(floor, *request_)) request_.reset();
  }

 private:
  std::optional<unsigned int> request_;
};

}  // namespace tamblor::x
