#pragma once

#include <optional>

namespace tamblor {

// Handles --help and --version, and rejects anything else with a one-line error.  Returns the
// exit status when the program should end at once, nothing when it should start its window.
// Writes never wait for the reader nor die with it.
std::optional<int> HandleCommandLine(int argc, const char* const* argv);

}  // namespace tamblor
