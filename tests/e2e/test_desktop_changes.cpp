// The visibility guard while the desktop changes under the running program: a compositor
// started, ended and started again, the Composite overlay window taken and released, the window
// manager replaced, killed and started again, the screen made smaller and back.  After each
// change the sampling must go on once the desktop has settled, covers over a probe must still
// hold it, and nothing may show on stderr.  Each change prints how long it held the sampling.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xcomposite.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <list>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "tests/e2e/desktop.h"
#include "tests/e2e/program.h"

namespace tamblor::e2e {
namespace {

using Clock = std::chrono::steady_clock;
using Strings = std::vector<std::string>;

constexpr Point kDiscProbe{100, 100};

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

std::string Environment(const char* name) {
  const char* value = std::getenv(name);
  return value ? value : "";
}

pid_t PidFromEnvironment(const char* name) {
  return static_cast<pid_t>(std::atol(Environment(name).c_str()));
}

// How long the cell was given to settle once it had announced itself.
std::chrono::milliseconds CellSettle() {
  const std::string seconds = Environment("TAMBLOR_DESKTOP_SETTLE");
  return std::chrono::milliseconds(seconds.empty() ? 500 : std::lround(std::stod(seconds) * 1000));
}

// The NUL-separated strings of a /proc file of a process.
Strings ProcStrings(pid_t pid, const char* file) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/" + file, std::ios::binary);
  const std::string text{std::istreambuf_iterator<char>(in), {}};
  Strings strings;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = std::min(text.find('\0', at), text.size());
    strings.push_back(text.substr(at, end - at));
    at = end + 1;
  }
  return strings;
}

bool Installed(const std::string& program) {
  return std::system(("command -v " + program + " >/dev/null 2>&1").c_str()) == 0;
}

// A process of the test's own in a process group of its own, its output dropped; the group is
// ended with it.
class Spawned {
 public:
  explicit Spawned(const Strings& argv, const std::optional<Strings>& environment = std::nullopt) {
    std::vector<char*> args, env;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    if (environment)
      for (const std::string& e : *environment) env.push_back(const_cast<char*>(e.c_str()));
    env.push_back(nullptr);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    for (int fd : {0, 1, 2})
      posix_spawn_file_actions_addopen(&files, fd, "/dev/null", fd ? O_WRONLY : O_RDONLY, 0);
    const int failed = posix_spawnp(&pid_, args[0], &files, &attributes, args.data(),
                                    environment ? env.data() : environ);
    posix_spawn_file_actions_destroy(&files);
    posix_spawnattr_destroy(&attributes);
    if (failed) throw std::runtime_error("cannot start " + argv[0]);
  }
  ~Spawned() { Stop(); }
  Spawned(const Spawned&) = delete;
  Spawned& operator=(const Spawned&) = delete;

  void Stop(int signal = SIGTERM) {
    if (pid_ <= 0) return;
    kill(-pid_, signal);
    int status = 0;
    const bool ended = Eventually([&] { return waitpid(pid_, &status, WNOHANG) == pid_; }, 5s);
    if (!ended) {
      kill(-pid_, SIGKILL);
      waitpid(pid_, &status, 0);
    }
    pid_ = -1;
  }

 private:
  pid_t pid_ = -1;
};

// Ends a process the harness started; throws when it does not end within a few seconds.
void EndProcess(pid_t pid, int signal = SIGTERM) {
  if (pid <= 0 || kill(pid, signal) != 0) throw std::runtime_error("no such process to end");
  if (!Eventually([&] { return kill(pid, 0) != 0 || waitpid(pid, nullptr, WNOHANG) == pid; }, 5s))
    throw std::runtime_error("the process did not end");
}

::Window SelectionOwner(Display* display, const char* selection) {
  return XGetSelectionOwner(display, XInternAtom(display, selection, False));
}

Point RootSize(Display* display) {
  ::Window root;
  int x, y;
  unsigned int width = 0, height = 0, border, depth;
  XGetGeometry(display, DefaultRootWindow(display), &root, &x, &y, &width, &height, &border,
               &depth);
  return {static_cast<int>(width), static_cast<int>(height)};
}

// One change of the desktop: what makes it, when the desktop has taken it in, and how long it
// may then take to settle.
struct Change {
  std::string name;
  std::function<void()> make;
  std::function<bool()> done;
  std::chrono::milliseconds settle;
  // Whether our window's content reaches the screen afterwards; where it does not, the sampling
  // may hold and nothing is checked until the next change.
  bool shows = true;
};

// Covers of both kinds over the disc's probe hold the sampling, and it goes on once they are gone.
void ExpectCoversHold(Program& program) {
  for (const Stacking stacking : {Stacking::kOverAll, Stacking::kManagedOnTop}) {
    SCOPED_TRACE(stacking == Stacking::kOverAll ? "override-redirect cover"
                                                : "managed top-most cover");
    {
      const Cover cover(program.ToRoot(Rect{kDiscProbe.x - 10, kDiscProbe.y - 10, 21, 21}), kOrange,
                        stacking);
      ASSERT_TRUE(Eventually([&] {
        return program.Grab({kDiscProbe.x, kDiscProbe.y, 1, 1}).At(0, 0) == kOrange;
      })) << "the cover does not show over the window";
      EXPECT_TRUE(Holds(program)) << "the sampling went on under the cover";
    }
    EXPECT_TRUE(GoesOn(program)) << "the sampling did not go on after the cover left";
  }
}

// Makes the change while the program samples, and reports every 10 ms until the desktop has
// settled and the sampling has gone on by 50 samples.  Prints the longest time without a new
// sample from the change on, and how long after the desktop settled the sampling went on.
void ExpectGoesOnAfter(Program& program, const Change& change) {
  SCOPED_TRACE(change.name);
  long long last = Trials(Checked(program));
  const auto made = Clock::now();
  change.make();
  auto lastSample = made;
  Clock::duration longest{};
  std::optional<Clock::time_point> doneAt, settledAt, onAt;
  std::optional<long long> settledTrials;
  const auto end = made + 60s;
  while (Clock::now() < end) {
    const long long trials = Trials(Checked(program));
    const auto now = Clock::now();
    if (trials > last) {
      longest = std::max(longest, now - lastSample);
      lastSample = now;
      last = trials;
      if (settledAt && !onAt) onAt = now;
    }
    if (!doneAt && change.done()) doneAt = now;
    if (doneAt && !settledAt && now - *doneAt >= change.settle) {
      settledAt = now;
      settledTrials = trials;
    }
    if (settledTrials && trials >= *settledTrials + 50) break;
    if (settledAt && (!change.shows || now - *settledAt > 3s)) break;
    std::this_thread::sleep_for(10ms);
  }
  ASSERT_TRUE(doneAt) << "the desktop did not take the change in";
  longest = std::max(longest, Clock::now() - lastSample);
  std::string after = "the window's content not on the screen, not checked";
  if (change.shows)
    after = onAt ? "on " + std::to_string(std::lround(Milliseconds(*onAt - *settledAt))) +
                       " ms after settling"
                 : "not on after settling";
  std::printf("[ figures  ] change: %s: %s: held %.0f ms at most, %s\n", DesktopCell().c_str(),
              change.name.c_str(), Milliseconds(longest), after.c_str());
  std::fflush(stdout);
  if (!change.shows) return;
  ASSERT_TRUE(settledTrials && last >= *settledTrials + 50)
      << "the sampling did not go on within 3 s of the desktop settling";
  ExpectCoversHold(program);
}

void ExpectEveryChangeKeepsTheGuard(Program& program, const std::vector<Change>& changes) {
  StartRun(program);
  for (const Change& change : changes) {
    ExpectGoesOnAfter(program, change);
    if (::testing::Test::HasFatalFailure()) return;
  }
  EXPECT_EQ(program.Stderr(), "");
}

class Changes : public ::testing::Test {
 protected:
  Display* display_ = nullptr;
  void SetUp() override {
    display_ = XOpenDisplay(nullptr);
    ASSERT_NE(display_, nullptr);
  }
  void TearDown() override { XCloseDisplay(display_); }

  ::Window WmOwner() const { return SelectionOwner(display_, "WM_S0"); }
  // The running manager: the owner of WM_S0, or else the EWMH check window that names itself;
  // None for none.
  ::Window ManagerWindow() const {
    if (const ::Window owner = WmOwner()) return owner;
    const ::Window check = CheckWindow(DefaultRootWindow(display_));
    return check && CheckWindow(check) == check ? check : None;
  }
  ::Window CmOwner() const { return SelectionOwner(display_, "_NET_WM_CM_S0"); }

 private:
  ::Window CheckWindow(::Window on) const {
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    ::Window named = None;
    if (XGetWindowProperty(display_, on, XInternAtom(display_, "_NET_SUPPORTING_WM_CHECK", False),
                           0, 1, False, XA_WINDOW, &type, &format, &count, &after,
                           &data) == Success &&
        data) {
      if (format == 32 && count == 1) named = *reinterpret_cast<::Window*>(data);
      XFree(data);
    }
    return named;
  }
};

// picom as the openbox cells run it, started while the program samples, ended by its PID and
// started again.
TEST_F(Changes, ACompositorStartedEndedAndStartedAgain) {
  if (!Installed("picom")) {
    // Where every desktop was installed, a missing picom is a fault of the set-up.
    if (std::getenv("TAMBLOR_REQUIRE_DESKTOPS")) FAIL() << "picom is not installed";
    GTEST_SKIP() << "picom is not installed";
  }
  Program program;
  std::optional<Spawned> picom;
  const auto start = [&] { picom.emplace(Strings{"picom", "--backend", "xrender"}); };
  const auto running = [&] { return CmOwner() != None; };
  const auto ended = [&] { return CmOwner() == None; };
  std::vector<Change> changes;
  if (const pid_t cells = PidFromEnvironment("TAMBLOR_COMPOSITOR_PID"))
    changes.push_back({"the cell's compositor ended", [=] { EndProcess(cells); }, ended, 500ms});
  changes.push_back({"picom started", start, running, 1s});
  changes.push_back({"picom ended", [&] { picom.reset(); }, ended, 500ms});
  changes.push_back({"picom started again", start, running, 1s});
  ExpectEveryChangeKeepsTheGuard(program, changes);
}

// A client that only takes the overlay window, as a compositor does at its start.  Where no
// compositor draws into it the screen stands still under it and our window's content may be
// nowhere to read, so only the release is checked.
TEST_F(Changes, TheOverlayWindowTakenAndReleased) {
  Program program;
  Display* holder = XOpenDisplay(nullptr);
  ASSERT_NE(holder, nullptr);
  bool taken = false;
  const auto take = [&] {
    XCompositeGetOverlayWindow(holder, DefaultRootWindow(holder));
    XSync(holder, False);
    taken = true;
  };
  const auto release = [&] {
    XCompositeReleaseOverlayWindow(holder, DefaultRootWindow(holder));
    XSync(holder, False);
    taken = false;
  };
  ExpectEveryChangeKeepsTheGuard(
      program, {{"the overlay window taken", take, [&] { return taken; }, 200ms, false},
                {"the overlay window released", release, [&] { return !taken; }, 200ms},
                {"the overlay window taken again", take, [&] { return taken; }, 200ms, false},
                {"the overlay window released again", release, [&] { return !taken; }, 200ms}});
  XCloseDisplay(holder);
}

// The cell's window manager, as with-display started it: its command line and environment.
struct Manager {
  Strings argv, environment;
  bool ownBus = false;  // started under dbus-run-session, whose bus ends with it

  // The same manager started anew, with `extra` arguments; under a bus of its own where the
  // cell gave it one, since the old bus may end with the old manager.
  Strings Command(const Strings& extra) const {
    Strings command;
    if (ownBus) command = {"dbus-run-session", "--"};
    command.insert(command.end(), argv.begin(), argv.end());
    for (const std::string& e : extra)
      if (std::find(argv.begin(), argv.end(), e) == argv.end()) command.push_back(e);
    return command;
  }
};

Manager CellManager(pid_t pid) {
  Manager m{ProcStrings(pid, "cmdline"), {}, false};
  for (const std::string& e : ProcStrings(pid, "environ")) {
    if (e.starts_with("DBUS_SESSION_BUS_ADDRESS=")) {
      m.ownBus = true;
      continue;
    }
    m.environment.push_back(e);
  }
  if (m.argv.empty()) throw std::runtime_error("the window manager's command line is unknown");
  return m;
}

// Replaced by a manager of its kind (--replace) where it owns WM_S0, then killed and started
// again.
TEST_F(Changes, TheManagerReplacedThenKilledAndStartedAgain) {
  const pid_t cells = PidFromEnvironment("TAMBLOR_WM_PID");
  if (!cells) GTEST_SKIP() << "no window manager runs";
  const Manager manager = CellManager(cells);
  Program program;
  std::optional<Spawned> replacement;
  ::Window before = ManagerWindow();
  // A compositing manager composites again once it has replaced the old one.
  const bool composited = CmOwner() != None;
  const auto replaced = [&] {
    const ::Window now = ManagerWindow();
    return now != None && now != before && (CmOwner() != None) == composited;
  };
  const auto start = [&](const Strings& extra) {
    before = ManagerWindow();
    replacement.emplace(manager.Command(extra), manager.environment);
  };
  std::vector<Change> changes;
  if (WmOwner() != None)
    changes.push_back(
        {"the manager replaced", [&] { start({"--replace"}); }, replaced, CellSettle()});
  changes.push_back({"the manager killed",
                     [&] { replacement ? replacement.reset() : EndProcess(cells); },
                     [&] { return ManagerWindow() == None; }, 500ms});
  changes.push_back({"the manager started again", [&] { start({}); }, replaced, CellSettle()});
  ExpectEveryChangeKeepsTheGuard(program, changes);
}

// The cell's manager, ended while the program's window is not shown (minimised, or on a
// workspace not shown), killed and by SIGTERM: the server shows the window, and what the
// manager wrote on it and on the root is left behind.  A manager of the cell's kind is then
// started again, which may hide the window once more as the old one left it; shown again by
// it, the window samples.
class ManagerEnded : public Changes {
 protected:
  void ExpectSamplesOnceEndedWhileHidden(const std::string& hidden,
                                         const std::function<void()>& hide,
                                         const std::function<bool()>& isHidden,
                                         const std::function<void()>& show) {
    const pid_t cells = PidFromEnvironment("TAMBLOR_WM_PID");
    if (!cells) GTEST_SKIP() << "no window manager runs";
    const Manager manager = CellManager(cells);
    Program program;
    program_ = &program;
    std::optional<Spawned> replacement;
    ::Window before = None;
    const auto end = [&](int signal) {
      return [&, signal] { replacement ? replacement->Stop(signal) : EndProcess(cells, signal); };
    };
    const auto ended = [&] { return ManagerWindow() == None && Viewable(); };
    const auto start = [&] {
      before = ManagerWindow();
      replacement.emplace(manager.Command({}), manager.environment);
    };
    const auto started = [&] { return ManagerWindow() != None && ManagerWindow() != before; };
    std::vector<Change> changes;
    for (const auto& [how, signal] : {std::pair{"killed", SIGKILL}, std::pair{"ended", SIGTERM}}) {
      changes.push_back({hidden, hide, isHidden, 200ms, false});
      changes.push_back(
          {std::string("the manager ") + how + " " + hidden, end(signal), ended, 500ms});
      changes.push_back({"the manager started again", start, started, CellSettle(), false});
      changes.push_back({"shown again by it", show, [&] { return Viewable(); }, 500ms});
    }
    ExpectEveryChangeKeepsTheGuard(program, changes);
  }

  bool Viewable() const {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display_, program_->TopLevel(), &attributes) &&
           attributes.map_state == IsViewable && !Hidden();
  }
  bool Hidden() const {
    const Atom hidden = XInternAtom(display_, "_NET_WM_STATE_HIDDEN", False);
    const Atom wmState = XInternAtom(display_, "WM_STATE", False);
    const auto states = Property(display_, program_->TopLevel(), "_NET_WM_STATE", XA_ATOM);
    const auto state = Property(display_, program_->TopLevel(), "WM_STATE", wmState);
    return ManagerWindow() != None &&
           (std::find(states.begin(), states.end(), hidden) != states.end() ||
            (!state.empty() && state[0] == IconicState));
  }
  unsigned long RootCardinal(const char* name) const {
    const auto values = Property(display_, DefaultRootWindow(display_), name, XA_CARDINAL);
    return values.empty() ? 0 : values[0] & 0xFFFFFFFF;
  }
  std::string Id() const { return std::to_string(program_->TopLevel()); }

  Program* program_ = nullptr;
};

TEST_F(ManagerEnded, WhileMinimised) {
  ExpectSamplesOnceEndedWhileHidden(
      "while minimised",
      [&] {
        Xdotool({"windowminimize", Id()});
      },
      [&] { return Hidden(); },
      [&] {
        Xdotool({"windowactivate", Id()});
      });
}

TEST_F(ManagerEnded, WhileAnotherWorkspaceIsShown) {
  // kwin starts with a single workspace; each new manager keeps the number the root names.
  const auto another = [&] {
    if (RootCardinal("_NET_NUMBER_OF_DESKTOPS") < 2) Xdotool({"set_num_desktops", "2"});
    Xdotool({"set_desktop", "1"});
  };
  ExpectSamplesOnceEndedWhileHidden(
      "while another workspace is shown", another,
      [&] { return RootCardinal("_NET_CURRENT_DESKTOP") == 1; },
      [&] {
        Xdotool({"set_desktop", "0"});
      });
}

// xfwm4 switches its compositor by a manager of its own kind that replaces it.
TEST_F(Changes, XfwmsCompositorSwitchedOffAndOn) {
  const pid_t cells = PidFromEnvironment("TAMBLOR_WM_PID");
  if (!cells) GTEST_SKIP() << "no window manager runs";
  Manager manager = CellManager(cells);
  if (manager.argv.empty() || manager.argv[0].find("xfwm4") == std::string::npos)
    GTEST_SKIP() << "the window manager is not xfwm4";
  std::erase_if(manager.argv, [](const std::string& a) { return a.starts_with("--compositor"); });
  Program program;
  // Each replaced one ends by itself.
  std::list<Spawned> replacements;
  ::Window before = WmOwner();
  const auto switchTo = [&](bool on) {
    return [&, on] {
      before = WmOwner();
      replacements.emplace_back(
          manager.Command({"--replace", on ? "--compositor=on" : "--compositor=off"}),
          manager.environment);
    };
  };
  const auto composites = [&](bool on) {
    return
        [&, on] { return WmOwner() != None && WmOwner() != before && (CmOwner() != None) == on; };
  };
  const bool on = CmOwner() != None;
  ExpectEveryChangeKeepsTheGuard(
      program, {{on ? "the compositor switched off" : "the compositor switched on", switchTo(!on),
                 composites(!on), CellSettle()},
                {on ? "the compositor switched on" : "the compositor switched off", switchTo(on),
                 composites(on), CellSettle()},
                {on ? "the compositor switched off again" : "the compositor switched on again",
                 switchTo(!on), composites(!on), CellSettle()}});
}

// Xvfb's screen made smaller than it started, the window wholly inside it, and back.
TEST_F(Changes, TheScreenMadeSmallerAndBack) {
  Program program;
  const Point full = RootSize(display_);
  const auto resize = [](Point size) {
    return [size] {
      // xrandr reports BadValue for the output that no longer fits, yet the screen changes.
      const std::string command = "xrandr --fb " + std::to_string(size.x) + "x" +
                                  std::to_string(size.y) + " >/dev/null 2>&1";
      std::system(command.c_str());
    };
  };
  const auto sized = [&](Point size) { return [&, size] { return RootSize(display_) == size; }; };
  const Point small{800, 600};
  const Point corner = program.ToRoot(Point{358, 239});
  ASSERT_LT(corner.x, small.x);
  ASSERT_LT(corner.y, small.y);
  ExpectEveryChangeKeepsTheGuard(
      program, {{"the screen made smaller", resize(small), sized(small), 500ms},
                {"the screen made its first size again", resize(full), sized(full), 500ms}});
}

}  // namespace
}  // namespace tamblor::e2e
