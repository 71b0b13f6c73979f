/*
 * Builds a modal window around a measured text and runs the event loop until it closes. The text
 * is measured in the face and size the message widget uses, and the layout follows from that. The
 * children are declared after the window, so they are destroyed first and have left it before it
 * would delete them.
 */
#include "platform/message_box.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>

#include "platform/event_loop.h"
#include "platform/fonts.h"
#include "platform/screen.h"

namespace tamblor {
namespace {

// A red disc with a white cross, the stop sign of error messages.
struct StopIcon : Fl_Widget {
  StopIcon(int x, int y) : Fl_Widget(x, y, 32, 32) {}
  void draw() override {
    fl_color(fl_rgb_color(0xC0, 0x00, 0x00));
    fl_pie(x(), y(), w(), h(), 0, 360);
    fl_color(FL_WHITE);
    fl_line_style(FL_SOLID, 3);
    fl_line(x() + 10, y() + 10, x() + 21, y() + 21);
    fl_line(x() + 21, y() + 10, x() + 10, y() + 21);
    fl_line_style(0);
  }
};

}  // namespace

void ShowStopMessage(const std::string& caption, const std::string& text) {
  const Fl_Font face = FontFace("MS Sans Serif", false, false);
  constexpr int kTextSize = 12;
  fl_font(face, kTextSize);
  int textWidth = 0, textHeight = 0;
  // Width 0 on entry means no wrapping; the last 0 keeps '@' from being read as a symbol while
  // measuring.
  fl_measure(text.c_str(), textWidth, textHeight, 0);
  textWidth = std::clamp(textWidth, 120, 600);
  // Margin, icon, gap, text, margin: a text 200 wide gives 16 + 32 + 12 + 200 + 16 = 276.
  const int width = 16 + 32 + 12 + textWidth + 16;
  const int height = 16 + std::max(32, textHeight) + 16 + 24 + 12;

  Fl_Group* const current = Fl_Group::current();
  // With a current group the window would become its child instead of a top-level window; the
  // caller's group is put back below.
  Fl_Group::current(nullptr);
  Fl_Window window(width, height, caption.c_str());
  StopIcon icon(16, 16);
  // FLTK reads '@' in a label as the start of a symbol; doubled, it stands for itself.
  std::string label;
  for (char c : text) label += c == '@' ? "@@" : std::string(1, c);
  Fl_Box message(16 + 32 + 12, 16, textWidth, std::max(32, textHeight), label.c_str());
  message.align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP);
  message.labelfont(face);
  message.labelsize(kTextSize);
  Fl_Button ok((width - 75) / 2, height - 12 - 24, 75, 24, "OK");
  ok.labelfont(face);
  ok.labelsize(kTextSize);
  ok.shortcut(FL_Enter);
  ok.callback([](Fl_Widget* button, void*) { button->window()->hide(); });
  window.end();
  Fl_Group::current(current);
  window.set_modal();
  CentreOnScreen(window);
  window.show();
  // Termination ends the wait too, even with the window still shown.
  RunEventLoopUntil([&] { return !window.shown() || Terminated(); });
}

}  // namespace tamblor
