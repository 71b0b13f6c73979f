#pragma once

#include <FL/Enumerations.H>

#include <string>

namespace tamblor {

// The FLTK face for a font family, resolved through fontconfig to an installed family
// ("MS Sans Serif" becomes a sans-serif family such as DejaVu Sans).
Fl_Font FontFace(const std::string& family, bool bold, bool italic);

}  // namespace tamblor
