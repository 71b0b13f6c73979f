/*
 * Compiles both XPM pictures into the program and registers each under a name for lookup.
 */
#include "ui/pictures.h"

#include "platform/pictures.h"

namespace {
#include "resources/about.xpm"
#include "resources/tamblor.xpm"
}  // namespace

namespace tamblor {

void RegisterProgramPictures() {
  RegisterPicture("tamblor", tamblor_xpm);
  RegisterPicture("about", about_xpm);
}

}  // namespace tamblor
