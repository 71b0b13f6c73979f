#include "platform/label.h"

#include <FL/fl_draw.H>

#include <cmath>

#include "platform/colours.h"
#include "platform/text.h"

namespace tamblor {

struct LabelView : Fl_Widget {
  explicit LabelView(TLabel& owner) : Fl_Widget(0, 0, 0, 0), owner(owner) {}

  void draw() override {
    fl_color(FlColour(owner.Color()));
    fl_rectf(x(), y(), w(), h());
    if (owner.utf8_.empty()) return;
    const TFont& font = owner.Font();
    fl_font(font.Face(), font.Size());
    fl_color(FlColour(font.Color));
    fl_draw(owner.utf8_.c_str(), x(), y() + fl_height() - fl_descent());
  }

  TLabel& owner;
};

TLabel::TLabel() = default;

void TLabel::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  utf8_ = Cp1252ToUtf8(caption);
  AutoSize();
  view().redraw();
}

void TLabel::AutoSize() {
  const TFont& font = Font();
  fl_font(font.Face(), font.Size());
  const int width = static_cast<int>(std::ceil(fl_width(utf8_.c_str())));
  if (width != Width() || fl_height() != Height()) SetBounds(Left(), Top(), width, fl_height());
}

void TLabel::Refresh() {
  AutoSize();
  TControl::Refresh();
}

void TLabel::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  if (property.name == "Caption")
    SetCaption(property.value.Text());
  else
    TControl::SetProperty(property, context);
}

}  // namespace tamblor
