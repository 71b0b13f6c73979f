/*
 * Checks what happens when a timer handler keeps throwing: one message box opens, the further
 * reports go to standard error, and the program carries on. The form's timer ticks every
 * millisecond and throws until its 200th tick, which comes while the box is still open. On that
 * tick a hook looks at the box, stops the throwing and closes the box. The test then waits for
 * more ticks and compares what the hook noted with the captured output.
 */
#include <gtest/gtest.h>

#include <FL/Fl_Box.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include <cstdio>
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/application.h"
#include "platform/timer.h"
#include "tests/support/captured_stream.h"
#include "tests/support/gui.h"

using namespace tamblor;

namespace {

class TTickingForm : public TForm {
 public:
  TTickingForm() {
    // The definition refers to both names, so they are registered before it is loaded.
    Field("Ticker", Ticker);
    Handler("TickerTimer", &TTickingForm::TickerTimer);
    LoadDefinition("ticking.form",
                   "object TickingForm: TTickingForm\n"
                   "  ClientWidth = 100\n"
                   "  ClientHeight = 50\n"
                   "  object Ticker: TTimer\n"
                   "    Interval = 1\n"
                   "    OnTimer = TickerTimer\n"
                   "  end\n"
                   "end\n");
  }
  const char* ClassName() const override { return "TTickingForm"; }
  void TickerTimer(TObject*) {
    ++ticks;
    // Runs once, on the 200th tick, and before the throw: the hook clears `throwing`, so this tick
    // no longer throws.
    if (ticks == 200 && whileBoxOpen) whileBoxOpen();
    if (throwing) throw std::runtime_error("Division durch Null");
  }

  TTimer Ticker;
  int ticks = 0;
  bool throwing = true;
  std::function<void()> whileBoxOpen;
};

// The open message boxes: top-level windows captioned with the application's title.
std::vector<Fl_Window*> MessageBoxes() {
  // The windows are gathered into a list first, so the caller can hide them without disturbing
  // FLTK's own chain during the walk.
  std::vector<Fl_Window*> boxes;
  for (Fl_Window* window = Fl::first_window(); window; window = Fl::next_window(window))
    if (window->label() && std::string(window->label()) == "Tamblor") boxes.push_back(window);
  return boxes;
}

std::string MessageOf(Fl_Window& box) {
  for (int i = 0; i < box.children(); ++i)
    if (auto* text = dynamic_cast<Fl_Box*>(box.child(i)); text && text->label())
      return text->label();
  return "";
}

// Filled inside the box's loop and compared only after that loop has ended.
struct Observation {
  int boxesSeen = 0;
  std::string message;
  std::string windowClass;
  int ticksWhileOpen = 0;
  bool closed = false;
};

TEST(ExceptionReport, OneBoxAtATimeTheRestOnceToStandardErrorAndTheProgramGoesOn) {
  TApplication application;
  Application->Title = "Tamblor";
  Application->SetWindowClass("tamblor");
  TTickingForm form;
  form.Show();

  tamblor::testing::CapturedStream err(2);

  Observation seen;
  // Runs inside the box's own loop, where the timer goes on ticking and throwing.
  form.whileBoxOpen = [&] {
    const auto boxes = MessageBoxes();
    seen.boxesSeen = static_cast<int>(boxes.size());
    if (!boxes.empty()) {
      seen.message = MessageOf(*boxes.front());
      XClassHint hint{};
      // fl_xid is valid only for a window that has been shown, so shown() has to be tested first.
      if (boxes.front()->shown() && XGetClassHint(fl_display, fl_xid(boxes.front()), &hint)) {
        seen.windowClass = std::string(hint.res_name) + "," + hint.res_class;
        XFree(hint.res_name);
        XFree(hint.res_class);
      }
    }
    seen.ticksWhileOpen = form.ticks;
    form.throwing = false;
    for (Fl_Window* box : boxes) box->hide();
    seen.closed = true;
  };
  // More than 20 further ticks after the box has closed show that the timer outlived the
  // exceptions.
  const bool ran = tamblor::testing::PumpUntil(
      [&] { return seen.closed && form.ticks > seen.ticksWhileOpen + 20; });

  const std::string printed = err.Release();
  form.Ticker.SetEnabled(false);

  EXPECT_TRUE(ran) << "the program stopped going on";
  EXPECT_EQ(seen.boxesSeen, 1);
  // The report ends the message with a full stop that the exception's own text does not have.
  EXPECT_EQ(seen.message, "Division durch Null.");
  // Docks group the box with the program's other windows.
  EXPECT_EQ(seen.windowClass, "tamblor,Tamblor");
  EXPECT_TRUE(seen.closed) << "the timer did not go on while the box was open";
  // Ticks 1 to 199 all throw, yet the repeated message is printed on a single line.
  EXPECT_EQ(printed, "Tamblor: Division durch Null.\n");
}

}  // namespace
