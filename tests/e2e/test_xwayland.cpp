// The real program under XWayland (tools/with-display --desktop sway): a native Wayland window
// over it cannot be seen from X, so the sampling goes on beneath it and counts what the
// program's own window shows there, not what the screen shows.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <stdexcept>
#include <string>

#include "tests/e2e/desktop.h"
#include "tests/e2e/program.h"

extern char** environ;

namespace tamblor::e2e {
namespace {

constexpr Point kDiscProbe{100, 100};
constexpr double kBound = 4;
constexpr const char* kAppId = "tamblor-cover";

// A foot terminal, a native Wayland client, all in orange, floated by sway over a rectangle of
// the screen until it is destroyed.
class WaylandCover {
 public:
  WaylandCover(Display* display, Rect root) {
    // Text in the colour of the ground: foot writes its own warnings into the window.
    const char* argv[] = {"foot",
                          "--app-id",
                          kAppId,
                          "--override=colors.background=ff8000",
                          "--override=colors.foreground=ff8000",
                          "--override=cursor.color=ff8000 ff8000",
                          "sleep",
                          "600",
                          nullptr};
    // Its lines of progress on standard error are no finding of the test's.
    posix_spawn_file_actions_t quiet;
    posix_spawn_file_actions_init(&quiet);
    posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
    const int started =
        posix_spawnp(&pid_, "foot", &quiet, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&quiet);
    if (started != 0) throw std::runtime_error("cannot start foot");
    const std::string place =
        "[app_id=\"" + std::string(kAppId) + "\"] floating enable, border none, resize set " +
        std::to_string(root.width) + " " + std::to_string(root.height) +
        ", move absolute position " + std::to_string(root.x) + " " + std::to_string(root.y);
    const Point centre{root.x + root.width / 2, root.y + root.height / 2};
    // Once sway knows the window, until it shows where asked; each command makes foot draw
    // afresh, so that asking at every look could keep it from ever showing.
    const bool placed = Eventually(
        [&] { return SwayCommand(place).find("\"success\": true") != std::string::npos; }, 20s);
    if (!placed || !Eventually(
                       [&] {
                         return GrabScreen(display, {centre.x, centre.y, 1, 1}).At(0, 0) == kOrange;
                       },
                       20s)) {
      End();
      throw std::runtime_error(placed ? "foot does not show where asked" : "sway finds no foot");
    }
  }
  ~WaylandCover() { End(); }
  WaylandCover(const WaylandCover&) = delete;
  WaylandCover& operator=(const WaylandCover&) = delete;

 private:
  void End() {
    kill(pid_, SIGTERM);
    waitpid(pid_, nullptr, 0);
  }
  pid_t pid_ = -1;
};

TEST(XWayland, UnderANativeWaylandWindowTheSamplingGoesOnAndCountsTheWindowsOwnContent) {
  Program program;
  const Screenshot plain = program.Square();
  StartRun(program);
  // Over the centre of the disc and the probe there.
  const Rect over{60, 60, 80, 80};
  const WaylandCover cover(program.XDisplay(), program.ToRoot(over));
  ASSERT_EQ(program.Grab({kDiscProbe.x, kDiscProbe.y, 1, 1}).At(0, 0), kOrange)
      << "foot does not lie over the window";
  const Readout from = Checked(program);
  ASSERT_TRUE(RunsTo(program, Trials(from) + 5000, 20s)) << "the sampling stopped under foot";
  const Readout to = Checked(program);
  const Share share{Trials(to) - Trials(from), *to.hits - *from.hits, DiscShare(plain)};
  std::printf(
      "[ figures  ] under foot: %lld trials, %.4f hits per trial, %.4f expected, %+.1f sigma "
      "(%.4f if what foot covers counted as outside)\n",
      share.trials, share.Observed(), share.expected, share.Sigmas(), DiscShare(plain, over));
  EXPECT_LE(std::abs(share.Sigmas()), kBound) << share;
  EXPECT_EQ(program.Stderr(), "");
}

}  // namespace
}  // namespace tamblor::e2e
