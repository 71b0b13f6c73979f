#include "platform/application.h"

#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>
#include <FL/x.H>

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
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
  // Non-blocking: when the loop is behind, a full pipe drops the byte, not the program.
  [[maybe_unused]] const auto written = write(signalPipe[1], &byte, 1);
}

void OnSignalPipe(int fd, void*) {
  // Everything queued at once: a termination wins over any number of reports before it, and
  // reports asked for together are answered once.
  bool report = false;
  char bytes[256];
  for (ssize_t n; (n = ::read(fd, bytes, sizeof bytes)) > 0;)
    for (ssize_t i = 0; i < n; ++i) {
      if (bytes[i] == SIGUSR1)
        report = true;
      else if (!terminatingSignal)
        terminatingSignal = bytes[i];
    }
  if (!Application) return;
  if (terminatingSignal)
    Application->Terminate();
  else if (report && Application->OnReport)
    Dispatch(Application->OnReport, nullptr);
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
  // A reader of our output that went away makes the write fail, not the program.
  std::signal(SIGPIPE, SIG_IGN);
  Fl::add_fd(signalPipe[0], FL_READ, OnSignalPipe);
}

// Where standard output is a pipe, a description of our own, non-blocking, so that the flag
// does not reach the others sharing the pipe; standard output itself otherwise.
int ReportDescriptor() {
  static const int descriptor = [] {
    struct stat status {};
    if (fstat(STDOUT_FILENO, &status) == 0 && S_ISFIFO(status.st_mode)) {
      const int own = open("/proc/self/fd/1", O_WRONLY | O_NONBLOCK | O_CLOEXEC);
      if (own >= 0) return own;
    }
    return STDOUT_FILENO;
  }();
  return descriptor;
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

void OpenStandardDescriptors() {
  for (int fd = STDIN_FILENO; fd <= STDERR_FILENO; ++fd) {
    if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // The lowest free descriptor is this one, as those below it are open.
    const int null = open("/dev/null", fd == STDIN_FILENO ? O_RDONLY : O_WRONLY);
    if (null >= 0 && null != fd) {
      dup2(null, fd);
      close(null);
    }
  }
}

bool WriteStandardOutput(std::string_view text) {
  const int fd = ReportDescriptor();
  if (fd == STDOUT_FILENO) {
    // A terminal, a file or a socket: write only what it takes at once.
    pollfd ready{fd, POLLOUT, 0};
    if (poll(&ready, 1, 0) != 1 || !(ready.revents & POLLOUT)) return false;
  }
  return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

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
