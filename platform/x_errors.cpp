#include "platform/x_errors.h"

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/standard_streams.h"

namespace tamblor::x {
namespace {

// Read at each error, so that a test can switch it.
bool Asked() {
  const char* value = std::getenv("TAMBLOR_X_ERRORS");
  return value && std::string_view(value) == "1";
}

void Tell(const char* how, int code, int major, int minor, unsigned long resource,
          unsigned long sequence) {
  char line[200];
  std::snprintf(line, sizeof line,
                "tamblor: X error %d passed over (%s): request %d.%d, resource 0x%lx, "
                "sequence %lu\n",
                code, how, major, minor, resource, sequence);
  WriteStandardError(line);
}

}  // namespace

void TellPassedOver(const XErrorEvent& error, const char* how) {
  if (Asked())
    Tell(how, error.error_code, error.request_code, error.minor_code, error.resourceid,
         error.serial);
}

void TellPassedOver(const xcb_generic_error_t& error, const char* how) {
  if (Asked())
    Tell(how, error.error_code, error.major_code, error.minor_code, error.resource_id,
         error.full_sequence);
}

void Quietly(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  if (!Asked()) {
    xcb_discard_reply(c, cookie.sequence);
    return;
  }
  if (xcb_generic_error_t* error = xcb_request_check(c, cookie)) {
    TellPassedOver(*error, "not awaited");
    std::free(error);
  }
}

}  // namespace tamblor::x
