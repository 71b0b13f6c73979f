#include "platform/standard_streams.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tamblor {
namespace {

// Where a standard stream is a pipe, a description of our own, non-blocking, so that the flag
// does not reach the others sharing the pipe.  Made afresh once the stream is opened on
// something else, as a test that captures it does.
class OwnDescription {
 public:
  explicit OwnDescription(int stream) : stream_(stream) {}

  // The description to write to; the stream itself where it is no pipe.
  int Get() {
    struct stat status {};
    if (fstat(stream_, &status) != 0) return stream_;
    if (status.st_dev != device_ || status.st_ino != inode_) {
      if (own_ >= 0) close(own_);
      own_ = -1;
      device_ = status.st_dev;
      inode_ = status.st_ino;
      const std::string path = "/proc/self/fd/" + std::to_string(stream_);
      if (S_ISFIFO(status.st_mode)) own_ = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    }
    return own_ >= 0 ? own_ : stream_;
  }

 private:
  int stream_;
  int own_ = -1;
  dev_t device_ = 0;
  ino_t inode_ = 0;
};

// Writes whole or not at all, never waiting for a reader.
bool WriteAtOnce(OwnDescription& description, int stream, std::string_view text) {
  const int fd = description.Get();
  if (fd == stream) {
    // A terminal, a file or a socket: write only what it takes at once.
    pollfd ready{fd, POLLOUT, 0};
    if (poll(&ready, 1, 0) != 1 || !(ready.revents & POLLOUT)) return false;
  }
  return write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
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
  static OwnDescription description(STDOUT_FILENO);
  return WriteAtOnce(description, STDOUT_FILENO, text);
}

bool WriteStandardError(std::string_view text) {
  static OwnDescription description(STDERR_FILENO);
  return WriteAtOnce(description, STDERR_FILENO, text);
}

namespace {

std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

}  // namespace

std::string StandardErrorOf(const std::function<void()>& work) {
  int ends[2];
  if (pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
    work();
    return {};
  }
  const int saved = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, 0);
  if (saved < 0 || dup2(ends[1], STDERR_FILENO) < 0) {
    for (int fd : {ends[0], ends[1], saved})
      if (fd >= 0) close(fd);
    work();
    return {};
  }
  // Back to where it went, whatever `work` does.
  struct Restore {
    int saved, read, write;
    ~Restore() {
      dup2(saved, STDERR_FILENO);
      close(saved);
      close(write);
      close(read);
    }
  } restore{saved, ends[0], ends[1]};
  work();
  // Non-blocking: what a library wrote beyond the pipe's room is lost rather than waited for.
  return Drain(ends[0]);
}

std::string OnOneLine(std::string_view text) {
  std::string line;
  for (char c : text) line += c == '\n' || c == '\r' ? ' ' : c;
  const auto first = line.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  return line.substr(first, line.find_last_not_of(' ') - first + 1);
}

}  // namespace tamblor
