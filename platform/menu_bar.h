#pragma once

#include <FL/Fl_Menu_Bar.H>

#include <vector>

namespace tamblor {

// A form's menu bar, which the keyboard reaches as on Windows: F10, or Alt pressed and released
// alone, selects its first menu; Left and Right then move between the menus, Down or Return
// opens the one selected, Escape, F10, Alt or a click leave the bar.  Escape in an open menu
// goes back to its title.
class FormMenuBar : public Fl_Menu_Bar {
 public:
  FormMenuBar(int x, int y, int w, int h) : Fl_Menu_Bar(x, y, w, h) {}
  // An event on its way through the form: whether the bar took it.
  bool TakeKey(int event);
  int handle(int event) override;
  void draw() override;

 private:
  std::vector<const Fl_Menu_Item*> Titles() const;
  void TakeSelectingKey(int key);
  void Select(int title);
  void Leave();
  void OpenSelected();

  int selected_ = -1;
  bool altAlone_ = false;
  Fl_Widget* focusBefore_ = nullptr;
};

}  // namespace tamblor
