#pragma once

#include "platform/control.h"

namespace tamblor {

struct ImageView;

// A picture compiled into the program, at its size or stretched to the control.
class TImage : public TViewControl<TImage, ImageView> {
 public:
  static constexpr auto kClassName = "TImage";
  TImage();
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;
  void Loaded() override;
  bool Stretch = false;
};

}  // namespace tamblor
