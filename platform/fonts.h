#pragma once

#include <FL/Enumerations.H>

#include <string>

#include "core/colour.h"
#include "platform/form_definition.h"

namespace tamblor {

// The installed family a design family is drawn with.  "MS Sans Serif" is pinned to DejaVu Sans
// Condensed, found by name whatever else is installed; without it, and for other families,
// fontconfig's nearest match (a condensed sans-serif for "MS Sans Serif").
const std::string& InstalledFamily(const std::string& family);

// Whether the family is drawn with the face pinned for it (always true for unpinned families).
bool DrawnWithPinnedFace(const std::string& family);

// The FLTK face for a font family, resolved to InstalledFamily.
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
  // The design size in pixels, and the size it is drawn at: smaller where a wider face stands in
  // for the one the design was made with.
  int DesignSize() const { return Height < 0 ? -Height : Height; }
  int Size() const;

  bool operator==(const TFont&) const = default;
};

// The pixel size to draw a design family at: its design size, or, where a substitute face
// stands in for the pinned one and is wider, the largest smaller size at which a sample of the
// program's texts is no wider than the pinned face draws it.  Needs the display.
int FontSize(const std::string& family, int designSize, bool bold, bool italic);

}  // namespace tamblor
