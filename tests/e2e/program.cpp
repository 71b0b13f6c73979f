// Before Xlib, whose macros (None, Bool) would break it.
#include <gtest/gtest.h>

#include "tests/e2e/program.h"

#include <X11/Xatom.h>
#include <X11/Xutil.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace tamblor::e2e {
namespace {

// FindClient recognises the client area by exactly these numbers, a child window at (0, 20) of 358
// x 239, so a change in the program's layout must be followed here or Launch fails.
constexpr int kMenuBarHeight = 20;
constexpr int kClientWidth = 358;
constexpr int kClientHeight = 239;

// Where the menu titles lie in the bar, measured from a screenshot; with the number of rows of
// each pull-down.
struct MenuTitle {
  // Measured from the left edge of the top-level window; OpenMenu clicks at this column and
  // expects the pull-down to span it.
  int x;
  // ChooseMenuItem divides the pull-down's height by this to find a row, so it must match the real
  // menu.
  int rows;
};
const std::map<std::string_view, MenuTitle> kMenus{
    {"Datei", {24, 2}}, {"Ansicht", {78, 2}}, {"Hilfe", {130, 1}}};

using Clock = std::chrono::steady_clock;

// Polls `done` until it holds or the timeout passes; returns whether it held.
template <typename Done>
bool PollUntil(Done done, std::chrono::milliseconds timeout, std::chrono::milliseconds step = 5ms) {
  // The condition is tested before the clock, so even a timeout of zero tests it once;
  // WaitForExit(0ms) relies on that to look without waiting. The last test may come about one step
  // after the deadline.
  const auto end = Clock::now() + timeout;
  while (!done()) {
    if (Clock::now() >= end) return false;
    std::this_thread::sleep_for(step);
  }
  return true;
}

// The program's windows may vanish between two of our requests; such errors are expected.
int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

Display* OpenDisplay() {
  // Xlib keeps one error handler for the whole process, so installing it once serves every
  // connection opened here.
  static std::once_flag once;
  std::call_once(once, [] { XSetErrorHandler(IgnoreXError); });
  Display* display = XOpenDisplay(nullptr);
  if (!display) throw std::runtime_error("cannot open the display; run under with-display");
  return display;
}

Atom AtomNamed(Display* display, const char* name) {
  return XInternAtom(display, name, False);
}

// Translating the window's own (0, 0) gives its place on the screen even when a window manager has
// put it inside a frame, where the window's x and y attributes would be relative to that frame.
Point RootOrigin(Display* display, ::Window window) {
  int x = 0, y = 0;
  ::Window child;
  XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
  return {x, y};
}

// The children come in stacking order, the lowest first. The list is empty when there are none or
// the window has gone.
std::vector<::Window> Children(Display* display, ::Window window) {
  ::Window root, parent, *children = nullptr;
  unsigned int count = 0;
  std::vector<::Window> result;
  if (XQueryTree(display, window, &root, &parent, &children, &count)) {
    result.assign(children, children + count);
    if (children) XFree(children);
  }
  return result;
}

::Window Parent(Display* display, ::Window window) {
  ::Window root, parent = 0, *children = nullptr;
  // Stays 0 if the query fails, so callers can tell a vanished window by a zero parent.
  unsigned int count = 0;
  if (XQueryTree(display, window, &root, &parent, &children, &count) && children) XFree(children);
  return parent;
}

// FLTK's pull-down menus are mapped override-redirect children of the root.
struct Popup {
  ::Window id = 0;
  Rect area;
};

// The pull-down whose top is at `top`, under column `x` if given.
std::optional<Popup> PopupBelow(Display* display, int top, std::optional<int> x = std::nullopt) {
  // The first match from the bottom of the stack wins. The column test is half open: a pull-down
  // at x 20 that is 100 wide covers columns 20 to 119.
  for (::Window w : Children(display, DefaultRootWindow(display))) {
    XWindowAttributes a;
    if (!XGetWindowAttributes(display, w, &a)) continue;
    if (a.map_state == IsViewable && a.override_redirect && a.y == top &&
        (!x || (a.x <= *x && *x < a.x + a.width)))
      return Popup{w, {a.x, a.y, a.width, a.height}};
  }
  return std::nullopt;
}

// Asks the window manager to activate (raise and focus) a window, as a task bar does.
void Activate(Display* display, ::Window window) {
  XEvent event{};
  event.xclient.type = ClientMessage;
  event.xclient.window = window;
  event.xclient.message_type = AtomNamed(display, "_NET_ACTIVE_WINDOW");
  event.xclient.format = 32;
  event.xclient.data.l[0] = 2;  // from a pager
  event.xclient.data.l[1] = CurrentTime;
  // The message goes to the root window with the redirect and notify masks because that is where a
  // window manager listens for such requests. Nothing here waits for it to act, so a caller has to
  // poll for the effect.
  XSendEvent(display, DefaultRootWindow(display), False,
             SubstructureRedirectMask | SubstructureNotifyMask, &event);
  XFlush(display);
}

bool Viewable(Display* display, ::Window window) {
  // Looking through the root's children first means that a window already destroyed simply counts
  // as not viewable. It also means that a window inside a frame is not found, which suits
  // pull-downs, as they hang directly from the root.
  for (::Window w : Children(display, DefaultRootWindow(display))) {
    if (w != window) continue;
    XWindowAttributes a;
    return XGetWindowAttributes(display, w, &a) && a.map_state == IsViewable;
  }
  return false;
}

// Within `slack` pixels each way: a window manager that takes a window's border away may
// keep its outer corner in place rather than its inside.
bool Near(Point a, Point b, int slack) {
  return std::abs(a.x - b.x) <= slack && std::abs(a.y - b.y) <= slack;
}

// Whether the window manager frames its windows and says so in _NET_FRAME_EXTENTS; sway's X
// window manager draws no frame in X and sets none.
bool FramesWindows(Display* display) {
  // Checked first so that a list of supported atoms still lying on the root window does not count
  // without a running window manager.
  if (!WindowManagerRunning(display)) return false;
  const Atom extents = AtomNamed(display, "_NET_FRAME_EXTENTS");
  for (unsigned long atom :
       Property(display, DefaultRootWindow(display), "_NET_SUPPORTED", XA_ATOM))
    if (atom == extents) return true;
  return false;
}

// Scales a channel of any depth to 0 to 255. With the mask 0xF800 the shift is 11 and the top
// value 31, so a stored 31 becomes 255 and a stored 16 becomes 131. An empty mask would have no
// lowest bit to shift by, hence the early 0.
int Channel(std::uint32_t pixel, unsigned long mask) {
  if (!mask) return 0;
  const int shift = std::countr_zero(mask);
  const unsigned long top = mask >> shift;
  return static_cast<int>(((pixel & mask) >> shift) * 255 / top);
}

// The program writes through a descriptor duplicated from this one, so both share one file offset.
// pread leaves that offset alone; a plain read or a seek would shift the place where the program
// writes next.
std::string ReadFrom(int fd, std::size_t start = 0) {
  std::string text;
  char buffer[4096];
  auto offset = static_cast<off_t>(start);
  for (;;) {
    const ssize_t n = pread(fd, buffer, sizeof buffer, offset);
    if (n <= 0) break;
    text.append(buffer, static_cast<std::size_t>(n));
    offset += n;
  }
  return text;
}

// An empty field means no count yet, which is different from a count of 0. Text that does not
// start with a number makes stoll throw.
std::optional<long long> Count(const std::string& text) {
  if (text.empty()) return std::nullopt;
  return std::stoll(text);
}

Readout ParseReadout(const std::string& line) {
  // "Versuche N, Treffer M, Wert für Pi X", with empty fields before the first sample.
  static const std::string kTrials = "Versuche ", kHits = ", Treffer ",
                           kEstimate = ", Wert f\u00FCr Pi ";
  // The separators mark the ends of the fields. In a line that begins "Versuche 100, Treffer 78,
  // Wert", the second label is found at 12, so the trials are the 3 characters from 9; the third
  // is at 24, so the hits are the 2 characters from 22.
  const auto hits = line.find(kHits);
  const auto estimate = line.find(kEstimate);
  if (!line.starts_with(kTrials) || hits == std::string::npos || estimate == std::string::npos)
    throw std::runtime_error("unexpected report: " + line);
  Readout readout;
  readout.line = line;
  readout.trials = Count(line.substr(kTrials.size(), hits - kTrials.size()));
  readout.hits = Count(line.substr(hits + kHits.size(), estimate - hits - kHits.size()));
  readout.estimate = line.substr(estimate + kEstimate.size());
  return readout;
}

}  // namespace

// Yields an empty list alike for a property that is absent, one of another type and a window that
// has gone, so callers only look at the size. At most 1024 items of 32 bits are read.
std::vector<unsigned long> Property(Display* display, ::Window window, const char* name,
                                    Atom type) {
  Atom actual;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  std::vector<unsigned long> values;
  if (XGetWindowProperty(display, window, AtomNamed(display, name), 0, 1024, False, type, &actual,
                         &format, &count, &after, &data) == Success &&
      data) {
    // Xlib hands out 32-bit items as C longs, which take 8 bytes each on 64-bit Linux, so they
    // must be read as unsigned long and not as a 32-bit type.
    if (format == 32) {
      const auto* items = reinterpret_cast<const unsigned long*>(data);
      values.assign(items, items + count);
    }
    XFree(data);
  }
  return values;
}

void Xdotool(const std::vector<std::string>& arguments) {
  std::vector<char*> argv;
  std::string name = "xdotool";
  argv.push_back(name.data());
  // execvp wants pointers to writable characters, so the arguments are copied. The pointers in
  // `argv` point into `name` and `copies`, which must therefore stay unchanged until the fork.
  std::vector<std::string> copies = arguments;
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    execvp("xdotool", argv.data());
    // Reached only if xdotool could not be started. _exit leaves without running the exit handlers
    // or flushing the buffers inherited from the test process, and 127 makes the parent throw.
    _exit(127);
  }
  int status = 0;
  // When this returns xdotool has finished, but the program under test may not have handled the
  // input yet; callers poll for its reaction.
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error("xdotool failed");
}

// Returns an empty string when the report is consistent, otherwise the first thing wrong with it.
// The order of the checks matters: both counts must be known to exist before they are
// dereferenced, and the trials to be above zero before they divide.
std::string Inconsistency(const Readout& r) {
  if (!r.trials && !r.hits && r.estimate.empty()) return "";  // before the first sample
  if (!r.trials || !r.hits) return "a count is missing";
  if (*r.trials <= 0 || *r.hits < 0) return "a count out of range";
  if (*r.hits > *r.trials) return "more hits than trials";
  if (r.estimate.size() != 10) return "the estimate is not ten characters";
  char* end = nullptr;
  const double shown = std::strtod(r.estimate.c_str(), &end);
  // strtod stops at the first character it cannot use, so stopping short of the end means that
  // something other than a number is in the field.
  if (end != r.estimate.c_str() + r.estimate.size()) return "the estimate is not a number";
  // The label cuts the decimals after the seventh.
  const double exact = 4.0 * static_cast<double>(*r.hits) / static_cast<double>(*r.trials);
  // Cutting after the seventh decimal loses less than 1e-7, well within this tolerance. For 78
  // hits in 100 trials the exact value is 3.12.
  if (std::abs(shown - exact) > 1e-6) return "the estimate is not 4 * hits / trials";
  return "";
}

unsigned long PixelOf(Display* display, std::uint32_t rgb) {
  const Visual* visual = DefaultVisual(display, DefaultScreen(display));
  // The reverse of Channel, rounding down. For the mask 0xF800 the byte 128 becomes 15, shifted to
  // 0x7800. With 8 bits to a channel each byte survives the way there and back; with fewer, 0 and
  // 255 still do.
  auto scale = [](std::uint32_t byte, unsigned long mask) {
    return (byte * (mask >> std::countr_zero(mask)) / 255) << std::countr_zero(mask);
  };
  return scale(rgb >> 16 & 0xFF, visual->red_mask) | scale(rgb >> 8 & 0xFF, visual->green_mask) |
         scale(rgb & 0xFF, visual->blue_mask);
}

bool WindowManagerRunning(Display* display) {
  const std::string selection = "WM_S" + std::to_string(DefaultScreen(display));
  // A window manager that follows the ICCCM owns this selection, WM_S0 on screen 0, for as long as
  // it runs.
  if (XGetSelectionOwner(display, AtomNamed(display, selection.c_str())) != None) return true;
  const auto check =
      Property(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK", XA_WINDOW);
  // The window named on the root must name itself in turn. A property left behind by a manager
  // that has ended points to a window that is gone, and its empty list does not equal `check`.
  return check.size() == 1 &&
         Property(display, check[0], "_NET_SUPPORTING_WM_CHECK", XA_WINDOW) == check;
}

::Window ManagedWindowTitled(Display* display, std::string_view title) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  ::Window found = 0;
  // Only windows the window manager lists are looked at, so without such a list the result is 0.
  if (XGetWindowProperty(display, DefaultRootWindow(display),
                         XInternAtom(display, "_NET_CLIENT_LIST", False), 0, 1024, False,
                         AnyPropertyType, &type, &format, &count, &after, &data) == Success &&
      data) {
    const auto* windows = reinterpret_cast<const ::Window*>(data);
    for (unsigned long i = 0; i < count && !found; ++i) {
      char* name = nullptr;
      // The title must match in full. A listed window that has closed since gives no name and is
      // passed over.
      if (XFetchName(display, windows[i], &name) && name && title == name) found = windows[i];
      if (name) XFree(name);
    }
    XFree(data);
  }
  return found;
}

// An empty SWAYSOCK counts as unset.
bool SwayRuns() {
  const char* socket = std::getenv("SWAYSOCK");
  return socket && *socket;
}

std::string SwayCommand(const std::string& command) {
  // sway's IPC: a magic string, the payload's length and the message type (0, run a command)
  // in native byte order, then the command; the answer has the same header.
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // SWAYSOCK must be set, which SwayRuns tells. The address starts out zeroed and its last byte is
  // left alone, so the path stays terminated.
  std::strncpy(address.sun_path, std::getenv("SWAYSOCK"), sizeof address.sun_path - 1);
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("no socket for sway");
  const auto length = static_cast<std::uint32_t>(command.size());
  const std::uint32_t type = 0;
  // The magic string of 6 bytes and two numbers of 4 make the 14-byte header that the reading
  // below counts on.
  std::string message = "i3-ipc";
  message.append(reinterpret_cast<const char*>(&length), 4);
  message.append(reinterpret_cast<const char*>(&type), 4);
  message += command;
  std::string reply;
  if (connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
      write(fd, message.data(), message.size()) == static_cast<ssize_t>(message.size())) {
    char buffer[4096];
    std::uint32_t expected = 0;
    ssize_t n;
    while ((n = read(fd, buffer, sizeof buffer)) > 0) {
      reply.append(buffer, static_cast<std::size_t>(n));
      // The payload's length stands at offset 6, behind the magic string, and can be read once the
      // header is complete. For a payload of 20 bytes the loop ends at 34. Waiting for the end of
      // the stream instead could hang, as the connection may stay open after the answer.
      if (reply.size() >= 14) std::memcpy(&expected, reply.data() + 6, 4);
      if (reply.size() >= 14 + std::size_t{expected}) break;
    }
  }
  close(fd);
  // Only an incomplete header counts as a failure here. If sway refuses the command, its answer
  // says so in the returned text.
  if (reply.size() < 14) throw std::runtime_error("sway does not answer on $SWAYSOCK");
  return reply.substr(14);
}

// The id criterion selects an XWayland window by its X window id. The answer is dropped, so a
// caller that needs the window in place must check for itself, as Cover does by polling.
void SwayMove(::Window window, Point at) {
  SwayCommand("[id=" + std::to_string(window) + "] move absolute position " + std::to_string(at.x) +
              " " + std::to_string(at.y));
}

// Under XWayland the root window holds no picture of the screen; the compositor's own picture
// has native Wayland windows too: grim takes sway's, e2e_compositor mutter's and KWin's.
Screenshot GrabCompositor(Rect area) {
  const std::string numbers = std::to_string(area.x) + " " + std::to_string(area.y) + " " +
                              std::to_string(area.width) + " " + std::to_string(area.height);
  // For the area {10, 20, 30, 40} grim is given '10,20 30x40' and the other tool "grab 10 20 30
  // 40"; both write a binary PPM to the pipe.
  const std::string command =
      SwayRuns() ? "grim -t ppm -g '" + std::to_string(area.x) + "," + std::to_string(area.y) +
                       " " + std::to_string(area.width) + "x" + std::to_string(area.height) + "' -"
                 : std::string(TAMBLOR_COMPOSITOR) + " grab " + numbers;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) throw std::runtime_error("cannot run " + command);
  int width = 0, height = 0, top = 0;
  std::vector<unsigned char> bytes(static_cast<std::size_t>(area.width * area.height * 3));
  // Exactly one whitespace character separates the header from the pixels, and fgetc takes it. A
  // space at the end of the scanf format would also swallow leading pixel bytes that happen to
  // look like whitespace. A picture of another size is refused, since the pixels are laid out by
  // `area`.
  const bool read = std::fscanf(pipe, "P6 %d %d %d", &width, &height, &top) == 3 &&
                    std::fgetc(pipe) != EOF && width == area.width && height == area.height &&
                    top == 255 && std::fread(bytes.data(), 1, bytes.size(), pipe) == bytes.size();
  pclose(pipe);
  // Tested after pclose so that the pipe is closed on failure too. A command that fails shows up
  // here as a missing or short picture.
  if (!read) throw std::runtime_error("no picture from " + command);
  Screenshot shot{area.width, area.height, {}};
  shot.pixels.reserve(bytes.size() / 3);
  for (std::size_t i = 0; i < bytes.size(); i += 3)
    shot.pixels.push_back(
        static_cast<std::uint32_t>(bytes[i] << 16 | bytes[i + 1] << 8 | bytes[i + 2]));
  return shot;
}

Screenshot GrabScreen(Display* display, Rect area) {
  if (std::getenv("WAYLAND_DISPLAY")) return GrabCompositor(area);
  // Taken from the root window, so whatever covers the program is in the picture. The area must
  // lie wholly on the screen, or the X server refuses the request and the image is null.
  XImage* image = XGetImage(display, DefaultRootWindow(display), area.x, area.y,
                            static_cast<unsigned>(area.width), static_cast<unsigned>(area.height),
                            AllPlanes, ZPixmap);
  if (!image) throw std::runtime_error("XGetImage of the root window failed");
  Screenshot shot{area.width, area.height, {}};
  shot.pixels.reserve(static_cast<std::size_t>(area.width * area.height));
  for (int y = 0; y < area.height; ++y)
    for (int x = 0; x < area.width; ++x) {
      // The colours go through the image's own masks, so the result is 0xRRGGBB whatever the
      // screen's depth and can be compared with the colour constants.
      const auto pixel = static_cast<std::uint32_t>(XGetPixel(image, x, y));
      shot.pixels.push_back(static_cast<std::uint32_t>(Channel(pixel, image->red_mask) << 16 |
                                                       Channel(pixel, image->green_mask) << 8 |
                                                       Channel(pixel, image->blue_mask)));
    }
  XDestroyImage(image);
  return shot;
}

Program::Program(std::string binary) : Program(std::move(binary), {}) {}

Program::Program(std::string binary, std::function<void()> arrange) {
  try {
    Launch(binary, arrange);
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the process, files
    // and connection obtained so far are given up here.
    Release();
    throw;
  }
}

Program::~Program() {
  Release();
}

// Goes through stages that build on each other: output files, the process, its top-level window,
// the client area inside that, and at last the disc on the screen. Each wait has its own limit,
// and a failure throws with the stage that was not reached.
void Program::Launch(const std::string& binary, const std::function<void()>& arrange) {
  display_ = OpenDisplay();
  // Files in memory rather than pipes: the program cannot block on a full pipe when nobody reads,
  // and the output can be read again from the start.
  out_ = memfd_create("tamblor-stdout", MFD_CLOEXEC);
  err_ = memfd_create("tamblor-stderr", MFD_CLOEXEC);
  if (out_ < 0 || err_ < 0) throw std::runtime_error("memfd_create failed");
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The copies made by dup2 stay open across exec, while the two output descriptors themselves
    // close then.
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, 0);
    dup2(out_, 1);
    dup2(err_, 2);
    // Runs in the child, after the redirection and before the program starts, so what it changes,
    // such as the environment, applies to the program and not to the test process.
    if (arrange) arrange();
    execl(binary.c_str(), binary.c_str(), static_cast<char*>(nullptr));
    // If the binary cannot be started, the parent reports that the program ended with status 127.
    _exit(127);
  }
  // Generous: a cold first start on a busy machine takes seconds.  A program that ends instead
  // is reported at once.
  const bool appeared =
      PollUntil([&] { return (topLevel_ = FindTopLevel()) != 0 || WaitForExit(0ms); }, 30s);
  // Set by the WaitForExit call in the poll above; tested first because a program that has ended
  // also satisfies that poll.
  if (status_)
    throw std::runtime_error("the program ended with status " + std::to_string(*status_) +
                             " before its window appeared: " + Stderr());
  if (!appeared) throw std::runtime_error("the program's window did not appear");
  if (!PollUntil([&] { return (client_ = FindClient()) != 0; }, 10s))
    throw std::runtime_error("the program's window has no client area below its menu bar");
  // Ready once the window manager, if any, has framed it and the screen shows the disc.
  const bool managed = FramesWindows(display_);
  const bool shown = PollUntil(
      [&] {
        if (managed && Property(display_, topLevel_, "_NET_FRAME_EXTENTS", XA_CARDINAL).size() != 4)
          return false;
        const Screenshot s = Square();
        // A point well inside the disc, the square's corner outside it, and the outline at the
        // middle of the top row: in a square 163 wide the columns run from 0 to 162, with 81 in
        // the middle.
        return s.At(100, 100) == kWhite && s.At(0, 0) == kSilver && s.At(81, 0) == kBlack;
      },
      30s);
  if (!shown) throw std::runtime_error("the program's window does not show the disc");
}

void Program::Release() {
  // A status means that the process has been waited for already. Its number may since belong to
  // another process, so it must not be signalled then.
  if (!status_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (out_ >= 0) close(out_);
  if (err_ >= 0) close(err_);
  if (display_) XCloseDisplay(display_);
  // Marks everything as given up, so that a second call does nothing.
  pid_ = out_ = err_ = -1;
  display_ = nullptr;
}

std::vector<::Window> Program::TopLevels() const {
  const ::Window root = DefaultRootWindow(display_);
  if (WindowManagerRunning(display_)) {
    // Under a window manager the root's children may be frames rather than the programs' own
    // windows, so its client list is used instead.
    const auto listed = Property(display_, root, "_NET_CLIENT_LIST", XA_WINDOW);
    return {listed.begin(), listed.end()};
  }
  // Nobody keeps a client list: the top-level windows are the root's children.
  return Children(display_, root);
}

::Window Program::FindTopLevel() const {
  for (::Window w : TopLevels()) {
    const auto pids = Property(display_, w, "_NET_WM_PID", XA_CARDINAL);
    // The process id decides when the window carries one. The title is tried only for windows
    // without an id, so a window of another process that names its id is not taken for ours
    // because of its title.
    if (!pids.empty() && static_cast<pid_t>(pids[0]) == pid_) return w;
    char* name = nullptr;
    const bool named = pids.empty() && XFetchName(display_, w, &name) && name &&
                       std::string_view(name) == "Tamblor";
    if (name) XFree(name);
    if (named) return w;
  }
  return 0;
}

::Window Program::FindClient() const {
  // Positions of children are relative to the top-level window, so the test holds wherever that
  // window lies on the screen.
  for (::Window w : Children(display_, topLevel_)) {
    XWindowAttributes a;
    if (XGetWindowAttributes(display_, w, &a) && a.x == 0 && a.y == kMenuBarHeight &&
        a.width == kClientWidth && a.height == kClientHeight)
      return w;
  }
  return 0;
}

Point Program::ToRoot(Point client) const {
  // Asked of the server on each call, so the result follows a window that has been moved in the
  // meantime.
  const Point origin = RootOrigin(display_, client_);
  return {origin.x + client.x, origin.y + client.y};
}

Rect Program::ToRoot(Rect client) const {
  const Point at = ToRoot(Point{client.x, client.y});
  return {at.x, at.y, client.width, client.height};
}

Rect Program::ToClient(Rect root) const {
  // Undoes ToRoot: with the client area at (100, 120), the root position (110, 150) becomes (10,
  // 30).
  const Point origin = ToRoot(Point{0, 0});
  return {root.x - origin.x, root.y - origin.y, root.width, root.height};
}

Screenshot Program::Grab(Rect client) const {
  return GrabScreen(display_, ToRoot(client));
}

Screenshot Program::Redrawn(Rect client) const {
  const auto width = static_cast<unsigned>(client.width);
  const auto height = static_cast<unsigned>(client.height);
  const GC gc = XCreateGC(display_, client_, 0, nullptr);
  // Orange marks what has not been drawn over, so the area must hold no orange of the program's
  // own: the poll below accepts no picture with such a pixel.
  XSetForeground(display_, gc, PixelOf(display_, kOrange));
  XFillRectangle(display_, client_, gc, client.x, client.y, width, height);
  XFreeGC(display_, gc);
  // The last argument asks for an Expose event, which tells the program to draw the area again.
  XClearArea(display_, client_, client.x, client.y, width, height, True);
  XSync(display_, False);
  // A compositor may show the paint late, or never if the program draws first.
  std::this_thread::sleep_for(200ms);
  Screenshot shown = Grab(client), again;
  const bool drawn = PollUntil(
      [&] {
        std::this_thread::sleep_for(50ms);
        again = Grab(client);
        // Accepts a picture only if it equals the one before, taken at least 50 ms earlier, and
        // has no orange left. An area that the program keeps changing does not settle and ends in
        // the exception after 10 s.
        const bool settled = again == shown && std::find(shown.pixels.begin(), shown.pixels.end(),
                                                         kOrange) == shown.pixels.end();
        shown = again;
        return settled;
      },
      10s);
  if (!drawn) throw std::runtime_error("the program did not draw an exposed area afresh");
  return shown;
}

std::vector<std::string> Program::WindowState() const {
  std::vector<std::string> names;
  for (unsigned long atom : Property(display_, topLevel_, "_NET_WM_STATE", XA_ATOM)) {
    char* name = XGetAtomName(display_, atom);
    // An atom without a name is left out rather than failing the whole list.
    if (!name) continue;
    names.emplace_back(name);
    XFree(name);
  }
  return names;
}

bool Program::HasFocus() const {
  ::Window focus = 0;
  int revert = 0;
  XGetInputFocus(display_, &focus, &revert);
  // The focus may rest on a window inside ours.
  while (focus && focus != PointerRoot && focus != topLevel_) {
    ::Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    if (!XQueryTree(display_, focus, &root, &parent, &children, &count)) return false;
    if (children) XFree(children);
    // Climbs one level at a time and ends with 0 just below the root, so focus in another
    // program's window gives false.
    focus = parent == root ? 0 : parent;
  }
  return focus && focus == topLevel_;
}

void Program::Activate() const {
  // Qualified because the plain name would find this member function and not the helper that takes
  // a display.
  tamblor::e2e::Activate(display_, topLevel_);
}

bool Program::HasState(std::string_view atom) const {
  for (const auto& name : WindowState())
    if (name == atom) return true;
  return false;
}

void Program::ClickRoot(Point root) const {
  ::Window rootWindow, child;
  Point pointer, local;
  unsigned int buttons;
  XQueryPointer(display_, DefaultRootWindow(display_), &rootWindow, &child, &pointer.x, &pointer.y,
                &local.x, &local.y, &buttons);
  // xdotool's --sync waits for a motion that never comes when the pointer is there already.
  if (pointer == root)
    Xdotool({"click", "1"});
  else
    Xdotool({"mousemove", "--sync", std::to_string(root.x), std::to_string(root.y), "click", "1"});
}

Rect Program::OpenMenu(std::string_view menu) const {
  const auto title = kMenus.find(menu);
  if (title == kMenus.end()) throw std::runtime_error("no menu " + std::string(menu));
  const Point bar = RootOrigin(display_, topLevel_);
  // Clicks halfway down the bar, 10 pixels below the top of the window, at the title's column.
  ClickRoot({bar.x + title->second.x, bar.y + kMenuBarHeight / 2});
  // The pull-down opens right below the bar, under its title.
  const int top = ToRoot(Point{0, 0}).y;
  std::optional<Popup> popup;
  if (!PollUntil(
          [&] { return (popup = PopupBelow(display_, top, bar.x + title->second.x)).has_value(); },
          2s))
    throw std::runtime_error("the menu " + std::string(menu) + " did not open");
  // In client coordinates, so the result can be passed to Grab.
  return ToClient(popup->area);
}

std::optional<Rect> Program::ShownMenu() const {
  // No column is given, so whichever pull-down hangs at the bar's lower edge is found.
  const auto popup = PopupBelow(display_, ToRoot(Point{0, 0}).y);
  if (!popup) return std::nullopt;
  return ToClient(popup->area);
}

Rect Program::ChooseMenuItem(std::string_view menu, int item) const {
  const Rect area = ToRoot(OpenMenu(menu));
  // Looked up again because OpenMenu returns only the area, while the wait below needs the
  // window's id to see it close.
  const auto popup = PopupBelow(display_, area.y, area.x);
  if (!popup) throw std::runtime_error("the menu " + std::string(menu) + " closed by itself");
  // Rows are of equal height inside a frame of about a pixel and a half.
  const int row = (area.height - 3) / kMenus.at(menu).rows;
  ClickRoot({area.x + area.width / 2, area.y + 1 + row * item + row / 2});
  if (!PollUntil([&] { return !Viewable(display_, popup->id); }, 2s))
    throw std::runtime_error("the menu " + std::string(menu) + " did not close");
  return ToClient(area);
}

void Program::ClickCloseBox() const {
  const auto extents = Property(display_, topLevel_, "_NET_FRAME_EXTENTS", XA_CARDINAL);
  if (extents.size() != 4) throw std::runtime_error("no _NET_FRAME_EXTENTS");
  // The extents come in the order left, right, top, bottom.
  const auto right = static_cast<int>(extents[1]), top = static_cast<int>(extents[2]);
  // The frame is the window manager's parent of our top-level window.
  const ::Window frame = Parent(display_, topLevel_);
  XWindowAttributes a;
  if (!frame || !XGetWindowAttributes(display_, frame, &a))
    throw std::runtime_error("the window has no frame");
  // With a frame at (100, 50) that is 360 wide, a right border of 1 and a title bar of 20, the
  // click goes to (449, 60).
  const Point origin = RootOrigin(display_, frame);
  // The close button is the rightmost of the title bar, a square about as tall as the bar.
  ClickRoot({origin.x + a.width - right - top / 2, origin.y + top / 2});
}

std::vector<std::pair<std::string, Program::WindowArea>> Program::ShownWindows() const {
  const ::Window root = DefaultRootWindow(display_);
  std::vector<std::pair<std::string, WindowArea>> shown;
  for (::Window w : TopLevels()) {
    const auto pids = Property(display_, w, "_NET_WM_PID", XA_CARDINAL);
    XWindowAttributes a, f;
    // Windows without a process id are left out here, as nothing else ties them to this program;
    // FindTopLevel would still accept one by its title.
    if (pids.empty() || static_cast<pid_t>(pids[0]) != pid_ ||
        !XGetWindowAttributes(display_, w, &a) || a.map_state != IsViewable)
      continue;
    // The frame is the window manager's parent of the window; without one, the window itself.
    ::Window frame = Parent(display_, w);
    if (frame == root) frame = w;
    if (!frame || !XGetWindowAttributes(display_, frame, &f)) continue;
    char* name = nullptr;
    std::string title = XFetchName(display_, w, &name) && name ? name : "";
    if (name) XFree(name);
    const Point at = RootOrigin(display_, w), frameAt = RootOrigin(display_, frame);
    shown.emplace_back(std::move(title), WindowArea{{frameAt.x, frameAt.y, f.width, f.height},
                                                    {at.x, at.y, a.width, a.height}});
  }
  return shown;
}

std::optional<Program::WindowArea> Program::ShownWindow(std::string_view title) const {
  // Takes the first window with exactly this title, and nothing if none is shown.
  for (const auto& [name, area] : ShownWindows())
    if (name == title) return area;
  return std::nullopt;
}

std::vector<std::string> Program::ShownTitles() const {
  std::vector<std::string> titles;
  for (const auto& shown : ShownWindows()) titles.push_back(shown.first);
  return titles;
}

Readout Program::Report(std::chrono::milliseconds timeout) {
  // The signal asks the program for a report, which it answers with one line on its standard
  // output.
  if (kill(pid_, SIGUSR1) != 0) throw std::runtime_error("the program is not running");
  std::string line;
  const bool answered = PollUntil(
      [&] {
        const std::string text = ReadFrom(out_, outRead_);
        const auto end = text.find('\n');
        // A line still being written is left where it is and read from its beginning at the next
        // try.
        if (end == std::string::npos) return false;
        line = text.substr(0, end);
        // Skips the line and its newline, so the next call looks only at what is written after
        // them.
        outRead_ += end + 1;
        return true;
      },
      timeout, 1ms);
  if (!answered) throw std::runtime_error("no answer to SIGUSR1");
  return ParseReadout(line);
}

std::optional<int> Program::WaitForExit(std::chrono::milliseconds timeout) {
  // A process can be waited for only once, so the first status is kept and returned from then on.
  if (status_) return status_;
#ifdef __SANITIZE_ADDRESS__
  // The leak check scans the whole heap once the program has ended: a second on a busy machine.
  if (timeout > 0ms) timeout += 10s;
#endif
  PollUntil(
      [&] {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) != pid_) return false;
        // A death by signal becomes 128 plus its number, as in a shell: SIGKILL, 9, gives 137.
        // `signalled_` tells this apart from a program that exits with the same value.
        status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        signalled_ = WIFSIGNALED(status);
        return true;
      },
      timeout);
  return status_;
}

std::string Program::Stdout() const {
  // Reads from the start, lines already consumed by Report included.
  return ReadFrom(out_);
}
std::string Program::Stderr() const {
  return ReadFrom(err_);
}

Cover::Cover(Rect root, std::uint32_t rgb, Stacking stacking, int border)
    : display_(OpenDisplay()) {
  const bool managed = stacking != Stacking::kOverAll;
  XSetWindowAttributes attributes{};
  attributes.override_redirect = !managed;
  // The border has the same colour as the inside, so the two look like one area.
  attributes.background_pixel = attributes.border_pixel = PixelOf(display_, rgb);
  // A window's position is that of its border's outer corner.
  window_ =
      XCreateWindow(display_, DefaultRootWindow(display_), root.x - border, root.y - border,
                    static_cast<unsigned>(root.width), static_cast<unsigned>(root.height),
                    static_cast<unsigned>(border), CopyFromParent, InputOutput, CopyFromParent,
                    CWOverrideRedirect | CWBackPixel | CWBorderPixel, &attributes);
  if (managed) {
    // Static gravity keeps the client area where asked, the frame around it.
    XSizeHints hints{};
    hints.flags = USPosition | USSize | PMinSize | PMaxSize | PWinGravity;
    hints.x = root.x;
    hints.y = root.y;
    // Equal minimum and maximum sizes ask the window manager not to resize the window, so it
    // covers the area it was made for.
    hints.width = hints.min_width = hints.max_width = root.width;
    hints.height = hints.min_height = hints.max_height = root.height;
    hints.win_gravity = StaticGravity;
    XSetWMNormalHints(display_, window_, &hints);
    XStoreName(display_, window_, "Cover");
    if (stacking == Stacking::kManagedOnTop) {
      const Atom above = AtomNamed(display_, "_NET_WM_STATE_ABOVE");
      // Set directly because the window is not mapped yet: a window manager reads the initial
      // state from this property when the window is mapped, while later changes have to be asked
      // for by a message.
      XChangeProperty(display_, window_, AtomNamed(display_, "_NET_WM_STATE"), XA_ATOM, 32,
                      PropModeReplace, reinterpret_cast<const unsigned char*>(&above), 1);
    }
  }
  XMapRaised(display_, window_);
  XSync(display_, False);
  const Point centre{root.x + root.width / 2, root.y + root.height / 2};
  const bool windowManager = WindowManagerRunning(display_);
  const bool framed = FramesWindows(display_);
  bool activated = false;
  // Set a second back so that the first move under sway is not held up by the 200 ms between
  // tries.
  auto placed = Clock::now() - 1s;
  const bool shown = PollUntil(
      [&] {
        if (managed) {
          XWindowAttributes a;
          if (!XGetWindowAttributes(display_, window_, &a) || a.map_state != IsViewable ||
              (framed &&
               Property(display_, window_, "_NET_FRAME_EXTENTS", XA_CARDINAL).size() != 4))
            return false;
          if (!Near(RootOrigin(display_, window_), {root.x, root.y}, border)) {
            // sway puts it in the middle, as it places every new floating window.
            if (SwayRuns() && Clock::now() - placed > 200ms) {
              SwayMove(window_, {root.x, root.y});
              placed = Clock::now();
            }
            return false;
          }
          // Some window managers map a window that asked for no focus below the focused one;
          // raise it as a click on it or a task bar would.
          if (windowManager && !activated) {
            Activate(display_, window_);
            // Asked for once only; the poll repeats every few milliseconds and would otherwise
            // flood the window manager with requests.
            activated = true;
          }
          // An ordinary window may lie below others.
          if (stacking == Stacking::kManagedNormal) return true;
        }
        // One pixel at the centre shows whether the window is on top there. For this to hold,
        // `rgb` must come back unchanged from the screen's colour depth.
        return GrabScreen(display_, {centre.x, centre.y, 1, 1}).At(0, 0) == rgb;
      },
      // A compositing window manager kept busy by other windows may take a while: kwin's,
      // drawing in software beside windows moved every few milliseconds, has taken over 10 s.
      30s);
  if (!shown) {
    // The destructor does not run after this exception. Closing the connection also makes the
    // server destroy the window.
    XCloseDisplay(display_);
    throw std::runtime_error("the cover window does not show where asked");
  }
}

Rect Cover::Outer() const {
  const ::Window root = DefaultRootWindow(display_);
  ::Window top = window_;
  // A window manager may nest several frames, so this climbs until the next parent is the root.
  for (::Window up; (up = Parent(display_, top)) && up != root;) top = up;
  XWindowAttributes a;
  if (!XGetWindowAttributes(display_, top, &a)) throw std::runtime_error("the cover has gone");
  // The position is that of the border's outer corner, but width and height leave the border out:
  // 100 wide with a border of 2 gives 104.
  return {a.x, a.y, a.width + 2 * a.border_width, a.height + 2 * a.border_width};
}

Cover::~Cover() {
  XDestroyWindow(display_, window_);
  // Waits until the server has handled the removal, so the window no longer exists once the object
  // is gone. The program may still have to draw what was under it.
  XSync(display_, False);
  XCloseDisplay(display_);
}

long long Trials(const Readout& readout) {
  // Before the first sample there is no count, and a caller that needs one should fail with the
  // report's text rather than go on with 0.
  if (!readout.trials) throw std::runtime_error("no trials in: " + readout.line);
  return *readout.trials;
}

Readout Checked(Program& program) {
  const Readout readout = program.Report(10s);
  // A failed expectation marks the running test as failed but does not end it, and the readout is
  // returned all the same.
  EXPECT_EQ(Inconsistency(readout), "") << readout.line;
  return readout;
}

bool RunsTo(Program& program, long long atLeast, std::chrono::milliseconds timeout) {
  const auto end = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // At least one report is taken even with a timeout of zero. The wait for a report has its own
    // limit of 10 s, so the call may outlast `timeout`.
    const Readout readout = Checked(program);
    if (readout.trials && *readout.trials >= atLeast) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(10ms);
  }
}

void StartRun(Program& program) {
  program.ClickClient(kStartButton);
  // Returns only when samples are being counted, so tests can go on from a run that is under way.
  if (!RunsTo(program, 50)) throw std::runtime_error("the run did not start");
}

bool Holds(Program& program) {
  // Gives a run that was just stopped time to finish what is in progress before the first of the
  // two readings. The whole lines are compared, so the estimate must stand still as well as the
  // counts.
  std::this_thread::sleep_for(150ms);
  const Readout before = Checked(program);
  std::this_thread::sleep_for(250ms);
  return Checked(program).line == before.line;
}

bool GoesOn(Program& program) {
  // Needs at least one trial already, as Trials throws without one. If the count stands at 200, it
  // must reach 250 in time.
  return RunsTo(program, Trials(Checked(program)) + 50);
}

}  // namespace tamblor::e2e
