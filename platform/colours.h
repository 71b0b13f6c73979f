#pragma once

#include <FL/Enumerations.H>

#include <string>

#include "core/colour.h"

namespace tamblor {

// The flat colours that frame a bevel or etch a line.
inline constexpr TColor clShadow = 0x00808080;
inline constexpr TColor clHighlight = clWhite;

// Parses clSilver, clBlack ... (and the window-text colour); throws DefinitionFault.
TColor ColourNamed(const std::string& name);
Fl_Color FlColour(TColor colour);

}  // namespace tamblor
