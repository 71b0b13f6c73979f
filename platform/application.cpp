#include "platform/application.h"

#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>
#include <FL/x.H>

#include <algorithm>
#include <cstdlib>
#include <iterator>
#include <stdexcept>

#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "platform/signals.h"
#include "platform/standard_streams.h"
#include "platform/text.h"

namespace tamblor {

TApplication* Application = nullptr;

namespace {

// Without its display the program cannot go on; say so in one line rather than Xlib's three.
int OnDisplayLost(Display*) {
  WriteStandardError("tamblor: lost the connection to the X server\n");
  std::_Exit(EXIT_FAILURE);
}

// A request of ours can race with the window manager: the window it names, or a picture drawn
// on it, not mapped yet, reparented or gone.  Its error, of whatever kind, changes nothing the
// user sees and ends nothing.
int OnRequestFailed(Display*, XErrorEvent*) {
  return 0;
}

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

}  // namespace

TApplication::TApplication() {
  OpenStandardDescriptors();
  SetFltkOptions();
  if (!fl_display) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
      const char* name = XDisplayName(nullptr);
      if (!name || !*name) throw std::runtime_error("cannot open display: DISPLAY is not set");
      throw std::runtime_error(std::string("cannot open display \"") + name + "\"");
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
