// The real program leaves no trace: traced by strace through a whole run, it creates, opens for
// writing or changes no file, whatever its HOME.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "tests/e2e/program.h"

namespace tamblor::e2e {
namespace {

namespace fs = std::filesystem;

constexpr Point kOkButton{148, 192};  // in the About box's client area

// The calls that can make or change a file.  Opens show in the log whatever their flags; only
// those that may write count.
constexpr char kCalls[] =
    "trace=open,openat,openat2,creat,mkdir,mkdirat,rename,renameat,renameat2,unlink,unlinkat,"
    "link,linkat,symlink,symlinkat,truncate,chmod,fchmodat,chown,fchownat,lchown,utimensat,"
    "utimes,mknod,mknodat";

// Whether a line of the log is an open that cannot write, or one of a terminal or /dev/null.
bool HarmlessOpen(const std::string& line) {
  // strace pads the process id to a width of its own.
  const auto call = line.find_first_not_of(' ', line.find(' '));
  if (call == std::string::npos || line.compare(call, 4, "open") != 0) return false;
  const auto path = line.find('"', call);
  if (path != std::string::npos && line.compare(path + 1, 5, "/dev/") == 0) return true;
  return line.find("O_RDONLY") != std::string::npos && line.find("O_CREAT") == std::string::npos;
}

// The calls of a strace log that may have written a file: any of kCalls but a harmless open.
std::string WritingCalls(const std::string& log) {
  std::istringstream lines(log);
  std::string found;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("+++") != std::string::npos || line.find("---") != std::string::npos) continue;
    if (!HarmlessOpen(line)) found += line + "\n";
  }
  return found;
}

// The log once strace, a grandchild of the program's process, has written it to the end.
std::string FinishedLog(const fs::path& path) {
  std::string log;
  const bool finished = Eventually(
      [&] {
        std::ifstream in(path);
        log.assign(std::istreambuf_iterator<char>(in), {});
        return log.find("+++ exited with") != std::string::npos;
      },
      10s);
  if (!finished) ADD_FAILURE() << "strace did not finish its log";
  return log;
}

// Start, a run with Stop and Weiter, both check marks flipped and back, the About box opened
// and closed, and "Datei" -> "Beenden".
void TourTheProgram(Program& program) {
  StartRun(program);
  program.ClickClient(kStopButton);
  program.ClickClient(kStopButton);
  ASSERT_TRUE(GoesOn(program)) << "Weiter did not resume the run";
  for (int flip = 0; flip < 2; ++flip) {
    program.ChooseMenuItem("Ansicht", 0);
    program.ChooseMenuItem("Ansicht", 1);
  }
  program.ChooseMenuItem("Hilfe", kHilfeInfo);
  std::optional<Program::WindowArea> about;
  ASSERT_TRUE(Eventually([&] { return (about = program.ShownWindow("Info")).has_value(); }, 10s));
  program.ClickRoot({about->client.x + kOkButton.x, about->client.y + kOkButton.y});
  ASSERT_TRUE(Eventually([&] { return !program.ShownWindow("Info"); }, 10s));
  program.ChooseMenuItem("Datei", 1);
}

struct HomeCase {
  const char* name;
  // Sets HOME in the program's process; the folder made for it is given.
  std::function<void(const fs::path&)> setHome;
};

void PrintTo(const HomeCase& home, std::ostream* out) {
  *out << home.name;
}

class NoFilesTest : public ::testing::TestWithParam<HomeCase> {};

TEST_P(NoFilesTest, AWholeRunCreatesOpensForWritingOrChangesNoFile) {
  char pattern[] = "/tmp/tamblor-no-files.XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path root = pattern, home = root / "home", work = root / "work",
                 log = root / "strace.log";
  fs::create_directories(home);
  fs::create_directories(work);
  // LeakSanitizer cannot look at a traced process at its end, and would abort it.
  if (const char* sanitizer = getenv("ASAN_OPTIONS"))
    setenv("ASAN_OPTIONS", (std::string(sanitizer) + ":detect_leaks=0").c_str(), 1);
  {
    // With -D strace traces from a grandchild, so that the process started stays the program's.
    Program program(TAMBLOR_BINARY, [&] {
      GetParam().setHome(home);
      if (chdir(work.c_str()) != 0) _exit(126);
      execlp("strace", "strace", "-D", "-f", "-o", log.c_str(), "-e", kCalls, TAMBLOR_BINARY,
             static_cast<char*>(nullptr));
      _exit(127);
    });
    TourTheProgram(program);
    const auto status = program.WaitForExit(10s);
    ASSERT_TRUE(status.has_value()) << "still running after Beenden";
    EXPECT_EQ(*status, 0);
  }
  EXPECT_EQ(WritingCalls(FinishedLog(log)), "");
  EXPECT_TRUE(fs::is_empty(home)) << "something was made in HOME";
  EXPECT_TRUE(fs::is_empty(work)) << "something was made in the working directory";
  fs::remove_all(root);
}

INSTANTIATE_TEST_SUITE_P(
    , NoFilesTest,
    ::testing::Values(HomeCase{"OwnHome",
                               [](const fs::path& home) { setenv("HOME", home.c_str(), 1); }},
                      HomeCase{"NoHome", [](const fs::path&) { unsetenv("HOME"); }},
                      HomeCase{"EmptyHome", [](const fs::path&) { setenv("HOME", "", 1); }}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tamblor::e2e
