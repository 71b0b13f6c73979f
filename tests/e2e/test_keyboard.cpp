// The real program driven by the keyboard alone, as on Windows: Tab and Shift+Tab go round the
// shown buttons, Space and Return press the focused one, a hidden button passes its focus on,
// and F10 or Alt alone take the keys into the menu bar.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/e2e/program.h"

namespace tamblor::e2e {
namespace {

// Real key presses, one after the other, as a user types them.
void Keys(const std::vector<std::string>& keys) {
  std::vector<std::string> arguments{"key", "--delay", "150"};
  arguments.insert(arguments.end(), keys.begin(), keys.end());
  Xdotool(arguments);
}

// The sampled points marked so far.
int Marks(const Program& program) {
  int marks = 0;
  for (std::uint32_t pixel : program.Square().pixels) marks += pixel == kBlue || pixel == kTeal;
  return marks;
}

// Whether the window manager holds the window above the others as asked, where it shows that
// it does at the start (sway's does not).
bool OnTopAsAsked(const Program& program, bool above, bool shown) {
  return !shown || Eventually([&] { return program.OnTop() == above; });
}

bool AboutBoxShown(const Program& program) {
  return Eventually([&] { return program.ShownWindow("Info").has_value(); }, 10s);
}

TEST(Keyboard, DrivesAWholeRunWithoutTheMouse) {
  Program program;
  const bool aboveShown = WindowManagerRunning(program.XDisplay()) && program.OnTop();
  // A busy window manager gives the new window the keyboard a while after it shows it, and one
  // that prevents focus stealing (xfwm4 at times) not at all: it is then asked as a task bar asks.
  if (!Eventually([&] { return program.HasFocus(); }, 3s)) program.Activate();
  ASSERT_TRUE(Eventually([&] { return program.HasFocus(); }, 10s)) << "the window has no focus";
  // Tab gives "Start" the focus and Space presses it; "Start" hides and "Stop" takes the focus.
  Keys({"Tab", "space"});
  ASSERT_TRUE(RunsTo(program, 50)) << "Tab and Space did not start the run";
  Keys({"Return"});
  ASSERT_TRUE(Holds(program)) << "Return on the focused Stop did not pause the run";
  Keys({"space"});
  ASSERT_TRUE(GoesOn(program)) << "Space on the focused Weiter did not resume the run";

  // F10 selects "Datei"; Right goes to "Ansicht"; Down opens it with its first item selected.
  Keys({"F10", "Right", "Down", "Return"});
  EXPECT_TRUE(OnTopAsAsked(program, false, aboveShown)) << "immer im Vordergrund stayed checked";
  // Alt alone selects "Datei" too; Left goes round to "Hilfe" and back to "Ansicht".
  Keys({"alt", "Left", "Left", "Return", "Down", "Return"});
  EXPECT_TRUE(GoesOn(program));
  const int marks = Marks(program);
  EXPECT_TRUE(GoesOn(program));
  EXPECT_EQ(Marks(program), marks) << "farbige Pixel stayed checked";
  Keys({"F10", "Right", "Return", "Return", "F10", "Right", "Return", "Down", "Return"});
  EXPECT_TRUE(OnTopAsAsked(program, true, aboveShown))
      << "immer im Vordergrund was not checked again";
  EXPECT_TRUE(Eventually([&] { return Marks(program) > marks; })) << "no marks again";

  // Escape leaves the bar, and the keys go back to the focused button.
  Keys({"F10", "Escape", "space"});
  EXPECT_TRUE(Holds(program)) << "after F10 and Escape, Space did not reach Stop";
  Keys({"space"});
  EXPECT_TRUE(GoesOn(program));

  // Left from "Datei" goes round to "Hilfe"; its "Info" opens the About box.  Escape does
  // nothing there; Return presses its "OK".
  Keys({"alt", "Left", "Return", "Return"});
  ASSERT_TRUE(AboutBoxShown(program)) << "Hilfe -> Info did not open the About box";
  Keys({"Escape"});
  std::this_thread::sleep_for(300ms);
  EXPECT_TRUE(program.ShownWindow("Info")) << "Escape closed the About box";
  Keys({"Return"});
  EXPECT_TRUE(Eventually([&] { return !program.ShownWindow("Info"); }, 10s))
      << "Return did not close the About box";

  // Tab goes round past the end from "Beenden" to "Stop", Shift+Tab back past the start to
  // "Beenden", passing the hidden "Start" both ways.
  Keys({"Tab", "Tab", "space"});
  EXPECT_TRUE(Holds(program)) << "Tab did not go round from Beenden to Stop";
  Keys({"shift+Tab", "Return"});
  const auto status = program.WaitForExit(5s);
  ASSERT_TRUE(status.has_value()) << "Shift+Tab and Return did not press Beenden";
  EXPECT_EQ(*status, 0);
  EXPECT_EQ(program.Stderr(), "");
}

}  // namespace
}  // namespace tamblor::e2e
