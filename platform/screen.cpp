#include "platform/screen.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

namespace tamblor {

void CentreOnScreen(Fl_Window& window) {
  fl_open_display();
  int x = 0, y = 0;
  int width = DisplayWidth(fl_display, fl_screen), height = DisplayHeight(fl_display, fl_screen);
  // On a display of several X screens, FLTK's screens are those X screens, all at 0, 0, and it
  // knows no monitors; on one X screen they are its monitors, the primary one first.
  if (ScreenCount(fl_display) == 1) {
    ::Window root, child;
    int pointerX, pointerY, windowX, windowY;
    unsigned int buttons;
    int monitor = 0;  // where the pointer lies on no monitor
    if (XQueryPointer(fl_display, RootWindow(fl_display, fl_screen), &root, &child, &pointerX,
                      &pointerY, &windowX, &windowY, &buttons))
      monitor = Fl::screen_num(pointerX, pointerY);
    Fl::screen_xywh(x, y, width, height, monitor);
  }
  window.position(x + (width - window.w()) / 2, y + (height - window.h()) / 2);
}

}  // namespace tamblor
