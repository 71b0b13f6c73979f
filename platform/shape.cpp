/*
 * Paints a shape control with filled rectangles alone, the disc being drawn row by row. TShape
 * holds the shape and colours, which its view reads afresh at each draw, so a changed property
 * needs just a refresh.
 */
#include "platform/shape.h"

#include <FL/fl_draw.H>

#include <algorithm>
#include <vector>

#include "core/circle.h"
#include "platform/colours.h"

namespace tamblor {

struct ShapeView : Fl_Widget {
  explicit ShapeView(TShape& owner) : Fl_Widget(0, 0, 0, 0), owner(owner) {}

  void draw() override {
    fl_color(FlColour(owner.Color()));
    fl_rectf(x(), y(), w(), h());
    if (owner.Shape == stRectangle) {
      fl_color(FlColour(owner.PenColor));
      // The pen fills the whole area and the brush all but a one-pixel rim, which remains as the
      // outline.
      fl_rectf(x(), y(), w(), h());
      fl_color(FlColour(owner.BrushColor));
      fl_rectf(x() + 1, y() + 1, w() - 2, h() - 2);
      return;
    }
    const int diameter = std::min(w(), h());
    // The rows depend on the diameter alone and are kept until it changes. A 30 by 20 control gets
    // a disc of 20, set in by 5 on the left.
    if (rows.size() != static_cast<std::size_t>(diameter)) rows = CircleRows(diameter);
    const int left = x() + (w() - diameter) / 2;
    const int top = y() + (h() - diameter) / 2;
    for (int row = 0; row < diameter; ++row) {
      const CircleRow& span = rows[row];
      if (span.first > span.last) continue;
      fl_color(FlColour(owner.PenColor));
      // Both ends belong to the span, so 3 to 6 is 4 pixels wide.
      fl_rectf(left + span.first, top + row, span.last - span.first + 1, 1);
      if (span.fillFirst > span.fillLast) continue;
      fl_color(FlColour(owner.BrushColor));
      fl_rectf(left + span.fillFirst, top + row, span.fillLast - span.fillFirst + 1, 1);
    }
  }

  TShape& owner;
  std::vector<CircleRow> rows;
};

TShape::TShape() = default;

void TShape::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  if (property.name == "Shape") {
    Shape = NamedValue<TShapeType>(property.value,
                                   {{"stCircle", stCircle}, {"stRectangle", stRectangle}}, "shape");
  } else if (property.name == "Pen.Color") {
    PenColor = ColourNamed(property.value.Name());
  } else if (property.name == "Brush.Color") {
    BrushColor = ColourNamed(property.value.Name());
  } else {
    TControl::SetProperty(property, context);
  }
  Refresh();
}

}  // namespace tamblor
