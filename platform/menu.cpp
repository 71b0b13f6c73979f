/*
 * Flattens a tree of menu items into the array FLTK shows and keeps the check marks in it current.
 * Insert collects the items, the first MenuArray call runs Build over them, and from then on
 * SetChecked and Click reach the array through Changed. Entries point at the items and at their
 * caption text, so items must outlive the array and captions be set before it is built.
 */
#include "platform/menu.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include "platform/colours.h"
#include "platform/text.h"

namespace tamblor {

namespace {

constexpr Fl_Labeltype kLineLabel = FL_FREE_LABELTYPE;

// A separator item is drawn as an etched line across the menu.
void DrawLine(const Fl_Label*, int x, int y, int w, int h, Fl_Align) {
  const int middle = y + h / 2;
  fl_color(FlColour(clShadow));
  fl_xyline(x, middle, x + w - 1);
  fl_color(FlColour(clHighlight));
  fl_xyline(x, middle + 1, x + w - 1);
}

void MeasureLine(const Fl_Label*, int& w, int& h) {
  w = 1;
  h = 2;
}

void MenuItemPicked(Fl_Widget*, void* item) {
  static_cast<TMenuItem*>(item)->Click();
}

}  // namespace

void TMenuItem::SetChecked(bool checked) {
  checked_ = checked;
  // An item not yet built into a menu has nobody to tell; Build reads checked_ itself.
  if (menu_) menu_->Changed();
}

void TMenuItem::Click() {
  // FLTK flips a toggle item's mark itself; here the mark changes only by the handler.
  if (menu_) menu_->Changed();
  Dispatch(OnClick, this);
}

void TMenuItem::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  if (property.name == "Caption") {
    caption_ = property.value.Text();
    utf8_ = Cp1252ToUtf8(caption_);
  } else if (property.name == "Checked") {
    SetChecked(property.value.Boolean());
  } else if (property.name == "OnClick") {
    OnClick = context.Handler(property.value.Name());
  } else {
    TComponent::SetProperty(property, context);
  }
}

void TMenuItem::Insert(TComponent& child) {
  auto* item = dynamic_cast<TMenuItem*>(&child);
  if (!item) TComponent::Insert(child);
  items_.push_back(item);
}

void TMainMenu::Insert(TComponent& child) {
  auto* item = dynamic_cast<TMenuItem*>(&child);
  if (!item) TComponent::Insert(child);
  items_.push_back(item);
}

// Works depth first: a submenu gives its title, its items and a zeroed entry that ends it. A
// submenu of two commands thus takes four entries.
void TMainMenu::Build(const std::vector<TMenuItem*>& items) {
  for (TMenuItem* item : items) {
    item->menu_ = this;
    Fl_Menu_Item entry{};
    entry.text = item->utf8_.c_str();
    if (!item->items_.empty()) {
      entry.flags = FL_SUBMENU;
      array_.push_back(entry);
      Build(item->items_);
      array_.push_back(Fl_Menu_Item{});
      continue;
    }
    if (item->IsLine()) {
      entry.flags = FL_MENU_INACTIVE;
      entry.labeltype_ = kLineLabel;
    } else {
      // Changed knows commands by this callback; lines, submenu titles and end entries lack it and
      // keep their flags.
      entry.callback_ = MenuItemPicked;
      entry.user_data_ = item;
      entry.flags = item->checked_ ? FL_MENU_TOGGLE | FL_MENU_VALUE : 0;
    }
    array_.push_back(entry);
  }
}

const Fl_Menu_Item* TMainMenu::MenuArray() {
  // Built once. Changed alters flags in place and appends nothing, so the returned pointer stays
  // valid; the closing entry keeps even an empty menu from being built twice.
  if (array_.empty()) {
    Fl::set_labeltype(kLineLabel, DrawLine, MeasureLine);
    Build(items_);
    array_.push_back(Fl_Menu_Item{});
  }
  return array_.data();
}

void TMainMenu::Changed() {
  for (Fl_Menu_Item& entry : array_) {
    auto* item = static_cast<TMenuItem*>(entry.user_data_);
    if (!item || entry.callback_ != MenuItemPicked) continue;
    // An item that was ever checked keeps its check box, marked or empty.
    if (item->checked_ || (entry.flags & FL_MENU_TOGGLE))
      entry.flags = FL_MENU_TOGGLE | (item->checked_ ? FL_MENU_VALUE : 0);
  }
}

}  // namespace tamblor
