#include "app/command_line.h"

#include <csignal>
#include <cstdio>
#include <string>
#include <string_view>

#include "app/shared_texts.h"
#include "platform/standard_streams.h"

namespace tamblor {
namespace {

constexpr int kUsageError = 2;

constexpr char kHelp[] =
    "Usage: tamblor [--help | --version]\n"
    "\n"
    "Estimates the number pi by the Monte Carlo method in a window.  After \"Start\"\n"
    "it reads a random pixel of the square around a disc from the screen every\n"
    "millisecond and counts it as a trial and, on the disc, as a hit; the estimate\n"
    "is 4 x hits / trials.\n"
    "Sampling pauses by itself while something covers the window's probe points.\n"
    "\n"
    "  --help     " TAMBLOR_TEXT_OPTION_HELP
    "\n"
    "  --version  " TAMBLOR_TEXT_OPTION_VERSION
    "\n"
    "\n" TAMBLOR_TEXT_DISPLAY "\n" TAMBLOR_TEXT_COVERS
    "\n"
    "The display is the one named by DISPLAY.\n"
    "Exit status: 0 when the window was closed, 1 without a display, 2 for a wrong\n"
    "command line, 128 + N when ended by signal N.\n";

constexpr char kVersion[] = "Tamblor " TAMBLOR_VERSION
                            "\n"
                            "Copyright (c) 2026 The Tamblor developers\n"
                            "Licence: MIT; this is free software, without any warranty.\n";

// Shown on one line and harmless to a terminal: printable ASCII as it is, every other byte and
// the backslash as an escape.
std::string Escaped(std::string_view text) {
  std::string shown;
  for (const unsigned char byte : text) {
    if (byte >= 0x20 && byte < 0x7F && byte != '\\') {
      shown += static_cast<char>(byte);
    } else {
      char escape[5];
      std::snprintf(escape, sizeof escape, "\\x%02X", byte);
      shown += escape;
    }
  }
  return shown;
}

}  // namespace

std::optional<int> HandleCommandLine(int argc, const char* const* argv) {
  if (argc <= 1) return std::nullopt;
  // A reader that has gone makes the write fail rather than the program die.
  std::signal(SIGPIPE, SIG_IGN);
  const std::string_view first = argv[1];
  if (argc == 2 && (first == "--help" || first == "--version"))
    return WriteStandardOutput(first == "--help" ? kHelp : kVersion) ? 0 : 1;
  // Name the first argument that is not understood: an option, or anything after one.
  std::string_view wrong = first;
  if (first == "--help" || first == "--version") wrong = argv[2];
  const char* const what = wrong.starts_with("-") ? "unknown option" : "unexpected argument";
  WriteStandardError(std::string("tamblor: ") + what + " '" + Escaped(wrong) +
                     "'; try 'tamblor --help'\n");
  return kUsageError;
}

}  // namespace tamblor
