// The real program when its X server goes away in the middle of a run.  The test kills the
// display it runs on, so it is a binary of its own.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/program.h"

namespace tamblor::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The X server that with-display started: our sibling, a child of the same shell.
pid_t XServer() {
  for (const auto& entry : std::filesystem::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    // pid (comm) state ppid ...
    const auto open = line.find('('), close = line.rfind(')');
    if (open == std::string::npos || close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 1));
    char state;
    pid_t parent;
    rest >> state >> parent;
    if (line.substr(open + 1, close - open - 1) == "Xvfb" && parent == getppid())
      return std::stoi(line.substr(0, open));
  }
  return 0;
}

TEST(DisplayLoss, EndsTheProgramWithinASecondWithOneLineOnStandardErrorAndAFailureStatus) {
  const pid_t server = XServer();
  ASSERT_GT(server, 0) << "no Xvfb of with-display found";
  Program program;
  program.ClickClient(kStartButton);
  const auto running = Clock::now() + 5s;
  while (!program.Report().trials) {
    ASSERT_LT(Clock::now(), running) << "the run did not start";
    std::this_thread::sleep_for(10ms);
  }

  ASSERT_EQ(kill(server, SIGKILL), 0);
  // From here on nothing may talk to the server.
  program.AbandonDisplay();
  const auto status = program.WaitForExit(1s);
  ASSERT_TRUE(status.has_value()) << "still running a second after the server went";
  EXPECT_FALSE(program.Signalled()) << "died by signal " << *status - 128;
  EXPECT_NE(*status, 0);
  const std::string error = program.Stderr();
  EXPECT_TRUE(error.ends_with('\n') && std::count(error.begin(), error.end(), '\n') == 1)
      << "not one line on standard error: " << error;
  EXPECT_EQ(program.UnaskedStdout(), "");
}

}  // namespace
}  // namespace tamblor::e2e
