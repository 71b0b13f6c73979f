// The layout of both windows as drawn with the fonts of this run (TAMBLOR_FONT_SET, see
// with-fonts): every label and button at its place and size, in its face, size and colours,
// its drawn text inside it and clear of every neighbour.
#include <gtest/gtest.h>
// clang-format off
#include <FL/x.H>
#include <X11/Xutil.h>
// clang-format on
#include <FL/fl_draw.H>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "core/readout.h"
#include "platform/fonts.h"
#include "platform/text.h"
#include "tests/ui/main_window_fixture.h"

using namespace tamblor;
using tamblor::testing::MainWindow;
using tamblor::testing::PumpUntil;

namespace {

constexpr char kPinnedFace[] = "DejaVu Sans Condensed";

std::string FontSet() {
  const char* set = std::getenv("TAMBLOR_FONT_SET");
  return set ? set : "";
}

// The pinned face is expected wherever the run's fonts include it.
bool PinnedFaceExpected() {
  return FontSet() == "required" || FontSet() == "noto";
}

struct Box {
  int x = 0, y = 0, w = 0, h = 0;
  bool Empty() const { return w <= 0 || h <= 0; }
  bool Contains(int px, int py) const { return px >= x && py >= y && px < x + w && py < y + h; }
  bool Contains(const Box& b) const {
    return b.Empty() || (b.x >= x && b.y >= y && b.x + b.w <= x + w && b.y + b.h <= y + h);
  }
  bool Meets(const Box& b) const {
    return !Empty() && !b.Empty() && x < b.x + b.w && b.x < x + w && y < b.y + b.h && b.y < y + h;
  }
  void Add(int px, int py) {
    if (Empty()) {
      *this = {px, py, 1, 1};
      return;
    }
    const int right = std::max(x + w, px + 1), bottom = std::max(y + h, py + 1);
    x = std::min(x, px);
    y = std::min(y, py);
    w = right - x;
    h = bottom - y;
  }
  Box Inset(int dx, int dy, int dw, int dh) const { return {x + dx, y + dy, w - dw, h - dh}; }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << b.w << "x" << b.h << "+" << b.x << "+" << b.y;
}

// The largest difference of the three channels.
int Distance(TColor a, TColor b) {
  int most = 0;
  for (int shift : {0, 8, 16})
    most = std::max(most, std::abs(static_cast<int>((a >> shift) & 0xFF) -
                                   static_cast<int>((b >> shift) & 0xFF)));
  return most;
}
constexpr int kCoreTolerance = 32;

// A control's box in its form's client coordinates.
Box BoxOf(TControl& control) {
  Box box{control.Left(), control.Top(), control.Width(), control.Height()};
  for (TWinControl* parent = control.Parent(); parent && !dynamic_cast<TForm*>(parent);
       parent = parent->Parent()) {
    box.x += parent->Left();
    box.y += parent->Top();
  }
  return box;
}

// What a form's client area shows, as colour values, once everything asked for is drawn.
struct Shot {
  int w = 0, h = 0;
  std::vector<TColor> pixels;
  TColor At(int x, int y) const { return pixels[static_cast<std::size_t>(y * w + x)]; }
};

Shot Take(TForm& form) {
  Fl::flush();
  XSync(fl_display, False);
  Fl_Window& client = form.ClientWindow();
  XImage* image =
      XGetImage(fl_display, fl_xid(&client), 0, 0, client.w(), client.h(), AllPlanes, ZPixmap);
  Shot shot{client.w(), client.h(), {}};
  if (!image) return shot;
  for (int y = 0; y < shot.h; ++y)
    for (int x = 0; x < shot.w; ++x) {
      const unsigned long p = XGetPixel(image, x, y);
      shot.pixels.push_back(
          static_cast<TColor>(((p >> 16) & 0xFF) | (p & 0xFF00) | ((p & 0xFF) << 16)));
    }
  XDestroyImage(image);
  return shot;
}

// The family the face of an Fl_Font was asked for, without FLTK's style letter.
std::string FaceName(Fl_Font face) {
  const char* name = Fl::get_font(face);
  return name && *name ? name + 1 : "";
}

// The font file fontconfig (and so Xft) opens for a family.
std::string FileOf(const std::string& family) {
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(family.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  std::string file;
  FcChar8* value = nullptr;
  if (match && FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
    file = reinterpret_cast<const char*>(value);
  if (match) FcPatternDestroy(match);
  FcPatternDestroy(pattern);
  return file.substr(file.find_last_of('/') + 1);
}

bool FamilyAvailable(const char* family) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
  FcObjectSet* objects = FcObjectSetBuild(FC_FAMILY, nullptr);
  FcFontSet* faces = FcFontList(nullptr, pattern, objects);
  const bool found = faces && faces->nfont > 0;
  if (faces) FcFontSetDestroy(faces);
  FcObjectSetDestroy(objects);
  FcPatternDestroy(pattern);
  return found;
}

// One control of a window as it should be: its caption for the check, its design font size and
// its colours; a label's box follows its text, a button's is fixed.
struct Control {
  TControl* control;
  std::string caption;
  int designSize;
  TColor text, background;
};

void SetCaption(TControl& control, const std::string& caption) {
  if (auto* label = dynamic_cast<TLabel*>(&control)) label->SetCaption(caption);
  if (auto* button = dynamic_cast<TButton*>(&control)) button->SetCaption(caption);
}

// Checks every control of `controls` in `form`; `fixed` are further neighbours without text
// (the disc, the picture), `area` is where each control's text must stay.
void CheckLayout(TForm& form, const std::vector<Control>& controls, const std::vector<Box>& fixed,
                 const std::function<Box(TControl&)>& area) {
  for (const Control& c : controls) SetCaption(*c.control, c.caption);
  const Shot all = Take(form);
  ASSERT_EQ(all.pixels.size(), static_cast<std::size_t>(all.w * all.h));
  for (const Control& c : controls) {
    TControl& control = *c.control;
    SCOPED_TRACE(control.Name + " \"" + c.caption + "\"");
    const TFont& font = control.Font();
    const std::string face = FaceName(font.Face());
    // Face and size.
    EXPECT_EQ(font.DesignSize(), c.designSize);
    if (PinnedFaceExpected()) {
      EXPECT_EQ(face, kPinnedFace);
      EXPECT_EQ(font.Size(), c.designSize);
      EXPECT_TRUE(FileOf(face).starts_with("DejaVuSansCondensed")) << FileOf(face);
    } else {
      EXPECT_NE(face, kPinnedFace);
      EXPECT_LE(font.Size(), c.designSize);
      EXPECT_GE(font.Size(), c.designSize * 2 / 3);
    }
    // Place and size: a button as designed, a label at its place, as large as its text.
    const Box box = BoxOf(control);
    fl_font(font.Face(), font.Size());
    const int textWidth = static_cast<int>(std::ceil(fl_width(Cp1252ToUtf8(c.caption).c_str())));
    auto* label = dynamic_cast<TLabel*>(&control);
    if (label) {
      EXPECT_EQ(box.w, textWidth);
      EXPECT_EQ(box.h, fl_height());
    }
    EXPECT_EQ(control.Widget().x(), box.x);
    EXPECT_EQ(control.Widget().y(), box.y);
    EXPECT_EQ(control.Widget().w(), box.w);
    EXPECT_EQ(control.Widget().h(), box.h);
    // Its text alone: what changes when the caption goes.
    SetCaption(control, "");
    const Shot without = Take(form);
    SetCaption(control, c.caption);
    Box ink;
    int inkPixels = 0, nearest = 256;
    for (int y = 0; y < all.h; ++y)
      for (int x = 0; x < all.w; ++x)
        if (all.At(x, y) != without.At(x, y)) {
          ink.Add(x, y);
          ++inkPixels;
          nearest = std::min(nearest, Distance(all.At(x, y), c.text));
        }
    const Box inside = label ? box
                             : box.Inset(Fl::box_dx(FL_UP_BOX), Fl::box_dy(FL_UP_BOX),
                                         Fl::box_dw(FL_UP_BOX), Fl::box_dh(FL_UP_BOX));
    std::string quoted(1, '"');
    quoted.append(Cp1252ToUtf8(c.caption)).push_back('"');
    std::printf(
        "%-11s %-29s %-22s %2d px (design %2d)  box %3dx%-2d+%d+%d  text %3dx%-2d+%d+%d  core %d\n",
        control.Name.c_str(), quoted.c_str(), face.c_str(), font.Size(), c.designSize, box.w, box.h,
        box.x, box.y, ink.w, ink.h, ink.x, ink.y, nearest);
    EXPECT_GT(inkPixels, 0) << "no text drawn";
    // Edges are blended with the background; the strokes' cores have the text's colour.
    EXPECT_LE(nearest, kCoreTolerance) << "no pixel of the text has its colour";
    EXPECT_TRUE(inside.Contains(ink)) << "text " << ink << " leaves " << inside;
    EXPECT_TRUE(area(control).Contains(box)) << box << " leaves " << area(control);
    // The background: a label's box outside its text, a button's face around its caption.
    int wrongBackground = 0;
    // A button's face holds the dotted frame of the keyboard focus along its edge.
    const Box plain = label ? inside : inside.Inset(2, 2, 4, 4);
    for (int y = plain.y; y < plain.y + plain.h; ++y)
      for (int x = plain.x; x < plain.x + plain.w; ++x)
        wrongBackground += without.At(x, y) != c.background;
    EXPECT_EQ(wrongBackground, 0) << "pixels of " << plain << " are not the background";
    // Clear of the neighbours: neither the box nor the text meets another control.
    for (const Control& other : controls) {
      if (other.control == &control || !other.control->Visible()) continue;
      EXPECT_FALSE(box.Meets(BoxOf(*other.control))) << "meets " << other.control->Name;
    }
    for (const Box& other : fixed) EXPECT_FALSE(box.Meets(other)) << "meets " << other;
  }
}

class Layout : public MainWindow {
 protected:
  void SetUp() override {
    MainWindow::SetUp();
    std::printf("font set %s: \"MS Sans Serif\" is drawn with %s\n", FontSet().c_str(),
                InstalledFamily("MS Sans Serif").c_str());
  }
};

TEST_F(Layout, TheRunHasTheFontsItIsMeantFor) {
  const std::string set = FontSet();
  ASSERT_TRUE(set == "required" || set == "noto" || set == "substitute" ||
              set == "substitute-dejavu")
      << "TAMBLOR_FONT_SET '" << set << "'";
  EXPECT_EQ(FamilyAvailable(kPinnedFace), PinnedFaceExpected());
  EXPECT_TRUE(FamilyAvailable("DejaVu Sans"));
  EXPECT_EQ(FamilyAvailable("Noto Sans"), set == "noto" || set == "substitute");
  EXPECT_EQ(DrawnWithPinnedFace("MS Sans Serif"), PinnedFaceExpected());
}

// Each probe of the guard shows its own colour, clear of every caption drawn in this run's fonts.
void CheckProbes() {
  for (const Probe& probe : kProbes)
    EXPECT_EQ(Form1->Canvas().Pixel(probe.at), probe.first)
        << "the probe at " << probe.at.x << ", " << probe.at.y << " in the fonts " << FontSet();
}

// The widest texts each label shows: counts of ten digits, the estimate, the titles of a run.
TEST_F(Layout, TheMainWindowInEachState) {
  const TColor black = clBlack, silver = clSilver;
  const std::vector<Box> disc{{0, 0, 163, 163}};
  auto client = [](TControl&) { return Box{0, 0, 358, 239}; };
  CheckLayout(*Form1, {{&Form1->Start, "Start", 10, black, silver}}, disc, client);
  CheckProbes();

  Form1->Start.Click();
  Form1->Stop.Click();
  ASSERT_EQ(Form1->Stop.Caption(), "Weiter");
  const std::string count = IntegerText(2147483647);
  for (const char* stop : {"Weiter", "Stop"}) {
    CheckLayout(*Form1,
                {{&Form1->Label4, "Versuche", 10, black, silver},
                 {&Form1->Label5, "Treffer", 10, black, silver},
                 {&Form1->Label6, "Wert f\xFCr Pi", 11, black, silver},
                 {&Form1->Label1, count, 10, black, silver},
                 {&Form1->Label2, count, 10, black, silver},
                 {&Form1->Label3, EstimateText(1686629713, 2147483647), 11, black, silver},
                 {&Form1->Stop, stop, 10, black, silver},
                 {&Form1->Beenden, "Beenden", 10, black, silver}},
                disc, client);
    CheckProbes();
  }
}

TEST_F(Layout, TheAboutBox) {
  // Alone on the screen: shown without its modal loop, the box could lie below the main window.
  Form1->Hide();
  AboutBox->Show();
  ASSERT_TRUE(PumpUntil([] { return AboutBox->Canvas().Pixel({150, 12}) == clBlack; }));
  const Box panel = BoxOf(AboutBox->Panel1);
  // Inside the panel's two bevels.
  const Box face = panel.Inset(2, 2, 4, 4);
  auto area = [&](TControl& control) {
    return control.Parent() == &AboutBox->Panel1 ? face : Box{0, 0, 297, 213};
  };
  const std::vector<Box> fixed{BoxOf(AboutBox->ProgramIcon)};
  CheckLayout(*AboutBox,
              {{&AboutBox->ProductName, "Tamblor", 15, clYellow, clBlack},
               {&AboutBox->Version, "Version 2.2", 11, clYellow, clBlack},
               {&AboutBox->Copyright, AboutBox->Copyright.Caption(), 11, clYellow, clBlack},
               {&AboutBox->OKButton, "OK", 11, clBlack, clSilver}},
              fixed, area);
  // The panel lies clear of the button.
  EXPECT_FALSE(panel.Meets(BoxOf(AboutBox->OKButton)));
  AboutBox->Hide();
}

}  // namespace
