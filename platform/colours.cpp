/*
 * Translates colour names from form definitions into TColor values and those into FLTK colours; a
 * name missing from the table raises DefinitionFault.
 */
#include "platform/colours.h"

#include <FL/Fl.H>

#include "platform/form_definition.h"

namespace tamblor {
namespace {

struct NamedColour {
  const char* name;
  TColor colour;
};

constexpr NamedColour kColours[] = {
    {"clBlack", clBlack},      {"clWhite", clWhite},
    {"clSilver", clSilver},    {"clBlue", clBlue},
    {"clTeal", clTeal},        {"clYellow", clYellow},
    {"clRed", 0x000000FF},     {"clGray", 0x00808080},
    {"clNavy", 0x00800000},    {"clWindowText", clBlack},
    {"clBtnFace", clSilver},   {"clWindow", clWhite},
    {"clBtnShadow", clShadow}, {"clBtnHighlight", clHighlight},
};

}  // namespace

TColor ColourNamed(const std::string& name) {
  for (const auto& entry : kColours)
    if (name == entry.name) return entry.colour;
  throw DefinitionFault("unknown colour '" + name + "'");
}

// TColor holds red in its lowest byte, then green, then blue: 0x00800000 gives red 0, green 0,
// blue 128.
Fl_Color FlColour(TColor colour) {
  return fl_rgb_color(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

}  // namespace tamblor
