#include "platform/fonts.h"

#include <FL/Fl.H>
#include <fontconfig/fontconfig.h>

#include <map>
#include <memory>
#include <tuple>

#include "platform/colours.h"
#include "platform/text.h"

namespace tamblor {
namespace {

// "MS Sans Serif" is a narrow face: a condensed sans-serif keeps texts within the widths the
// layout was made for.
bool Narrow(const std::string& family) {
  return family == "MS Sans Serif";
}

std::string InstalledFamily(const std::string& family) {
  const std::string utf8 = Cp1252ToUtf8(family);
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> pattern(FcPatternCreate(),
                                                                  FcPatternDestroy);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
  // Families fontconfig does not know fall back to its sans-serif default.
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  if (Narrow(family)) FcPatternAddInteger(pattern.get(), FC_WIDTH, FC_WIDTH_CONDENSED);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result;
  std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)> match(
      FcFontMatch(nullptr, pattern.get(), &result), FcPatternDestroy);
  // A face's last family name is its most specific one ("DejaVu Sans Condensed").
  std::string name = "sans";
  FcChar8* each = nullptr;
  for (int i = 0; match && FcPatternGetString(match.get(), FC_FAMILY, i, &each) == FcResultMatch;
       ++i)
    name = reinterpret_cast<const char*>(each);
  return name;
}

}  // namespace

Fl_Font FontFace(const std::string& family, bool bold, bool italic) {
  static std::map<std::tuple<std::string, bool, bool>, Fl_Font> faces;
  static Fl_Font next = FL_FREE_FONT;
  const auto key = std::make_tuple(family, bold, italic);
  if (const auto found = faces.find(key); found != faces.end()) return found->second;
  // FLTK's Xft names start with a style letter: ' ' plain, 'B' bold, 'I' italic, 'P' both.
  const char style = bold && italic ? 'P' : bold ? 'B' : italic ? 'I' : ' ';
  static std::map<Fl_Font, std::string> names;  // FLTK keeps the pointer
  const Fl_Font face = next++;
  names[face] = style + InstalledFamily(family);
  Fl::set_font(face, names[face].c_str());
  faces[key] = face;
  return face;
}

bool TFont::SetProperty(const PropertyEntry& property) {
  if (property.name == "Font.Name") {
    Name = property.value.Text();
  } else if (property.name == "Font.Height") {
    Height = property.value.Integer();
    if (Height == 0) throw DefinitionFault("font height 0");
  } else if (property.name == "Font.Color") {
    Color = ColourNamed(property.value.Name());
  } else if (property.name == "Font.Style") {
    Style = 0;
    for (const auto& member : property.value.Members()) {
      if (member == "fsBold")
        Style |= fsBold;
      else if (member == "fsItalic")
        Style |= fsItalic;
      else
        throw DefinitionFault("unsupported font style '" + member + "'");
    }
  } else {
    return false;
  }
  return true;
}

Fl_Font TFont::Face() const {
  return FontFace(Name, Style & fsBold, Style & fsItalic);
}

}  // namespace tamblor
