#include "platform/libraries.h"

#include <FL/Fl.H>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <iterator>

#include "platform/standard_streams.h"

namespace tamblor {
namespace {

// FLTK reads its options from preference files that all its programs share (under /etc/fltk as
// root, ~/.fltk otherwise) and writes those files back whenever it reads them.  The program keeps
// no settings and writes no files, so it gives FLTK its options itself and FLTK never opens them.
// An explicit instantiation may name private members; the friend it defines is the way in.
template <unsigned char (*Options)[Fl::OPTION_LAST], unsigned char* Read>
struct FltkOptionsAccess {
  friend void SetFltkOptions() {
    // No text fields, tooltips or file choosers here: only the visible focus matters, and
    // without it FLTK takes no keyboard navigation.
    std::fill(std::begin(*Options), std::end(*Options), 0);
    (*Options)[Fl::OPTION_VISIBLE_FOCUS] = 1;
    *Read = 1;
  }
};
void SetFltkOptions();
template struct FltkOptionsAccess<&Fl::options_, &Fl::options_read_>;

// FLTK's last warning, as "XOpenIM() failed" when descriptors run out.
std::string& Warning() {
  static std::string warning;
  return warning;
}

// Fontconfig's own complaints while it loads its configuration, kept for FLTK's fault that
// follows when it has no fonts.
std::string& FontconfigComplaints() {
  static std::string complaints;
  return complaints;
}

std::string Formatted(const char* format, std::va_list arguments) {
  char text[1024];
  std::vsnprintf(text, sizeof text, format, arguments);
  return OnOneLine(text);
}

void HoldWarning(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  Warning() = Formatted(format, arguments);
  va_end(arguments);
}

// One line for an error of FLTK's, with fontconfig's complaints, which may tell its cause: FLTK
// ends the program itself after "Unable to find fonts".
void ReportError(const std::string& message) {
  std::string line = "tamblor: FLTK: " + message;
  if (!FontconfigComplaints().empty()) line += " (fontconfig: " + FontconfigComplaints() + ")";
  WriteStandardError(line + "\n");
}

void ReportErrorAndGoOn(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  ReportError(Formatted(format, arguments));
  va_end(arguments);
}

// As FLTK's own handler: the end, once said.
[[noreturn]] void ReportErrorAndEnd(const char* format, ...) {
  std::va_list arguments;
  va_start(arguments, format);
  ReportError(Formatted(format, arguments));
  va_end(arguments);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

void SetUpLibraries() {
  SetFltkOptions();
  Fl::warning = HoldWarning;
  Fl::error = ReportErrorAndGoOn;
  Fl::fatal = ReportErrorAndEnd;
  FontconfigComplaints() = OnOneLine(StandardErrorOf([] { FcInit(); }));
}

const std::string& LibraryWarning() {
  return Warning();
}

}  // namespace tamblor
