#include "platform/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace tamblor {
namespace {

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

}  // namespace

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

}  // namespace tamblor
