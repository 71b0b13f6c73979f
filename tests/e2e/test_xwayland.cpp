// The real program under XWayland (tools/with-display --desktop sway, gnome-wayland or
// plasma-wayland): a native Wayland window over it cannot be seen from X, so the sampling goes on
// beneath it and counts what the program's own window shows there, not what the screen shows.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <string>
#include <vector>

#include "tests/e2e/desktop.h"
#include "tests/e2e/program.h"

extern char** environ;

namespace tamblor::e2e {
namespace {

constexpr Point kDiscProbe{100, 100};
constexpr double kBound = 4;
constexpr const char* kAppId = "tamblor-cover";
constexpr int kAnsichtVordergrund = 0;

// Raises the window of this app id, which shows at this point of the screen, above the focused
// one, as a user would (e2e_compositor raise).
void RaiseInCompositor(const char* appId, Point at) {
  const std::string command = std::string(TAMBLOR_COMPOSITOR) + " raise " + appId + " " +
                              std::to_string(at.x) + " " + std::to_string(at.y);
  if (std::system(command.c_str()) != 0)
    throw std::runtime_error("cannot raise " + std::string(appId));
}

// A native Wayland window all in orange (e2e_wayland_cover) over a rectangle of the screen until
// it is destroyed: sway floats it there; mutter and KWin place a Wayland window themselves, so
// there it is fullscreen, over all of the screen.
class WaylandCover {
 public:
  WaylandCover(Display* display, Rect root) {
    std::vector<const char*> argv = {TAMBLOR_WAYLAND_COVER, kAppId};
    if (!SwayRuns()) argv.push_back("--fullscreen");
    argv.push_back(nullptr);
    if (posix_spawn(&pid_, TAMBLOR_WAYLAND_COVER, nullptr, nullptr, const_cast<char**>(argv.data()),
                    environ) != 0)
      throw std::runtime_error("cannot start e2e_wayland_cover");
    const std::string place =
        "[app_id=\"" + std::string(kAppId) + "\"] floating enable, border none, resize set " +
        std::to_string(root.width) + " " + std::to_string(root.height) +
        ", move absolute position " + std::to_string(root.x) + " " + std::to_string(root.y);
    const Point centre{root.x + root.width / 2, root.y + root.height / 2};
    const auto shown = [&] {
      return GrabScreen(display, {centre.x, centre.y, 1, 1}).At(0, 0) == kOrange;
    };
    // Once sway knows the window, until it shows where asked; each command makes the window
    // draw afresh, so that asking at every look could keep it from ever showing.
    const bool placed =
        !SwayRuns() ||
        Eventually(
            [&] { return SwayCommand(place).find("\"success\": true") != std::string::npos; }, 20s);
    // mutter and KWin keep it below the focused window: once it shows beside the program's
    // window, in a corner of the screen, it is raised as a user would raise it.
    constexpr Point kCorner{2, 2};
    if (!SwayRuns() &&
        Eventually(
            [&] {
              return GrabScreen(display, {kCorner.x, kCorner.y, 1, 1}).At(0, 0) == kOrange;
            },
            20s))
      RaiseInCompositor(kAppId, kCorner);
    if (!placed || !Eventually(shown, 20s)) {
      End();
      throw std::runtime_error(placed ? "the Wayland window does not show where asked"
                                      : "sway finds no Wayland window");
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
  // Where the program's window stays on top, mutter keeps it above a fullscreen window even
  // when that is clicked.
  if (DesktopCell() == "gnome-wayland") {
    program.ChooseMenuItem("Ansicht", kAnsichtVordergrund);
    ASSERT_TRUE(Eventually([&] { return !program.OnTop(); })) << "stay-on-top stays";
  }
  // Over the centre of the disc and the probe there; a fullscreen cover is over all of it.
  const Rect over = SwayRuns() ? Rect{60, 60, 80, 80} : Rect{0, 0, 200, 200};
  const WaylandCover cover(program.XDisplay(), program.ToRoot(over));
  ASSERT_EQ(program.Grab({kDiscProbe.x, kDiscProbe.y, 1, 1}).At(0, 0), kOrange)
      << "the Wayland window does not lie over the program's";
  const Readout from = Checked(program);
  ASSERT_TRUE(RunsTo(program, Trials(from) + 5000, 20s))
      << "the sampling stopped under the Wayland window";
  const Readout to = Checked(program);
  const Share share{Trials(to) - Trials(from), *to.hits - *from.hits, DiscShare(plain)};
  std::printf(
      "[ figures  ] under the Wayland window: %lld trials, %.4f hits per trial, %.4f expected, "
      "%+.1f sigma "
      "(%.4f if what it covers counted as outside)\n",
      share.trials, share.Observed(), share.expected, share.Sigmas(), DiscShare(plain, over));
  EXPECT_LE(std::abs(share.Sigmas()), kBound) << share;
  EXPECT_EQ(program.Stderr(), "");
}

}  // namespace
}  // namespace tamblor::e2e
