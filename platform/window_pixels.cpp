#include "platform/window_pixels.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xutil.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <vector>

#include "platform/desktop_stacking.h"
#include "platform/pixel_format.h"
#include "platform/pixel_transfer.h"
#include "platform/workspaces.h"
#include "platform/x_queue.h"
#include "platform/x_replies.h"
#include "platform/x_requests.h"

namespace tamblor {
namespace {

using x::Answer;
using x::Connection;
using x::Quietly;
using x::Wait;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
  return std::chrono::duration<double>(d).count();
}

// The root's properties tell which workspace shows.
constexpr std::uint32_t kRootEvents = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY |
                                      XCB_EVENT_MASK_STRUCTURE_NOTIFY |
                                      XCB_EVENT_MASK_PROPERTY_CHANGE;
constexpr std::uint32_t kWindowEvents = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
constexpr std::uint32_t kTopEvents =
    XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_PROPERTY_CHANGE;

// The window a structure event is about, or 0 for other events.
Window Subject(const XEvent& e) {
  switch (e.type) {
    case CreateNotify:
      return e.xcreatewindow.window;
    case DestroyNotify:
      return e.xdestroywindow.window;
    case MapNotify:
      return e.xmap.window;
    case UnmapNotify:
      return e.xunmap.window;
    case ConfigureNotify:
      return e.xconfigure.window;
    case ReparentNotify:
      return e.xreparent.window;
    case CirculateNotify:
      return e.xcirculate.window;
    case GravityNotify:
      return e.xgravity.window;
    default:
      return 0;
  }
}

// The selection under which `e` was reported on its window.
std::uint32_t MaskOf(const XEvent& e) {
  if (const Window subject = Subject(e))
    return subject == e.xany.window ? XCB_EVENT_MASK_STRUCTURE_NOTIFY
                                    : XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  if (e.type == PropertyNotify) return XCB_EVENT_MASK_PROPERTY_CHANGE;
  // Client messages to the root reach whoever follows its children.
  if (e.type == ClientMessage) return XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
  return 0;
}

// Events we select on windows FLTK uses too, so that FLTK never sees what it did not ask for.
class Selections {
 public:
  void Add(xcb_connection_t* c, xcb_window_t window, std::uint32_t wanted) {
    if (Entry* e = Find(window)) {
      ++e->users;
      return;
    }
    Answer<xcb_get_window_attributes_reply_t> attributes;
    Wait(c, xcb_get_window_attributes(c, window).sequence, attributes);
    // Gone already: nothing was selected, so nothing may be hidden from FLTK.
    if (!attributes) return;
    const std::uint32_t base = attributes->your_event_mask;
    const Entry& e = entries_.emplace_back(Entry{window, base, wanted & ~base, 1});
    const std::uint32_t mask = base | e.added;
    if (e.added)
      Quietly(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &mask));
  }

  void Remove(xcb_connection_t* c, xcb_window_t window) {
    Entry* e = Find(window);
    if (!e || --e->users > 0) return;
    if (e->added)
      Quietly(c, xcb_change_window_attributes_checked(c, window, XCB_CW_EVENT_MASK, &e->base));
    std::erase_if(entries_, [&](const Entry& x) { return x.window == window; });
  }

  bool Foreign(const XEvent& e) const {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& x) { return x.window == e.xany.window; });
    return it != entries_.end() && (it->added & MaskOf(e));
  }

 private:
  struct Entry {
    xcb_window_t window;
    std::uint32_t base;
    std::uint32_t added;
    int users;
  };
  Entry* Find(xcb_window_t window) {
    const auto it = std::find_if(entries_.begin(), entries_.end(),
                                 [&](const Entry& x) { return x.window == window; });
    return it == entries_.end() ? nullptr : &*it;
  }
  std::vector<Entry> entries_;
};

struct Atoms {
  xcb_atom_t wmState = XCB_NONE;
  xcb_atom_t netWmState = XCB_NONE;
  xcb_atom_t hidden = XCB_NONE;
  x::Workspaces workspaces;
};

Atoms InternAtoms(xcb_connection_t* c) {
  const char* names[] = {"WM_STATE", "_NET_WM_STATE", "_NET_WM_STATE_HIDDEN"};
  std::array<unsigned int, 3> queries;
  for (int i = 0; i < 3; ++i)
    queries[i] =
        xcb_intern_atom(c, 0, static_cast<std::uint16_t>(std::strlen(names[i])), names[i]).sequence;
  std::array<xcb_atom_t, 3> atoms{};
  for (int i = 0; i < 3; ++i) {
    Answer<xcb_intern_atom_reply_t> a;
    Wait(c, queries[i], a);
    if (a) atoms[i] = a->atom;
  }
  Atoms all{atoms[0], atoms[1], atoms[2], {}};
  all.workspaces.Intern(c);
  return all;
}

class Target;
int OnEvent(void* event, void* data);

// Everything the WindowPixels of one program share: one event handler, one desktop model.
struct Shared {
  std::vector<Target*> targets;
  Selections selections;
  Desktop* desktop = nullptr;
  xcb_window_t root = 0;
  Atoms atoms;
  std::optional<x::RequestWriter> requests;
};

Shared& Everyone() {
  static Shared shared;
  return shared;
}

// Copies, marks and images go out through one writer for all our windows.
x::RequestWriter& Requests() {
  std::optional<x::RequestWriter>& requests = Everyone().requests;
  if (!requests) requests.emplace(fl_display);
  return *requests;
}

// The colours the program draws, as FLTK stores them on this display.
std::vector<StoredColour> DrawnColours() {
  std::vector<StoredColour> drawn;
  for (TColor c : {clSilver, clWhite, clBlack, clBlue, clTeal, clYellow})
    drawn.push_back(
        {c, static_cast<std::uint32_t>(fl_xpixel(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF))});
  return drawn;
}

const char* ClassName(int c) {
  constexpr const char* kNames[] = {"StaticGray",  "GrayScale", "StaticColor",
                                    "PseudoColor", "TrueColor", "DirectColor"};
  return c >= 0 && c < 6 ? kNames[c] : "unknown";
}

PixelFormat FormatOf(const Visual& visual, int depth) {
  PixelLayout layout;
  layout.trueColour = visual.c_class == TrueColor;
  layout.className = ClassName(visual.c_class);
  layout.depth = depth;
  layout.redMask = static_cast<std::uint32_t>(visual.red_mask);
  layout.greenMask = static_cast<std::uint32_t>(visual.green_mask);
  layout.blueMask = static_cast<std::uint32_t>(visual.blue_mask);
  layout.msbFirst = ImageByteOrder(fl_display) == MSBFirst;
  int count = 0;
  XPixmapFormatValues* formats = XListPixmapFormats(fl_display, &count);
  for (int i = 0; i < count; ++i)
    if (formats[i].depth == depth) layout.bitsPerPixel = formats[i].bits_per_pixel;
  XFree(formats);
  const std::vector<StoredColour> drawn =
      layout.trueColour ? DrawnColours() : std::vector<StoredColour>{};
  return PixelFormat(layout, drawn);
}

// FLTK draws every window in its one visual.
const PixelFormat& DisplayFormat() {
  static const PixelFormat format = FormatOf(*fl_visual->visual, fl_visual->depth);
  return format;
}

struct Area {
  int x, y, width, height;
  bool Contains(Point p) const {
    return p.x >= x && p.y >= y && p.x < x + width && p.y < y + height;
  }
};

// The shown subwindows of `group` other than `skip`, moved by `shift` (from the coordinates of
// the window that holds `group`).
void AddSubwindows(Fl_Group& group, const Fl_Widget* skip, Point shift, std::vector<Area>& out) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    if (child == skip || !child->visible()) continue;
    if (Fl_Window* w = child->as_window()) {
      if (w->shown()) out.push_back({w->x() + shift.x, w->y() + shift.y, w->w(), w->h()});
    } else if (Fl_Group* g = child->as_group()) {
      AddSubwindows(*g, skip, shift, out);
    }
  }
}

// What FLTK's own windows add to a judgement, taken once for a batch of points, in our
// window's coordinates: the part of it inside all the windows that hold it, the sibling
// subwindows over it, and whether FLTK still has an exposure of it to draw.
struct OwnLayout {
  Point offset{0, 0};  // where FLTK keeps us inside our top-level
  Area inside{0, 0, 0, 0};
  std::vector<Area> over;
  bool exposed = false;

  bool Hides(Point p) const {
    return !inside.Contains(p) ||
           std::any_of(over.begin(), over.end(), [&](const Area& a) { return a.Contains(p); });
  }
};

enum class WmState { kShown, kHidden, kAsking };

// What decides whether our window shows its own content, beside the desktop's stacking and
// FLTK's own state.  The events alone drive it, as they do the stacking.
struct OwnWindow {
  xcb_window_t xid = 0, top = 0, root = 0;
  xcb_window_t frame = 0;  // the root child that holds us; 0 until found again
  // The window manager's windows between the frame and our top-level, and those unmapped.
  std::vector<xcb_window_t> between, unmappedBetween;
  bool xidMapped = false, topMapped = false;
  WmState wm = WmState::kAsking;
  bool offsetKnown = false;
  Point offset{0, 0};         // our origin inside the frame's border
  std::vector<Area> exposed;  // drawn over by the server, not yet repainted
  // The requests that found the frame, the offset and the window manager's state: what
  // happened before them is in their answers.
  unsigned int frameSince = 0, offsetSince = 0, wmSince = 0;

  bool Concerns(const XEvent& e, const Atoms& atoms) const {
    if (e.xany.send_event) return false;
    if (const Window s = Subject(e))
      return s == xid || s == top || std::find(between.begin(), between.end(), s) != between.end();
    if (e.type == PropertyNotify)
      return (e.xproperty.window == top &&
              (e.xproperty.atom == atoms.wmState || e.xproperty.atom == atoms.netWmState)) ||
             atoms.workspaces.Concerns(e, top, root);
    return e.type == Expose && e.xexpose.window == xid;
  }

  void Apply(const XEvent& e, const Atoms& atoms) {
    if (!Concerns(e, atoms)) return;
    const Window s = Subject(e);
    const unsigned long serial = e.xany.serial;
    switch (e.type) {
      case MapNotify:
      case UnmapNotify:
        if (s == xid) xidMapped = e.type == MapNotify;
        if (s == top) topMapped = e.type == MapNotify;
        if (s != xid && s != top) {
          std::erase(unmappedBetween, s);
          if (e.type == UnmapNotify) unmappedBetween.push_back(s);
        }
        return;
      case DestroyNotify:
        if (s == xid) xidMapped = false;
        if (s == top) topMapped = false;
        if (s != xid && s != top) frame = 0;
        return;
      case ReparentNotify:
        if (x::NotBefore(serial, frameSince)) frame = 0;
        if (x::NotBefore(serial, offsetSince)) offsetKnown = false;
        return;
      case ConfigureNotify:
        // Within the frame only a move of ours or of a window that holds us shifts us.
        if ((s != top || top != frame) && x::NotBefore(serial, offsetSince)) offsetKnown = false;
        return;
      case PropertyNotify:
        if (x::NotBefore(serial, wmSince)) wm = WmState::kAsking;
        return;
      case Expose:
        exposed.push_back({e.xexpose.x, e.xexpose.y, e.xexpose.width, e.xexpose.height});
        return;
    }
  }
};

// The state of the desktop and of our window at some point of the event stream: the live one,
// or the live one brought ahead by events not yet handled.
class Moment {
 public:
  // Both must outlive the moment; each is copied only when an event changes it.
  Moment(const Stacking& desktop, const OwnWindow& own) : desktop_(&desktop), own_(&own) {}
  Moment(const Moment&) = delete;
  Moment& operator=(const Moment&) = delete;

  void Apply(const XEvent& e, const Atoms& atoms) {
    if (desktop_->Concerns(e)) {
      if (!desktopAhead_) desktop_ = &desktopAhead_.emplace(*desktop_);
      desktopAhead_->Apply(e);
    }
    if (own_->Concerns(e, atoms)) {
      if (!ownAhead_) own_ = &ownAhead_.emplace(*own_);
      ownAhead_->Apply(e, atoms);
    }
  }
  const Stacking& Desktop() const { return *desktop_; }
  const OwnWindow& Own() const { return *own_; }

 private:
  const Stacking* desktop_;
  std::optional<Stacking> desktopAhead_;
  const OwnWindow* own_;
  std::optional<OwnWindow> ownAhead_;
};

class Target {
 public:
  explicit Target(Fl_Window& window) : window_(window) {
    Shared& shared = Everyone();
    if (fl_display && !DisplayFormat().Usable()) throw std::runtime_error(DisplayFormat().Lack());
    if (shared.targets.empty()) Fl::add_system_handler(OnEvent, nullptr);
    shared.targets.push_back(this);
  }

  ~Target() {
    Detach();
    StopFinishing();
    Shared& shared = Everyone();
    std::erase(shared.targets, this);
    if (shared.targets.empty()) {
      Fl::remove_system_handler(OnEvent);
      delete shared.desktop;
      shared.desktop = nullptr;
      if (fl_display && shared.root) {
        shared.selections.Remove(Connection(), shared.root);
        xcb_flush(Connection());
      }
      shared.root = 0;
      shared.requests.reset();
    }
  }

  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  void Read(std::span<const Point> points, std::span<TColor> colours) {
    if (pending_.copy && std::find(points.begin(), points.end(), pending_.at) != points.end())
      Settle();
    std::fill(colours.begin(), colours.end(), clUnreadable);
    if (Prepare()) Ask(points, colours);
  }

  void Write(Point at, TColor colour) {
    if (pending_.copy && pending_.at == at) Settle();
    const OwnLayout layout = Layout();
    PaintDue(layout);
    if (Current() && Shows(Moment(Desk().Now(), own_), layout, at)) Paint(at, colour);
  }

  // Makes one read without waiting for its answer; it goes out with the next requests, at the
  // latest when FLTK flushes before the loop sleeps.  The image of the next batch, whose slots
  // follow its slot, brings its answer along.
  void PaintIfShown(Point at, TColor shown, std::optional<TColor> paint) {
    Settle();
    const Point points[] = {at};
    if (Prepare() && Copy(points)) {
      pending_ = Pending{0, copies_[0], batchSlot_, at, shown, paint};
      FinishLater();
    }
  }

  // A change made after the pending copy is about to be handled: the answer is taken and
  // judged first, while the model still stands at the moment of the copy.
  void BeforeEvent(const XEvent& e) {
    if (pending_.copy && x::NotBefore(e.xany.serial, pending_.copy) &&
        (Desk().Now().Concerns(e) || own_.Concerns(e, Everyone().atoms)))
      Settle();
  }

  void Apply(const XEvent& e) {
    // FLTK marks an exposed window damaged itself.
    if (!xid_ || e.type == Expose) return;
    // A change after the question asked last makes its answer stale.
    const bool stale = e.type == PropertyNotify && own_.Concerns(e, Everyone().atoms) &&
                       x::NotBefore(e.xany.serial, own_.wmSince);
    own_.Apply(e, Everyone().atoms);
    if (stale) AskWmState();
  }

 private:
  Desktop& Desk() const { return *Everyone().desktop; }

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
    xcb_connection_t* c = Connection();
    Shared& shared = Everyone();
    if (!shared.desktop) {
      shared.root = RootWindow(fl_display, fl_screen);
      shared.selections.Add(c, shared.root, kRootEvents);
      shared.atoms = InternAtoms(c);
      // Asked after the selection, so that no change falls in between.
      shared.desktop = new Desktop(c, shared.root);
    }
    xid_ = xid;
    own_ = OwnWindow{};
    own_.xid = xid;
    own_.top = fl_xid(window_.top_window());
    own_.root = shared.root;
    shared.selections.Add(c, xid, xid == own_.top ? kTopEvents : kWindowEvents);
    if (own_.top != xid) shared.selections.Add(c, own_.top, kTopEvents);
    const unsigned int xidQuery = xcb_get_window_attributes(c, xid).sequence;
    const unsigned int topQuery = xcb_get_window_attributes(c, own_.top).sequence;
    Answer<xcb_get_window_attributes_reply_t> ours, top;
    Wait(c, xidQuery, ours);
    Wait(c, topQuery, top);
    if (!ours || !top) return;
    format_ = DisplayFormat();
    transfer_.Open(c);
    own_.xidMapped = ours->map_state != XCB_MAP_STATE_UNMAPPED;
    own_.topMapped = top->map_state != XCB_MAP_STATE_UNMAPPED;
    AskWmState();
  }

  void Detach() {
    if (xid_ && fl_display) {
      xcb_connection_t* c = Connection();
      for (const Pen& pen : pens_)
        if (pen.gc) Quietly(c, xcb_free_gc_checked(c, pen.gc));
      if (slotGc_) Quietly(c, xcb_free_gc_checked(c, slotGc_));
      if (slots_) Quietly(c, xcb_free_pixmap_checked(c, slots_));
      transfer_.Close(c);
      x::Forget(c, wmStateQuery_);
      x::Forget(c, netWmStateQuery_);
      x::Workspaces::Forget(c, workspaceQuery_);
      x::Forget(c, pending_.image);
      StopFinishing();
      pending_ = Pending{};
      due_.reset();
      Everyone().selections.Remove(c, xid_);
      if (own_.top != xid_) Everyone().selections.Remove(c, own_.top);
      for (xcb_window_t w : own_.between) Everyone().selections.Remove(c, w);
      xcb_flush(c);
    }
    xid_ = 0;
    own_ = OwnWindow{};
    format_ = PixelFormat();
    pens_ = {};
    slots_ = slotGc_ = 0;
    slotCount_ = firstFresh_ = batchSlot_ = 0;
  }

  // Brings in what the judgement needs and may wait for; false when nothing can be read.
  bool Prepare() {
    if (!Current()) return false;
    Desk().Collect();
    if (own_.wm == WmState::kAsking) TakeWmState();
    if (!own_.frame) FindFrame();
    if (own_.frame && (!own_.offsetKnown || Offset() != measuredAt_)) Measure();
    if (own_.frame) Desk().SettleAbove(own_.frame);
    return own_.frame != 0;
  }

  // Whether our window shows its own content at `p` at that moment.
  bool Shows(const Moment& m, const OwnLayout& layout, Point p) const {
    const OwnWindow& own = m.Own();
    if (!own.xidMapped || !own.topMapped || own.wm != WmState::kShown) return false;
    if (!own.unmappedBetween.empty()) return false;
    if (!own.frame || !own.offsetKnown || layout.offset != measuredAt_) return false;
    if (layout.Hides(p)) return false;
    // An exposed area holds someone else's pixels until FLTK has drawn it again.
    if (layout.exposed) return false;
    if (std::any_of(own.exposed.begin(), own.exposed.end(),
                    [&](const Area& a) { return a.Contains(p); }))
      return false;
    const Stacking& desktop = m.Desktop();
    const TopWindow* frame = desktop.Find(own.frame);
    if (!frame || !frame->mapped || !frame->geometryKnown) return false;
    const Point inFrame{own.offset.x + p.x, own.offset.y + p.y};
    if (inFrame.x < 0 || inFrame.y < 0 || inFrame.x >= frame->width || inFrame.y >= frame->height)
      return false;
    const int x = frame->x + frame->border + inFrame.x;
    const int y = frame->y + frame->border + inFrame.y;
    return desktop.OnScreen(x, y) && !desktop.CoveredAbove(own.frame, x, y);
  }

  // Each point that shows at the latest moment we know of is copied by a request of its own
  // into its own slot of a pixmap, a slot filled with a pixel the program never draws and not
  // used since; one image of the slots then answers all of them.  Each answer is then judged at
  // the moment of its copy: the events that tell what changed before it are all in the queue
  // once the image has come.
  void Ask(std::span<const Point> points, std::span<TColor> colours) {
    if (!Copy(points)) return;
    xcb_connection_t* c = Connection();
    const int n = static_cast<int>(points.size());
    const int bytes = format_.Bytes();
    const bool along = pending_.copy && !pending_.image && pending_.slot + 1 == batchSlot_;
    if (!along) AskPending();
    Answer<xcb_get_image_reply_t> image;
    const unsigned int asked =
        transfer_.Ask(Requests(), slots_, batchSlot_ - along, n + along, bytes, kBatchRegion);
    Requests().Send();
    Wait(c, asked, image);
    if (!image) {
      if (along) pending_ = Pending{};
      return;
    }
    auto pixels = transfer_.Pixels(image.reply, kBatchRegion);
    const auto earlier = pixels.first(along ? std::min<std::size_t>(pixels.size(), bytes) : 0);
    pixels = pixels.subspan(earlier.size());
    const std::vector<XEvent>& news = Queued(true);
    const std::uint8_t* data = pixels.data();
    const auto length = static_cast<int>(pixels.size());
    Moment then(Desk().Now(), OwnAtCopies(news));
    // With no event since Copy chose the points, each copied one still shows as it did then.
    const bool unchanged = news.empty();
    const OwnLayout layout = unchanged ? OwnLayout{} : Layout();
    auto next = news.begin();
    for (std::size_t i = 0; i < points.size(); ++i) {
      if (!copies_[i] || static_cast<int>(i + 1) * bytes > length) continue;
      for (; next != news.end() && !x::NotBefore(next->xany.serial, copies_[i]); ++next)
        then.Apply(*next, Everyone().atoms);
      const std::uint32_t pixel = format_.Load(data + i * bytes);
      if (pixel != format_.Unused() && (unchanged || Shows(then, layout, points[i])))
        colours[i] = format_.Decode(pixel);
    }
    if (along) {
      Judge(earlier, news);
      return;
    }
    // The pending read was asked before these copies, so its answer is in already.
    Answer<xcb_get_image_reply_t> own;
    if (x::Take(c, pending_.image, false, own)) JudgeOwn(own, news);
  }

  // The pending read's own image, where no batch brings its answer along.
  void AskPending() {
    if (pending_.copy && !pending_.image)
      pending_.image =
          transfer_.Ask(Requests(), slots_, pending_.slot, 1, format_.Bytes(), kPendingRegion);
  }

  // Takes the answer of the pending read and judges it.
  void Settle() {
    if (!pending_.copy || !fl_display) return;
    AskPending();
    Requests().Send();
    Answer<xcb_get_image_reply_t> image;
    if (x::Take(Connection(), pending_.image, true, image)) JudgeOwn(image, Queued(true));
  }

  void JudgeOwn(const Answer<xcb_get_image_reply_t>& image, const std::vector<XEvent>& news) {
    if (image)
      Judge(transfer_.Pixels(image.reply, kPendingRegion), news);
    else
      pending_ = Pending{};
  }

  // Judges the pending read's answer at the moment of its copy as Ask does; the paint it calls
  // for goes out with the next requests.
  void Judge(std::span<const std::uint8_t> pixels, const std::vector<XEvent>& news) {
    const Pending p = pending_;
    pending_ = Pending{};
    const int bytes = format_.Bytes();
    if (!xid_ || static_cast<int>(pixels.size()) < bytes) return;
    const std::uint32_t pixel = format_.Load(pixels.data());
    if (pixel == format_.Unused() || format_.Decode(pixel) != p.shown || !p.paint) return;
    copies_.assign(1, p.copy);
    Moment then(Desk().Now(), OwnAtCopies(news));
    for (const XEvent& e : news) {
      if (x::NotBefore(e.xany.serial, p.copy)) break;
      then.Apply(e, Everyone().atoms);
    }
    if (Shows(then, Layout(), p.at)) due_ = Due{p.at, *p.paint};
  }

  void PaintDue(const OwnLayout& layout) {
    if (due_ && Current() && Shows(Moment(Desk().Now(), own_), layout, due_->at))
      Paint(due_->at, due_->colour);
    due_.reset();
  }

  // What a pending read or a due paint waits for when no read follows.  The timeout stays
  // armed while reads keep coming and is moved on when it fires early, rather than made and
  // removed at every tick.
  void FinishLater() {
    finishBy_ = Clock::now() + kFinishAfter;
    if (!finishArmed_) ArmFinish(kFinishAfter);
  }

  void ArmFinish(Clock::duration after) {
    finishArmed_ = true;
    finishAt_ = finishBy_;
    Fl::add_timeout(Seconds(after), Finish, this);
  }

  void StopFinishing() {
    Fl::remove_timeout(Finish, this);
    finishArmed_ = false;
  }

  // FLTK takes the lateness of the timeout it runs off a timeout made meanwhile; that is given
  // back, so that the finish stays where the reads put it, inside a tick's turn of the loop,
  // and does not creep ahead of the ticks to wake the loop between them.
  static void Finish(void* target) {
    auto* t = static_cast<Target*>(target);
    t->finishArmed_ = false;
    if (!t->pending_.copy && !t->due_) return;
    const auto now = Clock::now();
    if (const auto left = t->finishBy_ - now; left > Clock::duration::zero()) {
      t->ArmFinish(left + std::max(now - t->finishAt_, Clock::duration::zero()));
      return;
    }
    t->Settle();
    // What happened since the answer was judged may have left the state of our window asked.
    if (t->due_) t->Prepare();
    t->PaintDue(t->Layout());
  }

  // Copies the points that show at the latest moment; false when none does.
  bool Copy(std::span<const Point> points) {
    const int n = static_cast<int>(points.size());
    // A due paint comes before these copies and goes out with them.
    const OwnLayout layout = Layout();
    PaintDue(layout);
    copies_.assign(points.size(), 0);
    const std::vector<XEvent>& news = Queued(false);
    if (!news.empty()) Refresh(news);
    Moment latest(Desk().Now(), own_);
    for (const XEvent& e : news) latest.Apply(e, Everyone().atoms);
    bool any = false;
    for (int i = 0; i < n; ++i) {
      if (!Shows(latest, layout, points[i])) continue;
      if (!any && !Slots(n)) return false;
      if (!any) {
        TakeFreshSlots(n);
        TakeSubwindows(HoldsSubwindows());
      }
      copies_[i] =
          Requests().CopyArea(xid_, slots_, slotGc_, static_cast<std::int16_t>(points[i].x),
                              static_cast<std::int16_t>(points[i].y),
                              static_cast<std::int16_t>(batchSlot_ + i), 0, 1, 1);
      any = true;
    }
    return any;
  }

  // Our window's state to judge the copies by.  Some window managers rewrite their state
  // properties often without changing them; when the state read afresh after the copies is
  // the one known before, it held all along.
  const OwnWindow& OwnAtCopies(const std::vector<XEvent>& news) {
    // A rewrite made before the copies but handled since has left the state to be asked; the
    // copies were made while the window showed, so the answer tells whether that held.
    if (own_.wm == WmState::kAsking) {
      TakeWmState();
      return own_;
    }
    // Copies go out in order, so the last one asked is the latest.
    const unsigned int last =
        *std::find_if(copies_.rbegin(), copies_.rend(), [](unsigned int s) { return s != 0; });
    const bool changed = std::any_of(news.begin(), news.end(), [&](const XEvent& e) {
      return e.type == PropertyNotify && !x::NotBefore(e.xany.serial, last) &&
             x::NotBefore(e.xany.serial, own_.wmSince) && own_.Concerns(e, Everyone().atoms);
    });
    if (!changed) return own_;
    ownBefore_ = own_;
    AskWmState();
    TakeWmState();
    return own_.wm == ownBefore_.wm ? own_ : ownBefore_;
  }

  // The next `n` slots that no copy has used since they were filled with the pixel the program
  // never draws; one fill serves several batches.  A read still pending in the slot before them
  // moves to the start of the row, so that the image of this batch still brings its answer
  // along; one pending elsewhere is fetched before a fill.
  void TakeFreshSlots(int n) {
    if (firstFresh_ + n > slotCount_) {
      const bool move =
          pending_.copy && !pending_.image && pending_.slot + 1 == firstFresh_ && n < slotCount_;
      if (move) {
        Requests().CopyArea(slots_, slots_, slotGc_, static_cast<std::int16_t>(pending_.slot), 0, 0,
                            0, 1, 1);
        pending_.slot = 0;
      } else {
        AskPending();
      }
      firstFresh_ = move ? 1 : 0;
      Requests().PolyFillRectangle(slots_, slotGc_,
                                   {static_cast<std::int16_t>(firstFresh_), 0,
                                    static_cast<std::uint16_t>(slotCount_ - firstFresh_), 1});
    }
    batchSlot_ = firstFresh_;
    firstFresh_ += n;
  }

  // A pixmap of at least `n` slots beside each other, and its GC; false when none can be made.
  bool Slots(int n) {
    if (slots_ && n <= slotCount_) return true;
    xcb_connection_t* c = Connection();
    if (slots_) {
      AskPending();
      Quietly(c, xcb_free_gc_checked(c, slotGc_));
      Quietly(c, xcb_free_pixmap_checked(c, slots_));
      slots_ = slotGc_ = 0;
    }
    const int count = std::max(n, kSlotRow);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const auto made = xcb_create_pixmap_checked(c, static_cast<std::uint8_t>(format_.Depth()),
                                                pixmap, xid_, static_cast<std::uint16_t>(count), 1);
    // Copies report no exposures.
    const std::uint32_t values[] = {format_.Unused(), XCB_SUBWINDOW_MODE_CLIP_BY_CHILDREN, 0};
    const auto gcMade = xcb_create_gc_checked(
        c, gc, pixmap, XCB_GC_FOREGROUND | XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES,
        values);
    xcb_generic_error_t* pixmapError = xcb_request_check(c, made);
    xcb_generic_error_t* gcError = xcb_request_check(c, gcMade);
    const bool good = !pixmapError && !gcError;
    std::free(pixmapError);
    std::free(gcError);
    if (!good) {
      Quietly(c, xcb_free_gc_checked(c, gc));
      Quietly(c, xcb_free_pixmap_checked(c, pixmap));
      return false;
    }
    slots_ = pixmap;
    slotGc_ = gc;
    slotsTakeSubwindows_ = false;
    slotCount_ = count;
    firstFresh_ = count;  // not filled yet
    return true;
  }

  // Whether FLTK shows a window inside ours: asked of FLTK's few shown windows rather than of
  // all the widgets inside ours, since it is asked at every batch.
  bool HoldsSubwindows() const {
    for (Fl_Window* shown = Fl::first_window(); shown; shown = Fl::next_window(shown))
      for (const Fl_Window* outer = shown->window(); outer; outer = outer->window())
        if (outer == &window_) return true;
    return false;
  }

  // Copies include what FLTK's subwindows inside ours show, as the screen does.  Where there
  // are none, the server is spared working out the region of the window with its inferiors
  // at every copy.
  void TakeSubwindows(bool take) {
    if (take == slotsTakeSubwindows_) return;
    xcb_connection_t* c = Connection();
    const std::uint32_t mode =
        take ? XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS : XCB_SUBWINDOW_MODE_CLIP_BY_CHILDREN;
    Quietly(c, xcb_change_gc_checked(c, slotGc_, XCB_GC_SUBWINDOW_MODE, &mode));
    slotsTakeSubwindows_ = take;
  }

  void Paint(Point at, TColor colour) {
    // It goes out with the next requests, or when FLTK flushes before the loop sleeps.
    Requests().PolyPoint(xid_, PenFor(colour),
                         {static_cast<std::int16_t>(at.x), static_cast<std::int16_t>(at.y)});
  }

  // A GC of the colour: one for each of the marks' two colours, so that no change of a GC
  // goes between them; another colour takes the one used longer ago.
  xcb_gcontext_t PenFor(TColor colour) {
    const std::uint32_t pixel = format_.Encode(colour);
    for (Pen& pen : pens_)
      if (pen.gc && pen.pixel == pixel) {
        lastPen_ = &pen - pens_.data();
        return pen.gc;
      }
    xcb_connection_t* c = Connection();
    Pen& pen = pens_[1 - lastPen_];
    lastPen_ = &pen - pens_.data();
    pen.pixel = pixel;
    if (pen.gc) {
      Quietly(c, xcb_change_gc_checked(c, pen.gc, XCB_GC_FOREGROUND, &pixel));
    } else {
      pen.gc = xcb_generate_id(c);
      const std::uint32_t values[] = {pixel, 0};
      Quietly(c, xcb_create_gc_checked(c, pen.gc, xid_,
                                       XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES, values));
    }
    return pen.gc;
  }

  // What queued events would leave unknown at the latest moment is asked afresh, so that a
  // change of our own window does not hold the reads until FLTK has handled its events.
  void Refresh(const std::vector<XEvent>& news) {
    OwnWindow ahead = own_;
    for (const XEvent& e : news) ahead.Apply(e, Everyone().atoms);
    if (ahead.wm == WmState::kAsking && own_.wm != WmState::kAsking) {
      AskWmState();
      TakeWmState();
    }
    if (!ahead.frame && own_.frame) FindFrame();
    if (own_.frame && (!own_.offsetKnown || !ahead.offsetKnown)) Measure();
  }

  // Whether the window manager hides our top-level while it stays mapped (as when minimised
  // by some window managers, or on a workspace not shown); asked afresh whenever one of the
  // properties that tell changes.
  void AskWmState() {
    xcb_connection_t* c = Connection();
    const Atoms& atoms = Everyone().atoms;
    x::Forget(c, wmStateQuery_);
    x::Forget(c, netWmStateQuery_);
    wmStateQuery_ =
        xcb_get_property(c, 0, own_.top, atoms.wmState, XCB_GET_PROPERTY_TYPE_ANY, 0, 1).sequence;
    netWmStateQuery_ =
        xcb_get_property(c, 0, own_.top, atoms.netWmState, XCB_ATOM_ATOM, 0, 64).sequence;
    x::Workspaces::Forget(c, workspaceQuery_);
    workspaceQuery_ = atoms.workspaces.Ask(c, own_.top, own_.root);
    own_.wm = WmState::kAsking;
    own_.wmSince = wmStateQuery_;
  }

  void TakeWmState() {
    if (!wmStateQuery_) AskWmState();
    xcb_connection_t* c = Connection();
    const Atoms& atoms = Everyone().atoms;
    Answer<xcb_get_property_reply_t> wmState, netWmState;
    if (!x::Take(c, wmStateQuery_, true, wmState) ||
        !x::Take(c, netWmStateQuery_, true, netWmState))
      return;
    const std::optional<bool> onShownWorkspace = x::Workspaces::Take(c, workspaceQuery_);
    if (!onShownWorkspace) return;
    bool hidden = false;
    if (wmState && wmState->format == 32 && xcb_get_property_value_length(wmState.reply) >= 4)
      hidden =
          *static_cast<const std::uint32_t*>(xcb_get_property_value(wmState.reply)) == IconicState;
    if (netWmState && netWmState->format == 32) {
      const auto* states = static_cast<const xcb_atom_t*>(xcb_get_property_value(netWmState.reply));
      const int count = xcb_get_property_value_length(netWmState.reply) / 4;
      hidden = hidden || std::find(states, states + count, atoms.hidden) != states + count;
    }
    own_.wm = hidden || !*onShownWorkspace ? WmState::kHidden : WmState::kShown;
  }

  // The root child that holds our window (the window manager's frame, or the top-level), and
  // the windows between, whose moves and maps we follow too.
  void FindFrame() {
    xcb_connection_t* c = Connection();
    Selections& selections = Everyone().selections;
    for (xcb_window_t w : own_.between) selections.Remove(c, w);
    own_.between.clear();
    own_.unmappedBetween.clear();
    own_.frame = 0;
    own_.offsetKnown = false;
    std::vector<xcb_window_t> chain;
    own_.frameSince = xcb_get_input_focus(c).sequence;
    xcb_discard_reply(c, own_.frameSince);
    for (xcb_window_t w = own_.top; chain.size() < 64;) {
      Answer<xcb_query_tree_reply_t> tree;
      Wait(c, xcb_query_tree(c, w).sequence, tree);
      if (!tree || tree->parent == XCB_NONE) return;
      if (tree->parent == Everyone().root) {
        own_.frame = w;
        break;
      }
      w = tree->parent;
      chain.push_back(w);
    }
    if (!own_.frame) return;
    // The frame itself is followed as a child of the root.
    if (!chain.empty()) chain.pop_back();
    for (xcb_window_t w : chain) selections.Add(c, w, XCB_EVENT_MASK_STRUCTURE_NOTIFY);
    own_.between = chain;
    std::vector<unsigned int> queries;
    for (xcb_window_t w : chain) queries.push_back(xcb_get_window_attributes(c, w).sequence);
    for (std::size_t i = 0; i < chain.size(); ++i) {
      Answer<xcb_get_window_attributes_reply_t> a;
      Wait(c, queries[i], a);
      if (!a || a->map_state == XCB_MAP_STATE_UNMAPPED) own_.unmappedBetween.push_back(chain[i]);
    }
  }

  void Measure() {
    xcb_connection_t* c = Connection();
    Answer<xcb_translate_coordinates_reply_t> at;
    const unsigned int query = xcb_translate_coordinates(c, xid_, own_.frame, 0, 0).sequence;
    Wait(c, query, at);
    own_.offsetSince = query;
    own_.offsetKnown = false;
    if (!at || !at->same_screen) return;
    own_.offset = {at->dst_x, at->dst_y};
    own_.offsetKnown = true;
    measuredAt_ = Offset();
  }

  // Where FLTK keeps our window inside its top-level; moving a subwindow that holds ours is
  // not reported to us by X.
  Point Offset() const {
    Point offset{0, 0};
    for (const Fl_Window* w = &window_; w->parent(); w = w->window()) {
      offset.x += w->x();
      offset.y += w->y();
    }
    return offset;
  }

  // A subwindow is clipped by the windows it sits in and may lie under sibling subwindows;
  // the model of the root's children sees neither.
  OwnLayout Layout() const {
    OwnLayout layout;
    layout.exposed = window_.damage() & FL_DAMAGE_EXPOSE;
    Area& inside = layout.inside;
    inside = {0, 0, window_.w(), window_.h()};
    Point at{0, 0};  // our origin in the window being looked at
    for (Fl_Window* w = &window_; w->parent();) {
      Fl_Window* outer = w->window();
      if (!outer) {
        inside = {0, 0, 0, 0};
        break;
      }
      at = {at.x + w->x(), at.y + w->y()};
      const int left = std::max(inside.x, -at.x), top = std::max(inside.y, -at.y);
      const int right = std::min(inside.x + inside.width, outer->w() - at.x);
      const int bottom = std::min(inside.y + inside.height, outer->h() - at.y);
      inside = {left, top, std::max(right - left, 0), std::max(bottom - top, 0)};
      AddSubwindows(*outer, w, {-at.x, -at.y}, layout.over);
      w = outer;
    }
    layout.offset = at;
    return layout;
  }

  static bool Tells(const XEvent& e, const void* target) {
    const auto* t = static_cast<const Target*>(target);
    return t->Desk().Now().Concerns(e) || t->own_.Concerns(e, Everyone().atoms);
  }

  // The events that have arrived but not been handled yet and tell of the desktop or of our
  // window, in order; all stay in the queue.  With `read`, also those XCB read while we waited
  // for answers; without, the connection is not touched.
  const std::vector<XEvent>& Queued(bool read) {
    queued_.clear();
    if (read) x::TakeInReadEvents(fl_display);
    x::CopyQueued(fl_display, &Target::Tells, this, queued_);
    return queued_;
  }

  Fl_Window& window_;
  xcb_window_t xid_ = 0;
  OwnWindow own_;
  OwnWindow ownBefore_;  // as it was before the state was asked afresh
  Point measuredAt_{0, 0};
  PixelFormat format_;
  unsigned int wmStateQuery_ = 0;
  unsigned int netWmStateQuery_ = 0;
  x::Workspaces::Query workspaceQuery_;
  std::vector<unsigned int> copies_;
  std::vector<XEvent> queued_;
  struct Pending {
    unsigned int image = 0;  // the GetImage of its slot alone; 0: none asked
    unsigned int copy = 0;   // 0: no read pending
    int slot = 0;
    Point at{0, 0};
    TColor shown = 0;
    std::optional<TColor> paint;
  };
  Pending pending_;
  x::PixelTransfer transfer_;
  static constexpr int kBatchRegion = 0, kPendingRegion = 1;
  struct Due {
    Point at;
    TColor colour;
  };
  std::optional<Due> due_;
  // Within a frame of a 60 Hz display, so that a mark due when the reads stop shows within one,
  // as captions do.  While reads go on, each step takes these itself; the timeout fires seldom,
  // and as a whole number of 1 ms ticks after a read it comes due inside a tick's turn of the
  // loop rather than waking it between ticks.
  static constexpr Clock::duration kFinishAfter = std::chrono::milliseconds(16);
  Clock::time_point finishBy_{};
  Clock::time_point finishAt_{};  // when the armed timeout is due
  bool finishArmed_ = false;
  struct Pen {
    xcb_gcontext_t gc = 0;
    std::uint32_t pixel = 0;
  };
  std::array<Pen, 2> pens_{};
  std::ptrdiff_t lastPen_ = 0;
  xcb_pixmap_t slots_ = 0;
  xcb_gcontext_t slotGc_ = 0;
  bool slotsTakeSubwindows_ = false;
  int slotCount_ = 0;
  int firstFresh_ = 0;  // slots from here on are still filled
  int batchSlot_ = 0;   // where the last batch's slots start
  static constexpr int kSlotRow = 64;
};

int OnEvent(void* event, void*) {
  const XEvent& e = *static_cast<const XEvent*>(event);
  Shared& shared = Everyone();
  if (shared.desktop)
    for (Target* t : shared.targets) t->BeforeEvent(e);
  if (shared.desktop) shared.desktop->Apply(e);
  for (Target* t : shared.targets) t->Apply(e);
  // Events FLTK asked for go on to FLTK.
  return shared.selections.Foreign(e) ? 1 : 0;
}

}  // namespace

struct WindowPixels::State : Target {
  using Target::Target;
};

WindowPixels::WindowPixels(Fl_Window& window) : state_(std::make_unique<State>(window)) {}

WindowPixels::~WindowPixels() = default;

TColor WindowPixels::Pixel(Point at) {
  TColor colour = clUnreadable;
  state_->Read(std::span(&at, 1), std::span(&colour, 1));
  return colour;
}

void WindowPixels::SetPixel(Point at, TColor colour) {
  state_->Write(at, colour);
}

void WindowPixels::PaintIfShown(Point at, TColor shown, std::optional<TColor> paint) {
  state_->PaintIfShown(at, shown, paint);
}

void WindowPixels::ReadPixels(std::span<const Point> points, std::span<TColor> colours) {
  const std::size_t n = std::min(points.size(), colours.size());
  state_->Read(points.first(n), colours.first(n));
}

}  // namespace tamblor
