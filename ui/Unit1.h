#pragma once

#include "core/generator.h"
#include "core/guard.h"
#include "core/sampling.h"
#include "platform/application.h"
#include "platform/button.h"
#include "platform/label.h"
#include "platform/menu.h"
#include "platform/shape.h"
#include "platform/timer.h"

namespace tamblor {

// Unit1: the main window, with the disc, the readouts, the run buttons and the menu.
class TForm1 : public TForm {
 public:
  TForm1();
  const char* ClassName() const override { return "TForm1"; }

  TShape Shape1;    // the disc that defines "inside": the sampled square at the client origin
  TLabel Label1;    // value: Versuche
  TLabel Label2;    // value: Treffer
  TLabel Label3;    // value: the estimate of pi
  TLabel Label4;    // title "Versuche" once a run starts
  TLabel Label5;    // title "Treffer"
  TLabel Label6;    // title "Wert für Pi"
  TButton Start;    // begins the run, then stays hidden
  TButton Stop;     // "Stop" while running, "Weiter" while paused: its caption is the run state
  TButton Beenden;  // ends the program
  TTimer Timer1;    // each tick one sampling step
  TTimer Timer2;    // each tick one guard step: holds Timer1 while a probe is covered
  TMainMenu MainMenu1;
  TMenuItem Datei1;
  TMenuItem N1;  // the separator line above "Beenden"
  TMenuItem Beenden1;
  TMenuItem Ansicht1;
  TMenuItem Vordergrund;    // check mark: the window stays on top while running
  TMenuItem farbigePixel1;  // check mark: sampled points are painted blue or teal
  TMenuItem Hilfe;
  TMenuItem Info1;

  // The handlers, named after component and event, wired by the form definition.
  void FormCreate(TObject* Sender);  // zeroes the counters and blanks the six labels
  void StartClick(TObject* Sender);
  void StopClick(TObject* Sender);
  void BeendenClick(TObject* Sender);
  void Beenden1Click(TObject* Sender);
  void VordergrundClick(TObject* Sender);
  void farbigePixel1Click(TObject* Sender);
  void Info1Click(TObject* Sender);  // shows the About box modally
  void Timer1Timer(TObject* Sender);
  void Timer2Timer(TObject* Sender);
};

// The guard's probes in the main window's client area: the background around the square, the
// labels and the buttons, where no caption is drawn in any font the window may show, and the
// disc; each with the colour it shows and the colour of a mark on it.
inline constexpr Probes kProbes{{
    {{1, 1}, clSilver, clTeal},      // inside the square, outside the disc
    {{199, 199}, clSilver, clTeal},  // below and right of the square, above the buttons
    {{1, 199}, clSilver, clTeal},    // below the square, left of and above the buttons
    {{199, 1}, clSilver, clTeal},    // right of the square, above the labels
    {{170, 1}, clSilver, clTeal},    // between the square and the labels
    {{100, 100}, clWhite, clBlue},   // inside the disc
}};

// The main window; closing it ends the program.
extern TForm1* Form1;
// Versuche and Treffer, zeroed when the main window is created and never reset.
extern Counters Zaehler;
// The run's generator, seeded when "Start" is pressed.
extern Generator Zufall;

}  // namespace tamblor
