/*
 * Paints a panel as up to two nested one-pixel bevels around a filled face, then its children on
 * top. SetProperty stores the settings and refreshes; the view reads them from its owner at each
 * paint and keeps no copy.
 */
#include "platform/panel.h"

#include <FL/fl_draw.H>

#include "platform/colours.h"

namespace tamblor {
namespace {

void Frame(int x, int y, int w, int h, TColor topLeft, TColor bottomRight) {
  fl_color(FlColour(topLeft));
  fl_xyline(x, y, x + w - 1);
  fl_yxline(x, y, y + h - 1);
  // Drawn second, this colour takes the top right and bottom left corners, where the lines
  // overlap.
  fl_color(FlColour(bottomRight));
  fl_xyline(x, y + h - 1, x + w - 1);
  fl_yxline(x + w - 1, y, y + h - 1);
}

// Shrinks the rectangle to what lies inside the bevel, so that a second call nests: 100 by 50 at
// 0, 0 becomes 98 by 48 at 1, 1. bvNone leaves it as it is.
void Bevel(TPanelBevel bevel, int& x, int& y, int& w, int& h) {
  if (bevel == bvNone) return;
  const bool raised = bevel == bvRaised;
  Frame(x, y, w, h, raised ? clHighlight : clShadow, raised ? clShadow : clHighlight);
  x += 1;
  y += 1;
  w -= 2;
  h -= 2;
}

TPanelBevel BevelNamed(const Value& value) {
  return NamedValue<TPanelBevel>(
      value, {{"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}}, "bevel");
}

}  // namespace

struct PanelView : Fl_Group {
  explicit PanelView(TPanel& owner) : Fl_Group(0, 0, 0, 0), owner(owner) {
    // Fl_Group's constructor makes the group current; without end(), widgets created next would
    // become its children.
    end();
    resizable(nullptr);
  }

  void draw() override {
    // When only children need drawing the face is left alone, as filling it would paint over
    // children that are not redrawn.
    if (damage() & ~FL_DAMAGE_CHILD) {
      int x0 = x(), y0 = y(), w0 = w(), h0 = h();
      Bevel(owner.BevelOuter, x0, y0, w0, h0);
      Bevel(owner.BevelInner, x0, y0, w0, h0);
      fl_color(FlColour(owner.Color()));
      fl_rectf(x0, y0, w0, h0);
    }
    draw_children();
  }

  TPanel& owner;
};

TPanel::TPanel() = default;

Fl_Group& TPanel::Group() {
  return view();
}

void TPanel::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  const auto& name = property.name;
  if (name == "BevelInner") {
    BevelInner = BevelNamed(property.value);
  } else if (name == "BevelOuter") {
    BevelOuter = BevelNamed(property.value);
  } else if (name == "TabOrder") {
    TabOrder = property.value.Integer();
  } else if (name == "Caption") {
    if (!property.value.Text().empty()) throw DefinitionFault("panel captions are not supported");
  } else {
    TControl::SetProperty(property, context);
  }
  Refresh();
}

}  // namespace tamblor
