#pragma once

// Owns what all our windows' pixel access shares on FLTK's display: the connection, the
// atoms, the one event handler, the one model of the desktop, the selections and the one
// writer of requests.  Each window that reads is handed the session and follows its events.

#include <X11/Xlib.h>
#include <xcb/xcb.h>

#include <memory>
#include <optional>
#include <vector>

#include "platform/desktop_stacking.h"
#include "platform/pixels/own_window.h"
#include "platform/pixels/selections.h"
#include "platform/x_requests.h"

namespace tamblor::pixels {

class Session {
 public:
  // A window that follows the events: each is handed to the desktop model, then to every
  // window.
  class Window {
   public:
    // After the desktop model has handled `e`.
    virtual void AfterDesktop(const XEvent& e) = 0;

   protected:
    ~Window() = default;
  };

  // Handles events from now on, until it is gone.
  Session();
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  void Join(Window& window);
  void Leave(Window& window);

  // Starts following the desktop, at the first window that has an X window.
  void Start();
  bool Started() const { return desktop_ != nullptr; }
  // These hold once started.
  xcb_window_t Root() const { return root_; }
  const Atoms& WmAtoms() const { return atoms_; }
  Desktop& Desk() const { return *desktop_; }

  xcb_connection_t* Connection() const;
  Selections& Selected() { return selections_; }
  // Copies, marks and images go out through one writer for all our windows.
  x::RequestWriter& Requests();
  // The event being handed to the windows and the desktop model, if one is.
  const XEvent* Handling() const { return handling_; }

 private:
  static int OnEvent(void* event, void* session);

  std::vector<Window*> windows_;
  Selections selections_;
  std::unique_ptr<Desktop> desktop_;
  xcb_window_t root_ = 0;
  Atoms atoms_;
  std::optional<x::RequestWriter> requests_;
  const XEvent* handling_ = nullptr;
};

}  // namespace tamblor::pixels
