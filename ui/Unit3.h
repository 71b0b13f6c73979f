#pragma once

#include "platform/application.h"
#include "platform/button.h"
#include "platform/image.h"
#include "platform/label.h"
#include "platform/panel.h"

namespace tamblor {

// Unit3: the About box, the program's name and version, shown modally from "Hilfe" -> "Info".
class TAboutBox : public TForm {
 public:
  TAboutBox();
  const char* ClassName() const override { return "TAboutBox"; }

  TPanel Panel1;
  TImage ProgramIcon;
  TLabel ProductName;
  TLabel Version;
  TLabel Copyright;
  TButton OKButton;  // default button, modal result mrOk

  void OKButtonClick(TObject* Sender);  // closes the box
};

extern TAboutBox* AboutBox;

}  // namespace tamblor
