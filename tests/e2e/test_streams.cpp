// The real program started as launchers and shells start it: with standard descriptors closed,
// its output into a pipe nobody reads or nobody holds; asked for reports all the while.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/program.h"

namespace tamblor::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The sampled points marked so far; the run goes on while it grows.
int Marks(const Program& program) {
  const Screenshot square = program.Square();
  int marks = 0;
  for (std::uint32_t pixel : square.pixels) marks += pixel == kBlue || pixel == kTeal;
  return marks;
}

bool MarksGrow(const Program& program) {
  const int before = Marks(program);
  return Eventually([&] { return Marks(program) > before + 20; });
}

// What the program's descriptor `fd` is open on, as the kernel names it.
std::string OpenOn(const Program& program, int fd) {
  std::error_code error;
  const auto target = std::filesystem::read_symlink(
      "/proc/" + std::to_string(program.Pid()) + "/fd/" + std::to_string(fd), error);
  return error ? "(closed)" : target.string();
}

// Everything there is to read from a non-blocking pipe now.
std::string Drain(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  return text;
}

// A pipe for the program's output: the program gets the blocking write end, as from a shell;
// the test keeps a non-blocking read end and a non-blocking writer of its own to fill it.
struct Pipe {
  int read = -1, write = -1, filler = -1;
  Pipe() {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
    read = ends[0];
    write = ends[1];
    fcntl(read, F_SETFL, O_NONBLOCK);
    filler =
        open(("/proc/self/fd/" + std::to_string(write)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (filler < 0) throw std::runtime_error("cannot open the pipe a second time");
  }
  ~Pipe() {
    for (int fd : {read, write, filler})
      if (fd >= 0) close(fd);
  }
  Pipe(const Pipe&) = delete;
  Pipe& operator=(const Pipe&) = delete;
  static void Close(int& fd) {
    if (fd >= 0) close(fd);
    fd = -1;
  }
  // Writes until the pipe takes no more.
  void Fill() const {
    const std::string block(4096, 'x');
    while (::write(filler, block.data(), block.size()) > 0) {
    }
    while (::write(filler, "x", 1) > 0) {
    }
  }
};

enum class Output { kCaptured, kFullPipe, kPipeWithoutReader };

struct Launch {
  const char* name;
  std::vector<int> closed;  // descriptors closed when the program starts
  Output output;
};

void PrintTo(const Launch& launch, std::ostream* out) {
  *out << launch.name;
}

class StreamsTest : public ::testing::TestWithParam<Launch> {};

TEST_P(StreamsTest, ReportsNeverStopTheRunAndATerminationEndsItAtOnce) {
  const Launch& launch = GetParam();
  Pipe pipe;
  if (launch.output == Output::kFullPipe) pipe.Fill();
  Program program(TAMBLOR_BINARY, [&] {
    if (launch.output != Output::kCaptured) dup2(pipe.write, STDOUT_FILENO);
    for (int fd : launch.closed) close(fd);
  });
  Pipe::Close(pipe.write);
  if (launch.output == Output::kPipeWithoutReader) Pipe::Close(pipe.read);

  // Closed descriptors were opened on /dev/null before the display took their place.
  for (int fd : launch.closed) EXPECT_EQ(OpenOn(program, fd), "/dev/null") << "descriptor " << fd;

  program.ClickClient(kStartButton);
  ASSERT_TRUE(Eventually([&] { return Marks(program) > 0; })) << "the run did not start";
  for (int i = 0; i < 50; ++i) {
    ASSERT_EQ(kill(program.Pid(), SIGUSR1), 0) << "the program died after " << i << " reports";
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(MarksGrow(program)) << "the run stopped after the reports";
  EXPECT_FALSE(program.WaitForExit(0ms).has_value()) << "the program ended";

  if (launch.output == Output::kFullPipe) {
    // What was dropped is lost; once there is room again, a report comes whole.
    std::string text = Drain(pipe.read);
    text.erase(0, text.find_first_not_of('x'));
    EXPECT_EQ(text, "") << "a report went into the full pipe";
    ASSERT_EQ(kill(program.Pid(), SIGUSR1), 0);
    ASSERT_TRUE(Eventually([&] { return (text += Drain(pipe.read)).ends_with('\n'); }))
        << "no report once the pipe had room: " << text;
    EXPECT_TRUE(text.starts_with("Versuche ")) << text;
    EXPECT_EQ(text.find('\n'), text.size() - 1) << text;
    pipe.Fill();
  }

  // A burst of reports queued before the termination does not hold it up.
  for (int i = 0; i < 500; ++i) kill(program.Pid(), SIGUSR1);
  ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
  const auto status = program.WaitForExit(500ms);
  ASSERT_TRUE(status.has_value()) << "still running half a second after SIGTERM";
  EXPECT_FALSE(program.Signalled()) << "killed by a signal instead of ending by itself";
  EXPECT_EQ(*status, 128 + SIGTERM);
  EXPECT_EQ(program.Stderr(), "");
}

INSTANTIATE_TEST_SUITE_P(
    , StreamsTest,
    ::testing::Values(Launch{"StdinClosed", {0}, Output::kCaptured},
                      Launch{"StdoutClosed", {1}, Output::kCaptured},
                      Launch{"StderrClosed", {2}, Output::kCaptured},
                      Launch{"AllThreeClosed", {0, 1, 2}, Output::kCaptured},
                      Launch{"StdoutAFullPipe", {}, Output::kFullPipe},
                      Launch{"StdoutAPipeNobodyReads", {}, Output::kPipeWithoutReader}),
    [](const auto& info) { return std::string(info.param.name); });

// The line that says the display is lost goes to standard error, a pipe full to the brim that
// nobody reads: it is dropped rather than waited for, and the program ends at once.
TEST(Streams, AFullStandardErrorPipeDoesNotHoldTheEndOnALostDisplay) {
  Pipe pipe;
  pipe.Fill();
  Program program(TAMBLOR_BINARY, [&] { dup2(pipe.write, STDERR_FILENO); });
  Pipe::Close(pipe.write);
  program.ClickClient(kStartButton);
  ASSERT_TRUE(Eventually([&] { return Marks(program) > 0; })) << "the run did not start";

  // The server closes the connection of the client that made the window, as xkill does.
  XKillClient(program.XDisplay(), program.TopLevel());
  XSync(program.XDisplay(), False);
  const auto status = program.WaitForExit(1s);
  ASSERT_TRUE(status.has_value()) << "still running a second after its display went";
  EXPECT_FALSE(program.Signalled()) << "died by signal " << *status - 128;
  EXPECT_EQ(*status, 1);
}

// Standard output a terminal that stops reading, as after Ctrl-S or in a suspended terminal
// emulator: reports asked for fill it, and none may block the program.
TEST(Streams, APausedTerminalAsStdoutNeitherStopsTheRunNorTheButtonsNorTheEnd) {
  int terminal = -1, reader = -1;
  char name[256];
  ASSERT_EQ(openpty(&reader, &terminal, name, nullptr, nullptr), 0);
  Program program(TAMBLOR_BINARY, [&] { dup2(terminal, STDOUT_FILENO); });
  close(terminal);
  // Filled up to what it takes, by a writer of the test's own that does not wait; the
  // program's own description of it blocks, as a shell leaves it.
  const int filler = open(name, O_WRONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(filler, 0);
  const std::string block(256, 'x');
  while (write(filler, block.data(), block.size()) > 0) {
  }
  close(filler);
  program.ClickClient(kStartButton);
  ASSERT_TRUE(Eventually([&] { return Marks(program) > 0; })) << "the run did not start";
  for (int i = 0; i < 200; ++i) {
    ASSERT_EQ(kill(program.Pid(), SIGUSR1), 0) << "the program died after " << i << " reports";
    std::this_thread::sleep_for(2ms);
  }
  EXPECT_TRUE(MarksGrow(program)) << "the run stopped while the terminal did not read";
  program.ClickClient(kStopButton);
  Screenshot paused = program.Square();
  ASSERT_TRUE(Eventually([&] {
    std::this_thread::sleep_for(100ms);
    const Screenshot now = program.Square();
    return std::exchange(paused, now) == now;
  })) << "Stop did not pause the run while the terminal did not read";
  program.ClickClient(kStopButton);  // now "Weiter"
  EXPECT_TRUE(MarksGrow(program))
      << "Weiter did not resume the run while the terminal did not read";
  for (int i = 0; i < 500; ++i) kill(program.Pid(), SIGUSR1);
  ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
  const auto status = program.WaitForExit(500ms);
  EXPECT_TRUE(status.has_value()) << "still running half a second after SIGTERM";
  EXPECT_EQ(status.value_or(0), 128 + SIGTERM);
  EXPECT_EQ(program.Stderr(), "");
  close(reader);
}

// In normal use the program prints nothing, and a report is one line on standard output.
TEST(Streams, TheOnlyOutputIsTheReportAskedFor) {
  Program program;
  program.ClickClient(kStartButton);
  ASSERT_TRUE(Eventually([&] { return Marks(program) > 0; })) << "the run did not start";
  EXPECT_EQ(program.Stdout(), "");
  const Readout readout = program.Report();
  EXPECT_EQ(Inconsistency(readout), "") << readout.line;
  EXPECT_EQ(program.UnaskedStdout(), "");
  EXPECT_EQ(program.Stderr(), "");
}

}  // namespace
}  // namespace tamblor::e2e
