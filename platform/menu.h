#pragma once

#include <FL/Fl_Menu_Item.H>

#include <string>
#include <vector>

#include "platform/component.h"

namespace tamblor {

class TMainMenu;

// A command, a submenu (when it holds items) or, captioned "-", a separator line.
class TMenuItem : public TNamedComponent<TMenuItem> {
 public:
  static constexpr auto kClassName = "TMenuItem";
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;
  void Insert(TComponent& child) override;

  const std::string& Caption() const { return caption_; }
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool IsLine() const { return caption_ == "-"; }
  const std::vector<TMenuItem*>& Items() const { return items_; }
  TNotifyEvent OnClick;
  void Click();

 private:
  friend class TMainMenu;
  std::string caption_;
  std::string utf8_;
  bool checked_ = false;
  std::vector<TMenuItem*> items_;
  TMainMenu* menu_ = nullptr;
};

// The menu bar's items; the form that names it in its Menu property shows it.
class TMainMenu : public TNamedComponent<TMainMenu> {
 public:
  static constexpr auto kClassName = "TMainMenu";
  void Insert(TComponent& child) override;
  const std::vector<TMenuItem*>& Items() const { return items_; }
  // FLTK's menu array, kept in step with the items' captions and check marks.
  const Fl_Menu_Item* MenuArray();
  void Changed();

 private:
  void Build(const std::vector<TMenuItem*>& items);
  std::vector<TMenuItem*> items_;
  std::vector<Fl_Menu_Item> array_;
};

}  // namespace tamblor
