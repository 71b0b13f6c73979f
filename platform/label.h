#pragma once

#include <string>

#include "platform/control.h"

namespace tamblor {

struct LabelView;

// A line of text in the control's font that sizes itself to the text.
class TLabel : public TViewControl<TLabel, LabelView> {
 public:
  static constexpr auto kClassName = "TLabel";
  TLabel();
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;
  void Refresh() override;

  const std::string& Caption() const { return caption_; }
  // Code page 1252.  The label takes the size of its text, and only it is drawn anew.
  void SetCaption(const std::string& caption);

 private:
  friend struct LabelView;
  void AutoSize();
  std::string caption_;
  std::string utf8_;
};

}  // namespace tamblor
