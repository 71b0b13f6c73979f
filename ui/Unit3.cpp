/*
 * Registers the About box's components and its button handler by name, then loads the definition
 * that uses them; the OK handler closes the box.
 */
#include "ui/Unit3.h"

extern const char kUnit3Form[];

namespace tamblor {

TAboutBox* AboutBox = nullptr;

TAboutBox::TAboutBox() {
  Field("Panel1", Panel1);
  Field("ProgramIcon", ProgramIcon);
  Field("ProductName", ProductName);
  Field("Version", Version);
  Field("Copyright", Copyright);
  Field("OKButton", OKButton);
  Handler("OKButtonClick", &TAboutBox::OKButtonClick);
  LoadDefinition("Unit3.form", kUnit3Form);
}

void TAboutBox::OKButtonClick(TObject*) {
  Close();
}

}  // namespace tamblor
