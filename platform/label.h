#pragma once

#include <string>

#include "platform/control.h"

namespace tamblor {

struct LabelView;
struct LabelMetrics;

// A line of text in the control's font that sizes itself to the text.
class TLabel : public TViewControl<TLabel, LabelView> {
 public:
  static constexpr auto kClassName = "TLabel";
  TLabel();
  ~TLabel() override;
  TLabel(const TLabel&) = delete;
  TLabel& operator=(const TLabel&) = delete;
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;
  void Refresh() override;

  const std::string& Caption() const { return caption_; }
  // Code page 1252.  The label takes the size of its text at once; only it is drawn anew, at
  // most once per display frame and at the latest one frame later.
  void SetCaption(const std::string& caption);
  // How often it has been drawn.
  int Paints() const { return paints_; }

 private:
  friend struct LabelView;
  void AutoSize();
  // Looks the font up again only when it has changed: captions change at every tick.
  void Resolve();
  std::string caption_;
  std::string utf8_;
  int paints_ = 0;
  TFont resolvedFont_;
  int face_ = 0;
  int size_ = 0;
  const LabelMetrics* metrics_ = nullptr;
};

}  // namespace tamblor
