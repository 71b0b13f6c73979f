/*
 * Settles the command line before any window exists, then runs the application until it ends and
 * turns the outcome into an exit status.
 */
#include <exception>
#include <string>

#include "app/command_line.h"
#include "platform/application.h"
#include "platform/standard_streams.h"
#include "ui/Unit1.h"
#include "ui/program.h"

using namespace tamblor;

int main(int argc, char** argv) {
  // Tests whether a status is present, not its value: --help yields 0 and still ends here.
  if (const auto status = HandleCommandLine(argc, argv)) return *status;
  try {
    TApplication application;
    CreateProgramForms();
    Application->OnReport = [](TObject*) {
      // Never waits for the reader: a report that does not fit is dropped.
      WriteStandardOutput("Versuche " + Form1->Label1.Caption() + ", Treffer " +
                          Form1->Label2.Caption() + ", Wert f\u00FCr Pi " +
                          Form1->Label3.Caption() + "\n");
    };
    Application->Run();
    // Signal 15 gives 143; zero falls through to status 0.
    if (const int signal = Application->TerminatingSignal()) return 128 + signal;
  } catch (const std::exception& fault) {
    WriteStandardError("tamblor: " + std::string(fault.what()) + "\n");
    return 1;
  }
  return 0;
}
