#pragma once

#include <FL/x.H>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <cstdint>
#include <cstdlib>
#include <optional>

#include "platform/x_errors.h"
#include "platform/x_sequence.h"

namespace tamblor::x {

// The replies of the pixel layer's queries, taken through XCB; what their errors mean is said
// in x_errors.h.
inline xcb_connection_t* Connection() {
  return XGetXCBConnection(fl_display);
}

// Takes a reply and its error, frees both, and tells whether the reply is good.
template <typename Reply>
struct Answer {
  Reply* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  Answer() = default;
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  ~Answer() {
    if (error) TellPassedOver(*error, "answer");
    std::free(reply);
    std::free(error);
  }
  explicit operator bool() const { return reply && !error; }
  Reply* operator->() const { return reply; }
};

template <typename Reply>
void Wait(xcb_connection_t* c, unsigned int sequence, Answer<Reply>& answer) {
  answer.reply = static_cast<Reply*>(xcb_wait_for_reply(c, sequence, &answer.error));
}

// Takes the answer to `query` (0: none asked); without `wait`, only when it has arrived.
// Clears `query` once the answer is taken.
template <typename Reply>
bool Take(xcb_connection_t* c, unsigned int& query, bool wait, Answer<Reply>& answer) {
  if (!query) return false;
  if (wait)
    Wait(c, query, answer);
  else if (!xcb_poll_for_reply(c, query, reinterpret_cast<void**>(&answer.reply), &answer.error))
    return false;
  query = 0;
  return true;
}

// The first value of a 32-bit property, if the answer holds one.
inline std::optional<std::uint32_t> Cardinal(const Answer<xcb_get_property_reply_t>& a) {
  if (!a || a->format != 32 || xcb_get_property_value_length(a.reply) < 4) return std::nullopt;
  return *static_cast<const std::uint32_t*>(xcb_get_property_value(a.reply));
}

inline void Forget(xcb_connection_t* c, unsigned int& query) {
  if (query) xcb_discard_reply(c, query);
  query = 0;
}

}  // namespace tamblor::x
