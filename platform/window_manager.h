#pragma once

#include <X11/Xlib.h>

namespace tamblor {

// What a top-level X window tells its window manager, and what it learns from it, on FLTK's
// display connection.
// Whether a window manager runs: one owns WM_S<screen>, or the root's _NET_SUPPORTING_WM_CHECK
// names a window that names itself.
bool WindowManagerRunning();
// The frame: a single border keeps minimise and maximise, a dialog only closes.  Set before
// the window manager takes the window.
void SetFrameHints(::Window window, bool dialog);
// Asks for the window to stay above others, or no longer; whether a window manager was asked.
// Only for a mapped window: icewm keeps an above state read from the property before the map
// for good and ignores every later request.
bool RequestAbove(::Window window, bool above);
// Whether the window's state says it stays above others.
bool ShowsAbove(::Window window);

// Keeps a window's stay-on-top through every new management: a window manager that takes the
// window afresh (mapped again after a withdraw, reparented, or a manager started anew) knows
// nothing of what the one before was asked.  It asks once per management, so that a manager
// that refuses the state and rewrites it is not asked for ever.
class AboveKeeper {
 public:
  AboveKeeper();
  ~AboveKeeper();
  AboveKeeper(const AboveKeeper&) = delete;
  AboveKeeper& operator=(const AboveKeeper&) = delete;

  // The window and whether it is to stay above others.
  void Keep(::Window window, bool above);

 private:
  static int OnEvent(void* event, void* keeper);
  void Follow(const XEvent& e);

  ::Window window_ = None;
  bool above_ = false;
  bool askedAfresh_ = false;
};

}  // namespace tamblor
