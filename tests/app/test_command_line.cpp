// The program's command line, run as a user runs it: no display is needed for any of it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// `status` is the exit code, or 128 plus the signal number if a signal ended the run; it stays -1
// until a run has been waited for.
struct Outcome {
  int status = -1;
  std::string out, err;
};

// Takes ownership of `fd`: it is closed here, so each capture can be read just once.
std::string ReadAll(int fd) {
  std::string text;
  // The child wrote through a duplicate of this descriptor, which shares its file offset, so the
  // offset stands at the end of the output; without the rewind the first read would return
  // nothing.
  lseek(fd, 0, SEEK_SET);
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, n);
  close(fd);
  return text;
}

// Runs the program with these arguments and without DISPLAY, so that it cannot open a window.
Outcome RunTamblor(const std::vector<std::string>& arguments) {
  // Files in memory rather than pipes: they hold the whole output with no reader at work, so the
  // parent can wait for the child first and read afterwards. The close-on-exec flag does not pass
  // to the copies dup2 makes, so the program gets descriptors 1 and 2 but not these two.
  const int out = memfd_create("out", MFD_CLOEXEC), err = memfd_create("err", MFD_CLOEXEC);
  const pid_t pid = fork();
  if (pid == 0) {
    std::vector<char*> argv{const_cast<char*>(TAMBLOR_BINARY)};
    for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    dup2(out, 1);
    dup2(err, 2);
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    execv(TAMBLOR_BINARY, argv.data());
    // Reached only if execv fails. _exit skips the exit handlers and stdio buffers copied from the
    // test process, and 127 matches none of the statuses the tests expect.
    _exit(127);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  Outcome outcome;
  // An exit with 2 gives 2; an end by SIGKILL, signal 9, gives 137.
  outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  outcome.out = ReadAll(out);
  outcome.err = ReadAll(err);
  return outcome;
}

// Counts newline characters, so text after the last one adds nothing: "a\nb" is 1.
int Lines(const std::string& text) {
  int lines = 0;
  for (char c : text) lines += c == '\n';
  return lines;
}

TEST(CommandLine, HelpFitsOneScreenAndNamesEveryOptionAndExitStatus) {
  const Outcome help = RunTamblor({"--help"});
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.err, "");
  EXPECT_TRUE(help.out.starts_with("Usage: tamblor [--help | --version]\n")) << help.out;
  EXPECT_LE(Lines(help.out), 24);
  for (const char* word : {"--help", "--version", "DISPLAY", "Exit status", "pi"})
    EXPECT_NE(help.out.find(word), std::string::npos) << word;
  // `end - at` leaves out the newline and counts bytes: a line of 80 passes, one of 81 fails.
  for (std::size_t at = 0, end; at < help.out.size(); at = end + 1) {
    end = help.out.find('\n', at);
    EXPECT_LE(end - at, 80u) << help.out.substr(at, end - at);
  }
}

TEST(CommandLine, VersionNamesTheProgramAndItsLicence) {
  const Outcome version = RunTamblor({"--version"});
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.err, "");
  EXPECT_TRUE(version.out.starts_with("Tamblor 2.2\n")) << version.out;
  EXPECT_NE(version.out.find("Licence: MIT"), std::string::npos) << version.out;
}

// Anything else is refused with one line on standard error that points to --help.
TEST(CommandLine, EverythingElseIsAUsageError) {
  const std::vector<std::vector<std::string>> wrong{{"-h"},
                                                    {"--Help"},
                                                    {"--version=1"},
                                                    {"--"},
                                                    {"-"},
                                                    {"datei"},
                                                    {""},
                                                    {"--help", "--help"},
                                                    {"--version", "x"},
                                                    {"-display", ":0"},
                                                    {"--sync"},
                                                    {"-geometry", "10x10"}};
  for (const auto& arguments : wrong) {
    std::string shown;
    // The quotes keep an empty argument visible in the trace, as ''.
    for (const auto& argument : arguments) shown += "'" + argument + "' ";
    SCOPED_TRACE(shown);
    const Outcome outcome = RunTamblor(arguments);
    EXPECT_EQ(outcome.status, 2);
    EXPECT_EQ(outcome.out, "");
    EXPECT_EQ(Lines(outcome.err), 1) << outcome.err;
    EXPECT_TRUE(outcome.err.starts_with("tamblor: ")) << outcome.err;
    EXPECT_NE(outcome.err.find("--help"), std::string::npos) << outcome.err;
  }
}

TEST(CommandLine, WithoutArgumentsItWantsADisplay) {
  const Outcome outcome = RunTamblor({});
  EXPECT_EQ(outcome.status, 1);
  EXPECT_EQ(outcome.out, "");
  EXPECT_NE(outcome.err.find("cannot open display"), std::string::npos) << outcome.err;
  EXPECT_EQ(Lines(outcome.err), 1) << outcome.err;
}

// A refused argument shows on the one line, with what a terminal would act on escaped.
TEST(CommandLine, ARefusedArgumentIsShownEscaped) {
  // Newline, escape and backslash come back as \x0A, \x1B and \x5C, while the printable "[31m"
  // stays. With the backslash escaped too, a typed "\x0A" cannot pass for a real newline.
  const Outcome outcome = RunTamblor({"zwei\nZeilen\x1b[31m\\"});
  EXPECT_EQ(outcome.status, 2);
  EXPECT_EQ(outcome.err,
            "tamblor: unexpected argument 'zwei\\x0AZeilen\\x1B[31m\\x5C'; try 'tamblor --help'\n");
}

// Into a pipe whose reader has gone, or one that is full, the help and the refusal end at once
// with their usual status and by no signal.
TEST(CommandLine, NeitherAGoneNorAFullReaderStopsOrKillsIt) {
  for (const bool full : {false, true}) {
    SCOPED_TRACE(full ? "full pipe" : "reader gone");
    // Undelivered help ends with 1 instead of its usual 0; a refusal keeps 2 though its message is
    // lost.
    for (const auto& [arguments, expected] :
         std::vector<std::pair<std::vector<std::string>, int>>{{{"--help"}, 1}, {{"-x"}, 2}}) {
      int ends[2];
      // Non-blocking, so that the filling loop below ends with a failed write once the pipe is
      // full instead of hanging.
      ASSERT_EQ(pipe2(ends, O_NONBLOCK), 0);
      if (full) {
        const std::string block(4096, 'x');
        while (write(ends[1], block.data(), block.size()) > 0) {
        }
      } else {
        // Closed before the fork, so neither process holds a read end and a write raises SIGPIPE
        // or fails with EPIPE.
        close(ends[0]);
      }
      const pid_t pid = fork();
      if (pid == 0) {
        std::vector<char*> argv{const_cast<char*>(TAMBLOR_BINARY)};
        for (const auto& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);
        // Blocking, as a shell hands it over.
        fcntl(ends[1], F_SETFL, 0);
        dup2(ends[1], 1);
        dup2(ends[1], 2);
        // The timer survives execv: a program stuck on the full pipe is ended by SIGALRM after
        // five seconds, so waitpid returns and the check below reports the signal.
        alarm(5);
        execv(TAMBLOR_BINARY, argv.data());
        _exit(127);
      }
      close(ends[1]);
      int status = 0;
      waitpid(pid, &status, 0);
      // In the other case this end was closed before the fork.
      if (full) close(ends[0]);
      EXPECT_TRUE(WIFEXITED(status)) << arguments[0] << ": ended by signal " << WTERMSIG(status);
      if (WIFEXITED(status)) {
        EXPECT_EQ(WEXITSTATUS(status), expected) << arguments[0];
      }
    }
  }
}

}  // namespace
