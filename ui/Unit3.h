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

  TPanel Panel1;       // the black face that holds the picture and the texts
  TImage ProgramIcon;  // the About picture, stretched
  TLabel ProductName;  // "Tamblor"
  TLabel Version;      // "Version 2.2"
  TLabel Copyright;    // the maker's notice
  TButton OKButton;    // default button, modal result mrOk

  void OKButtonClick(TObject* Sender);  // closes the box
};

// Created hidden right after Form1; hidden again, not destroyed, when closed.
extern TAboutBox* AboutBox;

}  // namespace tamblor
