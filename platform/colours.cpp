/*
 * Turns the colour names of form definitions into TColor values, and those into FLTK colours for
 * drawing.
 */
#include "platform/colours.h"

#include <FL/Fl.H>

#include <span>

#include "platform/form_definition.h"

namespace tamblor {
namespace {

// Colours the form definitions may name besides the drawn ones.
constexpr NamedColour kOtherColours[] = {
    {"clRed", 0x000000FF},     {"clGray", 0x00808080},          {"clNavy", 0x00800000},
    {"clWindowText", clBlack}, {"clBtnFace", clSilver},         {"clWindow", clWhite},
    {"clBtnShadow", clShadow}, {"clBtnHighlight", clHighlight},
};

}  // namespace

TColor ColourNamed(const std::string& name) {
  using Table = std::span<const NamedColour>;
  // The drawn colours are searched first, so their value wins for a name in both tables.
  for (const Table colours : {Table(kDrawnColours), Table(kOtherColours)})
    for (const auto& entry : colours)
      if (name == entry.name) return entry.colour;
  throw DefinitionFault("unknown colour '" + name + "'");
}

// The low byte is red and the third is blue: clNavy, 0x00800000, gives (0, 0, 128).
Fl_Color FlColour(TColor colour) {
  return fl_rgb_color(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

}  // namespace tamblor
