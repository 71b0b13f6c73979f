#pragma once

namespace tamblor {

// The program's start-up before its message loop: the pictures known to the form definitions,
// the icon, the window class, the title, then Form1 (the main window) and AboutBox (hidden).
// Needs the application object.
void CreateProgramForms();

}  // namespace tamblor
