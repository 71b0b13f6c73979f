#include <cstdio>
#include <exception>

#include "app/command_line.h"
#include "platform/pictures.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"
#include "ui/pictures.h"

using namespace tamblor;

int main(int argc, char** argv) {
  if (const auto status = HandleCommandLine(argc, argv, stdout, stderr)) return *status;
  try {
    TApplication application;
    RegisterProgramPictures();
    Application->SetIcon(PictureNamed("tamblor"));
    // Docks match windows to the desktop entry by this class ("tamblor", "Tamblor").
    Application->SetWindowClass("tamblor");
    Application->Title = "Tamblor";
    Application->CreateForm(Form1);
    Application->CreateForm(AboutBox);
    Application->OnReport = [](TObject*) {
      std::printf("Versuche %s, Treffer %s, Wert f\u00FCr Pi %s\n", Form1->Label1.Caption().c_str(),
                  Form1->Label2.Caption().c_str(), Form1->Label3.Caption().c_str());
      std::fflush(stdout);
    };
    Application->Run();
    if (const int signal = Application->TerminatingSignal()) return 128 + signal;
  } catch (const std::exception& fault) {
    std::fprintf(stderr, "tamblor: %s\n", fault.what());
    return 1;
  }
  return 0;
}
