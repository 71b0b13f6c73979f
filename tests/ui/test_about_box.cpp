/*
 * Drives the About box through its modal loop and checks how it looks, how it closes and what
 * happens to the main window meanwhile. Opening the box blocks the test, so each check is handed
 * over as a callback that a polling FLTK timer runs inside that loop, and the callback has to get
 * the box closed before the test can go on. Input comes from the xdotool program or as a raw X
 * message, and a counter of incoming X events tells when it has been taken in.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include "tests/ui/main_window_fixture.h"
#include "ui/Unit1.h"

using namespace tamblor;
using tamblor::testing::MainWindow;
using tamblor::testing::PumpUntil;

namespace {

struct RootPoint {
  int x, y;
};

RootPoint OnRoot(Fl_Window& window, int x, int y) {
  int rootX = 0, rootY = 0;
  ::Window child;
  // Xlib requires the child argument even though the result is not used here.
  XTranslateCoordinates(fl_display, fl_xid(&window), RootWindow(fl_display, fl_screen), x, y,
                        &rootX, &rootY, &child);
  return {rootX, rootY};
}

// A failed assertion leaves only this helper, so the calling test carries on. The command blocks
// this process until it ends, and the events it causes wait in the X connection until the test
// next handles events.
void Xdotool(const std::string& arguments) {
  ASSERT_EQ(std::system(("xdotool " + arguments).c_str()), 0) << arguments;
}

// Counts the X events of one type as FLTK takes them in: once the count has grown, those
// before have been handled.
class EventWitness {
 public:
  explicit EventWitness(int type) : type_(type) { Fl::add_system_handler(Count, this); }
  // FLTK finds the handler by its function alone, without the witness pointer, so keep just one
  // witness alive at a time.
  ~EventWitness() { Fl::remove_system_handler(Count); }
  EventWitness(const EventWitness&) = delete;
  EventWitness& operator=(const EventWitness&) = delete;
  // Handles events until one more has come.
  bool AwaitOne() {
    // Counts from the moment of the call: with 3 events seen before, it waits for the fourth.
    const int seen = seen_;
    return PumpUntil([&] { return seen_ > seen; });
  }

 private:
  static int Count(void* event, void* witness) {
    auto* self = static_cast<EventWitness*>(witness);
    if (static_cast<const XEvent*>(event)->type == self->type_) ++self->seen_;
    // Zero tells FLTK the event was not consumed, so it still reaches its window.
    return 0;
  }
  int type_;
  int seen_ = 0;
};

// Shows the About box from the menu command; `whileOpen` runs inside its modal loop once the
// box is on screen and must close it.
class AboutBoxTest : public MainWindow {
 protected:
  void ShowAbout(std::function<void()> whileOpen) {
    whileOpen_ = std::move(whileOpen);
    // Reset on entry because one test may open the box twice.
    opened_ = false;
    polls = 0;
    // The timer must be set before the click, which returns only after the box has closed.
    Fl::add_timeout(0.01, WhenShown, this);
    Form1->Info1.Click();
    EXPECT_TRUE(opened_) << "the About box never showed";
    EXPECT_FALSE(AboutBox->Showing());
  }

  static void WhenShown(void* data) {
    auto& test = *static_cast<AboutBoxTest*>(data);
    // At 0.01 s a poll this gives up after about five seconds. Pressing OK then ends the modal
    // loop, so the test fails instead of hanging.
    if (++test.polls > 500) {
      ADD_FAILURE() << "the About box did not show its face";
      PressOk();
      return;
    }
    // Showing alone is not enough; the black pixel proves that the panel has been drawn.
    if (!AboutBox->Showing() || AboutBox->Canvas().Pixel({150, 12}) != clBlack) {
      Fl::repeat_timeout(0.01, WhenShown, data);
      return;
    }
    test.opened_ = true;
    // Runs once, as the timer is not set again on this path. Event handling in the callback nests
    // inside the modal loop.
    test.whileOpen_();
  }

  static void PressOk() { AboutBox->OKButton.Click(); }

  std::function<void()> whileOpen_;
  bool opened_ = false;
  int polls = 0;
};

TEST_F(AboutBoxTest, ShowsBeforeStartAndLeavesTheMainWindowAsItWas) {
  ShowAbout([] {
    EXPECT_EQ(AboutBox->Window().label(), std::string("Info"));
    EXPECT_EQ(AboutBox->ClientWindow().w(), 297);
    EXPECT_EQ(AboutBox->ClientWindow().h(), 213);
    EXPECT_TRUE(TopMost(AboutBox->Window()));
    EXPECT_EQ(AboutBox->ProductName.Caption(), "Tamblor");
    EXPECT_EQ(AboutBox->Version.Caption(), "Version 2.2");
    // The panel's black face with the yellow names on it.
    EXPECT_EQ(AboutBox->Canvas().Pixel({8 + 200, 8 + 140}), clBlack);
    PressOk();
  });
  EXPECT_EQ(AboutBox->ModalResult, mrOk);
  EXPECT_TRUE(Form1->Start.Visible());
  EXPECT_FALSE(Form1->Timer1.Enabled());
  EXPECT_EQ(Form1->Label1.Caption(), "");
  ASSERT_TRUE(PumpUntil([] { return Form1->Canvas().Pixel({100, 100}) == clWhite; }));
}

TEST_F(AboutBoxTest, EnterClosesEscapeDoesNot) {
  ShowAbout([] {
    // The release follows the press, so once it is counted the press has already been handled and
    // the box had its chance to react.
    EventWitness released(KeyRelease);
    Xdotool("key --window " + std::to_string(fl_xid(&AboutBox->Window())) + " Escape");
    ASSERT_TRUE(released.AwaitOne()) << "the key never came";
    EXPECT_TRUE(AboutBox->Showing()) << "Esc closed the box";
    Xdotool("key --window " + std::to_string(fl_xid(&AboutBox->Window())) + " Return");
    EXPECT_TRUE(PumpUntil([] { return AboutBox->ModalResult != mrNone; }));
  });
  EXPECT_EQ(AboutBox->ModalResult, mrOk);
}

TEST_F(AboutBoxTest, TheCloseBoxClosesAndTheBoxComesBackWhereItWasLeft) {
  RootPoint left{};
  ShowAbout([&] {
    Xdotool("windowmove " + std::to_string(fl_xid(&AboutBox->Window())) + " 40 60");
    EXPECT_TRUE(PumpUntil([] { return OnRoot(AboutBox->Window(), 0, 0).x < 100; }));
    // Records the place actually reached instead of 40, 60, since a window manager's frame can
    // shift it.
    left = OnRoot(AboutBox->Window(), 0, 0);
    // What the window manager sends when the close box is clicked.
    XEvent close{};
    close.xclient.type = ClientMessage;
    close.xclient.window = fl_xid(&AboutBox->Window());
    close.xclient.message_type = XInternAtom(fl_display, "WM_PROTOCOLS", False);
    close.xclient.format = 32;
    close.xclient.data.l[0] = static_cast<long>(XInternAtom(fl_display, "WM_DELETE_WINDOW", False));
    close.xclient.data.l[1] = CurrentTime;
    XSendEvent(fl_display, close.xclient.window, False, NoEventMask, &close);
    XFlush(fl_display);
    EXPECT_TRUE(PumpUntil([] { return AboutBox->ModalResult != mrNone; }));
  });
  ShowAbout([&] {
    const RootPoint again = OnRoot(AboutBox->Window(), 0, 0);
    EXPECT_NEAR(again.x, left.x, 2);
    EXPECT_NEAR(again.y, left.y, 2);
    PressOk();
  });
}

TEST_F(AboutBoxTest, TheMainWindowTakesNoInputWhileTheBoxIsOpen) {
  ShowAbout([] {
    // In client coordinates this is 176, 218, a point on the Start button.
    const RootPoint start = OnRoot(Form1->ClientWindow(), 117 + 59, 208 + 10);
    EventWitness released(ButtonRelease);
    Xdotool("mousemove --sync " + std::to_string(start.x) + " " + std::to_string(start.y) +
            " click 1");
    ASSERT_TRUE(released.AwaitOne()) << "the click never came";
    EXPECT_TRUE(Form1->Start.Visible()) << "the click reached the main window";
    PressOk();
  });
  EXPECT_FALSE(Form1->Timer1.Enabled());
}

TEST_F(AboutBoxTest, SamplingHoldsWhileTheBoxCoversAProbe) {
  Form1->Start.Click();
  ASSERT_TRUE(PumpUntil([] { return Zaehler.Versuche > 100; }));
  ShowAbout([] {
    // Whether the box lies over a probe follows from the two windows' places on the screen.
    const RootPoint boxTopLeft = OnRoot(AboutBox->Window(), 0, 0);
    const RootPoint boxBottomRight =
        OnRoot(AboutBox->Window(), AboutBox->Window().w(), AboutBox->Window().h());
    bool covers = false;
    for (const Probe& probe : kProbes) {
      const RootPoint at = OnRoot(Form1->ClientWindow(), probe.at.x, probe.at.y);
      // The box's area is widened by 4 pixels at the left, right and bottom and by 30 at the top:
      // with its top at 200, probes from 170 down count. One covered probe is enough.
      covers |= at.x >= boxTopLeft.x - 4 && at.x < boxBottomRight.x + 4 &&
                at.y >= boxTopLeft.y - 30 && at.y < boxBottomRight.y + 4;
    }
    ASSERT_TRUE(covers) << "the box at its centred place should lie over a probe";
    // The guard holds the sampling at its first ticks under the box; the counts then stay
    // while it ticks a hundred times more.
    int guardTicks = 0;
    const TNotifyEvent guard = Form1->Timer2.OnTimer;
    // Wraps the original handler to count its ticks. The lambda refers to locals of this callback,
    // so the original must be put back before the callback ends.
    Form1->Timer2.OnTimer = [&](TObject* sender) {
      ++guardTicks;
      guard(sender);
    };
    EXPECT_TRUE(PumpUntil([&] { return guardTicks >= 10; }));
    const auto held = Zaehler.Versuche;
    EXPECT_TRUE(PumpUntil([&] { return guardTicks >= 110; }));
    Form1->Timer2.OnTimer = guard;
    EXPECT_EQ(Zaehler.Versuche, held) << "sampling went on under the box";
    EXPECT_TRUE(Form1->Timer2.Enabled()) << "the guard stopped running";
    PressOk();
  });
  const auto after = Zaehler.Versuche;
  EXPECT_TRUE(PumpUntil([&] { return Zaehler.Versuche > after + 50; }))
      << "sampling did not resume once the box closed";
}

}  // namespace
