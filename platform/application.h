#pragma once

#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/forms.h"
#include "platform/signals.h"

namespace tamblor {

// The application object: owns the forms, runs the message loop and reports exceptions that
// escape handlers.
class TApplication {
 public:
  // Opens the standard descriptors that are closed, then the display; throws
  // std::runtime_error when there is no display.
  TApplication();
  ~TApplication();
  TApplication(const TApplication&) = delete;
  TApplication& operator=(const TApplication&) = delete;

  std::string Title;
  // Runs on SIGUSR1, for scripts that ask a running program what it shows.
  TNotifyEvent OnReport;
  void SetIcon(const char* const* xpm);
  // The X resource name of every window; WM_CLASS holds it and its capitalised form.
  void SetWindowClass(const char* name);

  // Creates a form from its definition and stores it in `reference` before its OnCreate runs.
  // The first form created is the main form: closing it ends the program.
  template <class Form>
  void CreateForm(Form*& reference) {
    auto form = std::make_unique<Form>();
    reference = form.get();
    Adopt(std::move(form)).DoCreate();
  }

  // Shows the main form and dispatches events until Terminate.
  void Run();
  // Ends the message loop once the current event is handled.
  void Terminate();
  bool Terminated() const;
  // The signal (SIGTERM, SIGINT) that ended the loop, or 0.
  int TerminatingSignal() const { return tamblor::TerminatingSignal(); }

  // A message box with the message and ".", the title as caption, a stop icon and "OK".
  // While one is open, further messages go to standard error, each once.
  void ShowException(const std::string& message);

 private:
  // The constructor's work: standard descriptors, libraries, the display, the signals.
  void Start();
  TForm& Adopt(std::unique_ptr<TForm> form);

  std::vector<std::unique_ptr<TForm>> forms_;
  TForm* mainForm_ = nullptr;
  bool showingException_ = false;
  std::set<std::string> reportedWhileShowing_;
  std::unique_ptr<Fl_RGB_Image> icon_;
};

extern TApplication* Application;

}  // namespace tamblor
