// display-ready wm|cm SECONDS: waits until the display's window manager announces itself
// (_NET_SUPPORTING_WM_CHECK on the root naming a window that names itself) or until a compositing
// manager owns _NET_WM_CM_Sn; exits 0 once it does, 1 at the deadline, 2 without a display.
// Built and run by tools/with-display, which has no other way to see a selection's owner.
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

int IgnoreXError(Display*, XErrorEvent*) {
  return 0;
}

Window WindowProperty(Display* display, Window window, Atom property) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  Window value = 0;
  if (XGetWindowProperty(display, window, property, 0, 1, False, XA_WINDOW, &type, &format, &count,
                         &after, &data) == Success &&
      data) {
    if (format == 32 && count == 1) value = *reinterpret_cast<Window*>(data);
    XFree(data);
  }
  return value;
}

bool WindowManagerReady(Display* display) {
  const Atom check = XInternAtom(display, "_NET_SUPPORTING_WM_CHECK", False);
  const Window child = WindowProperty(display, DefaultRootWindow(display), check);
  // A stale property of a manager that has gone names a window that no longer names itself.
  return child && WindowProperty(display, child, check) == child;
}

bool CompositorReady(Display* display) {
  const std::string name = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display));
  return XGetSelectionOwner(display, XInternAtom(display, name.c_str(), False)) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || (std::strcmp(argv[1], "wm") != 0 && std::strcmp(argv[1], "cm") != 0)) {
    std::fprintf(stderr, "usage: display-ready wm|cm SECONDS\n");
    return 2;
  }
  const bool wm = std::strcmp(argv[1], "wm") == 0;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(std::atof(argv[2]));
  Display* display = XOpenDisplay(nullptr);
  if (!display) return 2;
  XSetErrorHandler(IgnoreXError);
  for (;;) {
    if (wm ? WindowManagerReady(display) : CompositorReady(display)) return 0;
    if (std::chrono::steady_clock::now() >= deadline) return 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}
