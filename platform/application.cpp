#include "platform/application.h"

#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>
#include <FL/x.H>

#include <cstdlib>
#include <stdexcept>
#include <string>

#include "platform/event_loop.h"
#include "platform/libraries.h"
#include "platform/message_box.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/text.h"
#include "platform/x_errors.h"

namespace tamblor {

TApplication* Application = nullptr;

namespace {

// Without its display the program cannot go on; say so in one line rather than Xlib's three.
int OnDisplayLost(Display*) {
  WriteStandardError("tamblor: lost the connection to the X server\n");
  std::_Exit(EXIT_FAILURE);
}

// The error of a request that reaches Xlib's handler changes nothing the user sees and ends
// nothing (x_errors.h).
int OnRequestFailed(Display*, XErrorEvent* error) {
  x::TellPassedOver(*error, "Xlib's handler");
  return 0;
}

// Why the display would not open: no name, or the server's refusal where it gave one.
std::string CannotOpenDisplay(const std::string& refusal) {
  const char* name = XDisplayName(nullptr);
  if (!name || !*name) return "cannot open display: DISPLAY is not set";
  return std::string("cannot open display \"") + name + "\"" +
         (refusal.empty() ? "" : ": " + refusal);
}

// A screen smaller than the window leaves probes off it, and the guard holds the sampling.
void SayWhenTheScreenIsTooSmall(const Fl_Window& window) {
  const int width = DisplayWidth(fl_display, fl_screen),
            height = DisplayHeight(fl_display, fl_screen);
  if (width >= window.w() && height >= window.h()) return;
  WriteStandardError(
      "tamblor: the screen (" + std::to_string(width) + " x " + std::to_string(height) +
      ") is smaller than the window (" + std::to_string(window.w()) + " x " +
      std::to_string(window.h()) +
      "); it runs, but samples only while its disc and probe points are on the screen\n");
}

}  // namespace

TApplication::TApplication() {
  try {
    Start();
  } catch (const std::exception& fault) {
    // One line still, with FLTK's warning on the way, which may tell the cause.
    if (LibraryWarning().empty()) throw;
    throw std::runtime_error(fault.what() + (" (FLTK: " + LibraryWarning() + ")"));
  }
}

void TApplication::Start() {
  OpenStandardDescriptors();
  SetUpLibraries();
  if (!fl_display) {
    Display* display = nullptr;
    const std::string refusal =
        OnOneLine(StandardErrorOf([&] { display = XOpenDisplay(nullptr); }));
    if (!display) throw std::runtime_error(CannotOpenDisplay(refusal));
    fl_open_display(display);
    Fl::visual(FL_RGB);
    XSetIOErrorHandler(OnDisplayLost);
    XSetErrorHandler(OnRequestFailed);
  }
  CatchSignals([this] { Dispatch(OnReport, nullptr); });
  ResetTermination();
  SetExceptionReport([this](const std::string& message) { ShowException(message); });
  Application = this;
}

TApplication::~TApplication() {
  // Forms go in the reverse order of their creation, the main form last.
  while (!forms_.empty()) forms_.pop_back();
  if (Application == this) Application = nullptr;
  SetExceptionReport(nullptr);
  CatchSignals(nullptr);
}

void TApplication::SetIcon(const char* const* xpm) {
  Fl_Pixmap pixmap(xpm);
  icon_ = std::make_unique<Fl_RGB_Image>(&pixmap);
  Fl_Window::default_icon(icon_.get());
}

void TApplication::SetWindowClass(const char* name) {
  Fl_Window::default_xclass(name);
}

TForm& TApplication::Adopt(std::unique_ptr<TForm> form) {
  forms_.push_back(std::move(form));
  if (!mainForm_) {
    mainForm_ = forms_.back().get();
    mainForm_->BecomeMainForm();
  }
  return *forms_.back();
}

void TApplication::Terminate() {
  tamblor::Terminate();
}

bool TApplication::Terminated() const {
  return tamblor::Terminated();
}

void TApplication::Run() {
  if (mainForm_) {
    mainForm_->Show();
    SayWhenTheScreenIsTooSmall(mainForm_->Window());
  }
  RunEventLoopUntil(tamblor::Terminated);
  for (const auto& form : forms_) form->Hide();
}

void TApplication::ShowException(const std::string& message) {
  const std::string text = message + ".";
  if (showingException_) {
    // A handler that throws at every tick would otherwise open box inside box.
    if (reportedWhileShowing_.insert(text).second)
      WriteStandardError(Title + ": " + Cp1252ToUtf8(text) + "\n");
    return;
  }
  showingException_ = true;
  ShowStopMessage(Cp1252ToUtf8(Title), Cp1252ToUtf8(text));
  showingException_ = false;
  reportedWhileShowing_.clear();
}

}  // namespace tamblor
