// The real program where its requests race with the window manager: a manager that maps each
// window late and announces itself in no way, one started under the running program, and the
// manager's frame destroyed under a running window.  No X error may end the program or show on
// standard error.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "tests/e2e/program.h"

namespace tamblor::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr int kAnsichtVordergrund = 0;
constexpr Point kAboutOk{148, 192};  // the centre of "OK" in the About box's client area

int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

// A window manager of the test's own, on a connection of its own: it takes the root's
// redirection but owns no selection and sets no property, grants every configure request at once
// and maps each window `delay` after it asked, from a thread of its own until destroyed.
class LateManager {
 public:
  explicit LateManager(std::chrono::milliseconds delay) : delay_(delay) {
    XSetErrorHandler(IgnoreXError);
    display_ = XOpenDisplay(nullptr);
    if (!display_) throw std::runtime_error("cannot open the display; run under with-display");
    XSelectInput(display_, DefaultRootWindow(display_), SubstructureRedirectMask);
    XSync(display_, False);
    thread_ = std::thread([this] { Run(); });
  }
  ~LateManager() {
    stop_ = true;
    thread_.join();
    XCloseDisplay(display_);
  }
  LateManager(const LateManager&) = delete;
  LateManager& operator=(const LateManager&) = delete;

  long long Mapped() const { return mapped_; }

 private:
  struct Pending {
    ::Window window;
    Clock::time_point due;
  };

  void Run() {
    std::vector<Pending> pending;
    while (!stop_) {
      while (XPending(display_)) {
        XEvent event;
        XNextEvent(display_, &event);
        if (event.type == MapRequest)
          pending.push_back({event.xmaprequest.window, Clock::now() + delay_});
        if (event.type == ConfigureRequest) Grant(event.xconfigurerequest);
      }
      const auto now = Clock::now();
      std::erase_if(pending, [&](const Pending& p) {
        if (p.due > now) return false;
        XMapWindow(display_, p.window);
        ++mapped_;
        return true;
      });
      XFlush(display_);
      std::this_thread::sleep_for(5ms);
    }
  }

  void Grant(const XConfigureRequestEvent& request) {
    XWindowChanges changes{};
    changes.x = request.x;
    changes.y = request.y;
    changes.width = request.width;
    changes.height = request.height;
    changes.border_width = request.border_width;
    changes.sibling = request.above;
    changes.stack_mode = request.detail;
    XConfigureWindow(display_, request.window, static_cast<unsigned>(request.value_mask), &changes);
  }

  Display* display_ = nullptr;
  std::chrono::milliseconds delay_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<long long> mapped_{0};
};

// The window manager's frame around a top-level window: its parent below the root.
::Window FrameOf(Display* display, ::Window window) {
  ::Window root, parent = 0, *children = nullptr;
  unsigned int count = 0;
  if (!XQueryTree(display, window, &root, &parent, &children, &count)) return 0;
  if (children) XFree(children);
  return parent == root ? 0 : parent;
}

// SIGTERM ends a program whose event loop still runs at once, with 128 + SIGTERM.
void ExpectEndsOnSigterm(Program& program) {
  ASSERT_EQ(kill(program.Pid(), SIGTERM), 0);
  const auto status = program.WaitForExit(1s);
  ASSERT_TRUE(status.has_value()) << "still running a second after SIGTERM";
  EXPECT_EQ(*status, 128 + SIGTERM);
}

// The title of the window that has the keyboard.
std::string FocusedTitle(Display* display) {
  ::Window focus = None;
  int revert = 0;
  XGetInputFocus(display, &focus, &revert);
  char* name = nullptr;
  const std::string title =
      focus > PointerRoot && XFetchName(display, focus, &name) && name ? name : "";
  if (name) XFree(name);
  return title;
}

// Opens the About box by its menu item and closes it by OK; the sampling goes on afterwards.
// With `focused`, the box must have the keyboard.
void OpenAndCloseTheAboutBox(Program& program, bool focused = false) {
  program.ChooseMenuItem("Hilfe", kHilfeInfo);
  std::optional<Program::WindowArea> about;
  ASSERT_TRUE(Eventually([&] { return (about = program.ShownWindow("Info")).has_value(); }))
      << "the About box did not open";
  if (focused) {
    EXPECT_TRUE(Eventually([&] { return FocusedTitle(program.XDisplay()) == "Info"; }))
        << "the About box did not get the keyboard";
  }
  program.ClickRoot({about->client.x + kAboutOk.x, about->client.y + kAboutOk.y});
  ASSERT_TRUE(Eventually([&] { return !program.ShownWindow("Info"); }))
      << "OK did not close the About box";
  EXPECT_TRUE(GoesOn(program)) << "the sampling did not go on after the About box";
}

// Switches "immer im Vordergrund" off and on again; the window's state follows the check mark.
void SwitchStayOnTopOffAndOn(Program& program) {
  for (const bool onTop : {false, true}) {
    program.ChooseMenuItem("Ansicht", kAnsichtVordergrund);
    EXPECT_TRUE(Eventually([&] { return program.OnTop() == onTop; }))
        << "_NET_WM_STATE_ABOVE does not follow the check mark";
    EXPECT_TRUE(GoesOn(program)) << "the sampling did not go on after the switch";
  }
}

// The program takes the manager for none: it must not give the keyboard to its window before
// the window is mapped, nor fail at any other request while windows wait for their map.
TEST(LateManager, TheProgramStartsSamplesShowsTheAboutBoxAndSwitchesStayOnTop) {
  const LateManager manager(300ms);
  Program program;
  EXPECT_GE(manager.Mapped(), 1) << "the program's window was mapped without the manager";
  StartRun(program);
  {
    const Cover cover(program.ToRoot(Rect{90, 90, 21, 21}), kOrange);
    EXPECT_TRUE(Holds(program)) << "the sampling went on under a cover";
  }
  EXPECT_TRUE(GoesOn(program)) << "the sampling did not go on after the cover left";

  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(::testing::Message() << "About box opened " << round << " times");
    OpenAndCloseTheAboutBox(program);
    if (HasFatalFailure()) return;
  }
  SwitchStayOnTopOffAndOn(program);
  EXPECT_EQ(program.Stderr(), "");
  ExpectEndsOnSigterm(program);
}

// fluxbox, started on the display, until destroyed: a manager that announces itself only by
// _NET_SUPPORTING_WM_CHECK.
class Fluxbox {
 public:
  Fluxbox() {
    const std::string home = std::getenv("HOME") ? std::getenv("HOME") : "";
    std::filesystem::create_directories(home + "/.fluxbox");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      const int null = open("/dev/null", O_RDWR);
      for (int fd = 0; fd <= 2; ++fd) dup2(null, fd);
      execlp("fluxbox", "fluxbox", static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  // fluxbox may not end on SIGTERM before it has settled: a test that failed early must not
  // wait for it for ever.
  ~Fluxbox() {
    kill(pid_, SIGTERM);
    if (!Eventually([&] { return waitpid(pid_, nullptr, WNOHANG) == pid_; }, 5s)) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  Fluxbox(const Fluxbox&) = delete;
  Fluxbox& operator=(const Fluxbox&) = delete;

  // Whether it announced itself in time and settled.
  bool Ready(Display* display) {
    // A loaded machine starts it slowly.
    if (!Eventually([&] { return WindowManagerRunning(display); }, 30s)) return false;
    std::this_thread::sleep_for(2s);
    return waitpid(pid_, nullptr, WNOHANG) == 0;
  }

 private:
  pid_t pid_ = -1;
};

// Asked afresh, not once at start: with a manager started under the running program, the About
// box opens and closes, and stay-on-top goes by the manager.
TEST(ManagerStartedLater, TheAboutBoxAndStayOnTopGoByIt) {
  if (std::system("command -v fluxbox >/dev/null") != 0) {
    // Where every desktop was installed, a missing fluxbox is a fault of the set-up.
    if (std::getenv("TAMBLOR_REQUIRE_DESKTOPS")) FAIL() << "fluxbox is missing";
    GTEST_SKIP() << "fluxbox is missing";
  }
  Program program;
  ASSERT_FALSE(WindowManagerRunning(program.XDisplay())) << "run where no manager runs";
  StartRun(program);
  Fluxbox manager;
  ASSERT_TRUE(manager.Ready(program.XDisplay())) << "fluxbox did not start";
  ASSERT_TRUE(Eventually([&] { return FrameOf(program.XDisplay(), program.TopLevel()) != 0; }))
      << "fluxbox did not take the window";
  ASSERT_TRUE(GoesOn(program)) << "the sampling stopped";

  SwitchStayOnTopOffAndOn(program);
  OpenAndCloseTheAboutBox(program);
  if (HasFatalFailure()) return;
  EXPECT_EQ(program.Stderr(), "");
  ExpectEndsOnSigterm(program);
}

// The frame around the program's running main window, found from outside.
::Window RunningFrame(Program& program) {
  StartRun(program);
  const ::Window frame = FrameOf(program.XDisplay(), program.TopLevel());
  if (!frame) throw std::runtime_error("the window manager gave the window no frame");
  return frame;
}

// Destroying the frame takes the program's window with it, which FLTK reports as a close: the
// program ends as by its close box, and its last requests on the window that has gone fail
// quietly.
TEST(FrameDestroyed, EndsTheProgramAsItsCloseBoxDoesAndPrintsNothing) {
  Program program;
  const ::Window frame = RunningFrame(program);
  XDestroyWindow(program.XDisplay(), frame);
  XSync(program.XDisplay(), False);
  const auto status = program.WaitForExit(1s);
  ASSERT_TRUE(status.has_value()) << "still running a second after its window went";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(program.Stderr(), "");
}

// The About box's frame destroyed while it is open: the box counts as closed by its close box,
// and the main window goes on.
TEST(FrameDestroyed, UnderTheAboutBoxClosesItAndTheRunGoesOn) {
  Program program;
  StartRun(program);
  program.ChooseMenuItem("Hilfe", kHilfeInfo);
  ASSERT_TRUE(Eventually([&] { return program.ShownWindow("Info").has_value(); }))
      << "the About box did not open";
  const ::Window frame =
      FrameOf(program.XDisplay(), ManagedWindowTitled(program.XDisplay(), "Info"));
  ASSERT_NE(frame, 0u) << "the window manager gave the About box no frame";
  XDestroyWindow(program.XDisplay(), frame);
  XSync(program.XDisplay(), False);
  EXPECT_TRUE(GoesOn(program)) << "the sampling did not go on";
  program.ChooseMenuItem("Hilfe", kHilfeInfo);
  EXPECT_TRUE(Eventually([&] { return program.ShownWindow("Info").has_value(); }))
      << "the About box does not open again";
  EXPECT_EQ(program.Stderr(), "");
  ExpectEndsOnSigterm(program);
}

// The manager's connection killed: the server destroys the frame and hands the window back to
// the root, where the program samples on.
TEST(FrameDestroyed, WithItsManagerTheProgramSamplesOnAndPrintsNothing) {
  Program program;
  const ::Window frame = RunningFrame(program);
  XKillClient(program.XDisplay(), frame);
  XSync(program.XDisplay(), False);
  EXPECT_TRUE(Eventually([&] { return FrameOf(program.XDisplay(), program.TopLevel()) == 0; }))
      << "the window did not come back to the root";
  EXPECT_TRUE(GoesOn(program)) << "the sampling stopped";
  EXPECT_EQ(program.Stderr(), "");
  ExpectEndsOnSigterm(program);
}

// Another client takes the window from its manager and hands it back, as a dock that swallows
// windows does: the manager takes it afresh, knowing nothing of the state asked of it before,
// and the program asks again that it stay above others.
TEST(NewManagement, StayOnTopIsAskedAgainOnceTheWindowIsTakenAfresh) {
  Program program;
  StartRun(program);
  ASSERT_TRUE(Eventually([&] { return program.OnTop(); })) << "not on top at the start";
  Display* dock = XOpenDisplay(nullptr);
  ASSERT_NE(dock, nullptr);
  const ::Window holder =
      XCreateSimpleWindow(dock, DefaultRootWindow(dock), 0, 0, 400, 400, 0, 0, 0);
  // Withdrawn first, so that the manager lets it go before it is taken: a manager that finds
  // its client reparented away under it may put it back on the root.
  XWithdrawWindow(dock, program.TopLevel(), DefaultScreen(dock));
  XSync(dock, False);
  ASSERT_TRUE(Eventually([&] { return FrameOf(program.XDisplay(), program.TopLevel()) == 0; }))
      << "the manager did not let the window go";
  XReparentWindow(dock, program.TopLevel(), holder, 0, 0);
  XSync(dock, False);
  ASSERT_TRUE(Eventually([&] { return FrameOf(program.XDisplay(), program.TopLevel()) == holder; }))
      << "the window was not taken";
  // The manager has let it go; mapped again, it goes back through the manager.
  XReparentWindow(dock, program.TopLevel(), DefaultRootWindow(dock), 100, 100);
  XMapWindow(dock, program.TopLevel());
  XSync(dock, False);
  EXPECT_TRUE(Eventually([&] {
    const ::Window frame = FrameOf(program.XDisplay(), program.TopLevel());
    return frame != 0 && frame != holder;
  })) << "the manager did not take the window again";
  EXPECT_TRUE(Eventually([&] { return program.OnTop(); })) << "not on top once taken afresh";
  EXPECT_TRUE(GoesOn(program));
  XCloseDisplay(dock);
  EXPECT_EQ(program.Stderr(), "");
}

// The manager killed leaves the root naming its check window, which has gone with it: the
// program takes that for no manager, keeps its window's state itself and gives the About box
// the keyboard.
TEST(ManagerKilled, ItsCheckWindowLeftBehindNamesNoManager) {
  const char* pid = std::getenv("TAMBLOR_WM_PID");
  const pid_t manager = pid ? static_cast<pid_t>(std::atol(pid)) : 0;
  if (manager <= 0) GTEST_SKIP() << "no window manager runs";
  Program program;
  StartRun(program);
  ASSERT_EQ(kill(manager, SIGKILL), 0);
  ASSERT_TRUE(Eventually([&] { return !WindowManagerRunning(program.XDisplay()); }))
      << "the manager did not end";
  SwitchStayOnTopOffAndOn(program);
  OpenAndCloseTheAboutBox(program, true);
  EXPECT_EQ(program.Stderr(), "");
  ExpectEndsOnSigterm(program);
}

}  // namespace
}  // namespace tamblor::e2e
