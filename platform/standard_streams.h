#pragma once

#include <string_view>

namespace tamblor {

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that nothing opened
// later (the display connection) takes their place.  The application object does it first.
void OpenStandardDescriptors();

// Write `text` to standard output or standard error whole or not at all, without ever
// blocking: what does not fit into a full pipe is dropped.  Whether it was written.
bool WriteStandardOutput(std::string_view text);
bool WriteStandardError(std::string_view text);

}  // namespace tamblor
