/*
 * Declares a container control whose FLTK group is defined in its source file.
 */
#pragma once

#include "platform/control.h"

namespace tamblor {

enum TPanelBevel { bvNone, bvLowered, bvRaised };

struct PanelView;

// A bevelled face that holds other controls.
class TPanel : public TViewControl<TPanel, PanelView, TWinControl> {
 public:
  static constexpr auto kClassName = "TPanel";
  TPanel();
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;
  Fl_Group& Group() override;
  // FLTK positions children relative to the window, not to their group, so child offsets start
  // from the panel's own position.
  int ChildOriginX() override { return Widget().x(); }
  int ChildOriginY() override { return Widget().y(); }

  TPanelBevel BevelInner = bvNone;
  TPanelBevel BevelOuter = bvRaised;
};

}  // namespace tamblor
