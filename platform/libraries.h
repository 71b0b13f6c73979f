#pragma once

#include <string>

namespace tamblor {

// Sets up FLTK and fontconfig for the program before the display opens: FLTK's options given
// by the program, so that FLTK never reads or rewrites the preference files its programs share;
// FLTK's errors and faults, with fontconfig's complaints, said in one line of the program's own.
void SetUpLibraries();

// FLTK's last warning ("XOpenIM() failed" when descriptors run out), or nothing.  The program
// goes on without what failed and tells it only with a start that fails after all.
const std::string& LibraryWarning();

}  // namespace tamblor
