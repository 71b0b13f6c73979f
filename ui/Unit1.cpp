/*
 * Runs the main window as two cooperating timers. Timer1 takes one sampling step per tick and
 * switches itself off when a probe fails; Timer2 keeps ticking and switches Timer1 on again once
 * the probes allow it. The buttons start, pause and resume both timers together, while the menu
 * items only flip check marks that the timer handlers read on their next tick.
 */
#include "ui/Unit1.h"

#include "core/guard.h"
#include "core/guarded_step.h"
#include "ui/Unit3.h"

extern const char kUnit1Form[];

namespace tamblor {

TForm1* Form1 = nullptr;
Counters Zaehler;
Generator Zufall;

TForm1::TForm1() {
  Field("Shape1", Shape1);
  Field("Label1", Label1);
  Field("Label2", Label2);
  Field("Label3", Label3);
  Field("Label4", Label4);
  Field("Label5", Label5);
  Field("Label6", Label6);
  Field("Start", Start);
  Field("Stop", Stop);
  Field("Beenden", Beenden);
  Field("Timer1", Timer1);
  Field("Timer2", Timer2);
  Field("MainMenu1", MainMenu1);
  Field("Datei1", Datei1);
  Field("N1", N1);
  Field("Beenden1", Beenden1);
  Field("Ansicht1", Ansicht1);
  Field("Vordergrund", Vordergrund);
  Field("farbigePixel1", farbigePixel1);
  Field("Hilfe", Hilfe);
  Field("Info1", Info1);
  Handler("FormCreate", &TForm1::FormCreate);
  Handler("StartClick", &TForm1::StartClick);
  Handler("StopClick", &TForm1::StopClick);
  Handler("BeendenClick", &TForm1::BeendenClick);
  Handler("Beenden1Click", &TForm1::Beenden1Click);
  Handler("VordergrundClick", &TForm1::VordergrundClick);
  Handler("farbigePixel1Click", &TForm1::farbigePixel1Click);
  Handler("Info1Click", &TForm1::Info1Click);
  Handler("Timer1Timer", &TForm1::Timer1Timer);
  Handler("Timer2Timer", &TForm1::Timer2Timer);
  // Comes last because the definition refers to components and handlers by the names registered
  // above.
  LoadDefinition("Unit1.form", kUnit1Form);
}

void TForm1::FormCreate(TObject*) {
  Zaehler.Versuche = 0;
  Zaehler.Treffer = 0;
  for (TLabel* label : {&Label1, &Label2, &Label3, &Label4, &Label5, &Label6})
    label->SetCaption("");
}

void TForm1::StartClick(TObject*) {
  Timer1.SetEnabled(true);
  Timer2.SetEnabled(true);
  Start.SetVisible(false);
  Label4.SetCaption("Versuche");
  Label5.SetCaption("Treffer");
  // \xFC is the single Latin-1 byte for ü; the escape ends at "r" only because that is not a hex
  // digit.
  Label6.SetCaption("Wert f\xFCr Pi");
  Stop.SetVisible(true);
  Beenden.SetVisible(true);
  // Resuming with "Weiter" does not seed again, so a paused run continues the same sequence and
  // counts.
  Zufall.Seed(ClockSeed());
}

void TForm1::StopClick(TObject*) {
  // The caption is compared literally, so any text other than "Stop" counts as paused. Both timers
  // must go off: with Timer2 left running, its next tick could switch Timer1 back on and undo the
  // pause.
  if (Stop.Caption() == "Stop") {
    Timer2.SetEnabled(false);
    Timer1.SetEnabled(false);
    Stop.SetCaption("Weiter");
  } else {
    Timer2.SetEnabled(true);
    Timer1.SetEnabled(true);
    Stop.SetCaption("Stop");
  }
}

void TForm1::BeendenClick(TObject*) {
  Application->Terminate();
}

void TForm1::Beenden1Click(TObject*) {
  Application->Terminate();
}

void TForm1::VordergrundClick(TObject*) {
  Vordergrund.SetChecked(!Vordergrund.Checked());
}

void TForm1::farbigePixel1Click(TObject*) {
  farbigePixel1.SetChecked(!farbigePixel1.Checked());
}

void TForm1::Info1Click(TObject*) {
  AboutBox->ShowModal();
}

// The step reads the guard's probes with its sample: a moment at which one fails counts
// nothing, and the sampling holds as the guard would hold it.
void TForm1::Timer1Timer(TObject*) {
  const std::optional<Readout> readout =
      GuardedStep(Canvas(), kProbes, Zufall, farbigePixel1.Checked(), Zaehler);
  // Only Timer1 stops here, and the labels keep the values of the last counted step.
  if (!readout) {
    Timer1.SetEnabled(false);
    return;
  }
  Label1.SetCaption(readout->Versuche);
  Label2.SetCaption(readout->Treffer);
  Label3.SetCaption(readout->PiWert);
}

// While the sampling runs, each step checks the probes itself; the guard reads them while it
// holds.
void TForm1::Timer2Timer(TObject*) {
  // Applied on each tick, so a change of the check mark made during a pause takes effect only
  // after "Weiter".
  SetFormStyle(Vordergrund.Checked() ? fsStayOnTop : fsNormal);
  if (!Timer1.Enabled()) Timer1.SetEnabled(SamplingMayRun(Canvas(), kProbes));
}

}  // namespace tamblor
