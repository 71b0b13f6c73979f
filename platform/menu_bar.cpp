#include "platform/menu_bar.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

namespace tamblor {
namespace {

// Where FLTK's menu bar draws its titles: from 6 pixels in, each 16 wider than its text.
constexpr int kFirstTitle = 6;
constexpr int kTitlePadding = 16;

bool IsAlt(int key) {
  return key == FL_Alt_L || key == FL_Alt_R;
}

bool WithModifier() {
  return Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META);
}

// Opened from the keyboard, a menu comes with its first item selected, as on Windows: the first
// turn of the menu's loop gets the Down that FLTK's menus select it by.
void SelectFirstItem(void*) {
  Fl::remove_check(SelectFirstItem);
  if (!Fl::grab()) return;
  Fl::e_keysym = FL_Down;
  Fl::handle(FL_KEYBOARD, Fl::grab());
}

}  // namespace

std::vector<const Fl_Menu_Item*> FormMenuBar::Titles() const {
  std::vector<const Fl_Menu_Item*> titles;
  for (const Fl_Menu_Item* item = menu(); item && item->text; item = item->next())
    if (item->visible()) titles.push_back(item);
  return titles;
}

bool FormMenuBar::TakeKey(int event) {
  if (!visible_r()) return false;
  if (event == FL_PUSH) {
    altAlone_ = false;
    if (selected_ >= 0) Leave();
    return false;
  }
  const int key = Fl::event_key();
  if (event == FL_KEYUP) {
    const bool toggle = IsAlt(key) && altAlone_;
    altAlone_ = false;
    if (!toggle) return selected_ >= 0;
    selected_ >= 0 ? Leave() : Select(0);
    return true;
  }
  if (event != FL_KEYBOARD && event != FL_SHORTCUT) return false;
  // Alt counts alone only until another key comes with it.
  altAlone_ = IsAlt(key) && !(Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_META));
  if (selected_ >= 0) {
    TakeSelectingKey(key);
    return true;
  }
  if (key != FL_F + 10 || WithModifier()) return false;
  Select(0);
  return true;
}

// The keys of the bar while a title is selected; the others do nothing then.
void FormMenuBar::TakeSelectingKey(int key) {
  const int count = static_cast<int>(Titles().size());
  switch (key) {
    case FL_Left:
    case FL_Right:
      Select((selected_ + (key == FL_Right ? 1 : count - 1)) % count);
      return;
    case FL_Down:
    case FL_Enter:
    case FL_KP_Enter:
      OpenSelected();
      return;
    case FL_Escape:
    case FL_F + 10:
      Leave();
      return;
    default:
      return;
  }
}

void FormMenuBar::Select(int title) {
  if (Titles().empty()) return;
  if (selected_ < 0) {
    focusBefore_ = Fl::focus();
    // The keys come here while a title is selected, not to the control with the focus.
    Fl::focus(this);
  }
  selected_ = title;
  redraw();
}

void FormMenuBar::Leave() {
  if (selected_ < 0) return;
  selected_ = -1;
  redraw();
  Fl_Widget* before = focusBefore_;
  focusBefore_ = nullptr;
  if (Fl::focus() != this) return;
  if (!before || !before->visible_r() || !before->take_focus()) Fl::focus(window());
}

void FormMenuBar::OpenSelected() {
  const Fl_Menu_Item* title = Titles()[static_cast<std::size_t>(selected_)];
  Fl::add_check(SelectFirstItem);
  const Fl_Menu_Item* chosen = menu()->pulldown(x(), y(), w(), h(), title, this, nullptr, 1);
  // Escape closes the menu and keeps its title selected; anything else leaves the bar.
  const bool escaped = !chosen && Fl::event() == FL_KEYBOARD && Fl::event_key() == FL_Escape;
  if (escaped) {
    redraw();
    return;
  }
  Leave();
  if (chosen) picked(chosen);
}

int FormMenuBar::handle(int event) {
  // Focus taken away from the bar, by another window or a click, leaves it.
  if (event == FL_UNFOCUS && selected_ >= 0) {
    selected_ = -1;
    focusBefore_ = nullptr;
    redraw();
  }
  return Fl_Menu_Bar::handle(event);
}

void FormMenuBar::draw() {
  Fl_Menu_Bar::draw();
  if (selected_ < 0) return;
  int x = this->x() + kFirstTitle;
  const auto titles = Titles();
  for (int i = 0; i < selected_; ++i) x += titles[i]->measure(nullptr, this) + kTitlePadding;
  const Fl_Menu_Item* title = titles[static_cast<std::size_t>(selected_)];
  // Drawn as FLTK draws the title of an open menu.
  title->draw(x, y(), title->measure(nullptr, this) + kTitlePadding, h(), this, 2);
}

}  // namespace tamblor
