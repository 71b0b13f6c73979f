#pragma once

#include <string>

#include "platform/control.h"

namespace tamblor {

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

struct ButtonView;

// A push button with a caption; the default button is pressed by Enter as well.
class TButton : public TViewControl<TButton, ButtonView> {
 public:
  static constexpr auto kClassName = "TButton";
  TButton();
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // What a click does: the modal result goes up to the form, then OnClick runs.
  void Click();

  bool Default = false;
  int ModalResult = mrNone;
  TNotifyEvent OnClick;

 private:
  std::string caption_;
  std::string utf8_;
};

}  // namespace tamblor
