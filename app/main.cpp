#include <cstdio>
#include <exception>

#include "platform/pictures.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"
#include "ui/pictures.h"

using namespace tamblor;

int main() {
  try {
    TApplication application;
    RegisterProgramPictures();
    Application->SetIcon(PictureNamed("tamblor"));
    Application->Title = "Tamblor";
    Application->CreateForm(Form1);
    Application->CreateForm(AboutBox);
    Application->Run();
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "tamblor: %s\n", fault.what());
    return 1;
  }
  return 0;
}
