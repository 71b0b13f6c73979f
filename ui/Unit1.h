#pragma once

#include "core/generator.h"
#include "core/sampling.h"
#include "platform/application.h"
#include "platform/button.h"
#include "platform/label.h"
#include "platform/menu.h"
#include "platform/shape.h"
#include "platform/timer.h"

namespace tamblor {

// The main window: the disc, the readouts, the run buttons and the menu.
class TForm1 : public TForm {
 public:
  TForm1();
  const char* ClassName() const override { return "TForm1"; }

  TShape Shape1;
  TLabel Label1;
  TLabel Label2;
  TLabel Label3;
  TLabel Label4;
  TLabel Label5;
  TLabel Label6;
  TButton Start;
  TButton Stop;
  TButton Beenden;
  TTimer Timer1;
  TTimer Timer2;
  TMainMenu MainMenu1;
  TMenuItem Datei1;
  TMenuItem N1;
  TMenuItem Beenden1;
  TMenuItem Ansicht1;
  TMenuItem Vordergrund;
  TMenuItem farbigePixel1;
  TMenuItem Hilfe;
  TMenuItem Info1;

  void FormCreate(TObject* Sender);
  void StartClick(TObject* Sender);
  void StopClick(TObject* Sender);
  void BeendenClick(TObject* Sender);
  void Beenden1Click(TObject* Sender);
  void VordergrundClick(TObject* Sender);
  void farbigePixel1Click(TObject* Sender);
  void Info1Click(TObject* Sender);
  void Timer1Timer(TObject* Sender);
  void Timer2Timer(TObject* Sender);
};

extern TForm1* Form1;
// Trials and hits since the main window was created.
extern Counters Zaehler;
// The run's generator, seeded when "Start" is pressed.
extern Generator Zufall;

}  // namespace tamblor
