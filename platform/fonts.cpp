#include "platform/fonts.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>
#include <fontconfig/fontconfig.h>

#include <functional>
#include <map>
#include <memory>
#include <tuple>

#include "platform/colours.h"
#include "platform/text.h"

namespace tamblor {
namespace {

// "MS Sans Serif" is a narrow face: its layouts are kept by DejaVu Sans Condensed, whose texts
// fit the places the designs give them.
constexpr char kPinnedFamily[] = "MS Sans Serif";
constexpr char kPinnedFace[] = "DejaVu Sans Condensed";

using Pattern = std::unique_ptr<FcPattern, decltype(&FcPatternDestroy)>;

bool FamilyInstalled(const char* family) {
  Pattern pattern(FcPatternCreate(), FcPatternDestroy);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  std::unique_ptr<FcObjectSet, decltype(&FcObjectSetDestroy)> objects(
      FcObjectSetBuild(FC_FAMILY, nullptr), FcObjectSetDestroy);
  std::unique_ptr<FcFontSet, decltype(&FcFontSetDestroy)> faces(
      FcFontList(nullptr, pattern.get(), objects.get()), FcFontSetDestroy);
  return faces && faces->nfont > 0;
}

std::string MatchedFamily(const std::string& family) {
  const std::string utf8 = Cp1252ToUtf8(family);
  Pattern pattern(FcPatternCreate(), FcPatternDestroy);
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(utf8.c_str()));
  // Families fontconfig does not know fall back to its sans-serif default.
  FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
  if (family == kPinnedFamily) FcPatternAddInteger(pattern.get(), FC_WIDTH, FC_WIDTH_CONDENSED);
  FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern);
  FcDefaultSubstitute(pattern.get());
  FcResult result;
  Pattern match(FcFontMatch(nullptr, pattern.get(), &result), FcPatternDestroy);
  // A face's last family name is its most specific one ("DejaVu Sans Condensed").
  std::string name = "sans";
  FcChar8* each = nullptr;
  for (int i = 0; match && FcPatternGetString(match.get(), FC_FAMILY, i, &each) == FcResultMatch;
       ++i)
    name = reinterpret_cast<const char*>(each);
  return name;
}

// What the pinned face draws kSample as, in pixels at the sizes the designs use (measured with
// full hinting); other sizes in proportion.
constexpr char kSample[] = "Versuche Treffer Wert f\u00FCr Pi 0123456789";
double PinnedSampleWidth(int size) {
  switch (size) {
    case 10:
      return 195;
    case 11:
      return 198;
    case 15:
      return 283;
    default:
      return 18.9 * size;
  }
}
// Hinting moves a face's widths by a few per cent either way.
constexpr double kWidthTolerance = 1.03;

}  // namespace

// Asked at every caption change: the lookups build no key.
const std::string& InstalledFamily(const std::string& family) {
  static std::map<std::string, std::string, std::less<>> resolved;
  if (const auto found = resolved.find(family); found != resolved.end()) return found->second;
  const std::string name = family == kPinnedFamily && FamilyInstalled(kPinnedFace)
                               ? std::string(kPinnedFace)
                               : MatchedFamily(family);
  return resolved[family] = name;
}

bool DrawnWithPinnedFace(const std::string& family) {
  return family != kPinnedFamily || InstalledFamily(family) == kPinnedFace;
}

Fl_Font FontFace(const std::string& family, bool bold, bool italic) {
  static std::map<std::tuple<std::string, bool, bool>, Fl_Font, std::less<>> faces;
  static Fl_Font next = FL_FREE_FONT;
  if (const auto found = faces.find(std::tie(family, bold, italic)); found != faces.end())
    return found->second;
  // FLTK's Xft names start with a style letter: ' ' plain, 'B' bold, 'I' italic, 'P' both.
  const char style = bold && italic ? 'P' : bold ? 'B' : italic ? 'I' : ' ';
  static std::map<Fl_Font, std::string> names;  // FLTK keeps the pointer
  const Fl_Font face = next++;
  names[face] = style + InstalledFamily(family);
  Fl::set_font(face, names[face].c_str());
  faces.emplace(std::make_tuple(family, bold, italic), face);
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

int TFont::Size() const {
  return FontSize(Name, DesignSize(), Style & fsBold, Style & fsItalic);
}

int FontSize(const std::string& family, int designSize, bool bold, bool italic) {
  if (DrawnWithPinnedFace(family)) return designSize;
  static std::map<std::tuple<std::string, int, bool, bool>, int, std::less<>> sizes;
  if (const auto found = sizes.find(std::tie(family, designSize, bold, italic));
      found != sizes.end())
    return found->second;
  const Fl_Font face = FontFace(family, bold, italic);
  const double limit = PinnedSampleWidth(designSize) * kWidthTolerance;
  int size = designSize;
  // Not below two thirds of the design: a face that needs more is not worth drawing.
  for (; size > (designSize * 2 + 2) / 3; --size) {
    fl_font(face, size);
    if (fl_width(kSample) <= limit) break;
  }
  sizes.emplace(std::make_tuple(family, designSize, bold, italic), size);
  return size;
}

}  // namespace tamblor
