/*
 * Joins a button component to the FLTK widget that shows it. A press by mouse or key runs the
 * widget's callback, which calls the component's Click; drawing goes the other way, the widget
 * asking the component for its font. Properties not handled here pass to the base class.
 */
#include "platform/button.h"

#include <FL/Fl.H>
#include <FL/Fl_Button.H>

#include "platform/colours.h"
#include "platform/text.h"

namespace tamblor {

struct ButtonView : Fl_Button {
  explicit ButtonView(TButton& owner) : Fl_Button(0, 0, 0, 0), owner(owner) {
    callback([](Fl_Widget*, void* button) { static_cast<TButton*>(button)->Click(); }, &owner);
    box(FL_UP_BOX);
    down_box(FL_DOWN_BOX);
  }

  // Return presses the button with the focus, as Space does.
  int handle(int event) override {
    const int key = Fl::event_key();
    // With Shift, Ctrl, Alt or Meta held, the key goes on to FLTK's own handling.
    if (event == FL_KEYBOARD && Fl::focus() == this && (key == FL_Enter || key == FL_KP_Enter) &&
        !(Fl::event_state() & (FL_SHIFT | FL_CTRL | FL_ALT | FL_META))) {
      do_callback();
      return 1;
    }
    return Fl_Button::handle(event);
  }

  void draw() override {
    const TFont& font = owner.Font();
    labelfont(font.Face());
    labelsize(font.Size());
    labelcolor(FlColour(font.Color));
    color(FlColour(clSilver));
    Fl_Button::draw();
  }

  TButton& owner;
};

TButton::TButton() = default;

void TButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  utf8_ = Cp1252ToUtf8(caption);
  // FLTK's label() keeps the pointer without copying the text, so utf8_ has to hold it while the
  // widget lives.
  view().label(utf8_.c_str());
  view().redraw();
}

void TButton::Click() {
  if (ModalResult != mrNone && Parent()) Parent()->TakeModalResult(ModalResult);
  Dispatch(OnClick, this);
}

void TButton::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  const auto& name = property.name;
  if (name == "Caption") {
    SetCaption(property.value.Text());
  } else if (name == "TabOrder") {
    TabOrder = property.value.Integer();
  } else if (name == "Default") {
    Default = property.value.Boolean();
    // A shortcut works without the focus; 0 clears it, so a later False undoes True.
    view().shortcut(Default ? FL_Enter : 0);
  } else if (name == "ModalResult") {
    ModalResult = property.value.Integer();
  } else if (name == "OnClick") {
    OnClick = context.Handler(property.value.Name());
  } else {
    TControl::SetProperty(property, context);
  }
}

}  // namespace tamblor
