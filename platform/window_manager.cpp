#include "platform/window_manager.h"

#include <FL/Fl.H>
#include <FL/x.H>
#include <X11/Xatom.h>

#include <algorithm>
#include <string>
#include <vector>

namespace tamblor {
namespace {

struct MotifHints {
  unsigned long flags, functions, decorations;
  long inputMode = 0;
  unsigned long status = 0;
};

// What the frame offers: a single border keeps minimise and maximise, a dialog only closes.
MotifHints HintsFor(bool dialog) {
  constexpr unsigned long kFunctions = 1, kDecorations = 2;
  constexpr unsigned long kMove = 4, kMinimize = 8, kMaximize = 16, kClose = 32;
  constexpr unsigned long kBorder = 2, kTitle = 8, kMenu = 16, kMinimizeButton = 32,
                          kMaximizeButton = 64;
  if (dialog) return {kFunctions | kDecorations, kMove | kClose, kBorder | kTitle | kMenu};
  return {kFunctions | kDecorations, kMove | kMinimize | kMaximize | kClose,
          kBorder | kTitle | kMenu | kMinimizeButton | kMaximizeButton};
}

Atom AtomNamed(const char* name) {
  return XInternAtom(fl_display, name, False);
}

// The atoms of a window's _NET_WM_STATE.
std::vector<Atom> StateOf(::Window xid) {
  std::vector<Atom> atoms;
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  if (XGetWindowProperty(fl_display, xid, AtomNamed("_NET_WM_STATE"), 0, 64, False, XA_ATOM, &type,
                         &format, &count, &after, &data) == Success &&
      data) {
    if (format == 32) {
      const auto* items = reinterpret_cast<const Atom*>(data);
      atoms.assign(items, items + count);
    }
    XFree(data);
  }
  return atoms;
}

// The window a window's _NET_SUPPORTING_WM_CHECK names, or None.
::Window CheckWindowOf(::Window xid) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  ::Window named = None;
  if (XGetWindowProperty(fl_display, xid, AtomNamed("_NET_SUPPORTING_WM_CHECK"), 0, 1, False,
                         XA_WINDOW, &type, &format, &count, &after, &data) == Success &&
      data) {
    if (format == 32 && count == 1) named = *reinterpret_cast<const ::Window*>(data);
    XFree(data);
  }
  return named;
}

}  // namespace

// Asked afresh each time: a manager may start, end or be replaced while the program runs.
bool WindowManagerRunning() {
  const std::string selection = "WM_S" + std::to_string(fl_screen);
  if (XGetSelectionOwner(fl_display, AtomNamed(selection.c_str())) != None) return true;
  // Some announce themselves only by EWMH; a manager that has gone leaves a window named that
  // no longer names itself.
  const ::Window check = CheckWindowOf(RootWindow(fl_display, fl_screen));
  return check != None && CheckWindowOf(check) == check;
}

void SetFrameHints(::Window xid, bool dialog) {
  const MotifHints hints = HintsFor(dialog);
  const Atom motif = AtomNamed("_MOTIF_WM_HINTS");
  XChangeProperty(fl_display, xid, motif, motif, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(&hints), 5);
  if (dialog) {
    const Atom dialogType = AtomNamed("_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(fl_display, xid, AtomNamed("_NET_WM_WINDOW_TYPE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<const unsigned char*>(&dialogType), 1);
  }
}

// EWMH: a window manager that runs owns _NET_WM_STATE of a mapped window and changes it on a
// client message to the root.  Without a window manager nobody enforces the state; the window
// keeps the property itself so that it still tells what the program asks.
bool RequestAbove(::Window xid, bool above) {
  const Atom state = AtomNamed("_NET_WM_STATE");
  const Atom aboveState = AtomNamed("_NET_WM_STATE_ABOVE");
  if (WindowManagerRunning()) {
    XEvent event{};
    event.xclient.type = ClientMessage;
    event.xclient.window = xid;
    event.xclient.message_type = state;
    event.xclient.format = 32;
    event.xclient.data.l[0] = above ? 1 : 0;  // add or remove
    event.xclient.data.l[1] = static_cast<long>(aboveState);
    event.xclient.data.l[3] = 1;  // a normal application asks
    XSendEvent(fl_display, RootWindow(fl_display, fl_screen), False,
               SubstructureRedirectMask | SubstructureNotifyMask, &event);
    return true;
  }
  std::vector<Atom> atoms = StateOf(xid);
  std::erase(atoms, aboveState);
  if (above) atoms.push_back(aboveState);
  XChangeProperty(fl_display, xid, state, XA_ATOM, 32, PropModeReplace,
                  reinterpret_cast<const unsigned char*>(atoms.data()),
                  static_cast<int>(atoms.size()));
  return false;
}

bool ShowsAbove(::Window xid) {
  return std::ranges::count(StateOf(xid), AtomNamed("_NET_WM_STATE_ABOVE")) > 0;
}

AboveKeeper::AboveKeeper() {
  Fl::add_system_handler(OnEvent, this);
}

AboveKeeper::~AboveKeeper() {
  Fl::remove_system_handler(OnEvent);
}

void AboveKeeper::Keep(::Window xid, bool above) {
  window_ = xid;
  above_ = above;
}

int AboveKeeper::OnEvent(void* event, void* keeper) {
  static_cast<AboveKeeper*>(keeper)->Follow(*static_cast<const XEvent*>(event));
  return 0;
}

void AboveKeeper::Follow(const XEvent& e) {
  if (!above_ || e.xany.window != window_ || e.xany.send_event) return;
  const bool managedAfresh = e.type == ReparentNotify || e.type == MapNotify;
  if (managedAfresh) askedAfresh_ = false;
  // The manager writes the window's state once it has taken it.
  const bool stateWritten =
      e.type == PropertyNotify &&
      (e.xproperty.atom == AtomNamed("WM_STATE") || e.xproperty.atom == AtomNamed("_NET_WM_STATE"));
  if ((managedAfresh || stateWritten) && !askedAfresh_ && !ShowsAbove(window_)) {
    RequestAbove(window_, true);
    askedAfresh_ = true;
  }
}

}  // namespace tamblor
