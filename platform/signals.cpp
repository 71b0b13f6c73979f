#include "platform/signals.h"

#include <FL/Fl.H>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <system_error>

#include "platform/event_loop.h"

namespace tamblor {
namespace {

int signalPipe[2] = {-1, -1};
int terminatingSignal = 0;

std::function<void()>& Report() {
  static std::function<void()> report;
  return report;
}

void OnSignal(int number) {
  // The interrupted code may be about to read errno.
  const int savedErrno = errno;
  const auto byte = static_cast<char>(number);
  // Non-blocking: when the loop is behind, a full pipe drops the byte, not the program.
  [[maybe_unused]] const auto written = write(signalPipe[1], &byte, 1);
  errno = savedErrno;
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
  if (terminatingSignal)
    Terminate();
  else if (report && Report())
    Report()();
}

void CatchTheSignals() {
  if (signalPipe[0] >= 0) return;
  // Without the pipe a report request would end the program.
  if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
    throw std::system_error(errno, std::generic_category(), "cannot watch for signals");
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

}  // namespace

void CatchSignals(std::function<void()> report) {
  Report() = std::move(report);
  CatchTheSignals();
}

int TerminatingSignal() {
  return terminatingSignal;
}

}  // namespace tamblor
