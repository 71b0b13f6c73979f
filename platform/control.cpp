#include "platform/control.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>

#include <algorithm>

#include "platform/colours.h"

namespace tamblor {
namespace {

const TFont& DefaultFont() {
  static const TFont font;
  return font;
}

// Hides a widget and repaints only the area it covered: FLTK's own hide() repaints the whole
// parent window, which would wipe what has been painted onto it.  A hidden widget must not keep
// the keys: its window holds them meanwhile.  Whether it had them.
bool HideRepaintingItsArea(Fl_Widget& widget) {
  if (!widget.visible()) return false;
  const bool hadFocus = widget.contains(Fl::focus());
  widget.clear_visible();
  Fl_Window* window = widget.window();
  if (window) window->damage(FL_DAMAGE_ALL, widget.x(), widget.y(), widget.w(), widget.h());
  if (hadFocus) Fl::focus(window);
  return hadFocus;
}

// Runs once, after the event that hid the control with the focus: unless something took the
// focus meanwhile, the next control in tab order does.
void PassFocusOn(void* data) {
  Fl::remove_check(PassFocusOn, data);
  auto& control = *static_cast<TControl*>(data);
  if (control.Parent() && Fl::focus() == control.Widget().window())
    control.Parent()->FocusNext(&control, true);
}

}  // namespace

// ---- TControl

TControl::~TControl() {
  Fl::remove_check(PassFocusOn, this);
}

void TControl::SetBounds(int left, int top, int width, int height) {
  // The old area is marked before the move, since afterwards the widget no longer knows it; the
  // redraw() at the end covers only the new place.
  if (Fl_Window* window = Widget().window(); window && visible_)
    window->damage(FL_DAMAGE_ALL, Widget().x(), Widget().y(), Widget().w(), Widget().h());
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  Place();
  Widget().redraw();
}

void TControl::Place() {
  // With a parent origin of 10 and left_ of 5 the widget lands at 15; without a parent left_ is
  // used as it is.
  const int x = parent_ ? parent_->ChildOriginX() + left_ : left_;
  const int y = parent_ ? parent_->ChildOriginY() + top_ : top_;
  Widget().resize(x, y, width_, height_);
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (visible) {
    Widget().show();
    return;
  }
  if (HideRepaintingItsArea(Widget()) && !Fl::has_check(PassFocusOn, this))
    Fl::add_check(PassFocusOn, this);
}

void TControl::SetParent(TWinControl* parent) {
  if (parent_ == parent) return;
  if (parent_) parent_->RemoveControl(*this);
  parent_ = parent;
  if (parent_) {
    // This joins only the FLTK group; the entry in the parent's controls_ is made by
    // TWinControl::Insert().
    parent_->Group().add(Widget());
    Place();
    Refresh();
  }
}

const TFont& TControl::Font() const {
  if (ownFont_) return *ownFont_;
  return parent_ ? parent_->Font() : DefaultFont();
}

TColor TControl::Color() const {
  if (ownColour_) return *ownColour_;
  return parent_ ? parent_->Color() : clSilver;
}

void TControl::Refresh() {
  Widget().redraw();
}

void TControl::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  const auto& name = property.name;
  const auto& value = property.value;
  if (name == "Left") {
    SetBounds(value.Integer(), top_, width_, height_);
  } else if (name == "Top") {
    SetBounds(left_, value.Integer(), width_, height_);
  } else if (name == "Width") {
    SetBounds(left_, top_, value.Integer(), height_);
  } else if (name == "Height") {
    SetBounds(left_, top_, width_, value.Integer());
  } else if (name == "Visible") {
    SetVisible(value.Boolean());
  } else if (name == "Color") {
    ownColour_ = ColourNamed(value.Name());
    Refresh();
  } else if (name.starts_with("Font.")) {
    // Starts from a copy of the inherited font, so that setting one attribute keeps the others.
    // From then on the control no longer follows its parent's font.
    if (!ownFont_) ownFont_ = Font();
    if (!ownFont_->SetProperty(property)) UnknownProperty(property);
    Refresh();
  } else {
    TComponent::SetProperty(property, context);
  }
}

// ---- TWinControl

void TWinControl::Insert(TComponent& child) {
  auto* control = dynamic_cast<TControl*>(&child);
  if (!control) TComponent::Insert(child);
  control->SetParent(this);
  controls_.push_back(control);
}

std::vector<TControl*> TWinControl::TabStops() const {
  std::vector<TControl*> stops;
  for (TControl* control : controls_)
    if (control->TabOrder >= 0) stops.push_back(control);
  std::stable_sort(stops.begin(), stops.end(),
                   [](const TControl* a, const TControl* b) { return a->TabOrder < b->TabOrder; });
  return stops;
}

void TWinControl::Loaded() {
  // FLTK moves the focus in the order of a group's children.  The controls with a tab order
  // trade places among themselves, so that the drawing order of the rest stays.
  const std::vector<TControl*> stops = TabStops();
  Fl_Group& group = Group();
  std::vector<Fl_Widget*> order(group.array(), group.array() + group.children());
  auto next = stops.begin();
  for (Fl_Widget*& widget : order)
    if (std::any_of(stops.begin(), stops.end(),
                    [&](TControl* c) { return &c->Widget() == widget; }))
      widget = &(*next++)->Widget();
  for (int i = 0; i < static_cast<int>(order.size()); ++i) group.insert(*order[i], i);
}

bool TWinControl::FocusNext(const TControl* from, bool forward) {
  const std::vector<TControl*> stops = TabStops();
  const int count = static_cast<int>(stops.size());
  const auto found = std::find(stops.begin(), stops.end(), from);
  const int start =
      found == stops.end() ? (forward ? -1 : count) : static_cast<int>(found - stops.begin());
  for (int step = 1; step <= count; ++step) {
    const int at = ((forward ? start + step : start - step) % count + count) % count;
    TControl& control = *stops[static_cast<std::size_t>(at)];
    // A control that takes no focus, as a panel of nothing but pictures and labels, refuses.
    if (control.Visible() && control.Widget().take_focus()) return true;
  }
  return false;
}

TControl* TWinControl::Focused() {
  for (TControl* control : controls_)
    if (control->Widget().contains(Fl::focus())) return control;
  return nullptr;
}

void TWinControl::RemoveControl(TControl& control) {
  Group().remove(control.Widget());
  std::erase(controls_, &control);
}

void TWinControl::TakeModalResult(int result) {
  // Climbs until an override takes the result; with no parent left it is dropped.
  if (TWinControl* parent = Parent()) parent->TakeModalResult(result);
}

void TWinControl::Refresh() {
  TControl::Refresh();
  for (TControl* control : controls_) control->Refresh();
}

}  // namespace tamblor
