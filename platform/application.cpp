#include "platform/application.h"

#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>
#include <FL/x.H>

#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>

#include "platform/event_loop.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace tamblor {

TApplication* Application = nullptr;

namespace {

// Signals reach the message loop through a pipe that the loop watches: SIGTERM and SIGINT
// end it, SIGUSR1 runs the application's report.
int signalPipe[2] = {-1, -1};
int terminatingSignal = 0;

void OnSignal(int number) {
  const auto byte = static_cast<char>(number);
  [[maybe_unused]] const auto written = write(signalPipe[1], &byte, 1);
}

void OnSignalPipe(int fd, void*) {
  char byte;
  while (::read(fd, &byte, 1) == 1) {
    if (!Application) continue;
    if (byte == SIGUSR1) {
      if (Application->OnReport) Dispatch(Application->OnReport, nullptr);
    } else {
      terminatingSignal = byte;
      Application->Terminate();
    }
  }
}

void CatchTerminationSignals() {
  if (signalPipe[0] >= 0) return;
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0) return;
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);
  sigaction(SIGUSR1, &action, nullptr);
  Fl::add_fd(signalPipe[0], FL_READ, OnSignalPipe);
}

// Without its display the program cannot go on; say so in one line rather than Xlib's three.
int OnDisplayLost(Display*) {
  std::fputs("tamblor: lost the connection to the X server\n", stderr);
  std::_Exit(EXIT_FAILURE);
}

}  // namespace

int TApplication::TerminatingSignal() const {
  return terminatingSignal;
}

TApplication::TApplication() {
  if (!fl_display) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
      const char* name = XDisplayName(nullptr);
      throw std::runtime_error(std::string("cannot open display \"") + (name ? name : "") + "\"");
    }
    fl_open_display(display);
    Fl::visual(FL_RGB);
    XSetIOErrorHandler(OnDisplayLost);
  }
  CatchTerminationSignals();
  ResetTermination();
  SetExceptionReport([this](const std::string& message) { ShowException(message); });
  Application = this;
}

TApplication::~TApplication() {
  // Forms go in the reverse order of their creation, the main form last.
  while (!forms_.empty()) forms_.pop_back();
  if (Application == this) Application = nullptr;
  SetExceptionReport(nullptr);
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
      std::fprintf(stderr, "%s: %s\n", Title.c_str(), Cp1252ToUtf8(text).c_str());
    return;
  }
  showingException_ = true;
  ShowStopMessage(Cp1252ToUtf8(Title), Cp1252ToUtf8(text));
  showingException_ = false;
  reportedWhileShowing_.clear();
}

}  // namespace tamblor
