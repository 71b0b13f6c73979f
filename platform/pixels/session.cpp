/*
 * Takes the X events FLTK hands to its system handlers and passes each to the desktop model first,
 * then to the joined windows, so that a window finds the model already brought up to that event.
 * Start sets up the root selection, the atoms and the model once, and later calls do nothing.
 */
#include "platform/pixels/session.h"

#include <FL/Fl.H>
#include <FL/x.H>

#include <algorithm>
#include <cassert>

#include "platform/x_replies.h"

namespace tamblor::pixels {

Session::Session() {
  Fl::add_system_handler(OnEvent, this);
}

Session::~Session() {
  assert(windows_.empty());
  // The handler goes before the model and the root selection, so no event arrives while they are
  // taken down.
  Fl::remove_system_handler(OnEvent);
  desktop_.reset();
  if (fl_display && root_) {
    selections_.Remove(Connection(), root_);
    xcb_flush(Connection());
  }
  root_ = 0;
  requests_.reset();
}

void Session::Join(Window& window) {
  windows_.push_back(&window);
}

void Session::Leave(Window& window) {
  std::erase(windows_, &window);
}

void Session::Start() {
  if (desktop_) return;
  xcb_connection_t* c = Connection();
  root_ = RootWindow(fl_display, fl_screen);
  selections_.Add(c, root_, kRootEvents);
  atoms_ = InternAtoms(c, fl_screen);
  // Asked after the selection, so that no change falls in between.
  desktop_ = std::make_unique<Desktop>(c, root_);
}

xcb_connection_t* Session::Connection() const {
  return x::Connection();
}

x::RequestWriter& Session::Requests() {
  if (!requests_) requests_.emplace(fl_display);
  return *requests_;
}

int Session::OnEvent(void* event, void* session) {
  const XEvent& e = *static_cast<const XEvent*>(event);
  Session& s = *static_cast<Session*>(session);
  s.handling_ = &e;
  if (s.desktop_) s.desktop_->Apply(e);
  // AfterDesktop must not call Join or Leave: either would change the vector being walked here.
  for (Window* w : s.windows_) w->AfterDesktop(e);
  s.handling_ = nullptr;
  // Events FLTK asked for go on to FLTK.
  return s.selections_.Foreign(e) ? 1 : 0;
}

}  // namespace tamblor::pixels
