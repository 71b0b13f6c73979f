#include "platform/application.h"

#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>
#include <FL/x.H>

#include <cstdlib>
#include <stdexcept>

#include "platform/event_loop.h"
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

}  // namespace

TApplication::TApplication() {
  OpenStandardDescriptors();
  if (!fl_display) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
      const char* name = XDisplayName(nullptr);
      throw std::runtime_error(std::string("cannot open display \"") + (name ? name : "") + "\"");
    }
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
  if (mainForm_) mainForm_->Show();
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
