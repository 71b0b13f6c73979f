#include "ui/program.h"

#include "platform/application.h"
#include "platform/pictures.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"

namespace {
#include "resources/about.xpm"
#include "resources/tamblor.xpm"
}  // namespace

namespace tamblor {

void CreateProgramForms() {
  RegisterPicture("tamblor", tamblor_xpm);
  RegisterPicture("about", about_xpm);
  Application->SetIcon(PictureNamed("tamblor"));
  // Docks match windows to the desktop entry by this class ("tamblor", "Tamblor").
  Application->SetWindowClass("tamblor");
  Application->Title = "Tamblor";
  Application->CreateForm(Form1);
  Application->CreateForm(AboutBox);
}

}  // namespace tamblor
