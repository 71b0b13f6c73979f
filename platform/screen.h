#pragma once

class Fl_Window;

namespace tamblor {

// Moves `window` to the centre of the screen it is shown on: of the X screen of the display
// and, where that screen has several monitors, of the one holding the pointer, or of the
// primary monitor when the pointer is on none.
void CentreOnScreen(Fl_Window& window);

}  // namespace tamblor
