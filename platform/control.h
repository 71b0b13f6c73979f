#pragma once

#include <FL/Fl_Group.H>
#include <FL/Fl_Widget.H>

#include <memory>
#include <optional>
#include <vector>

#include "core/colour.h"
#include "platform/component.h"
#include "platform/fonts.h"

namespace tamblor {

class TWinControl;

// A component with a place on its parent.
class TControl : public TComponent {
 public:
  ~TControl() override;
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);

  bool Visible() const { return visible_; }
  // Hidden with the focus, it passes the focus on in tab order once the current event is
  // handled, so that a control the same handler shows can take it.
  void SetVisible(bool visible);

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);

  const TFont& Font() const;
  TColor Color() const;

  // Place in its parent's focus order (Tab); -1: the control takes no focus.
  int TabOrder = -1;

  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;
  // Its widget is drawn anew (positions, colours or fonts may have changed).
  virtual void Refresh();
  virtual Fl_Widget& Widget() = 0;

 protected:
  // The widget's place in its window: its parent's origin plus Left, Top.
  void Place();
  std::optional<TFont> ownFont_;
  std::optional<TColor> ownColour_;

 private:
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  TWinControl* parent_ = nullptr;
};

// A control that holds other controls: a form's client area or a panel.
class TWinControl : public TControl {
 public:
  virtual Fl_Group& Group() = 0;
  // Origin of its children's coordinates, in the coordinates of the window they are drawn in.
  virtual int ChildOriginX() = 0;
  virtual int ChildOriginY() = 0;
  void Insert(TComponent& child) override;
  // Tab moves the focus through the children by their TabOrder.
  void Loaded() override;
  // Gives the focus to the next shown child that takes it after `from` in tab order (before it
  // when not `forward`), round the end; from the first (last) when `from` is none of them.
  // Whether one took it.
  bool FocusNext(const TControl* from, bool forward);
  // The child holding the focus, or none.
  TControl* Focused();
  void Refresh() override;
  void RemoveControl(TControl& control);
  // A button's modal result on its way up to the form that shows it.
  virtual void TakeModalResult(int result);

 private:
  std::vector<TControl*> TabStops() const;
  std::vector<TControl*> controls_;
};

// The base of a control class drawn by a widget of its own, `View`, which is defined with the
// control and takes it in its constructor.  The control's constructor is defined where `View`
// is, since it makes the view.
template <class Self, class View, class Base = TControl>
class TViewControl : public TNamedComponent<Self, Base> {
 public:
  Fl_Widget& Widget() override { return *view_; }

 protected:
  TViewControl() : view_(std::make_unique<View>(static_cast<Self&>(*this))) {}
  View& view() const { return static_cast<View&>(*view_); }

 private:
  std::unique_ptr<Fl_Widget> view_;
};

}  // namespace tamblor
