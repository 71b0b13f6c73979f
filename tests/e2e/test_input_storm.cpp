// The real program under a storm of random input from outside: clicks, drags, wheel turns and
// key presses all over its main window, its menus and its About box, but never on a command
// that ends it.  TAMBLOR_STORM_SECONDS shortens or lengthens the storm, TAMBLOR_STORM_SEED
// replays another one.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/program.h"

namespace tamblor::e2e {
namespace {

using Clock = std::chrono::steady_clock;

// Client areas the storm aims at more often than the rest.
constexpr Rect kHotSpots[] = {
    {117, 208, 118, 20},  // Start
    {26, 208, 79, 20},    // Stop / Weiter
    {0, 0, 163, 163},     // the square
    {189, 0, 169, 80},    // the labels
    {60, -20, 120, 20},   // the menu titles Ansicht and Hilfe
};
// Parts of the About box, in its client coordinates.
constexpr Rect kAboutPanel{8, 8, 281, 161};
constexpr Rect kAboutOk{111, 180, 75, 25};
// What keeps a point clear of a command's edge.
constexpr int kMargin = 4;

const char* const kKeys[] = {"Escape", "Tab",   "shift+Tab", "Left",  "Right",  "Up",      "Down",
                             "F10",    "a",     "q",         "x",     "b",      "alt+a",   "alt+d",
                             "alt+h",  "alt+b", "alt+i",     "alt+x", "alt+Up", "alt+Left"};

long long EnvNumber(const char* name, long long fallback) {
  const char* text = std::getenv(name);
  return text && *text ? std::atoll(text) : fallback;
}

Rect Grown(Rect r, int by) {
  return {r.x - by, r.y - by, r.width + 2 * by, r.height + 2 * by};
}

Rect Offset(Rect r, Point by) {
  return {r.x + by.x, r.y + by.y, r.width, r.height};
}

Point Centre(Rect r) {
  return {r.x + r.width / 2, r.y + r.height / 2};
}

// The storm's view of the screen, in root coordinates, taken afresh before each burst.
struct Scene {
  Rect mainFrame, mainWindow;  // the frame and the window below its title bar
  std::vector<Rect> forbidden;
  std::optional<Program::WindowArea> about;

  bool Allowed(Point p) const {
    if (p.x < 0 || p.y < 0 || p.x >= kScreenWidth || p.y >= kScreenHeight) return false;
    // The title bar and border of the main window hold its close button.
    if (mainFrame.Contains(p) && !mainWindow.Contains(p)) return false;
    for (const Rect& r : forbidden)
      if (r.Contains(p)) return false;
    return true;
  }

  // The window manager's controls on the About box's title bar would shade, minimise or lower
  // it, which the user then has to undo by hand; only its caption and close box are the
  // storm's.  `plain` actions (the wheel, other buttons) keep off the whole bar.
  bool OnAboutControls(Point p, bool plain) const {
    if (!about) return false;
    const Rect bar{about->frame.x, about->frame.y, about->frame.width,
                   about->client.y - about->frame.y};
    return bar.Contains(p) &&
           (plain || p.x < bar.x + bar.height + 4 || p.x >= bar.x + bar.width - 3 * bar.height);
  }
};

class Storm {
 public:
  Storm(Program& program, unsigned seed) : program_(program), random_(seed) {
    const auto main = program_.ShownWindow("Tamblor");
    if (!main) throw std::runtime_error("the main window is not shown");
    mainFrame_ = main->frame;
    mainWindow_ = main->client;
    const Point client = program_.ToRoot(Point{0, 0});
    // The "Beenden" button, and the "Datei" title with the pull-down below it: its only
    // command ends the program.  The pull-down is measured once and closed again.
    const Rect beenden = Grown(program_.ToRoot(Rect{247, 208, 79, 20}), kMargin);
    const Rect datei = program_.ToRoot(program_.OpenMenu("Datei"));
    Xdotool({"key", "Escape"});
    const Rect dateiTitle = {mainWindow_.x, mainWindow_.y, datei.x + datei.width - mainWindow_.x,
                             client.y - mainWindow_.y};
    forbidden_ = {beenden, Grown(datei, kMargin), Grown(dateiTitle, kMargin)};
    WaitForNoMenu();
    const Rect hilfe = program_.OpenMenu("Hilfe");
    Xdotool({"key", "Escape"});
    info_ = Grown(program_.ToRoot(hilfe), kMargin);
    hilfeTitle_ = program_.ToRoot(Point{130, -10});
    WaitForNoMenu();
  }

  // One burst of a few actions in one xdotool call.
  void Burst() {
    const Scene scene = Look();
    ++bursts_;
    std::vector<std::string> command;
    if (scene.about && Chance(0.25)) {
      // Alone: a key meant for the About box must not reach the main window.
      AddClose(scene, command);
    } else {
      const int actions = Between(2, 6);
      bool goesOn = true;
      for (int i = 0; i < actions && goesOn; ++i) goesOn = AddAction(scene, command);
      if (goesOn && !scene.about && Chance(0.08)) {
        AddMove(hilfeTitle_, command);
        Append(command, {"click", "--delay", "10", "1", "sleep", "0.15"});
        AddMove(Centre(info_), command);
        Append(command, {"click", "--delay", "10", "1", "sleep", "0.15"});
      }
    }
    if (!command.empty()) Run(command);
  }

  // Closes what is open and returns once only the main window shows, without a menu.
  void Calm() {
    for (int attempt = 0; attempt < 10; ++attempt) {
      Xdotool({"key", "Escape", "sleep", "0.1"});
      const Scene scene = Look();
      if (scene.about) {
        std::vector<std::string> command;
        AddClose(scene, command);
        if (!command.empty()) Run(command);
        continue;
      }
      if (!program_.ShownMenu()) return;
    }
    throw std::runtime_error("the menus and the About box do not close");
  }

  int Bursts() const { return bursts_; }
  std::string Log() const {
    std::string text;
    for (const auto& line : log_) text += "  xdotool " + line + "\n";
    return text;
  }

 private:
  static Point ClientOrigin(const Program::WindowArea& area) {
    return {area.client.x, area.client.y};
  }
  static std::string Coordinate(int value) { return std::to_string(value); }
  static void Append(std::vector<std::string>& to, std::initializer_list<const char*> words) {
    to.insert(to.end(), words.begin(), words.end());
  }

  Scene Look() const { return {mainFrame_, mainWindow_, forbidden_, program_.ShownWindow("Info")}; }

  int Between(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }
  bool Chance(double p) { return std::bernoulli_distribution(p)(random_); }

  Point In(Rect r) { return {Between(r.x, r.x + r.width - 1), Between(r.y, r.y + r.height - 1)}; }

  // A point of the main window or the About box clear of the commands that end the program
  // and of the window manager's controls; `plain` ones only over the main window.
  Point Target(const Scene& scene, bool plain) {
    for (;;) {
      Point p;
      const int kind = Between(0, 9);
      if (scene.about && !plain && kind < 4)
        p = kind == 0 ? In(Offset(kAboutOk, ClientOrigin(*scene.about))) : In(scene.about->frame);
      else if (kind < 7)
        p = In(Offset(kHotSpots[Between(0, static_cast<int>(std::size(kHotSpots)) - 1)],
                      program_.ToRoot(Point{0, 0})));
      else
        p = In(scene.mainWindow);
      if (scene.Allowed(p) && !scene.OnAboutControls(p, plain)) return p;
    }
  }

  void AddMove(Point p, std::vector<std::string>& command) {
    command.insert(command.end(), {"mousemove", Coordinate(p.x), Coordinate(p.y)});
  }

  // Adds a random action; false when the burst has to end after it because the scene may
  // have changed: a drag may have moved the About box, a click on "Info" opened it.
  bool AddAction(const Scene& scene, std::vector<std::string>& command) {
    const int kind = Between(0, 99);
    bool goesOn = true;
    if (kind < 40) {
      // Buttons other than the left one only over the main window: over the desktop they open
      // the window manager's menus.
      const bool left = Chance(0.8);
      const Point p = Target(scene, !left);
      AddMove(p, command);
      command.insert(command.end(), {"click", "--delay", "10",
                                     left          ? "1"
                                     : Chance(0.5) ? "2"
                                                   : "3"});
      goesOn = !info_.Contains(p);
    } else if (kind < 55) {
      AddMove(Target(scene, false), command);
      Append(command, {"mousedown", "1", "sleep", "0.03"});
      AddMove(Target(scene, false), command);
      Append(command, {"sleep", "0.03", "mouseup", "1"});
      goesOn = false;
    } else if (kind < 60) {
      AddMove(Target(scene, true), command);
      command.insert(command.end(), {"click", "--delay", "10", "--repeat",
                                     Coordinate(Between(1, 3)), Chance(0.5) ? "4" : "5"});
    } else {
      command.insert(command.end(), {"key", "--delay", "5",
                                     kKeys[Between(0, static_cast<int>(std::size(kKeys)) - 1)]});
    }
    Append(command, {"sleep", goesOn ? "0.02" : "0.15"});
    return goesOn;
  }

  // Closes the About box: OK, its close box, or Return or space once it has the focus.
  void AddClose(const Scene& scene, std::vector<std::string>& command) {
    const Point origin = ClientOrigin(*scene.about);
    const Rect& f = scene.about->frame;
    const int bar = scene.about->client.y - f.y;
    const int way = Between(0, 2);
    // The close box is the rightmost button of the title bar.
    const Point at = way == 0   ? In(Offset(kAboutOk, origin))
                     : way == 1 ? Point{f.x + f.width - 1 - bar / 2, f.y + bar / 2}
                                : In(Offset(kAboutPanel, origin));
    // Off the screen the pointer would stop at the edge, over something else.
    if (!scene.Allowed(at)) return;
    AddMove(at, command);
    Append(command, {"click", "--delay", "10", "1"});
    if (way == 2) {
      Append(command, {"sleep", "0.05", "key"});
      command.push_back(Chance(0.5) ? "Return" : "space");
    }
    Append(command, {"sleep", "0.15"});
  }

  void Run(const std::vector<std::string>& command) {
    std::string line;
    for (const auto& word : command) line += word + " ";
    log_.push_back(line);
    if (log_.size() > 12) log_.pop_front();
    Xdotool(command);
  }

  void WaitForNoMenu() const {
    const auto end = Clock::now() + 2s;
    while (program_.ShownMenu()) {
      if (Clock::now() >= end) throw std::runtime_error("a menu does not close");
      std::this_thread::sleep_for(10ms);
    }
  }

  Program& program_;
  std::mt19937 random_;
  Rect mainFrame_, mainWindow_;
  std::vector<Rect> forbidden_;
  Rect info_;  // the "Info" row of the "Hilfe" menu
  Point hilfeTitle_;
  std::deque<std::string> log_;
  int bursts_ = 0;
};

// Checks a report against the one before it: the counts fit together and never go back.
void ExpectSane(const Readout& now, const Readout& before) {
  EXPECT_EQ(Inconsistency(now), "") << now.line;
  if (before.trials && before.hits) {
    ASSERT_TRUE(now.trials && now.hits) << now.line << " after " << before.line;
    EXPECT_GE(*now.trials, *before.trials) << now.line << " after " << before.line;
    EXPECT_GE(*now.hits, *before.hits) << now.line << " after " << before.line;
  }
}

// Once the storm is over and what it opened is closed: only the main window shows, with the
// disc, the counts fit, and the run still answers Stop / Weiter.
void ExpectCalmAndObeying(Program& program, Storm& storm, const Readout& last) {
  storm.Calm();
  EXPECT_EQ(program.ShownTitles(), std::vector<std::string>{"Tamblor"})
      << "another window of the program shows";
  const Readout calm = program.Report(1s);
  ExpectSane(calm, last);
  // The window shows the disc: background, outline and fill, marked or not.
  const Screenshot square = program.Square();
  EXPECT_TRUE(square.At(0, 0) == kSilver || square.At(0, 0) == kTeal);
  EXPECT_TRUE(square.At(100, 100) == kWhite || square.At(100, 100) == kBlue);
  EXPECT_EQ(square.At(81, 0), kBlack);
  // Running or paused, the run still obeys: at most one press of Stop / Weiter sets it going.
  auto grows = [&] {
    const auto before = program.Report(1s);
    const auto until = Clock::now() + 1s;
    while (Clock::now() < until) {
      std::this_thread::sleep_for(50ms);
      if (program.Report(1s).line != before.line) return true;
    }
    return false;
  };
  if (!grows()) {
    program.ClickClient(kStopButton);
    EXPECT_TRUE(grows()) << "the counts stand still whether running or paused";
  }
  ExpectSane(program.Report(1s), calm);
  EXPECT_EQ(program.UnaskedStdout(), "");
  EXPECT_EQ(program.Stderr(), "");
}

TEST(InputStorm, LeavesTheProgramRunningSaneAndQuiet) {
  const auto seed = static_cast<unsigned>(EnvNumber("TAMBLOR_STORM_SEED", 20260101));
  const auto duration = std::chrono::seconds(EnvNumber("TAMBLOR_STORM_SECONDS", 60));
  SCOPED_TRACE("storm seed " + std::to_string(seed) + " (TAMBLOR_STORM_SEED replays it)");
  Program program;
  program.ClickClient(kStartButton);
  Storm storm(program, seed);
  Readout last = program.Report();

  const auto end = Clock::now() + duration;
  constexpr int kMostBursts = 5000;
  for (int burst = 0; burst < kMostBursts && Clock::now() < end; ++burst) {
    try {
      storm.Burst();
      if (program.WaitForExit(0ms)) {
        FAIL() << "the program ended with status " << *program.WaitForExit(0ms) << " in burst "
               << burst << "; the last bursts:\n"
               << storm.Log();
      }
      if (burst % 4 == 0) {
        const Readout now = program.Report(1s);
        ExpectSane(now, last);
        last = now;
      }
    } catch (const std::exception& fault) {
      FAIL() << fault.what() << " in burst " << burst << "; the last bursts:\n" << storm.Log();
    }
    ASSERT_EQ(program.Stderr(), "") << "in burst " << burst << "; the last bursts:\n"
                                    << storm.Log();
    if (HasFailure()) return;
  }

  RecordProperty("bursts", storm.Bursts());
  try {
    ExpectCalmAndObeying(program, storm, last);
  } catch (const std::exception& fault) {
    FAIL() << fault.what() << " after the storm; the last bursts:\n" << storm.Log();
  }
}

}  // namespace
}  // namespace tamblor::e2e
