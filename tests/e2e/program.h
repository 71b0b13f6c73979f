#pragma once

#include <X11/Xlib.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace tamblor::e2e {

using namespace std::chrono_literals;

// Screen colours as 0xRRGGBB.
inline constexpr std::uint32_t kSilver = 0xC0C0C0;
inline constexpr std::uint32_t kWhite = 0xFFFFFF;
inline constexpr std::uint32_t kBlack = 0x000000;
inline constexpr std::uint32_t kBlue = 0x0000FF;
inline constexpr std::uint32_t kTeal = 0x008080;

struct Point {
  int x = 0, y = 0;
  bool operator==(const Point&) const = default;
  friend std::ostream& operator<<(std::ostream& out, Point p) {
    return out << "(" << p.x << "," << p.y << ")";
  }
};

struct Rect {
  int x = 0, y = 0, width = 0, height = 0;
  bool Contains(Point p) const {
    return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
  }
  bool operator==(const Rect&) const = default;
};

// A rectangle of what the screen shows, row by row.
struct Screenshot {
  int width = 0, height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y * width + x)]; }
  bool operator==(const Screenshot&) const = default;
};

// One line of the program's answer to SIGUSR1; a count is empty before the first sample.
struct Readout {
  std::string line;
  std::optional<long long> trials, hits;
  std::string estimate;
  bool operator==(const Readout& other) const { return line == other.line; }
};

// Client points of the main window and the screen the harness makes.
inline constexpr Point kStartButton{176, 218};
inline constexpr Point kStopButton{65, 218};
inline constexpr Point kProbes[] = {{1, 1}, {199, 199}, {1, 199}, {199, 1}, {170, 1}, {100, 100}};
inline constexpr int kHilfeInfo = 0;
// A colour the program never shows, for covers.
inline constexpr std::uint32_t kOrange = 0xFF8000;
inline constexpr int kScreenWidth = 1024, kScreenHeight = 768;

// The trial count of a report; throws when the report has none.
long long Trials(const Readout& readout);

// Reads the root window, so that covers, menus and marks show as the user would see them; under
// XWayland (WAYLAND_DISPLAY set), the compositor's picture of the screen.
Screenshot GrabScreen(Display* display, Rect area);

// The pixel value of a colour on the display's default visual.
unsigned long PixelOf(Display* display, std::uint32_t rgb);

// Whether the desktop is sway's (its IPC socket in SWAYSOCK); a command to it, and its answer
// (JSON); a floating window's content moved there, as the user would, since sway takes no move
// from an X client.
bool SwayRuns();
std::string SwayCommand(const std::string& command);
void SwayMove(::Window window, Point at);

// Whether a window manager runs on the display's screen: it owns WM_S<screen>, or announces
// itself by _NET_SUPPORTING_WM_CHECK.
bool WindowManagerRunning(Display* display);
// The window of this title that the window manager lists as managed, or 0.
::Window ManagedWindowTitled(Display* display, std::string_view title);

// The 32-bit items of a window's property of this type; empty when it has none.
std::vector<unsigned long> Property(Display* display, ::Window window, const char* name, Atom type);

// Runs xdotool with these arguments, several commands chained if need be; throws when it fails.
void Xdotool(const std::vector<std::string>& arguments);

// What does not fit together in a report: hits above trials, a count without the others, an
// estimate other than 4 * hits / trials in ten characters; empty when all fits.
std::string Inconsistency(const Readout& readout);

// The real program, started in its own process on the current display and driven from outside
// with xdotool.  Infrastructure failures throw std::runtime_error; behaviour is left to the tests.
class Program {
 public:
  // Starts the binary and returns once its window shows the disc on the screen.
  explicit Program(std::string binary = TAMBLOR_BINARY);
  // The same, with `arrange` run in the child just before exec, to change its descriptors.
  Program(std::string binary, std::function<void()> arrange);
  ~Program();
  Program(const Program&) = delete;
  Program& operator=(const Program&) = delete;

  pid_t Pid() const { return pid_; }
  Display* XDisplay() const { return display_; }
  ::Window TopLevel() const { return topLevel_; }

  // Root coordinates of a client point (origin below the menu bar).
  Point ToRoot(Point client) const;
  Rect ToRoot(Rect client) const;
  Rect ToClient(Rect root) const;
  Screenshot Grab(Rect client) const;
  // Paints over a client rectangle and has the program draw it afresh, as when a window that lay
  // over it leaves; what it shows once drawn.
  Screenshot Redrawn(Rect client) const;
  // The 163 × 163 sampled square.
  Screenshot Square() const { return Grab({0, 0, 163, 163}); }

  // The atoms of _NET_WM_STATE on the top-level window.
  std::vector<std::string> WindowState() const;
  bool HasState(std::string_view atom) const;
  // _NET_WM_STATE_ABOVE.
  bool OnTop() const { return HasState("_NET_WM_STATE_ABOVE"); }
  // Whether the keyboard's focus is in the main window.
  bool HasFocus() const;
  // Asks the window manager to give the main window the keyboard, as a task bar does.
  void Activate() const;

  void ClickRoot(Point root) const;
  void ClickClient(Point client) const { ClickRoot(ToRoot(client)); }
  // Opens a menu of the bar ("Datei", "Ansicht", "Hilfe"), clicks its row `item` (the separator
  // counts) and waits until the pull-down is gone.  Returns where it lay, in client coordinates.
  Rect ChooseMenuItem(std::string_view menu, int item) const;
  // Opens a menu of the bar and returns where its pull-down lies, in client coordinates.
  Rect OpenMenu(std::string_view menu) const;
  // Where an open pull-down menu lies, in client coordinates.
  std::optional<Rect> ShownMenu() const;
  // Clicks the close button of the window manager's title bar.
  void ClickCloseBox() const;
  // The root areas of the program's shown top-level window of this title.
  struct WindowArea {
    Rect frame, client;
  };
  std::optional<WindowArea> ShownWindow(std::string_view title) const;
  // The titles of all of the program's shown top-level windows.
  std::vector<std::string> ShownTitles() const;

  // SIGUSR1, then the line the program prints in answer.
  Readout Report(std::chrono::milliseconds timeout = 2s);

  // The exit code, 128 + signal for a killed program, or nothing if still running at the deadline.
  // Under AddressSanitizer a timeout other than zero grows by what its leak check at exit takes.
  std::optional<int> WaitForExit(std::chrono::milliseconds timeout);
  // Whether the exit that WaitForExit saw was a death by signal rather than a return.
  bool Signalled() const { return signalled_; }
  std::string Stdout() const;
  // What the program printed on stdout besides its answers to SIGUSR1 so far.
  std::string UnaskedStdout() const { return Stdout().substr(outRead_); }
  std::string Stderr() const;

  // Once the X server is gone: drops the connection unclosed, since Xlib ends the process that
  // talks to a lost server.
  void AbandonDisplay() { display_ = nullptr; }

 private:
  void Launch(const std::string& binary, const std::function<void()>& arrange);
  void Release();
  // The top-level windows of all clients.
  std::vector<::Window> TopLevels() const;
  ::Window FindTopLevel() const;
  std::vector<std::pair<std::string, WindowArea>> ShownWindows() const;
  ::Window FindClient() const;

  Display* display_ = nullptr;
  pid_t pid_ = -1;
  std::optional<int> status_;
  bool signalled_ = false;
  int out_ = -1, err_ = -1;
  std::size_t outRead_ = 0;
  ::Window topLevel_ = 0;
  ::Window client_ = 0;
};

// A window of the test's own over a rectangle of the screen, filled with one colour, until it is
// destroyed.  By default it lies above everything else, unknown to the window manager; a managed
// one is framed and stacked by the window manager like any application's window (its client area
// on the rectangle).  A border, of the same colour, lies around the rectangle, unless the window
// manager takes it away.
enum class Stacking { kOverAll, kManagedOnTop, kManagedNormal };

class Cover {
 public:
  Cover(Rect root, std::uint32_t rgb, Stacking stacking = Stacking::kOverAll, int border = 0);
  ~Cover();
  Cover(const Cover&) = delete;
  Cover& operator=(const Cover&) = delete;

  // Where the server places the top-level window that holds it, its frame if it is managed,
  // border included.
  Rect Outer() const;

 private:
  Display* display_ = nullptr;
  ::Window window_ = 0;
};

// Waits until `done` holds; whether it did before the timeout.
template <typename Done>
bool Eventually(Done done, std::chrono::milliseconds timeout = 3s) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
  return true;
}

// A report whose counts are checked to fit together; a loaded machine running a busy compositing
// desktop can keep the answer a while.
Readout Checked(Program& program);
// Reports until the trials reach `atLeast`; whether they did before the timeout.
bool RunsTo(Program& program, long long atLeast, std::chrono::milliseconds timeout = 3s);
// Clicks "Start" and waits for the first 50 samples; throws when they do not come.
void StartRun(Program& program);
// Whether the counts stand still over a quarter of a second, once the guard has had its ticks.
bool Holds(Program& program);
// Whether the run goes on by at least 50 samples within three seconds.
bool GoesOn(Program& program);

}  // namespace tamblor::e2e
