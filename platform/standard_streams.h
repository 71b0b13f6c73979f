#pragma once

#include <functional>
#include <string>
#include <string_view>

namespace tamblor {

// Opens /dev/null on whichever of descriptors 0, 1 and 2 is closed, so that nothing opened
// later (the display connection) takes their place.  The application object does it first.
void OpenStandardDescriptors();

// Write `text` to standard output or standard error whole or not at all, without ever
// blocking: what does not fit into a full pipe is dropped.  Whether it was written.
bool WriteStandardOutput(std::string_view text);
bool WriteStandardError(std::string_view text);

// Runs `work` with standard error going into a pipe rather than where it goes, and returns what
// it wrote there: libraries that print their own messages (Xlib's refusal by the server,
// fontconfig's faults) are then heard in the program's words.  Where no pipe can be made, the
// messages go where they go, and nothing is returned.
std::string StandardErrorOf(const std::function<void()>& work);

// Text of several lines on one: line ends as spaces, none at either end.
std::string OnOneLine(std::string_view text);

}  // namespace tamblor
