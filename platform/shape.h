#pragma once

#include "platform/control.h"

namespace tamblor {

enum TShapeType { stRectangle, stCircle };

struct ShapeView;

// A rectangle or the disc inscribed in the control, outlined with the pen, filled with the brush.
class TShape : public TViewControl<TShape, ShapeView> {
 public:
  static constexpr auto kClassName = "TShape";
  TShape();
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;
  TShapeType Shape = stRectangle;
  TColor PenColor = clBlack;
  TColor BrushColor = clWhite;
};

}  // namespace tamblor
