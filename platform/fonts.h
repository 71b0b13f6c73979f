#pragma once

#include <FL/Enumerations.H>

#include <string>

#include "core/colour.h"
#include "platform/form_definition.h"

namespace tamblor {

// The FLTK face for a font family, resolved through fontconfig to an installed family
// ("MS Sans Serif" becomes a sans-serif family such as DejaVu Sans).
Fl_Font FontFace(const std::string& family, bool bold, bool italic);

// Bits of TFont::Style.
enum TFontStyle : unsigned { fsBold = 1u << 0, fsItalic = 1u << 1 };

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;  // negative: character height in pixels
  TColor Color = clBlack;
  unsigned Style = 0;  // TFontStyle bits

  // Applies Font.Name, Font.Height, Font.Color or Font.Style; false for any other property.
  bool SetProperty(const PropertyEntry& property);
  Fl_Font Face() const;
  int Size() const { return Height < 0 ? -Height : Height; }
};

}  // namespace tamblor
