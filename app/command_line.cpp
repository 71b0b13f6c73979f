/*
 * Decides from the command line whether the program goes on to its window or ends at once. No
 * arguments yield nullopt, exactly one known option prints its text to `out`, and everything else
 * gets one line on `err` and status 2. The caller supplies both streams; the fixed texts are
 * joined at compile time from literals and macros.
 */
#include "app/command_line.h"

#include <string_view>

#include "app/shared_texts.h"

namespace tamblor {
namespace {

constexpr int kUsageError = 2;

constexpr char kHelp[] =
    "Usage: tamblor [--help | --version]\n"
    "\n"
    "Estimates the number pi by the Monte Carlo method in a window.  After \"Start\"\n"
    "it reads a random pixel of a disc from the screen every millisecond and counts\n"
    "it as a trial and, on the disc, as a hit; the estimate is 4 x hits / trials.\n"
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

}  // namespace

std::optional<int> HandleCommandLine(int argc, const char* const* argv, std::FILE* out,
                                     std::FILE* err) {
  if (argc <= 1) return std::nullopt;
  const std::string_view first = argv[1];
  if (argc == 2 && (first == "--help" || first == "--version")) {
    std::fputs(first == "--help" ? kHelp : kVersion, out);
    // Flushing here brings out a write error that buffering would hide, such as a full disk, so
    // that it can turn the status into 1.
    return std::fflush(out) == 0 && !std::ferror(out) ? 0 : 1;
  }
  // Name the first argument that is not understood: an option, or anything after one.
  std::string_view wrong = first;
  // argv[2] exists here: a known option with argc == 2 has returned above. For `--help extra` the
  // message names `extra`.
  if (first == "--help" || first == "--version") wrong = argv[2];
  if (wrong.starts_with("-"))
    std::fprintf(err, "tamblor: unknown option '%.*s'; try 'tamblor --help'\n",
                 static_cast<int>(wrong.size()), wrong.data());
  else
    std::fprintf(err, "tamblor: unexpected argument '%.*s'; try 'tamblor --help'\n",
                 static_cast<int>(wrong.size()), wrong.data());
  return kUsageError;
}

}  // namespace tamblor
