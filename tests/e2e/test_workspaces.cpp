// Workspaces and shading while the program runs (wmctrl, as a pager or a title bar would): the
// sampling pauses while its window is not shown and goes on once it shows again.  Each check
// prints how long the change held the sampling.  The suite runs this binary once per cell.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/desktop.h"
#include "tests/e2e/program.h"

namespace tamblor::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// The guard looks at every 1 ms tick; a report takes a round trip of a signal and a pipe, and
// a loaded machine may keep either a while.
constexpr auto kGuardTick = 1ms;
constexpr auto kReportSlack = 100ms;

void Wmctrl(const std::vector<std::string>& arguments) {
  std::vector<char*> argv{const_cast<char*>("wmctrl")};
  for (const std::string& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    execvp("wmctrl", argv.data());
    _exit(127);
  }
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("wmctrl failed");
}

std::optional<unsigned long> Cardinal(Display* display, ::Window window, const char* name) {
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  std::optional<unsigned long> value;
  if (XGetWindowProperty(display, window, XInternAtom(display, name, False), 0, 1, False,
                         XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data) {
    // Xlib hands 32-bit items over in longs, sign-extended.
    if (format == 32 && count == 1) value = *reinterpret_cast<unsigned long*>(data) & 0xFFFFFFFF;
    XFree(data);
  }
  return value;
}

std::optional<unsigned long> RootCardinal(const Program& program, const char* name) {
  Display* display = program.XDisplay();
  return Cardinal(display, DefaultRootWindow(display), name);
}

std::optional<unsigned long> WindowDesktop(const Program& program) {
  return Cardinal(program.XDisplay(), program.TopLevel(), "_NET_WM_DESKTOP");
}

std::string Id(const Program& program) {
  return std::to_string(program.TopLevel());
}

// Whether the screen shows the window's own content at every probe: the disc, its outline,
// the background or a mark.
bool ShowsItself(const Program& program) {
  for (const Point probe : kProbes) {
    const std::uint32_t rgb = program.Grab({probe.x, probe.y, 1, 1}).At(0, 0);
    if (rgb != kSilver && rgb != kWhite && rgb != kBlack && rgb != kBlue && rgb != kTeal)
      return false;
  }
  return true;
}

// A change of the desktop that takes the window out of sight and brings it back.
struct Change {
  const char* name;
  std::function<void(const Program&)> away, back;
  // What the window manager says once each has taken effect.
  std::function<bool(const Program&)> gone, returned;
};

// Makes the change and its return; the sampling must hold while the window is away and go on
// once the desktop has settled with the window shown.  Prints how long the change held it:
// from the return to the first counted sample after it.
void ExpectHeldAndResumed(Program& program, const Change& change) {
  SCOPED_TRACE(change.name);
  StartRun(program);
  change.away(program);
  ASSERT_TRUE(Eventually([&] { return change.gone(program); }, 10s))
      << "the window manager did not take the window away";
  EXPECT_TRUE(Holds(program)) << "the sampling went on while the window was not shown";
  const long long paused = Trials(Checked(program));
  const auto returned = Clock::now();
  change.back(program);
  // Polled at about a millisecond, as fine as a report's round trip allows.
  std::optional<Clock::time_point> settled, resumed;
  while (!resumed && Clock::now() - returned < 10s) {
    const bool shown = change.returned(program) && ShowsItself(program);
    const long long trials = Trials(Checked(program));
    const auto now = Clock::now();
    if (shown && !settled) settled = now;
    if (trials > paused) resumed = now;
    std::this_thread::sleep_for(1ms);
  }
  ASSERT_TRUE(resumed) << "the sampling did not go on after the window came back";
  // A sample counted before the screen showed the window is fine: the window's own content can
  // come back before the compositor draws it.
  const auto lag = settled ? std::max(*resumed - *settled, Clock::duration::zero()) : 0ms;
  std::printf(
      "[ figures  ] %s: %s: held %.0f ms after the return, resumed %.0f ms after the "
      "desktop settled\n",
      DesktopCell().c_str(), change.name,
      std::chrono::duration<double, std::milli>(*resumed - returned).count(),
      std::chrono::duration<double, std::milli>(lag).count());
  EXPECT_LE(lag, 2 * kGuardTick + kReportSlack) << "the sampling lagged behind the desktop";
  EXPECT_TRUE(GoesOn(program)) << "the sampling stopped again";
  EXPECT_EQ(program.Stderr(), "");
}

// kwin starts with a single workspace.
void EnsureTwoWorkspaces(const Program& program) {
  if (RootCardinal(program, "_NET_NUMBER_OF_DESKTOPS").value_or(1) >= 2) return;
  Wmctrl({"-n", "2"});
  if (!Eventually([&] { return RootCardinal(program, "_NET_NUMBER_OF_DESKTOPS") >= 2ul; }))
    throw std::runtime_error("the window manager kept a single workspace");
}

// mutter under Wayland names no current workspace until another is shown: the first, then.
bool CurrentIs(const Program& program, unsigned long desktop) {
  return RootCardinal(program, "_NET_CURRENT_DESKTOP").value_or(0) == desktop;
}

TEST(Workspaces, AnotherWorkspaceShownHoldsTheSamplingUntilOursIsShownAgain) {
  Program program;
  EnsureTwoWorkspaces(program);
  ASSERT_TRUE(CurrentIs(program, 0));
  ExpectHeldAndResumed(program, {"another workspace shown",
                                 [](const Program&) {
                                   Wmctrl({"-s", "1"});
                                 },
                                 [](const Program&) {
                                   Wmctrl({"-s", "0"});
                                 },
                                 [](const Program& p) { return CurrentIs(p, 1); },
                                 [](const Program& p) { return CurrentIs(p, 0); }});
}

TEST(Workspaces, TheWindowSentToAnotherWorkspaceHoldsTheSamplingUntilItIsBack) {
  Program program;
  EnsureTwoWorkspaces(program);
  ExpectHeldAndResumed(program,
                       {"sent to another workspace",
                        [](const Program& p) {
                          Wmctrl({"-i", "-r", Id(p), "-t", "1"});
                        },
                        [](const Program& p) {
                          Wmctrl({"-i", "-r", Id(p), "-t", "0"});
                        },
                        [](const Program& p) { return WindowDesktop(p) == 1ul && CurrentIs(p, 0); },
                        [](const Program& p) { return WindowDesktop(p) == 0ul; }});
}

// A window on every workspace (_NET_WM_DESKTOP 0xFFFFFFFF) shows whichever is shown.
TEST(Workspaces, AStickyWindowSamplesOnAnotherWorkspace) {
  Program program;
  EnsureTwoWorkspaces(program);
  StartRun(program);
  // As a pager asks for it: not every window manager has a sticky state.
  Xdotool({"set_desktop_for_window", Id(program), "-1"});
  ASSERT_TRUE(Eventually([&] { return WindowDesktop(program) == 0xFFFFFFFFul; }))
      << "the window manager did not put the window on every workspace";
  Wmctrl({"-s", "1"});
  ASSERT_TRUE(Eventually([&] { return CurrentIs(program, 1) && ShowsItself(program); }, 10s))
      << "the sticky window does not show on the other workspace";
  EXPECT_TRUE(GoesOn(program)) << "the sampling stopped on the other workspace";
  EXPECT_EQ(program.Stderr(), "");
}

// Whether the window manager names the state among those it supports.
bool Supports(const Program& program, const char* state) {
  Display* display = program.XDisplay();
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_SUPPORTED", False), 0, 1024, False, XA_ATOM,
                         &type, &format, &count, &after, &data) != Success ||
      !data)
    return false;
  const auto* atoms = reinterpret_cast<const Atom*>(data);
  const bool found =
      std::find(atoms, atoms + count, XInternAtom(display, state, False)) != atoms + count;
  XFree(data);
  return found;
}

TEST(Workspaces, ShadedHoldsTheSamplingUntilUnshaded) {
  Program program;
  if (!Supports(program, "_NET_WM_STATE_SHADED"))
    GTEST_SKIP() << "the window manager does not shade windows";
  ExpectHeldAndResumed(program,
                       {"shaded",
                        [](const Program& p) {
                          Wmctrl({"-i", "-r", Id(p), "-b", "add,shaded"});
                        },
                        [](const Program& p) {
                          Wmctrl({"-i", "-r", Id(p), "-b", "remove,shaded"});
                        },
                        [](const Program& p) { return p.HasState("_NET_WM_STATE_SHADED"); },
                        [](const Program& p) { return !p.HasState("_NET_WM_STATE_SHADED"); }});
}

// matchbox puts every window on workspace 1 of the one it counts: a number beyond the count names
// no workspace and hides nothing.
TEST(Workspaces, AWorkspaceBeyondTheCountHidesNothing) {
  Program program;
  const auto count = RootCardinal(program, "_NET_NUMBER_OF_DESKTOPS");
  const auto desktop = WindowDesktop(program);
  if (!count || !desktop || *desktop < *count || *desktop == 0xFFFFFFFFul)
    GTEST_SKIP() << "the window manager puts the window on a workspace it counts";
  StartRun(program);
  EXPECT_TRUE(GoesOn(program)) << "the sampling holds on workspace " << *desktop << " of "
                               << *count;
  EXPECT_EQ(program.Stderr(), "");
}

}  // namespace
}  // namespace tamblor::e2e
