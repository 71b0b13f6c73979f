// The visibility guard on the desktop it runs in (tools/with-display --desktop): covers of every
// kind over a probe, the About box, minimising, stay-on-top, a cover between the probes and a
// busy desktop.  The suite runs this binary once per desktop cell.
#include <gtest/gtest.h>

#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <functional>
#include <iomanip>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "tests/e2e/desktop.h"
#include "tests/e2e/program.h"

namespace tamblor::e2e {
namespace {

using Clock = std::chrono::steady_clock;

constexpr Point kDiscProbe{100, 100};
constexpr Point kCornerProbe{1, 199};
constexpr int kAnsichtVordergrund = 0;
constexpr Point kAboutOk{148, 192};  // the centre of "OK" in the About box's client area
// Beyond this many standard deviations the hits per trial do not fit the share.
constexpr double kBound = 4;

bool WithoutWindowManager() {
  return DesktopCell() == "none";
}

// Where no window manager minimises, the window is hidden by unmapping it: sway has no minimised
// state for X windows.
bool HiddenByUnmapping() {
  return WithoutWindowManager() || DesktopCell() == "sway";
}

// mutter, under X as under Wayland, does not show a managed window with its border where the
// window asked to be.
bool MisplacesManagedBorders() {
  return DesktopCell() == "mutter" || DesktopCell() == "gnome-wayland";
}

// A cover of 21 x 21 pixels around a client point.
Rect Around(const Program& program, Point client) {
  return program.ToRoot(Rect{client.x - 10, client.y - 10, 21, 21});
}

std::uint32_t ScreenAt(const Program& program, Point client) {
  return program.Grab({client.x, client.y, 1, 1}).At(0, 0);
}

// A window above all over a probe, mapped and unmapped at once: the program learns of it from the
// server, whatever a compositor shows meanwhile: a compositor kept busy may draw it seconds later.
class QuickCover {
 public:
  explicit QuickCover(Rect root) : display_(XOpenDisplay(nullptr)) {
    if (!display_) throw std::runtime_error("cannot open the display");
    XSetWindowAttributes attributes{};
    attributes.override_redirect = True;
    attributes.background_pixel = PixelOf(display_, kOrange);
    window_ = XCreateWindow(display_, DefaultRootWindow(display_), root.x, root.y,
                            static_cast<unsigned>(root.width), static_cast<unsigned>(root.height),
                            0, CopyFromParent, InputOutput, CopyFromParent,
                            CWOverrideRedirect | CWBackPixel, &attributes);
    XSync(display_, False);
  }
  ~QuickCover() { XCloseDisplay(display_); }
  QuickCover(const QuickCover&) = delete;
  QuickCover& operator=(const QuickCover&) = delete;

  // When the server had taken the request; throws unless it reports the window viewable.
  Clock::time_point Show() {
    XMapRaised(display_, window_);
    XSync(display_, False);
    const Clock::time_point shown = Clock::now();
    XWindowAttributes attributes;
    if (!XGetWindowAttributes(display_, window_, &attributes) || attributes.map_state != IsViewable)
      throw std::runtime_error("the server does not show the cover");
    return shown;
  }
  Clock::time_point Hide() {
    XUnmapWindow(display_, window_);
    XSync(display_, False);
    return Clock::now();
  }

 private:
  Display* display_;
  ::Window window_ = 0;
};

// Covers of both kinds over a probe hold the sampling, and it goes on once they are gone.
void ExpectCoversHold(Program& program) {
  for (const Stacking stacking : {Stacking::kOverAll, Stacking::kManagedOnTop}) {
    SCOPED_TRACE(stacking == Stacking::kOverAll ? "override-redirect cover"
                                                : "managed top-most cover");
    {
      const Cover cover(Around(program, kDiscProbe), kOrange, stacking);
      ASSERT_EQ(ScreenAt(program, kDiscProbe), kOrange) << "the cover lies below the window";
      EXPECT_TRUE(Holds(program)) << "the sampling went on under the cover";
    }
    EXPECT_TRUE(GoesOn(program)) << "the sampling did not go on after the cover left";
  }
}

long WmState(const Program& program) {
  Display* display = program.XDisplay();
  const Atom state = XInternAtom(display, "WM_STATE", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long value = -1;
  if (XGetWindowProperty(display, program.TopLevel(), state, 0, 2, False, state, &type, &format,
                         &count, &after, &data) == Success &&
      data) {
    if (format == 32 && count >= 1) value = *reinterpret_cast<long*>(data);
    XFree(data);
  }
  return value;
}

bool MapState(const Program& program, int state) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(program.XDisplay(), program.TopLevel(), &attributes) &&
         attributes.map_state == state;
}

// Minimises the window as a task bar does, or where none can unmaps it.
void Minimise(const Program& program) {
  const std::string id = std::to_string(program.TopLevel());
  if (HiddenByUnmapping()) {
    Xdotool({"windowunmap", id});
    if (!Eventually([&] { return MapState(program, IsUnmapped); }))
      throw std::runtime_error("the window was not unmapped");
    return;
  }
  Xdotool({"windowminimize", id});
  if (!Eventually([&] { return WmState(program) == IconicState; }))
    throw std::runtime_error("the window did not minimise");
}

void Restore(const Program& program) {
  const std::string id = std::to_string(program.TopLevel());
  Xdotool({HiddenByUnmapping() ? "windowmap" : "windowactivate", id});
  if (!Eventually([&] {
        return MapState(program, IsViewable) &&
               (HiddenByUnmapping() || WmState(program) == NormalState) &&
               ScreenAt(program, kDiscProbe) != kOrange;
      }))
    throw std::runtime_error("the window was not restored");
}

TEST(Guard, AManagedTopMostWindowOverAProbeHoldsTheSampling) {
  Program program;
  StartRun(program);
  for (const Point probe : {kDiscProbe, kCornerProbe}) {
    SCOPED_TRACE(::testing::Message() << "over the probe at " << probe);
    {
      const Cover cover(Around(program, probe), kOrange, Stacking::kManagedOnTop);
      ASSERT_EQ(ScreenAt(program, probe), kOrange) << "the cover lies below the window";
      EXPECT_TRUE(Holds(program)) << "the sampling went on under the cover";
    }
    EXPECT_TRUE(GoesOn(program)) << "the sampling did not go on after the cover left";
  }
}

TEST(Guard, AnOverrideRedirectWindowOverAProbeHoldsTheSampling) {
  Program program;
  StartRun(program);
  for (const Point probe : kProbes) {
    SCOPED_TRACE(::testing::Message() << "over the probe at " << probe);
    {
      const Cover cover(Around(program, probe), kOrange);
      EXPECT_TRUE(Holds(program)) << "the sampling went on under the cover";
    }
    EXPECT_TRUE(GoesOn(program)) << "the sampling did not go on after the cover left";
  }
}

TEST(Guard, TheAboutBoxOverAProbeHoldsTheSamplingUntilOkClosesIt) {
  Program program;
  StartRun(program);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(::testing::Message() << "opening " << round);
    program.ChooseMenuItem("Hilfe", kHilfeInfo);
    std::optional<Program::WindowArea> about;
    ASSERT_TRUE(Eventually([&] { return (about = program.ShownWindow("Info")).has_value(); }, 10s))
        << "the About box did not open";
    int over = 0;
    for (const Point probe : kProbes) over += about->frame.Contains(program.ToRoot(probe));
    ASSERT_GT(over, 0) << "the desktop placed the About box over no probe";
    EXPECT_TRUE(Holds(program)) << "the sampling went on under the About box";
    program.ClickRoot({about->client.x + kAboutOk.x, about->client.y + kAboutOk.y});
    ASSERT_TRUE(Eventually([&] { return !program.ShownWindow("Info"); }, 10s))
        << "OK did not close the About box";
    EXPECT_TRUE(GoesOn(program)) << "the sampling did not go on after the About box closed";
  }
}

// A cover to the left of or above the square's corner probe whose border alone lies over it, as
// menus and popups of older toolkits have them.  A manager may take the border away, later, and
// shift the window by it, and shadows are no windows: the guard must hold exactly where the
// server places the cover at last, border included, over the probe.  Mutter takes every
// window's border away, and draws a managed one that had a border off its colour.
TEST(Guard, ABorderedCoverWhoseBorderAloneLiesOverAProbeHoldsTheSampling) {
  constexpr Point kProbe{1, 1};
  constexpr int kSide = 21;
  Program program;
  StartRun(program);
  const Point probe = program.ToRoot(kProbe);
  for (const Stacking stacking : {Stacking::kOverAll, Stacking::kManagedOnTop})
    for (const bool right : {true, false})
      for (const int border : {1, 2, 3}) {
        if (stacking != Stacking::kOverAll && MisplacesManagedBorders()) continue;
        SCOPED_TRACE(::testing::Message()
                     << (stacking == Stacking::kOverAll ? "override-redirect" : "managed")
                     << " cover, its " << (right ? "right" : "bottom") << " border of " << border
                     << " over " << kProbe);
        // The last column or row of the border on the probe.
        const int across = kSide + border - 1, along = kSide / 2;
        const Rect inside = right ? Rect{probe.x - across, probe.y - along, kSide, kSide}
                                  : Rect{probe.x - along, probe.y - across, kSide, kSide};
        {
          const Cover cover(inside, kOrange, stacking, border);
          Rect outer = cover.Outer();
          ASSERT_TRUE(Eventually([&] {
            const Rect before = outer;
            std::this_thread::sleep_for(300ms);
            outer = cover.Outer();
            return outer == before;
          })) << "the cover does not keep still";
          if (!outer.Contains(probe)) {
            EXPECT_TRUE(GoesOn(program)) << "the sampling stopped beside the cover";
            continue;
          }
          EXPECT_TRUE(Holds(program))
              << "the sampling went on under the cover's border, where the screen shows #"
              << std::hex << std::setw(6) << std::setfill('0') << ScreenAt(program, kProbe)
              << ": the points under it count by what the window holds";
        }
        EXPECT_TRUE(GoesOn(program)) << "the sampling did not go on after the cover left";
      }
}

double Milliseconds(Clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// How long the guard takes: from a cover over a probe mapped to the last sample counted, and from
// its unmapping to the first sample counted again, seen by reports asked for as fast as the
// program answers them.  The guard ticks every millisecond, so the samples stop within two of
// its ticks and one of the sampling; the bound adds what a loaded machine with two cores and a
// compositor takes to deliver the news and the reports, well below what a guard ticking every
// 100 ms would need in the median of the rounds.
TEST(Guard, HoldsAndGoesOnWithinTwoGuardTicksOfACoverComingAndGoing) {
  constexpr int kRounds = 9;
  constexpr double kBound = 2 * 1.0 + 1.0 + 15.0;
  Program program;
  StartRun(program);
  QuickCover cover(Around(program, kDiscProbe));
  std::vector<double> holds, resumes;
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(::testing::Message() << "round " << round + 1);
    const Clock::time_point shown = cover.Show();
    // The last count, and when a report first showed it; still once it stays for 300 ms.
    long long last = Trials(program.Report());
    Clock::time_point lastSeen = Clock::now();
    while (Clock::now() - lastSeen < 300ms) {
      const long long trials = Trials(program.Report());
      if (trials != last) {
        last = trials;
        lastSeen = Clock::now();
      }
      ASSERT_LT(Clock::now() - shown, 5s) << "the sampling went on under the cover";
    }
    holds.push_back(Milliseconds(lastSeen - shown));
    const Clock::time_point hidden = cover.Hide();
    while (Trials(program.Report()) == last)
      ASSERT_LT(Clock::now() - hidden, 5s) << "the sampling did not go on after the cover left";
    resumes.push_back(Milliseconds(Clock::now() - hidden));
    ASSERT_TRUE(RunsTo(program, last + 50)) << "the sampling did not go on after the cover left";
  }
  const double hold = Median(holds), resume = Median(resumes);
  std::printf(
      "[ figures  ] latency: %s: the last sample %.1f ms after a cover came (longest %.1f), "
      "the first %.1f ms after it left (longest %.1f), medians of %d\n",
      DesktopCell().c_str(), hold, *std::max_element(holds.begin(), holds.end()), resume,
      *std::max_element(resumes.begin(), resumes.end()), kRounds);
  EXPECT_LE(hold, kBound) << "the sampling went on for " << std::fixed << std::setprecision(1)
                          << hold << " ms under a cover over a probe, counting what it hid";
  EXPECT_LE(resume, kBound) << "the sampling waited " << std::fixed << std::setprecision(1)
                            << resume << " ms after a cover over a probe had left";
}

// After each restore, covers over a probe must still hold the sampling: a compositor reports
// the window as unobscured at every map and never as obscured afterwards.
TEST(Guard, MinimisedAndRestoredTwiceHoldsWhileMinimisedAndCoversHoldAfterwards) {
  Program program;
  StartRun(program);
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(::testing::Message() << "minimised " << round << " times");
    Minimise(program);
    EXPECT_TRUE(Holds(program)) << "the sampling went on while minimised";
    Restore(program);
    EXPECT_TRUE(GoesOn(program)) << "the sampling did not go on after the restore";
    ExpectCoversHold(program);
  }
}

// Off, another window raised over a probe lies above ours and holds the sampling; on again, the
// window manager keeps ours above it and the sampling goes on.
TEST(Guard, StayOnTopOffLetsARaisedWindowOverAProbeAndOnKeepsItBelow) {
  if (WithoutWindowManager()) GTEST_SKIP() << "no window manager keeps a window above others";
  Program program;
  StartRun(program);
  ASSERT_TRUE(program.OnTop());
  struct Step {
    const char* name;
    bool onTop;
  };
  for (const Step& step :
       {Step{"on at start", true}, Step{"switched off", false}, Step{"switched on again", true}}) {
    SCOPED_TRACE(step.name);
    if (step.name != std::string("on at start")) {
      program.ChooseMenuItem("Ansicht", kAnsichtVordergrund);
      EXPECT_TRUE(Eventually([&] { return program.OnTop() == step.onTop; }))
          << "_NET_WM_STATE_ABOVE does not follow the check mark";
      ASSERT_TRUE(GoesOn(program)) << "the sampling did not go on after the switch";
    }
    // An ordinary window, activated as a task bar or a click would.
    const Cover cover(Around(program, kDiscProbe), kOrange, Stacking::kManagedNormal);
    if (step.onTop) {
      // Time for the window manager to raise it, and for any animation of a compositor.
      std::this_thread::sleep_for(500ms);
      EXPECT_NE(ScreenAt(program, kDiscProbe), kOrange) << "another window rose above ours";
      EXPECT_TRUE(GoesOn(program)) << "the sampling stopped";
    } else {
      EXPECT_TRUE(Eventually([&] { return ScreenAt(program, kDiscProbe) == kOrange; }))
          << "ours stayed above a raised window";
      EXPECT_TRUE(Holds(program)) << "the sampling went on under the cover";
    }
  }
}

// A strip over the square that hides no probe: the guard cannot see it, the sampling goes on,
// and every sample under the strip must count as a trial only.  Counted by the window's own
// content instead, the hits per trial would be the whole disc's share.  The window has been
// minimised and restored once, after which a compositor no longer reports it as obscured.
TEST(Guard, UnderAStripBetweenTheProbesSamplesCountAsTrialsOnly) {
  Program program;
  const Rect strip{120, 0, 20, 163};
  for (const Point probe : kProbes) ASSERT_FALSE(strip.Contains(probe));
  const Screenshot plain = program.Square();
  // After the click on "Start", which without a window manager raises the window.
  StartRun(program);
  Minimise(program);
  Restore(program);
  ASSERT_TRUE(GoesOn(program)) << "the sampling did not go on after the restore";
  const Cover cover(program.ToRoot(strip), kOrange);
  const Readout from = Checked(program);
  ASSERT_TRUE(RunsTo(program, Trials(from) + 5000, 20s)) << "the sampling stopped";
  const Readout to = Checked(program);
  ASSERT_EQ(ScreenAt(program, {130, 81}), kOrange) << "the window rose above the strip";
  const Share share{Trials(to) - Trials(from), *to.hits - *from.hits, DiscShare(plain, strip)};
  std::printf(
      "[ figures  ] strip: %s: %lld trials, %.4f hits per trial, %.4f expected, "
      "%+.1f sigma (%.4f if the strip counted as the disc)\n",
      DesktopCell().c_str(), share.trials, share.Observed(), share.expected, share.Sigmas(),
      DiscShare(plain));
  EXPECT_LE(std::abs(share.Sigmas()), kBound) << share;
}

// Another application's windows, far from ours, moved every 2 ms: the sampling goes on at full
// count, the hits per trial stay the disc's share, and a cover over a probe still holds it.
TEST(Guard, OnABusyDesktopTheSamplingGoesOnCoversHoldAndTheShareHolds) {
  Program program;
  const Screenshot plain = program.Square();
  Mover mover(2ms);
  // Top left of the screen, well away from the centred window.
  const Point corner = program.ToRoot(Point{0, 0});
  ASSERT_GT(corner.x, 260) << "the window lies too far left for the moving windows";
  mover.AddWindow({0, 0, 60, 60}, {150, 90}, kOrange, false);
  mover.AddWindow({40, 300, 80, 60}, {140, 340}, 0x00FF00, true);
  mover.Start();
  StartRun(program);
  const Readout from = Checked(program);
  const auto started = Clock::now();
  ASSERT_TRUE(RunsTo(program, Trials(from) + 8000, 30s)) << "the sampling fell behind";
  const Readout to = Checked(program);
  const double seconds = std::chrono::duration<double>(Clock::now() - started).count();
  const Share share{Trials(to) - Trials(from), *to.hits - *from.hits, DiscShare(plain)};
  std::printf(
      "[ figures  ] busy: %s: %lld trials in %.1f s, %lld moves, %.4f hits per trial, "
      "%.4f expected, %+.1f sigma\n",
      DesktopCell().c_str(), share.trials, seconds, mover.Moves(), share.Observed(), share.expected,
      share.Sigmas());
  EXPECT_LE(std::abs(share.Sigmas()), kBound) << share;
  // A window that the busy window manager need not place, known to be there once the server
  // has mapped it.
  QuickCover cover(Around(program, kDiscProbe));
  cover.Show();
  EXPECT_TRUE(Holds(program)) << "the sampling went on under the cover";
  cover.Hide();
  EXPECT_TRUE(GoesOn(program)) << "the sampling did not go on after the cover left";
}

}  // namespace
}  // namespace tamblor::e2e
