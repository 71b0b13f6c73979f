// Ahead of the X headers, whose macros (None, Bool, ...) would break it.
#include <gtest/gtest.h>

#include "platform/window_pixels.h"

#include <FL/Fl.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_Menu_Window.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>
#include <X11/Xatom.h>
#include <X11/Xlib-xcb.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <signal.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "platform/application.h"
#include "platform/event_loop.h"
#include "platform/window_manager.h"
#include "tests/support/captured_stream.h"
#include "tests/support/gui.h"

using namespace tamblor;
using tamblor::testing::PumpUntil;

// How long a window manager may take to act on a loaded machine.
constexpr std::chrono::seconds kPatience{20};

namespace {

constexpr TColor kRed = 0x000000FF;  // the covers' colour, used nowhere in the swatch

// The swatch: 200 x 150, silver with a white rectangle at x 20 ... 119, y 20 ... 99.
constexpr int kWidth = 200;
constexpr int kHeight = 150;
constexpr Point kWhiteAt{30, 30};
constexpr Point kSilverAt{30, 110};
constexpr Point kSilverCorner{199, 0};
// Under the covers, which lie over x 90 ... 189, y 70 ... 139.
constexpr Point kWhiteUnder{100, 80};
constexpr Point kSilverUnder{150, 120};
constexpr Point kCoverAt{90, 70};
constexpr int kCoverWidth = 100;
constexpr int kCoverHeight = 70;

struct Probe {
  Point at;
  TColor colour;
};
constexpr std::array<Probe, 3> kElsewhere = {
    {{kWhiteAt, clWhite}, {kSilverAt, clSilver}, {kSilverCorner, clSilver}}};
constexpr std::array<Probe, 2> kUnder = {{{kWhiteUnder, clWhite}, {kSilverUnder, clSilver}}};

std::vector<Probe> AllProbes() {
  std::vector<Probe> all(kElsewhere.begin(), kElsewhere.end());
  all.insert(all.end(), kUnder.begin(), kUnder.end());
  return all;
}

class Swatch : public Fl_Window {
 public:
  Swatch(int x, int y) : Fl_Window(x, y, kWidth, kHeight) { end(); }
  void draw() override {
    fl_color(192, 192, 192);
    fl_rectf(0, 0, w(), h());
    fl_color(255, 255, 255);
    fl_rectf(20, 20, 100, 80);
  }
};

Window Root() {
  return RootWindow(fl_display, fl_screen);
}

Point RootOrigin(Fl_Window& window) {
  Window child;
  int x = 0, y = 0;
  XTranslateCoordinates(fl_display, fl_xid(&window), Root(), 0, 0, &x, &y, &child);
  return {x, y};
}

// Which of the tests' colours the screen shows, read from the root window (which is always
// viewable) and compared as this display stores them; clUnreadable for any other.
TColor ScreenColour(Display* display, Point at) {
  XImage* image = XGetImage(display, RootWindow(display, DefaultScreen(display)), at.x, at.y, 1, 1,
                            AllPlanes, ZPixmap);
  if (!image) return clUnreadable;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  for (TColor c : {kRed, clWhite, clSilver, clBlack, clBlue, clTeal})
    if (pixel == fl_xpixel(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)) return c;
  return clUnreadable;
}

Atom AtomNamed(const char* name) {
  return XInternAtom(fl_display, name, False);
}

// Whether the window manager has done minimising: some unmap the window, some keep it mapped
// and mark it hidden.
bool Minimised(Fl_Window& top) {
  XWindowAttributes attributes;
  XGetWindowAttributes(fl_display, fl_xid(&top), &attributes);
  if (attributes.map_state == IsUnmapped) return true;
  Atom type;
  int format;
  unsigned long count = 0, after;
  unsigned char* data = nullptr;
  XGetWindowProperty(fl_display, fl_xid(&top), AtomNamed("_NET_WM_STATE"), 0, 64, False, XA_ATOM,
                     &type, &format, &count, &after, &data);
  const Atom* states = reinterpret_cast<const Atom*>(data);
  const bool hidden =
      std::find(states, states + count, AtomNamed("_NET_WM_STATE_HIDDEN")) != states + count;
  XFree(data);
  return hidden;
}

// As a task bar restores a window: a window manager that keeps minimised windows mapped is
// not moved by FLTK's show() alone.
void Restore(Fl_Window& top) {
  // FLTK maps only a window it has seen unmapped.
  XSync(fl_display, False);
  Fl::check();
  top.show();
  XEvent e{};
  e.xclient.type = ClientMessage;
  e.xclient.window = fl_xid(&top);
  e.xclient.message_type = AtomNamed("_NET_ACTIVE_WINDOW");
  e.xclient.format = 32;
  e.xclient.data.l[0] = 2;  // from a pager
  XSendEvent(fl_display, Root(), False, SubstructureRedirectMask | SubstructureNotifyMask, &e);
  XFlush(fl_display);
}

long EventMask(Window window) {
  XWindowAttributes attributes;
  XGetWindowAttributes(fl_display, window, &attributes);
  return attributes.your_event_mask;
}

// The window under test and what holds it.
enum class Kind { kTopLevel, kSubwindow };

struct Scene {
  // `managed`: false for a top-level the window manager leaves alone (as it may not move a
  // managed one partly off the screen).
  explicit Scene(Kind kind, int x = 100, int y = 100, bool managed = true) {
    if (kind == Kind::kTopLevel) {
      swatch = new Swatch(x, y);
      top.reset(swatch);
    } else {
      // Like the program's form: a menu bar above the client-area subwindow.
      top = std::make_unique<Fl_Window>(x, y, kWidth, kHeight + 25);
      auto* menu = new Fl_Menu_Bar(0, 0, kWidth, 25);
      menu->add("Datei/Beenden");
      swatch = new Swatch(0, 25);
      top->end();
    }
    if (!managed) top->set_override();
    pixels = std::make_unique<WindowPixels>(*swatch);
    top->show();
  }
  ~Scene() {
    pixels.reset();
    top->hide();
    Fl::check();
  }

  std::vector<TColor> Read(const std::vector<Probe>& probes) {
    std::vector<Point> points;
    for (const Probe& p : probes) points.push_back(p.at);
    std::vector<TColor> colours(points.size());
    pixels->ReadPixels(points, colours);
    return colours;
  }

  bool Shows(const std::vector<Probe>& probes) {
    const std::vector<TColor> colours = Read(probes);
    for (std::size_t i = 0; i < probes.size(); ++i)
      if (colours[i] != probes[i].colour) return false;
    return true;
  }

  bool Unreadable(const std::vector<Probe>& probes) {
    for (TColor c : Read(probes))
      if (c != clUnreadable) return false;
    return true;
  }

  // A read gives the window's own colour or nothing, never another window's colour.
  void ExpectOwnOrNothing(const std::vector<Probe>& probes) {
    const std::vector<TColor> colours = Read(probes);
    for (std::size_t i = 0; i < probes.size(); ++i) {
      if (colours[i] == probes[i].colour || colours[i] == clUnreadable) continue;
      ADD_FAILURE() << "read " << std::hex << colours[i] << " at (" << std::dec << probes[i].at.x
                    << ", " << probes[i].at.y << ")";
    }
  }

  // Pumps until `done`, checking on the way that no read reports a foreign colour.  Window
  // managers and compositors may be slow on a loaded machine.
  bool PumpWatching(const std::function<bool()>& done) {
    return PumpUntil(
        [&] {
          ExpectOwnOrNothing(AllProbes());
          return done();
        },
        kPatience);
  }

  Point Root(Point at) {
    const Point origin = RootOrigin(*swatch);
    return {origin.x + at.x, origin.y + at.y};
  }

  std::unique_ptr<Fl_Window> top;
  Swatch* swatch = nullptr;
  std::unique_ptr<WindowPixels> pixels;
};

std::string KindName(Kind kind) {
  return kind == Kind::kTopLevel ? "TopLevel" : "Subwindow";
}

// Every test checks that nothing was printed to stderr: no X error reached Xlib's handler.
class WindowPixelsTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { fl_open_display(); }

  void SetUp() override { stderr_ = std::make_unique<tamblor::testing::CapturedStream>(2); }

  void TearDown() override {
    XSync(fl_display, False);
    Fl::check();
    EXPECT_EQ(stderr_->Release(), "") << "printed to stderr";
  }

 private:
  std::unique_ptr<tamblor::testing::CapturedStream> stderr_;
};

class EachKind : public WindowPixelsTest, public ::testing::WithParamInterface<Kind> {};

TEST_P(EachKind, ReadsExactColoursInItsOwnCoordinates) {
  Scene scene(GetParam());
  ASSERT_TRUE(PumpUntil([&] { return scene.Shows(AllProbes()); }));
  // Corners of the window; for the subwindow, (30, 110) would be white in the top-level's
  // coordinates.
  EXPECT_EQ(scene.pixels->Pixel({0, 0}), clSilver);
  EXPECT_EQ(scene.pixels->Pixel({kWidth - 1, kHeight - 1}), clSilver);
  EXPECT_EQ(scene.pixels->Pixel({20, 20}), clWhite);
  EXPECT_EQ(scene.pixels->Pixel({119, 99}), clWhite);
  EXPECT_EQ(scene.pixels->Pixel({120, 99}), clSilver);
  EXPECT_EQ(scene.pixels->Pixel(kSilverAt), clSilver);
}

TEST_P(EachKind, ReadsOutsideTheWindowAreUnreadable) {
  Scene scene(GetParam());
  ASSERT_TRUE(PumpUntil([&] { return scene.Shows(AllProbes()); }));
  const Point outside[] = {{-1, 0},           {0, -1},       {kWidth, 0}, {0, kHeight},
                           {kWidth, kHeight}, {-5000, 5000}, {40000, 10}, {10, 70000}};
  for (Point p : outside) {
    EXPECT_EQ(scene.pixels->Pixel(p), clUnreadable) << p.x << ", " << p.y;
    scene.pixels->SetPixel(p, clBlue);
  }
  EXPECT_TRUE(scene.Shows(AllProbes()));
}

TEST_P(EachKind, WritesShowUntilTheWindowIsRepainted) {
  Scene scene(GetParam());
  ASSERT_TRUE(PumpUntil([&] { return scene.Shows(AllProbes()); }));
  WindowPixels& pixels = *scene.pixels;

  pixels.SetPixel(kWhiteAt, clBlue);
  pixels.SetPixel(kSilverAt, clTeal);
  EXPECT_EQ(pixels.Pixel(kWhiteAt), 0x00FF0000u);
  EXPECT_EQ(pixels.Pixel(kSilverAt), 0x00808000u);
  EXPECT_EQ(pixels.Pixel({kWhiteAt.x + 1, kWhiteAt.y}), clWhite);
  EXPECT_EQ(pixels.Pixel({kSilverAt.x, kSilverAt.y + 1}), clSilver);

  // A repaint by the program itself.
  scene.swatch->redraw();
  Fl::flush();
  EXPECT_EQ(pixels.Pixel(kWhiteAt), clWhite);
  EXPECT_EQ(pixels.Pixel(kSilverAt), clSilver);

  // A repaint after an expose: another window passes over the marks.
  pixels.SetPixel(kWhiteUnder, clBlue);
  pixels.SetPixel(kSilverUnder, clTeal);
  ASSERT_EQ(pixels.Pixel(kWhiteUnder), clBlue);
  const Point at = scene.Root(kCoverAt);
  Fl_Menu_Window cover(at.x, at.y, kCoverWidth, kCoverHeight);
  cover.set_override();
  cover.color(fl_rgb_color(255, 0, 0));
  cover.end();
  cover.show();
  ASSERT_TRUE(PumpUntil([&] { return ScreenColour(fl_display, scene.Root(kWhiteUnder)) == kRed; }));
  cover.hide();
  // Without a compositor the window is repainted; with one its own content, marks and all,
  // was kept.
  EXPECT_TRUE(PumpUntil([&] {
    const TColor white = pixels.Pixel(kWhiteUnder), silver = pixels.Pixel(kSilverUnder);
    EXPECT_TRUE(white == clWhite || white == clBlue || white == clUnreadable) << white;
    EXPECT_TRUE(silver == clSilver || silver == clTeal || silver == clUnreadable) << silver;
    return white != clUnreadable && silver != clUnreadable;
  }));
}

TEST_P(EachKind, PartlyOffTheScreenOnlyTheVisiblePartIsReadable) {
  Scene scene(GetParam(), 100, 100, false);
  ASSERT_TRUE(PumpUntil([&] { return scene.Shows(AllProbes()); }));
  // Leaves x 0 ... 109 of the swatch on the screen.
  const int screen = DisplayWidth(fl_display, fl_screen);
  const int dx = screen - 110 - scene.Root({0, 0}).x;
  scene.top->position(scene.top->x() + dx, scene.top->y());
  ASSERT_TRUE(scene.PumpWatching([&] { return scene.Root({0, 0}).x == screen - 110; }));
  const std::vector<Probe> visible = {
      {kWhiteAt, clWhite}, {kSilverAt, clSilver}, {kWhiteUnder, clWhite}, {{109, 0}, clSilver}};
  const std::vector<Probe> offScreen = {
      {kSilverCorner, clSilver}, {kSilverUnder, clSilver}, {{110, 0}, clSilver}};
  EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(visible); }));
  EXPECT_TRUE(scene.Unreadable(offScreen));
  EXPECT_TRUE(scene.Shows(visible));

  scene.top->position(scene.top->x() - dx, scene.top->y());
  EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(AllProbes()); }));
}

TEST_P(EachKind, FollowsTheWindowThroughHideAndShow) {
  Scene scene(GetParam());
  ASSERT_TRUE(PumpUntil([&] { return scene.Shows(AllProbes()); }));
  // Hiding the window itself: FLTK destroys its X window and makes a new one on show.
  scene.swatch->hide();
  EXPECT_TRUE(scene.Unreadable(AllProbes()));
  scene.pixels->SetPixel(kWhiteAt, clBlue);
  scene.swatch->show();
  EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(AllProbes()); }));
  scene.pixels->SetPixel(kWhiteAt, clBlue);
  EXPECT_EQ(scene.pixels->Pixel(kWhiteAt), clBlue);
}

INSTANTIATE_TEST_SUITE_P(Windows, EachKind, ::testing::Values(Kind::kTopLevel, Kind::kSubwindow),
                         [](const auto& info) { return KindName(info.param); });

// Windows that come over the swatch: a menu-like popup of ours (override-redirect), a dialog
// of ours (managed by the window manager), and another program's window.
class Cover {
 public:
  virtual ~Cover() = default;
  virtual void Show(Point at, int width, int height) = 0;
  virtual void Hide() = 0;
};

class FltkCover : public Cover {
 public:
  explicit FltkCover(bool popup) : popup_(popup) {}
  void Show(Point at, int width, int height) override {
    if (popup_) {
      window_ = std::make_unique<Fl_Menu_Window>(at.x, at.y, width, height);
      window_->set_override();
    } else {
      window_ = std::make_unique<Fl_Window>(at.x, at.y, width, height, "Dialog");
    }
    window_->color(fl_rgb_color(255, 0, 0));
    window_->end();
    window_->show();
  }
  void Hide() override { window_->hide(); }

 private:
  bool popup_;
  std::unique_ptr<Fl_Window> window_;
};

// A window of a separate connection, as another program would make it.
class ForeignCover : public Cover {
 public:
  enum Style { kManaged, kOverride, kInputOnly };
  explicit ForeignCover(Style style) : style_(style), display_(XOpenDisplay(nullptr)) {}
  ~ForeignCover() override {
    if (window_) XDestroyWindow(display_, window_);
    XCloseDisplay(display_);
  }
  void Show(Point at, int width, int height) override {
    XSetWindowAttributes attributes{};
    attributes.background_pixel = fl_xpixel(255, 0, 0);
    attributes.override_redirect = style_ != kManaged;
    const bool output = style_ != kInputOnly;
    window_ =
        XCreateWindow(display_, DefaultRootWindow(display_), at.x, at.y, width, height, 0,
                      output ? CopyFromParent : 0, output ? InputOutput : InputOnly, CopyFromParent,
                      (output ? CWBackPixel : 0) | CWOverrideRedirect, &attributes);
    XSizeHints hints{};
    hints.flags = USPosition | PPosition | PWinGravity;
    hints.x = at.x;
    hints.y = at.y;
    hints.win_gravity = StaticGravity;
    XSetWMNormalHints(display_, window_, &hints);
    XMapRaised(display_, window_);
    XSync(display_, False);
  }
  // Gone for good: a loaded mutter was seen to keep a managed window on the screen after a
  // plain unmap.
  void Hide() override {
    XDestroyWindow(display_, window_);
    window_ = 0;
    XSync(display_, False);
  }
  void Restack(bool raise) {
    raise ? XRaiseWindow(display_, window_) : XLowerWindow(display_, window_);
    XSync(display_, False);
  }
  Display* display() const { return display_; }

 private:
  Style style_;
  Display* display_;
  Window window_ = 0;
};

enum class CoverKind { kPopup, kDialog, kOtherProgram };

std::unique_ptr<Cover> MakeCover(CoverKind kind) {
  switch (kind) {
    case CoverKind::kPopup:
      return std::make_unique<FltkCover>(true);
    case CoverKind::kDialog:
      return std::make_unique<FltkCover>(false);
    case CoverKind::kOtherProgram:
      return std::make_unique<ForeignCover>(ForeignCover::kManaged);
  }
  return nullptr;
}

std::string CoverName(CoverKind kind) {
  switch (kind) {
    case CoverKind::kPopup:
      return "Popup";
    case CoverKind::kDialog:
      return "Dialog";
    case CoverKind::kOtherProgram:
      return "OtherProgram";
  }
  return "";
}

// Each kind of cover over the scene hides what lies under it, and the scene shows whole again
// once it has gone.
void CoverAndUncover(Scene& scene, std::initializer_list<CoverKind> kinds) {
  const std::vector<Probe> under(kUnder.begin(), kUnder.end());
  for (CoverKind kind : kinds) {
    const std::unique_ptr<Cover> cover = MakeCover(kind);
    cover->Show(scene.Root(kCoverAt), kCoverWidth, kCoverHeight);
    EXPECT_TRUE(scene.PumpWatching([&] {
      return ScreenColour(fl_display, scene.Root(kWhiteUnder)) == kRed && scene.Unreadable(under);
    })) << CoverName(kind);
    cover->Hide();
    EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(AllProbes()); })) << CoverName(kind);
  }
}

// Twice, because compositing servers report a restored window unobscured at each map and
// never obscured again; covers must still hide what lies under them afterwards.
TEST_P(EachKind, MinimisedItIsUnreadableAndRestoredItIsExactAgain) {
  if (!WindowManagerRunning()) GTEST_SKIP() << "no window manager to minimise the window";
  Scene scene(GetParam());
  ASSERT_TRUE(PumpUntil([&] { return scene.Shows(AllProbes()); }));
  for (int round = 0; round < 2; ++round) {
    scene.top->iconize();
    ASSERT_TRUE(
        scene.PumpWatching([&] { return Minimised(*scene.top) && scene.Unreadable(AllProbes()); }));
    scene.pixels->SetPixel(kWhiteAt, clBlue);
    Restore(*scene.top);
    ASSERT_TRUE(scene.PumpWatching([&] { return scene.Shows(AllProbes()); }));
  }
  CoverAndUncover(scene, {CoverKind::kPopup, CoverKind::kDialog, CoverKind::kOtherProgram});
}

class Covered : public WindowPixelsTest,
                public ::testing::WithParamInterface<std::tuple<Kind, CoverKind>> {};

TEST_P(Covered, UnderTheCoverUnreadableElsewhereExact) {
  const auto [kind, coverKind] = GetParam();
  Scene scene(kind);
  ASSERT_TRUE(PumpUntil([&] { return scene.Shows(AllProbes()); }));
  const std::unique_ptr<Cover> cover = MakeCover(coverKind);
  cover->Show(scene.Root(kCoverAt), kCoverWidth, kCoverHeight);

  const std::vector<Probe> under(kUnder.begin(), kUnder.end());
  const std::vector<Probe> elsewhere(kElsewhere.begin(), kElsewhere.end());
  // The screen really shows the cover there, and we never report its colour.
  ASSERT_TRUE(scene.PumpWatching([&] {
    return ScreenColour(fl_display, scene.Root(kWhiteUnder)) == kRed &&
           ScreenColour(fl_display, scene.Root(kSilverUnder)) == kRed;
  }));
  EXPECT_TRUE(scene.PumpWatching([&] { return scene.Unreadable(under); }));
  EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(elsewhere); }));
  EXPECT_TRUE(scene.Unreadable(under));

  cover->Hide();
  EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(AllProbes()); }))
      << "the screen shows " << std::hex << ScreenColour(fl_display, scene.Root(kWhiteUnder))
      << " where the cover was";
}

INSTANTIATE_TEST_SUITE_P(Windows, Covered,
                         ::testing::Combine(::testing::Values(Kind::kTopLevel, Kind::kSubwindow),
                                            ::testing::Values(CoverKind::kPopup, CoverKind::kDialog,
                                                              CoverKind::kOtherProgram)),
                         [](const auto& info) {
                           return KindName(std::get<0>(info.param)) +
                                  CoverName(std::get<1>(info.param));
                         });

// Between two turns of FLTK's event loop another program maps a window over ours and takes it
// away again: the events telling of it have not been handled yet when we read.
TEST_F(WindowPixelsTest, ReadsBetweenEventTurnsNeverShowAnotherProgramsWindow) {
  Scene scene(Kind::kSubwindow);
  ASSERT_TRUE(PumpUntil([&] { return scene.Shows(AllProbes()); }));
  ForeignCover cover(ForeignCover::kOverride);
  cover.Show(scene.Root(kCoverAt), kCoverWidth, kCoverHeight);
  // A compositor shows the cover a little later; our events wait unhandled meanwhile.
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (ScreenColour(cover.display(), scene.Root(kWhiteUnder)) != kRed &&
         std::chrono::steady_clock::now() < until)
    usleep(1000);
  ASSERT_EQ(ScreenColour(cover.display(), scene.Root(kWhiteUnder)), kRed);
  scene.ExpectOwnOrNothing(AllProbes());
  EXPECT_EQ(scene.pixels->Pixel(kWhiteUnder), clUnreadable);

  cover.Hide();
  // The uncovered area is not yet repainted by FLTK.
  scene.ExpectOwnOrNothing(AllProbes());
  EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(AllProbes()); }));
}

// Inside our own top-level a subwindow can lie under a sibling subwindow or stick out of its
// parent; neither shows in the root window's children.
TEST_F(WindowPixelsTest, SiblingSubwindowsAndTheParentsEdgeHideParts) {
  Fl_Window top(100, 100, kWidth - 20, kHeight + 25);
  new Fl_Menu_Bar(0, 0, kWidth - 20, 25);
  auto* swatch = new Swatch(0, 25);
  auto* sibling = new Fl_Window(kCoverAt.x, 25 + kCoverAt.y, kCoverWidth, kCoverHeight);
  sibling->color(fl_rgb_color(255, 0, 0));
  sibling->end();
  top.end();
  WindowPixels pixels(*swatch);
  top.show();
  const std::vector<Point> points = {kWhiteAt, kSilverAt, kWhiteUnder, kSilverUnder, kSilverCorner};
  const std::vector<TColor> expected = {clWhite, clSilver, clUnreadable, clUnreadable,
                                        clUnreadable};
  std::vector<TColor> colours(points.size());
  EXPECT_TRUE(PumpUntil([&] {
    pixels.ReadPixels(points, colours);
    for (TColor c : colours) EXPECT_NE(c, kRed);
    return colours == expected &&
           ScreenColour(fl_display, {RootOrigin(*swatch).x + kWhiteUnder.x,
                                     RootOrigin(*swatch).y + kWhiteUnder.y}) == kRed;
  }));
  pixels.ReadPixels(points, colours);
  EXPECT_EQ(colours, expected);
  top.hide();
}

// A subwindow of FLTK's inside the window is part of what it shows, as on the screen, and once
// hidden no longer is.
TEST_F(WindowPixelsTest, ItsOwnSubwindowsShowInItsReads) {
  Swatch swatch(100, 100);
  swatch.begin();
  auto* inner = new Fl_Window(kCoverAt.x, kCoverAt.y, kCoverWidth, kCoverHeight);
  // Blue, which the program draws: its pixel reads back exactly at every depth.
  inner->color(fl_rgb_color(0, 0, 255));
  inner->end();
  swatch.end();
  WindowPixels pixels(swatch);
  swatch.show();
  const std::vector<Point> points = {kWhiteAt, kWhiteUnder, kSilverUnder};
  std::vector<TColor> colours(points.size());
  const auto shows = [&](const std::vector<TColor>& expected) {
    return PumpUntil(
        [&] {
          pixels.ReadPixels(points, colours);
          return colours == expected;
        },
        kPatience);
  };
  EXPECT_TRUE(shows({clWhite, clBlue, clBlue}));
  inner->hide();
  EXPECT_TRUE(shows({clWhite, clWhite, clSilver}));
  swatch.hide();
}

// Windows of another program that cover in their own way: an input-only window (which shows
// nothing) while a small window hides a corner, and one window over all of the swatch.
TEST_F(WindowPixelsTest, InputOnlyWindowsShowNothingAndAWholeCoverHidesAll) {
  struct Placed {
    ForeignCover::Style style;
    Point at;  // in swatch coordinates
    int width, height;
  };
  struct Case {
    const char* name;
    std::vector<Placed> windows;
    std::vector<Probe> expected;
  };
  const Case cases[] = {
      {"input-only",
       {{ForeignCover::kInputOnly, kCoverAt, kCoverWidth, kCoverHeight},
        {ForeignCover::kOverride, {180, 140}, 40, 40}},
       {{kWhiteUnder, clWhite},
        {kSilverUnder, clSilver},
        {kWhiteAt, clWhite},
        {{190, 145}, clUnreadable}}},
      {"whole",
       {{ForeignCover::kOverride, {-10, -10}, kWidth + 20, kHeight + 20}},
       {{kWhiteUnder, clUnreadable}, {kWhiteAt, clUnreadable}, {kSilverCorner, clUnreadable}}},
  };
  Scene scene(Kind::kSubwindow);
  ASSERT_TRUE(PumpUntil([&] { return scene.Shows(AllProbes()); }));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::unique_ptr<ForeignCover>> covers;
    for (const Placed& w : c.windows) {
      covers.push_back(std::make_unique<ForeignCover>(w.style));
      covers.back()->Show(scene.Root(w.at), w.width, w.height);
    }
    EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(c.expected); }));
    covers.clear();
    EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(AllProbes()); }));
  }
}

// A window manager's frame with a wrapper between it and the client, as kwin and icewm make
// them, on a connection of its own.  While the wrapper is unmapped (as those two do when they
// shade a window) the window shows nothing; mapped again, its reads are exact again.
TEST_F(WindowPixelsTest, AnUnmappedWrapperBetweenTheFrameAndTheWindowHidesItUntilMapped) {
  Scene scene(Kind::kSubwindow, 100, 100, false);
  ASSERT_TRUE(PumpUntil([&] { return scene.Shows(AllProbes()); }));
  Display* manager = XOpenDisplay(nullptr);
  ASSERT_NE(manager, nullptr);
  XSetWindowAttributes attributes{};
  attributes.override_redirect = True;
  attributes.background_pixel = fl_xpixel(255, 0, 0);
  const Window frame = XCreateWindow(manager, DefaultRootWindow(manager), 90, 80, kWidth + 20,
                                     kHeight + 45, 0, CopyFromParent, InputOutput, CopyFromParent,
                                     CWOverrideRedirect | CWBackPixel, &attributes);
  const Window wrapper =
      XCreateWindow(manager, frame, 10, 20, kWidth, kHeight + 25, 0, CopyFromParent, InputOutput,
                    CopyFromParent, CWBackPixel, &attributes);
  XMapWindow(manager, wrapper);
  XMapWindow(manager, frame);
  XReparentWindow(manager, fl_xid(scene.top.get()), wrapper, 0, 0);
  XSync(manager, False);
  EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(AllProbes()); })) << "reparented";
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round);
    XUnmapWindow(manager, wrapper);
    XSync(manager, False);
    EXPECT_TRUE(scene.PumpWatching([&] { return scene.Unreadable(AllProbes()); }))
        << "the wrapper unmapped";
    XMapWindow(manager, wrapper);
    XSync(manager, False);
    EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(AllProbes()); }))
        << "the wrapper mapped again";
  }
  // As the window manager would on leaving, so that our window outlives its frame.
  XReparentWindow(manager, fl_xid(scene.top.get()), DefaultRootWindow(manager), 100, 100);
  XSync(manager, False);
  XCloseDisplay(manager);
}

void SetCardinal(Window w, Atom property, long value) {
  XChangeProperty(fl_display, w, property, XA_CARDINAL, 32, PropModeReplace,
                  reinterpret_cast<unsigned char*>(&value), 1);
}

// A property of the root set by hand, given back as it was.
class RootCardinalByHand {
 public:
  explicit RootCardinalByHand(const char* name) : property_(AtomNamed(name)) {
    Atom type;
    int format;
    unsigned long count = 0, after;
    unsigned char* data = nullptr;
    XGetWindowProperty(fl_display, Root(), property_, 0, 1, False, XA_CARDINAL, &type, &format,
                       &count, &after, &data);
    if (count == 1) before_ = *reinterpret_cast<long*>(data);
    XFree(data);
  }
  ~RootCardinalByHand() {
    if (before_)
      SetCardinal(Root(), property_, *before_);
    else
      XDeleteProperty(fl_display, Root(), property_);
  }
  void Set(long value) { SetCardinal(Root(), property_, value); }

 private:
  Atom property_;
  std::optional<long> before_;
};

// Some window managers (kwin) keep a window of a workspace not shown mapped and in the Normal
// state: only its _NET_WM_DESKTOP against the root's _NET_CURRENT_DESKTOP tells.  Both are set
// here as such a manager would set them, on a window no manager looks after.
TEST_F(WindowPixelsTest, OnAWorkspaceNotShownItIsUnreadable) {
  constexpr long kEvery = 0xFFFFFFFF;
  struct Case {
    const char* name;
    std::optional<long> ours;
    long shown;
    bool readable;
  };
  // Each step changes one property or both; the other is left alone, so that its change alone
  // must tell.
  const Case cases[] = {
      {"on the workspace shown", 1, 1, true},
      {"another shown", 1, 0, false},
      {"moved to the one shown", 0, 0, true},
      {"on every workspace, another shown", kEvery, 1, true},
      {"on none that the manager knows", {}, 1, true},
      {"on the one shown again", 0, 0, true},
  };
  Scene scene(Kind::kSubwindow, 100, 100, false);
  ASSERT_TRUE(PumpUntil([&] { return scene.Shows(AllProbes()); }));
  const Window top = fl_xid(scene.top.get());
  const Atom windowDesktop = AtomNamed("_NET_WM_DESKTOP");
  // kwin and mutter start with a single workspace, and one beyond those counted is none.
  RootCardinalByHand current("_NET_CURRENT_DESKTOP"), number("_NET_NUMBER_OF_DESKTOPS");
  number.Set(2);
  const Case* last = nullptr;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (!last || c.ours != last->ours) {
      if (c.ours)
        SetCardinal(top, windowDesktop, *c.ours);
      else
        XDeleteProperty(fl_display, top, windowDesktop);
    }
    if (!last || c.shown != last->shown) current.Set(c.shown);
    last = &c;
    EXPECT_TRUE(scene.PumpWatching(
        [&] { return c.readable ? scene.Shows(AllProbes()) : scene.Unreadable(AllProbes()); }));
  }
}

// Sends `count` NoOperation requests on `c` in large writes, as hours of sampling would make
// requests.  Each run of them starts with a GetInputFocus whose reply is discarded, so that
// XCB keeps count of the sequence numbers it reads.
void SendNoOperations(xcb_connection_t* c, std::uint64_t count) {
  constexpr std::uint32_t kRun = 65535;
  constexpr std::uint32_t kLengthOne = 1 << 16;
  std::vector<std::uint32_t> run(kRun, 127 | kLengthOne);  // NoOperation
  run.front() = XCB_GET_INPUT_FOCUS | kLengthOne;
  std::uint64_t sent = 0;
  ASSERT_TRUE(xcb_take_socket(
      c, +[](void*) {}, nullptr, 0, &sent));
  while (count > 0) {
    const auto n = static_cast<std::uint32_t>(std::min<std::uint64_t>(count, kRun));
    iovec requests{run.data(), n * sizeof(std::uint32_t)};
    xcb_writev(c, &requests, 1, n);
    xcb_discard_reply64(c, sent + 1);
    sent += n;
    count -= n;
  }
}

// The model is as right after 2^31 requests as at the start: a sequence number it kept from
// long ago must not make every new event look older than what it already knew.  Under a
// compositor only the model sees covers.
TEST_F(WindowPixelsTest, LongRunTheModelStaysRightAfterTwoToTheThirtyOneRequests) {
  Scene scene(Kind::kSubwindow);
  ASSERT_TRUE(PumpUntil([&] { return scene.Shows(AllProbes()); }));
  SendNoOperations(XGetXCBConnection(fl_display), (std::uint64_t{1} << 31) + 100000);
  XSync(fl_display, False);
  ASSERT_TRUE(scene.PumpWatching([&] { return scene.Shows(AllProbes()); }));
  CoverAndUncover(scene, {CoverKind::kPopup, CoverKind::kOtherProgram});
}

// A window manager played on a connection of its own, where none runs: it announces itself
// by WM_S<screen>, by a check window that names itself, or both, and writes what it likes on
// our window.  Ended, the server destroys its check window and releases its selection, and
// everything it wrote stays behind, as when a manager is killed.
class PlayedManager {
 public:
  PlayedManager(bool selection, bool announced) : display_(XOpenDisplay(nullptr)) {
    check_ = XCreateSimpleWindow(display_, DefaultRootWindow(display_), 0, 0, 1, 1, 0, 0, 0);
    if (selection) XSetSelectionOwner(display_, AtomOf("WM_S0"), check_, CurrentTime);
    if (announced) {
      Set(check_, "_NET_SUPPORTING_WM_CHECK", XA_WINDOW, {static_cast<long>(check_)});
      Set(DefaultRootWindow(display_), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW,
          {static_cast<long>(check_)});
      Set(DefaultRootWindow(display_), "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL, {2});
      Set(DefaultRootWindow(display_), "_NET_CURRENT_DESKTOP", XA_CARDINAL, {0});
    }
    XSync(display_, False);
  }
  ~PlayedManager() { End(); }

  void Set(Window w, const char* property, ::Atom type, std::vector<long> values) {
    XChangeProperty(display_, w, AtomOf(property), type, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(values.data()),
                    static_cast<int>(values.size()));
    XSync(display_, False);
  }
  void SetWmState(Window w, long state) { Set(w, "WM_STATE", AtomOf("WM_STATE"), {state, 0}); }
  void End() {
    if (!display_) return;
    XCloseDisplay(display_);
    display_ = nullptr;
    // Done once the server has taken the close in.
    while (XGetSelectionOwner(fl_display, AtomNamed("WM_S0")) != None) XSync(fl_display, False);
  }

 private:
  ::Atom AtomOf(const char* name) { return XInternAtom(display_, name, False); }

  Display* display_;
  Window check_ = 0;
};

// What a manager wrote counts only while it lives: once it has gone, the window reads as the
// server shows it at the next read or the one after, whatever it left on the window and the
// root.  A manager that announces itself only by WM_S0 (twm) makes WM_STATE count again, but
// not the EWMH properties a former one left.  A workspace beyond those counted is none.
TEST_F(WindowPixelsTest, WhatAManagerThatHasGoneWroteHidesNothing) {
  if (WindowManagerRunning()) GTEST_SKIP() << "played where no window manager runs";
  const Atom hidden = AtomNamed("_NET_WM_STATE_HIDDEN");
  struct Case {
    const char* name;
    std::function<void(PlayedManager&, Window)> hide;
  };
  const Case cases[] = {
      {"minimised", [](PlayedManager& m, Window w) { m.SetWmState(w, IconicState); }},
      {"hidden while mapped",
       [&](PlayedManager& m, Window w) {
         m.Set(w, "_NET_WM_STATE", XA_ATOM, {static_cast<long>(hidden)});
       }},
      {"on another workspace",
       [](PlayedManager& m, Window w) { m.Set(w, "_NET_WM_DESKTOP", XA_CARDINAL, {1}); }},
  };
  Scene scene(Kind::kSubwindow, 100, 100, false);
  ASSERT_TRUE(PumpUntil([&] { return scene.Shows(AllProbes()); }));
  const Window top = fl_xid(scene.top.get());
  const auto showsWithinTwoReads = [&] {
    return scene.Shows(AllProbes()) || scene.Shows(AllProbes());
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    {
      PlayedManager manager(true, true);
      c.hide(manager, top);
      EXPECT_TRUE(scene.PumpWatching([&] { return scene.Unreadable(AllProbes()); }));
    }
    EXPECT_TRUE(showsWithinTwoReads()) << "the manager gone";
    PlayedManager twm(true, false);
    twm.SetWmState(top, NormalState);
    EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(AllProbes()); })) << "twm started";
    twm.SetWmState(top, IconicState);
    EXPECT_TRUE(scene.PumpWatching([&] { return scene.Unreadable(AllProbes()); }))
        << "minimised by twm";
    twm.End();
    EXPECT_TRUE(showsWithinTwoReads()) << "twm gone";
    for (const char* p : {"WM_STATE", "_NET_WM_STATE", "_NET_WM_DESKTOP"})
      XDeleteProperty(fl_display, top, AtomNamed(p));
    XSync(fl_display, False);
  }
  PlayedManager matchbox(true, true);
  matchbox.Set(Root(), "_NET_NUMBER_OF_DESKTOPS", XA_CARDINAL, {1});
  matchbox.Set(top, "_NET_WM_DESKTOP", XA_CARDINAL, {1});
  EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(AllProbes()); }))
      << "on a workspace beyond those counted";
  for (const char* p :
       {"_NET_SUPPORTING_WM_CHECK", "_NET_NUMBER_OF_DESKTOPS", "_NET_CURRENT_DESKTOP"})
    XDeleteProperty(fl_display, Root(), AtomNamed(p));
}

// The root child that holds `window`: its frame, or itself without a window manager.
Window FrameOf(Fl_Window& window) {
  Window w = fl_xid(&window), root, parent, *children = nullptr;
  unsigned int count;
  while (XQueryTree(fl_display, w, &root, &parent, &children, &count) && parent != root) {
    XFree(children);
    w = parent;
  }
  XFree(children);
  return w;
}

// Another program that moves a window back and forth every `period` until it is stopped: its
// own small window far from ours, or (`window` given) the frame of ours.
class Mover {
 public:
  Mover(Point a, Point b, std::chrono::microseconds period, Window window = 0) {
    XSync(fl_display, False);
    pid_ = fork();
    if (pid_ != 0) return;
    Display* display = XOpenDisplay(nullptr);
    if (!display) _exit(1);
    if (!window) {
      XSetWindowAttributes attributes{};
      attributes.override_redirect = True;
      attributes.background_pixel = BlackPixel(display, DefaultScreen(display));
      window =
          XCreateWindow(display, DefaultRootWindow(display), a.x, a.y, 40, 40, 0, CopyFromParent,
                        InputOutput, CopyFromParent, CWOverrideRedirect | CWBackPixel, &attributes);
      XMapWindow(display, window);
    }
    for (bool there = false;; there = !there) {
      const Point to = there ? b : a;
      XMoveWindow(display, window, to.x, to.y);
      XSync(display, False);
      usleep(static_cast<useconds_t>(period.count()));
    }
  }
  ~Mover() {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  Mover(const Mover&) = delete;
  Mover& operator=(const Mover&) = delete;

 private:
  pid_t pid_;
};

// The share of reads that give the window's own colour while `mover` runs; a read of another
// colour fails the test.
double ShareReadWhileMoving(Scene& scene, const std::function<std::unique_ptr<Mover>()>& start) {
  const std::vector<Probe> probes = AllProbes();
  const auto mover = start();
  int own = 0, all = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (std::chrono::steady_clock::now() < until) {
    Fl::wait(0.001);
    const std::vector<TColor> colours = scene.Read(probes);
    for (std::size_t i = 0; i < probes.size(); ++i) {
      ++all;
      if (colours[i] == probes[i].colour)
        ++own;
      else
        EXPECT_EQ(colours[i], clUnreadable)
            << "at (" << probes[i].at.x << ", " << probes[i].at.y << ")";
    }
  }
  return static_cast<double>(own) / all;
}

// The shares of reads that give the window's own colour on a busy desktop: while a window
// elsewhere moves, and while ours is dragged between two places where all of it shows.
struct SharesWhileMoving {
  double elsewhere = 0, dragged = 0;
};

SharesWhileMoving ReadWhileWindowsMove(Scene& scene) {
  if (!PumpUntil([&] { return scene.Shows(AllProbes()); })) {
    ADD_FAILURE() << "the window never showed";
    return {};
  }
  const int width = DisplayWidth(fl_display, fl_screen);
  const int height = DisplayHeight(fl_display, fl_screen);
  const double elsewhere = ShareReadWhileMoving(scene, [&] {
    return std::make_unique<Mover>(Point{width - 60, height - 60}, Point{width - 100, height - 60},
                                   std::chrono::milliseconds(1));
  });
  const Window frame = FrameOf(*scene.top);
  XWindowAttributes at;
  XGetWindowAttributes(fl_display, frame, &at);
  const double dragged = ShareReadWhileMoving(scene, [&] {
    return std::make_unique<Mover>(Point{at.x, at.y}, Point{at.x + 150, at.y + 50},
                                   std::chrono::milliseconds(5), frame);
  });
  std::printf(
      "[ measure  ] own colours read: %.4f with a window moving elsewhere, %.4f with ours "
      "dragged\n",
      elsewhere, dragged);
  return {elsewhere, dragged};
}

// A read is unreadable only where the window does not show its own content, and never gives
// another colour; most give the window's own, however busy the machine.
TEST_F(WindowPixelsTest, ReadsStayExactWhileWindowsMove) {
  Scene scene(Kind::kSubwindow);
  const SharesWhileMoving shares = ReadWhileWindowsMove(scene);
  EXPECT_GT(shares.elsewhere, 0.5) << "another window moving far away";
  EXPECT_GT(shares.dragged, 0.5) << "our window moved between two places";
}

// With the machine's time to spare, nearly every read gives the window's own colour: the
// reads wait for what they must know only where something moved near them.
class WindowPixelsPace : public WindowPixelsTest {};

TEST_F(WindowPixelsPace, NearlyEveryReadGivesItsColourWhileWindowsMove) {
  Scene scene(Kind::kSubwindow);
  const SharesWhileMoving shares = ReadWhileWindowsMove(scene);
  EXPECT_GT(shares.elsewhere, 0.99) << "another window moving far away";
  EXPECT_GT(shares.dragged, 0.99) << "our window moved between two places";
}

// A cover lowered below the window and raised again; then the window moves away from it,
// still partly under a strip of another window.
TEST_F(WindowPixelsTest, FollowsTheStackingOrderAndMoves) {
  Scene scene(Kind::kSubwindow);
  ASSERT_TRUE(PumpUntil([&] { return scene.Shows(AllProbes()); }));
  ForeignCover cover(ForeignCover::kOverride), strip(ForeignCover::kOverride);
  cover.Show(scene.Root(kCoverAt), kCoverWidth, kCoverHeight);
  strip.Show({scene.Root({180, 0}).x, 0}, 40, DisplayHeight(fl_display, fl_screen));
  const std::vector<Probe> covered = {
      {kWhiteUnder, clUnreadable}, {kWhiteAt, clWhite}, {{190, 145}, clUnreadable}};
  const std::vector<Probe> lowered = {
      {kWhiteUnder, clWhite}, {kWhiteAt, clWhite}, {{190, 145}, clUnreadable}};
  EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(covered); }));
  cover.Restack(false);
  EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(lowered); }));
  cover.Restack(true);
  EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(covered); }));
  scene.top->position(scene.top->x(), scene.top->y() + 200);
  EXPECT_TRUE(scene.PumpWatching([&] { return scene.Shows(lowered); }));
}

// Batches of every size answer right, also where the slots must be filled afresh, and the
// marks written between them land.
TEST_F(WindowPixelsTest, BatchesOfEverySizeAnswerAndTheMarksBetweenThemLand) {
  Swatch swatch(100, 100);
  WindowPixels pixels(swatch);
  swatch.show();
  ASSERT_TRUE(PumpUntil([&] { return pixels.Pixel(kSilverAt) == clSilver; }));
  std::vector<Point> marked;
  for (int n = 1; n <= 40; ++n) {
    marked.push_back({kSilverAt.x + n, kSilverAt.y});
    pixels.SetPixel(marked.back(), clTeal);
    const std::vector<Point> points(static_cast<std::size_t>(n), kWhiteAt);
    std::vector<TColor> colours(points.size());
    pixels.ReadPixels(points, colours);
    EXPECT_EQ(colours, std::vector<TColor>(points.size(), clWhite)) << n << " reads";
  }
  std::vector<TColor> shown(marked.size());
  EXPECT_TRUE(PumpUntil([&] {
    pixels.ReadPixels(marked, shown);
    return shown == std::vector<TColor>(marked.size(), clTeal);
  }));
}

// Window managers rewrite their state properties often without changing them.  A rewrite made
// before a read's copy but handled after it leaves the state to be asked again; the read still
// counts as of its copy.
TEST_F(WindowPixelsTest, AStateRewriteBeforeACopyHandledAfterItLeavesTheReadReadable) {
  Swatch swatch(100, 100);
  WindowPixels pixels(swatch);
  swatch.show();
  ASSERT_TRUE(PumpUntil([&] { return pixels.Pixel(kSilverAt) == clSilver; }));
  // Appending nothing reports a change and changes nothing; it goes out before the copy.
  const Atom state = XInternAtom(fl_display, "_NET_WM_STATE", False);
  XChangeProperty(fl_display, fl_xid(&swatch), state, XA_ATOM, 32, PropModeAppend, nullptr, 0);
  EXPECT_EQ(pixels.Pixel(kSilverAt), clSilver);
}

// What the window itself holds at `at`, as another client reads it: a compositor's redirected
// window answers with its own content, whatever the compositor has shown of it yet.
TColor WindowColour(Display* display, Window window, Point at) {
  XImage* image = XGetImage(display, window, at.x, at.y, 1, 1, AllPlanes, ZPixmap);
  if (!image) return clUnreadable;
  const unsigned long pixel = XGetPixel(image, 0, 0);
  XDestroyImage(image);
  for (TColor c : {clWhite, clSilver, clBlue, clTeal})
    if (pixel == fl_xpixel(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF)) return c;
  return clUnreadable;
}

// The bursts of damage reports of a window: what a compositor repaints for.
class DamageReports {
 public:
  explicit DamageReports(Window window) : display_(XOpenDisplay(nullptr)) {
    int error = 0;
    XDamageQueryExtension(display_, &event_, &error);
    damage_ = XDamageCreate(display_, window, XDamageReportRawRectangles);
    XSync(display_, False);
  }
  ~DamageReports() {
    XDamageDestroy(display_, damage_);
    XCloseDisplay(display_);
  }
  Display* display() const { return display_; }

  int Count() {
    XSync(display_, False);
    while (XPending(display_)) {
      XEvent e;
      XNextEvent(display_, &e);
      if (e.type != event_ + XDamageNotify) continue;
      // The requests a frame sends at once damage the window in the same millisecond of the
      // server's clock, or in two where they straddle one; marks sent at each 1 ms tick in many.
      const Time at = reinterpret_cast<XDamageNotifyEvent&>(e).timestamp;
      if (count_ == 0 || at != last_) ++count_;
      last_ = at;
    }
    return count_;
  }

 private:
  Display* display_;
  int event_ = 0;
  Damage damage_ = 0;
  int count_ = 0;
  Time last_ = 0;
};

// At every 1 ms tick of the loop's clock, as a step does, a read of the next point of the white
// rectangle and a blue mark there.
class MarkingTicks {
 public:
  explicit MarkingTicks(WindowPixels& pixels) : pixels_(pixels) {
    next_ = LoopClock::now() + kTick;
    alarm_.Set(next_, kTick);
  }
  void Stop() { alarm_.Clear(); }
  int Ticks() const { return ticks_; }
  // The last point marked.
  Point Last() const { return last_; }

 private:
  static constexpr auto kTick = std::chrono::milliseconds(1);
  static void Tick(void* self) {
    auto& t = *static_cast<MarkingTicks*>(self);
    t.next_ += kTick;
    t.alarm_.Set(t.next_, kTick);
    ++t.ticks_;
    const Point at{20 + t.ticks_ % 100, 20 + t.ticks_ / 100 % 80};
    if (t.pixels_.Pixel(at) != clWhite) return;
    t.pixels_.SetPixel(at, clBlue);
    t.last_ = at;
  }

  WindowPixels& pixels_;
  Alarm alarm_{Tick, this, Alarm::Rank::kTick};
  LoopClock::time_point next_;
  int ticks_ = 0;
  Point last_{0, 0};
};

// A second of marks at every tick damages the window once per frame, not once per mark; the
// last one, set when the ticks stop, is in the window within a frame.
TEST_F(WindowPixelsTest, MarksOfEveryTickReachTheWindowOncePerFrameTheLastWithinAFrame) {
  Swatch swatch(100, 100);
  WindowPixels pixels(swatch);
  swatch.show();
  ASSERT_TRUE(PumpUntil([&] { return pixels.Pixel(kWhiteAt) == clWhite; }));
  const Window window = fl_xid(&swatch);
  DamageReports reports(window);
  const int before = reports.Count();
  MarkingTicks marking(pixels);
  tamblor::testing::Pump(std::chrono::seconds(1));
  marking.Stop();
  const auto stopped = LoopClock::now();
  ASSERT_TRUE(
      PumpUntil([&] { return WindowColour(reports.display(), window, marking.Last()) == clBlue; }));
  // The frame, the wake a little after it, and what a loaded machine adds.
  EXPECT_LE(LoopClock::now() - stopped, kFrame + std::chrono::milliseconds(15));
  // Sixty frames in the second, one more where it began, and the last, each in at most two
  // milliseconds.
  EXPECT_LE(reports.Count() - before, 2 * 62) << marking.Ticks() << " marks";
  EXPECT_GT(marking.Ticks(), 200);
}

// The window is exposed while a mark is on its way: the mark goes out before the repaint,
// which wipes it, and does not land on the fresh content.
TEST_F(WindowPixelsTest, AMarkOnItsWayWhenTheWindowIsExposedIsNotPaintedOnTheRepaint) {
  Swatch swatch(100, 100);
  WindowPixels pixels(swatch);
  swatch.show();
  ASSERT_TRUE(PumpUntil([&] { return pixels.Pixel(kWhiteAt) == clWhite; }));
  const Window window = fl_xid(&swatch);
  Display* other = XOpenDisplay(nullptr);
  ASSERT_NE(other, nullptr);
  // Marks have just gone out, so the next frame's are a frame away.
  pixels.SetPixel(kWhiteAt, clBlue);
  ASSERT_TRUE(PumpUntil([&] { return WindowColour(other, window, kWhiteAt) == clBlue; }));
  const Point next{kWhiteAt.x + 1, kWhiteAt.y};
  pixels.SetPixel(next, clBlue);
  XClearArea(fl_display, window, 0, 0, 0, 0, True);
  XSync(fl_display, False);
  tamblor::testing::Pump(std::chrono::milliseconds(100));
  EXPECT_EQ(WindowColour(other, window, kWhiteAt), clWhite);
  EXPECT_EQ(WindowColour(other, window, next), clWhite);
  XCloseDisplay(other);
}

TEST_F(WindowPixelsTest, BeforeTheWindowIsShownNothingIsReadOrWritten) {
  Swatch swatch(100, 100);
  WindowPixels pixels(swatch);
  EXPECT_EQ(pixels.Pixel(kWhiteAt), clUnreadable);
  pixels.SetPixel(kWhiteAt, clBlue);
  swatch.show();
  EXPECT_TRUE(PumpUntil([&] { return pixels.Pixel(kWhiteAt) == clWhite; }));
}

bool Viewable(Fl_Window& window) {
  XWindowAttributes attributes;
  return window.shown() && XGetWindowAttributes(fl_display, fl_xid(&window), &attributes) &&
         attributes.map_state == IsViewable;
}

// Several surfaces at once; each leaves the X event selections as FLTK made them, and the
// others keep following events.
TEST_F(WindowPixelsTest, LeavesEventSelectionsAsItFoundThem) {
  // FLTK itself never follows the root's children.
  const long rootMask = EventMask(Root());
  EXPECT_FALSE(rootMask & SubstructureNotifyMask);
  Scene first(Kind::kSubwindow, 100, 100);
  Scene second(Kind::kTopLevel, 500, 100);
  // Nothing is read yet, so the selections are FLTK's.
  ASSERT_TRUE(PumpUntil([&] { return Viewable(*first.swatch) && Viewable(*second.swatch); }));
  const Window subwindow = fl_xid(first.swatch), topLevel = fl_xid(second.swatch);
  const long subwindowMask = EventMask(subwindow), topLevelMask = EventMask(topLevel);

  ASSERT_TRUE(PumpUntil([&] { return first.Shows(AllProbes()) && second.Shows(AllProbes()); }));
  first.pixels.reset();
  EXPECT_EQ(EventMask(subwindow), subwindowMask);

  FltkCover cover(true);
  cover.Show(second.Root(kCoverAt), kCoverWidth, kCoverHeight);
  const std::vector<Probe> under(kUnder.begin(), kUnder.end());
  EXPECT_TRUE(second.PumpWatching([&] { return second.Unreadable(under); }));
  cover.Hide();
  EXPECT_TRUE(second.PumpWatching([&] { return second.Shows(AllProbes()); }));

  second.pixels.reset();
  EXPECT_EQ(EventMask(topLevel), topLevelMask);
  EXPECT_EQ(EventMask(Root()), rootMask);
}

// Notes the window events FLTK hands to a window.
template <typename Base>
class Logged : public Base {
 public:
  template <typename... Args>
  Logged(std::string& log, std::string name, Args... args)
      : Base(args...), log_(log), name_(std::move(name)) {}
  int handle(int event) override {
    if (event == FL_SHOW || event == FL_HIDE || event == FL_CLOSE)
      log_ += name_ + ":" + std::to_string(event) + " ";
    return Base::handle(event);
  }

 private:
  std::string& log_;
  std::string name_;
};

// The window events FLTK delivers while a form is shown, covered by a popup, has its client
// area hidden and shown, and is minimised and restored; with `pixels`, a surface reads the
// subwindow all the while.
std::string WindowEventsOfARun(bool pixels) {
  std::string log;
  Logged<Fl_Window> top(log, "top", 100, 100, kWidth, kHeight + 25);
  new Fl_Menu_Bar(0, 0, kWidth, 25);
  auto* group = new Fl_Group(0, 25, kWidth, kHeight);
  auto* swatch = new Logged<Swatch>(log, "swatch", 0, 25);
  group->end();
  top.end();
  std::unique_ptr<WindowPixels> surface;
  if (pixels) surface = std::make_unique<WindowPixels>(*swatch);
  // Each step waits for the server's state, not the screen, which a compositor paints later.
  auto settles = [&](const std::function<bool()>& done) {
    return PumpUntil(
        [&] {
          if (surface) surface->Pixel(kWhiteUnder);
          return done();
        },
        kPatience);
  };
  top.show();
  EXPECT_TRUE(settles([&] { return Viewable(*swatch); }));
  {
    const Point origin = RootOrigin(*swatch);
    Logged<Fl_Menu_Window> popup(log, "popup", origin.x + kCoverAt.x, origin.y + kCoverAt.y,
                                 kCoverWidth, kCoverHeight);
    popup.set_override();
    popup.color(fl_rgb_color(255, 0, 0));
    popup.end();
    popup.show();
    EXPECT_TRUE(settles([&] { return Viewable(popup); }));
    popup.hide();
    EXPECT_TRUE(settles([&] { return !popup.shown(); }));
  }
  // FLTK unmaps, but keeps, a subwindow whose group is hidden.
  group->hide();
  EXPECT_TRUE(settles([&] { return !Viewable(*swatch); }));
  group->show();
  EXPECT_TRUE(settles([&] { return Viewable(*swatch); }));
  if (WindowManagerRunning()) {
    top.iconize();
    EXPECT_TRUE(settles([&] { return Minimised(top); }));
    // Where the window manager unmaps it, FLTK hears of it before the restore, in both runs.
    PumpUntil([&] { return !top.visible(); }, std::chrono::seconds(3));
    Restore(top);
    EXPECT_TRUE(settles([&] { return top.visible() && Viewable(*swatch); }));
  }
  Fl::check();
  surface.reset();
  top.hide();
  return log;
}

TEST_F(WindowPixelsTest, FltkGetsTheSameWindowEventsAsWithoutIt) {
  const std::string without = WindowEventsOfARun(false);
  EXPECT_EQ(WindowEventsOfARun(true), without);
}

// A form of its definition alone: a white client area of 120 x 80.
class TPlainForm : public TForm {
 public:
  TPlainForm(int x, int y) {
    LoadDefinition("plain.form",
                   "object PlainForm: TPlainForm\n  ClientWidth = 120\n  ClientHeight = 80\n"
                   "  Color = clWhite\nend\n");
    Window().position(x, y);
  }
  const char* ClassName() const override { return "TPlainForm"; }
};

// A modal form that a timer waits on until its surface reads its colour, then ends.
struct ModalRun {
  using Clock = std::chrono::steady_clock;
  TPlainForm& box;
  bool byClose;
  bool read = false;
  Clock::time_point ended{};

  static void WhenWhite(void* data) {
    ModalRun& run = *static_cast<ModalRun*>(data);
    if (run.box.Canvas().Pixel({50, 50}) != clWhite) {
      Fl::repeat_timeout(0.01, WhenWhite, data);
      return;
    }
    run.read = true;
    run.ended = Clock::now();
    if (run.byClose)
      run.box.Close();
    else
      run.box.ModalResult = mrOk;
  }

  // Any pending timer ends a wait that would block for good; this one also ends the loop
  // should the form never read white.
  static void Deadline(void* data) { static_cast<ModalRun*>(data)->box.Close(); }
};

// As the About box over the main form: the modal form is read and ended from a timer, then
// the other form is read.  The modal loop ends with that timer rather than waiting for some
// later event, and with the modal form's window gone the other form reads on.
TEST_F(WindowPixelsTest, AModalFormEndedFromATimerReturnsAtOnceAndTheOtherFormReadsOn) {
  TApplication application;
  TPlainForm main(100, 100);
  TPlainForm box(400, 100);
  main.Show();
  ASSERT_TRUE(PumpUntil([&] { return main.Canvas().Pixel({50, 50}) == clWhite; }));
  for (const bool byClose : {true, false}) {
    SCOPED_TRACE(byClose ? "by Close()" : "by ModalResult");
    ModalRun run{box, byClose};
    Fl::add_timeout(0.01, ModalRun::WhenWhite, &run);
    Fl::add_timeout(4.0, ModalRun::Deadline, &run);
    box.ShowModal();
    const auto returned = ModalRun::Clock::now();
    Fl::remove_timeout(ModalRun::WhenWhite, &run);
    Fl::remove_timeout(ModalRun::Deadline, &run);
    ASSERT_TRUE(run.read) << "the modal form never read white";
    EXPECT_LT(returned - run.ended, std::chrono::seconds(1))
        << "the modal loop waited on after the timer had ended it";
    EXPECT_FALSE(box.Showing());
    EXPECT_EQ(box.Canvas().Pixel({50, 50}), clUnreadable);
    EXPECT_TRUE(PumpUntil([&] { return main.Canvas().Pixel({50, 50}) == clWhite; }));
  }
}

}  // namespace
