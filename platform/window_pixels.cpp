// Owns the reads and paints of one window: which points are copied, how a batch's image is
// judged, and when the state the judgement needs is brought in.  The pieces it is made of live
// in platform/pixels/; the words are explained in window_pixels.h.

#include "platform/window_pixels.h"

#include <FL/Fl_Window.H>
#include <FL/x.H>

#include <algorithm>
#include <cassert>
#include <stdexcept>
#include <vector>

#include "platform/pixels/display_format.h"
#include "platform/pixels/mark_queue.h"
#include "platform/pixels/moment.h"
#include "platform/pixels/own_layout.h"
#include "platform/pixels/own_window.h"
#include "platform/pixels/own_window_watch.h"
#include "platform/pixels/pens.h"
#include "platform/pixels/session.h"
#include "platform/pixels/slot_row.h"
#include "platform/x_replies.h"

namespace tamblor {

using namespace pixels;
using x::Answer;

namespace {

// All our windows share one session while any of them lives.
std::shared_ptr<Session> SharedSession() {
  static std::weak_ptr<Session> shared;
  std::shared_ptr<Session> session = shared.lock();
  if (!session) shared = session = std::make_shared<Session>();
  return session;
}

}  // namespace

class WindowPixels::State : Session::Window {
 public:
  State(Fl_Window& window, std::shared_ptr<Session> session)
      : session_(std::move(session)),
        window_(window),
        own_(*session_),
        marksFrame_(SendMarks, this) {
    session_->Join(*this);
  }

  ~State() {
    Detach();
    session_->Leave(*this);
  }

  // One batch: each point that shows at the latest moment we know of is copied by a request
  // of its own into a fresh slot; one image of the slots then brings them all; each is judged
  // at the moment of its copy, since the events that tell what changed before it are all in
  // the queue once the image has come.  A read of a point whose mark waits sees the mark: the
  // marks go out first.
  void Read(std::span<const Point> points, std::span<TColor> colours) {
    if (marks_.FrameOld() || marks_.HoldsAny(points)) SendMarks();
    std::fill(colours.begin(), colours.end(), clUnreadable);
    if (!Prepare() || !Copy(points)) return;
    x::Answer<xcb_get_image_reply_t> image;
    const std::span<const std::uint8_t> pixels = slots_.Image(Requests(), image);
    if (!pixels.empty()) Judge(points, pixels, colours);
  }

  // The mark goes out with the frame's others.  Steps back to back, with no turn of the loop
  // between, send theirs once the oldest has waited a frame.
  void Write(Point at, TColor colour) {
    if (Current() && Shows(Now(), LayoutOf(window_), at)) Mark(at, colour);
    if (marks_.FrameOld()) SendMarks();
  }

 private:
  void AfterDesktop(const XEvent& e) override {
    // FLTK marks an exposed window damaged itself.
    if (xid_ && e.type != Expose) own_.Follow(e);
    if (SendsMarksBefore(e)) SendMarks();
  }

  // The marks decided before a repaint go out before it, which wipes them, rather than onto the
  // fresh disc; those decided before a click or a key go out before what it opens covers them.
  bool SendsMarksBefore(const XEvent& e) const {
    if (e.type == ButtonPress || e.type == KeyPress) return true;
    return e.type == Expose && xid_ &&
           (e.xexpose.window == xid_ || e.xexpose.window == fl_xid(window_.top_window()));
  }

  static void SendMarks(void* state) { static_cast<State*>(state)->SendMarks(); }

  void Mark(Point at, TColor colour) {
    marks_.Add(at, colour);
    marksFrame_.Soon();
  }

  // Sends each mark where the window still shows its point.
  void SendMarks() {
    if (marks_.Empty()) return;
    // What happened since the mark was decided may have left the state of our window asked.
    if (!Prepare()) {
      marks_.Clear();
      return;
    }
    const Moment now = Now();
    const OwnLayout layout = LayoutOf(window_);
    marks_.Send(
        Requests(), xid_, [&](Point p) { return Shows(now, layout, p); },
        [&](TColor colour) { return pens_.For(Connection(), xid_, format_.Encode(colour)); });
  }

  xcb_connection_t* Connection() const { return session_->Connection(); }
  x::RequestWriter& Requests() const { return session_->Requests(); }
  const pixels::Atoms& Atoms() const { return session_->WmAtoms(); }
  Desktop& Desk() const { return session_->Desk(); }
  Moment Now() const { return Moment(Desk().Now(), own_.Own(), Atoms()); }

  // Follows FLTK re-creating the X window on hide and show.
  bool Current() {
    const xcb_window_t xid = fl_display ? fl_xid(&window_) : 0;
    if (xid != xid_) {
      Detach();
      if (xid) Attach(xid);
    }
    return xid_ && format_.Usable() && Desk().Valid();
  }

  void Attach(xcb_window_t xid) {
    session_->Start();
    xid_ = xid;
    if (!own_.Start(xid, fl_xid(window_.top_window()))) return;
    format_ = DisplayFormat();
    slots_.Open(Connection(), xid, format_);
    own_.AskWmState();
  }

  void Detach() {
    if (xid_ && fl_display) {
      xcb_connection_t* c = Connection();
      pens_.Free(c);
      slots_.Close(c);
      marks_.Clear();
      marksFrame_.Cancel();
      own_.Stop();
      xcb_flush(c);
    }
    xid_ = 0;
    own_.Reset();
    format_ = PixelFormat();
    pens_ = {};
    slots_.Close(nullptr);
  }

  // Brings in what the judgement needs and may wait for; false when nothing can be read.
  bool Prepare() {
    if (!Current()) return false;
    Desk().Collect();
    own_.Complete(OffsetInTop(window_));
    const xcb_window_t frame = own_.Own().frameWindow;
    if (frame) Desk().AwaitAbove(frame);
    return frame != 0;
  }

  // Copies the points that show at the latest moment; false when none does.
  bool Copy(std::span<const Point> points) {
    assert(own_.Own().frameWindow && "copies are made only once Prepare has found the frame");
    const OwnLayout layout = LayoutOf(window_);
    const std::vector<XEvent>& news = own_.Queued(false);
    if (!news.empty()) own_.AskAhead(news, OffsetInTop(window_));
    Moment latest(Desk().Now(), own_.Own(), Atoms(), news);
    latest.Latest();
    return slots_.Copy(
        Requests(), points, [&](Point p) { return Shows(latest, layout, p); },
        HoldsSubwindows(window_));
  }

  void Judge(std::span<const Point> points, std::span<const std::uint8_t> pixels,
             std::span<TColor> colours) {
    const std::vector<XEvent>& news = own_.Queued(true);
    const std::span<const x::Written> copies = slots_.Copies();
    Moment then(Desk().Now(), own_.AtCopies(news, LatestCopy(copies)), Atoms(), news);
    // With no event since Copy chose the points, each copied one still shows as it did then.
    const std::optional<OwnLayout> layout =
        news.empty() ? std::nullopt : std::optional(LayoutOf(window_));
    JudgeCopies(then, layout, points, copies, pixels, format_, colours);
  }

  std::shared_ptr<Session> session_;
  Fl_Window& window_;
  xcb_window_t xid_ = 0;
  OwnWindowWatch own_;
  PixelFormat format_;
  SlotRow slots_;
  MarkQueue marks_;
  FrameWork marksFrame_;
  Pens pens_;
};

WindowPixels::WindowPixels(Fl_Window& window) {
  if (fl_display && !DisplayFormat().Usable()) throw std::runtime_error(DisplayFormat().Lack());
  state_ = std::make_unique<State>(window, SharedSession());
}

WindowPixels::~WindowPixels() = default;

TColor WindowPixels::Pixel(Point at) {
  TColor colour = clUnreadable;
  state_->Read(std::span(&at, 1), std::span(&colour, 1));
  return colour;
}

void WindowPixels::SetPixel(Point at, TColor colour) {
  state_->Write(at, colour);
}

void WindowPixels::ReadPixels(std::span<const Point> points, std::span<TColor> colours) {
  const std::size_t n = std::min(points.size(), colours.size());
  state_->Read(points.first(n), colours.first(n));
}

}  // namespace tamblor
