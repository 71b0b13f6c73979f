// The real program under XWayland (tools/with-display --desktop sway, gnome-wayland or
// plasma-wayland): a native Wayland window over it cannot be seen from X, so the sampling goes on
// beneath it and counts what the program's own window shows there, not what the screen shows.
#include <gtest/gtest.h>

#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <systemd/sd-bus.h>
#include <unistd.h>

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

// A click of the pointer of mutter's own, at a point of the screen: mutter's remote desktop moves
// it by steps only, first as far up and left as the screen goes.
void ClickInMutter(Point at) {
  constexpr const char* kService = "org.gnome.Mutter.RemoteDesktop";
  constexpr const char* kSession = "org.gnome.Mutter.RemoteDesktop.Session";
  sd_bus* bus = nullptr;
  if (sd_bus_open_user(&bus) < 0) throw std::runtime_error("no session bus");
  sd_bus_message* reply = nullptr;
  const char* path = nullptr;
  bool clicked = sd_bus_call_method(bus, kService, "/org/gnome/Mutter/RemoteDesktop", kService,
                                    "CreateSession", nullptr, &reply, "") >= 0 &&
                 sd_bus_message_read(reply, "o", &path) > 0;
  const std::string session = clicked ? path : "";
  sd_bus_message_unref(reply);
  const auto call = [&](const char* method, const char* types, auto... arguments) {
    clicked = clicked && sd_bus_call_method(bus, kService, session.c_str(), kSession, method,
                                            nullptr, nullptr, types, arguments...) >= 0;
  };
  constexpr int kLeftButton = 0x110;
  call("Start", "");
  call("NotifyPointerMotionRelative", "dd", -1e4, -1e4);
  call("NotifyPointerMotionRelative", "dd", static_cast<double>(at.x), static_cast<double>(at.y));
  call("NotifyPointerButton", "ib", kLeftButton, 1);
  call("NotifyPointerButton", "ib", kLeftButton, 0);
  call("Stop", "");
  sd_bus_flush_close_unref(bus);
  if (!clicked) throw std::runtime_error("mutter's remote desktop does not click");
}

// Keeps the window of this app id above the others, as its window menu's "Keep Above" does: KWin
// keeps a new window below the focused one, and only its scripts reach its windows from outside.
void KeepAboveInKWin(const char* appId) {
  char path[] = "/tmp/tamblor-keep-above.XXXXXX";
  const int file = mkstemp(path);
  if (file < 0) throw std::runtime_error("mkstemp failed");
  const std::string script = "workspace.clientList().forEach(function (c) { if (c.caption == \"" +
                             std::string(appId) + "\") c.keepAbove = true; });\n";
  const bool written =
      write(file, script.data(), script.size()) == static_cast<ssize_t>(script.size());
  close(file);
  const std::string call =
      "gdbus call --session --dest org.kde.KWin --object-path /Scripting --method "
      "org.kde.kwin.Scripting.";
  const bool ran =
      written && std::system((call + "loadScript " + path + " tamblor-keep-above >/dev/null && " +
                              call + "start >/dev/null")
                                 .c_str()) == 0;
  unlink(path);
  if (!ran) throw std::runtime_error("KWin runs no script");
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
            20s)) {
      if (DesktopCell() == "plasma-wayland") KeepAboveInKWin(kAppId);
      if (DesktopCell() == "gnome-wayland") ClickInMutter(kCorner);
    }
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
