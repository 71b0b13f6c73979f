#include "platform/window_pixels.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>
#include <X11/Xlib-xcb.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace tamblor {
namespace {

// All replies and errors of our own requests come back to us; none may reach Xlib's error
// handler, which FLTK has print a line per error.
xcb_connection_t* Connection() {
  return XGetXCBConnection(fl_display);
}

void Quietly(xcb_connection_t* c, xcb_void_cookie_t cookie) {
  xcb_discard_reply(c, cookie.sequence);
}

// Takes a reply and its error, frees both, and tells whether the reply is good.
template <typename Reply>
struct Answer {
  Reply* reply = nullptr;
  xcb_generic_error_t* error = nullptr;
  Answer() = default;
  Answer(const Answer&) = delete;
  Answer& operator=(const Answer&) = delete;
  ~Answer() {
    std::free(reply);
    std::free(error);
  }
  explicit operator bool() const { return reply && !error; }
  Reply* operator->() const { return reply; }
};

template <typename Reply>
void Wait(xcb_connection_t* c, unsigned int sequence, Answer<Reply>& answer) {
  answer.reply = static_cast<Reply*>(xcb_wait_for_reply(c, sequence, &answer.error));
}

// Sequence numbers wrap at 32 bits on the wire side of XCB.
bool NotBefore(unsigned long serial, unsigned int sequence) {
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(serial) - sequence) >= 0;
}

constexpr std::uint32_t kRootEvents =
    XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_STRUCTURE_NOTIFY;
constexpr std::uint32_t kWindowEvents =
    XCB_EVENT_MASK_VISIBILITY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY;

bool IsStructureEvent(int type) {
  switch (type) {
    case CreateNotify:
    case DestroyNotify:
    case MapNotify:
    case UnmapNotify:
    case ConfigureNotify:
    case ReparentNotify:
    case CirculateNotify:
    case GravityNotify:
      return true;
    default:
      return false;
  }
}

// How pixels of one visual are stored, from the visual's masks and the server's image format.
class PixelFormat {
 public:
  PixelFormat() = default;
  PixelFormat(xcb_connection_t* c, xcb_visualid_t visual) {
    const xcb_setup_t* setup = xcb_get_setup(c);
    int depth = 0;
    for (auto s = xcb_setup_roots_iterator(setup); s.rem && !depth; xcb_screen_next(&s)) {
      for (auto d = xcb_screen_allowed_depths_iterator(s.data); d.rem && !depth;
           xcb_depth_next(&d)) {
        for (auto v = xcb_depth_visuals_iterator(d.data); v.rem; xcb_visualtype_next(&v)) {
          if (v.data->visual_id != visual) continue;
          // Only a fixed mapping from pixel to colour can be read exactly.
          if (v.data->_class != XCB_VISUAL_CLASS_TRUE_COLOR) return;
          masks_[0] = v.data->red_mask;
          masks_[1] = v.data->green_mask;
          masks_[2] = v.data->blue_mask;
          depth = d.data->depth;
          break;
        }
      }
    }
    for (auto f = xcb_setup_pixmap_formats_iterator(setup); f.rem; xcb_format_next(&f))
      if (f.data->depth == depth) bytes_ = f.data->bits_per_pixel / 8;
    msbFirst_ = setup->image_byte_order == XCB_IMAGE_ORDER_MSB_FIRST;
    const bool contiguous = std::all_of(std::begin(masks_), std::end(masks_), [](auto m) {
      return m && std::has_single_bit((m >> std::countr_zero(m)) + 1);
    });
    if (!contiguous || bytes_ < 1 || bytes_ > 4) bytes_ = 0;
    depth_ = depth;
  }

  bool Usable() const { return bytes_ != 0; }
  int Bytes() const { return bytes_; }
  int Depth() const { return depth_; }

  TColor Decode(const std::uint8_t* data, int length) const {
    if (!Usable() || length < bytes_) return clUnreadable;
    std::uint32_t pixel = 0;
    for (int i = 0; i < bytes_; ++i) {
      const int shift = 8 * (msbFirst_ ? bytes_ - 1 - i : i);
      pixel |= std::uint32_t{data[i]} << shift;
    }
    TColor colour = 0;
    for (int k = 0; k < 3; ++k) {
      const int shift = std::countr_zero(masks_[k]);
      const std::uint32_t top = masks_[k] >> shift;
      const std::uint32_t value = (pixel & masks_[k]) >> shift;
      const std::uint32_t byte = top == 255 ? value : (value * 255 + top / 2) / top;
      colour |= byte << (8 * k);
    }
    return colour;
  }

  std::uint32_t Encode(TColor colour) const {
    std::uint32_t pixel = 0;
    for (int k = 0; k < 3; ++k) {
      const int shift = std::countr_zero(masks_[k]);
      const std::uint32_t top = masks_[k] >> shift;
      const std::uint32_t byte = (colour >> (8 * k)) & 0xFF;
      pixel |= (top == 255 ? byte : (byte * top + 127) / 255) << shift;
    }
    return pixel;
  }

 private:
  std::uint32_t masks_[3] = {};
  int bytes_ = 0;
  int depth_ = 0;
  bool msbFirst_ = false;
};

// One child of the root window as far as covering goes.
struct TopWindow {
  xcb_window_t id;
  int x = 0, y = 0, width = 0, height = 0, border = 0;
  bool mapped = false;
  bool inputOnly = false;
  unsigned int classQuery = 0;     // pending GetWindowAttributes, 0 when none
  unsigned int geometryQuery = 0;  // pending GetGeometry, 0 when none
  bool mapFromQuery = false;       // no map event newer than classQuery yet

  bool Contains(int px, int py) const {
    return px >= x && py >= y && px < x + width + 2 * border && py < y + height + 2 * border;
  }
};

// The root window's children in stacking order, bottom first, kept up to date from the
// root's SubstructureNotify events.
class Desktop {
 public:
  Desktop(xcb_connection_t* c, xcb_window_t root) : c_(c), root_(root) {
    Answer<xcb_get_window_attributes_reply_t> attributes;
    Wait(c_, xcb_get_window_attributes(c_, root_).sequence, attributes);
    if (!attributes) return;
    baseMask_ = attributes->your_event_mask;
    added_ = kRootEvents & ~baseMask_;
    const std::uint32_t mask = baseMask_ | kRootEvents;
    if (added_)
      Quietly(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &mask));
    const unsigned int treeQuery = xcb_query_tree(c_, root_).sequence;
    const unsigned int sizeQuery = xcb_get_geometry(c_, root_).sequence;
    const unsigned int protocolsQuery = xcb_intern_atom(c_, 1, 12, "WM_PROTOCOLS").sequence;
    const unsigned int deleteQuery = xcb_intern_atom(c_, 1, 16, "WM_DELETE_WINDOW").sequence;
    // Events from before the tree query describe changes the answer already holds.
    snapshot_ = treeQuery;
    Answer<xcb_query_tree_reply_t> tree;
    Answer<xcb_get_geometry_reply_t> size;
    Answer<xcb_intern_atom_reply_t> protocols, deleteWindow;
    Wait(c_, treeQuery, tree);
    Wait(c_, sizeQuery, size);
    Wait(c_, protocolsQuery, protocols);
    Wait(c_, deleteQuery, deleteWindow);
    if (protocols) wmProtocols_ = protocols->atom;
    if (deleteWindow) wmDeleteWindow_ = deleteWindow->atom;
    if (!tree || !size) return;
    screenWidth_ = size->width;
    screenHeight_ = size->height;
    const xcb_window_t* ids = xcb_query_tree_children(tree.reply);
    const int count = xcb_query_tree_children_length(tree.reply);
    for (int i = 0; i < count; ++i) Adopt(ids[i]);
    for (TopWindow& w : windows_) Settle(w, true);
    valid_ = true;
  }

  ~Desktop() {
    for (TopWindow& w : windows_) Forget(w);
    if (added_)
      Quietly(c_, xcb_change_window_attributes_checked(c_, root_, XCB_CW_EVENT_MASK, &baseMask_));
    xcb_flush(c_);
  }

  Desktop(const Desktop&) = delete;
  Desktop& operator=(const Desktop&) = delete;

  xcb_window_t Root() const { return root_; }

  void Apply(const XEvent& e) {
    if (e.xany.window != root_ || !IsStructureEvent(e.type) || e.xany.send_event) return;
    if (e.type == ConfigureNotify && e.xconfigure.window == root_) {
      screenWidth_ = e.xconfigure.width;
      screenHeight_ = e.xconfigure.height;
      return;
    }
    if (!valid_ || !NotBefore(e.xany.serial, snapshot_)) return;
    const unsigned long serial = e.xany.serial;
    switch (e.type) {
      case CreateNotify: {
        const XCreateWindowEvent& c = e.xcreatewindow;
        if (Find(c.window) != windows_.end()) return;
        TopWindow& w = windows_.emplace_back(TopWindow{static_cast<xcb_window_t>(c.window), c.x,
                                                       c.y, c.width, c.height, c.border_width});
        // A new window starts unmapped; only its class is not in the event.
        w.classQuery = xcb_get_window_attributes(c_, w.id).sequence;
        return;
      }
      case DestroyNotify:
        Drop(e.xdestroywindow.window);
        return;
      case MapNotify:
      case UnmapNotify: {
        TopWindow& w = Known(e.type == MapNotify ? e.xmap.window : e.xunmap.window);
        w.mapped = e.type == MapNotify;
        if (w.classQuery && NotBefore(serial, w.classQuery)) w.mapFromQuery = false;
        return;
      }
      case ConfigureNotify: {
        const XConfigureEvent& c = e.xconfigure;
        TopWindow& w = Known(c.window);
        w.x = c.x;
        w.y = c.y;
        w.width = c.width;
        w.height = c.height;
        w.border = c.border_width;
        if (w.geometryQuery && NotBefore(serial, w.geometryQuery)) {
          xcb_discard_reply(c_, w.geometryQuery);
          w.geometryQuery = 0;
        }
        PlaceAbove(c.window, c.above);
        return;
      }
      case ReparentNotify: {
        const XReparentEvent& r = e.xreparent;
        if (r.parent != root_) {
          Drop(r.window);
          return;
        }
        // It arrives unmapped and on top of its siblings; its size is not in the event.
        Drop(r.window);
        TopWindow& w = Adopt(r.window);
        w.mapped = w.mapFromQuery = false;
        w.x = r.x;
        w.y = r.y;
        return;
      }
      case CirculateNotify: {
        const auto it = Find(e.xcirculate.window);
        if (it == windows_.end()) return;
        const TopWindow w = *it;
        windows_.erase(it);
        windows_.insert(e.xcirculate.place == PlaceOnTop ? windows_.end() : windows_.begin(), w);
        return;
      }
      case GravityNotify: {
        TopWindow& w = Known(e.xgravity.window);
        w.x = e.xgravity.x;
        w.y = e.xgravity.y;
        return;
      }
    }
  }

  // Whether the event reaches us only because we asked for it on the root: FLTK never asked,
  // so it must not see it.  The root also passes on the client messages sent to the window
  // manager; FLTK ignores them, except that it takes any message whose first word equals
  // WM_DELETE_WINDOW for a close request.
  bool Foreign(const XEvent& e) const {
    if (e.xany.window == root_ && IsStructureEvent(e.type)) {
      const bool ofRoot = e.type == ConfigureNotify && e.xconfigure.window == root_;
      return added_ &
             (ofRoot ? XCB_EVENT_MASK_STRUCTURE_NOTIFY : XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY);
    }
    return e.type == ClientMessage && (added_ & XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY) &&
           wmDeleteWindow_ != XCB_NONE && e.xclient.format == 32 &&
           static_cast<Atom>(e.xclient.data.l[0]) == wmDeleteWindow_ &&
           e.xclient.message_type != wmProtocols_;
  }

  // Takes in the answers about new windows that have arrived, without waiting for any.
  void Collect() {
    for (TopWindow& w : windows_) Settle(w, false);
  }

  bool OnScreen(int x, int y) const {
    return x >= 0 && y >= 0 && x < screenWidth_ && y < screenHeight_;
  }

  bool Shows(xcb_window_t frame) {
    const auto it = Find(frame);
    return valid_ && it != windows_.end() && it->mapped;
  }

  // Whether a window stacked above `frame` shows at root position (x, y); true as well when
  // that cannot be told.
  bool Covered(xcb_window_t frame, int x, int y) {
    if (!valid_) return true;
    auto it = Find(frame);
    if (it == windows_.end()) return true;
    for (++it; it != windows_.end(); ++it) {
      if (!it->mapped) continue;
      Settle(*it, true);
      if (!it->inputOnly && it->Contains(x, y)) return true;
    }
    return false;
  }

 private:
  std::vector<TopWindow>::iterator Find(xcb_window_t id) {
    return std::find_if(windows_.begin(), windows_.end(),
                        [&](const TopWindow& w) { return w.id == id; });
  }

  // Puts a window on top and asks what it is; until the answers come it covers everything.
  TopWindow& Adopt(xcb_window_t id) {
    TopWindow& w = windows_.emplace_back(TopWindow{id});
    w.classQuery = xcb_get_window_attributes(c_, id).sequence;
    w.geometryQuery = xcb_get_geometry(c_, id).sequence;
    w.mapped = true;
    w.width = w.height = 1 << 16;
    w.x = w.y = -(1 << 15);
    w.mapFromQuery = true;
    return w;
  }

  TopWindow& Known(xcb_window_t id) {
    const auto it = Find(id);
    return it != windows_.end() ? *it : Adopt(id);
  }

  void Drop(xcb_window_t id) {
    const auto it = Find(id);
    if (it == windows_.end()) return;
    Forget(*it);
    windows_.erase(it);
  }

  void PlaceAbove(xcb_window_t id, xcb_window_t sibling) {
    const auto it = Find(id);
    if (it == windows_.end() || id == sibling) return;
    const TopWindow w = *it;
    windows_.erase(it);
    if (sibling == XCB_NONE) {
      windows_.insert(windows_.begin(), w);
      return;
    }
    // A sibling we do not know of: on top is the cautious place.
    const auto below = Find(sibling);
    windows_.insert(below == windows_.end() ? windows_.end() : below + 1, w);
  }

  template <typename Reply>
  bool Take(unsigned int& query, bool wait, Answer<Reply>& answer) {
    if (!query) return false;
    if (wait)
      Wait(c_, query, answer);
    else if (!xcb_poll_for_reply(c_, query, reinterpret_cast<void**>(&answer.reply), &answer.error))
      return false;
    query = 0;
    return true;
  }

  void Settle(TopWindow& w, bool wait) {
    if (Answer<xcb_get_window_attributes_reply_t> a; Take(w.classQuery, wait, a)) {
      // No answer: the window is gone, and its DestroyNotify is on the way.
      w.inputOnly = a && a->_class == XCB_WINDOW_CLASS_INPUT_ONLY;
      if (w.mapFromQuery || !a) w.mapped = a && a->map_state != XCB_MAP_STATE_UNMAPPED;
    }
    if (Answer<xcb_get_geometry_reply_t> g; Take(w.geometryQuery, wait, g) && g) {
      w.x = g->x;
      w.y = g->y;
      w.width = g->width;
      w.height = g->height;
      w.border = g->border_width;
    }
  }

  void Forget(TopWindow& w) {
    if (w.classQuery) xcb_discard_reply(c_, w.classQuery);
    if (w.geometryQuery) xcb_discard_reply(c_, w.geometryQuery);
    w.classQuery = w.geometryQuery = 0;
  }

  xcb_connection_t* c_;
  xcb_window_t root_;
  std::uint32_t baseMask_ = 0;
  std::uint32_t added_ = 0;
  unsigned int snapshot_ = 0;
  bool valid_ = false;
  int screenWidth_ = 0, screenHeight_ = 0;
  xcb_atom_t wmProtocols_ = XCB_NONE, wmDeleteWindow_ = XCB_NONE;
  std::vector<TopWindow> windows_;
};

class Target;

// Everything the WindowPixels of one program share: one event handler, one desktop model.
struct Shared {
  std::vector<Target*> targets;
  Desktop* desktop = nullptr;
};

Shared& Everyone() {
  static Shared shared;
  return shared;
}

int OnEvent(void* event, void* data);

// A point inside some shown subwindow of `group` (in the coordinates of the window that holds
// `group`), other than `skip`.
bool SubwindowAt(Fl_Group& group, const Fl_Widget* skip, int x, int y) {
  for (int i = 0; i < group.children(); ++i) {
    Fl_Widget* child = group.child(i);
    if (child == skip || !child->visible()) continue;
    if (Fl_Window* w = child->as_window()) {
      if (w->shown() && x >= w->x() && y >= w->y() && x < w->x() + w->w() && y < w->y() + w->h())
        return true;
    } else if (Fl_Group* g = child->as_group()) {
      if (SubwindowAt(*g, skip, x, y)) return true;
    }
  }
  return false;
}

// Magenta: what a slot holds when the server copied nothing into it.
constexpr TColor kNotCopied = 0x00FF00FF;

enum class Sight { kUnknown, kUnobscured, kPartlyObscured, kFullyObscured };

class Target {
 public:
  explicit Target(Fl_Window& window) : window_(window) {
    Shared& shared = Everyone();
    if (shared.targets.empty()) Fl::add_system_handler(OnEvent, nullptr);
    shared.targets.push_back(this);
  }

  ~Target() {
    Detach(true);
    Shared& shared = Everyone();
    std::erase(shared.targets, this);
    if (shared.targets.empty()) {
      Fl::remove_system_handler(OnEvent);
      delete shared.desktop;
      shared.desktop = nullptr;
    }
  }

  Target(const Target&) = delete;
  Target& operator=(const Target&) = delete;

  void Read(std::span<const Point> points, std::span<TColor> colours) {
    std::fill(colours.begin(), colours.end(), clUnreadable);
    const bool asked = Current() && Ask(points, colours);
    // Whatever changed before the server answered is in the event stream ahead of the
    // answers; while such news waits for FLTK, the answers may show another window.
    if (fl_display && NewsPending() && asked)
      std::fill(colours.begin(), colours.end(), clUnreadable);
  }

  void Write(Point at, TColor colour) {
    if (Current() && Readable(at)) Paint(at, colour);
    HandOnEvents();
  }

  void Apply(const XEvent& e) {
    if (!xid_) return;
    switch (e.type) {
      case VisibilityNotify:
        if (e.xvisibility.window != xid_) return;
        // Only a viewable window is told of its visibility.
        viewable_ = true;
        sight_ = e.xvisibility.state == VisibilityUnobscured          ? Sight::kUnobscured
                 : e.xvisibility.state == VisibilityPartiallyObscured ? Sight::kPartlyObscured
                                                                      : Sight::kFullyObscured;
        return;
      case UnmapNotify:
        if (Ours(e.xunmap.window)) viewable_ = false;
        return;
      case DestroyNotify:
        if (Ours(e.xdestroywindow.window)) viewable_ = false;
        if (e.xdestroywindow.window == frame_) Moved(true);
        return;
      case ConfigureNotify:
        if (Ours(e.xconfigure.window)) Moved(false);
        return;
      case GravityNotify:
        if (Ours(e.xgravity.window)) Moved(false);
        return;
      case ReparentNotify:
        if (Ours(e.xreparent.window)) Moved(true);
        return;
    }
  }

  // Events that reach FLTK only because we asked for them on our window.
  bool Foreign(const XEvent& e) const {
    if (!xid_ || e.xany.window != xid_) return false;
    if (e.type == VisibilityNotify) return added_ & XCB_EVENT_MASK_VISIBILITY_CHANGE;
    return IsStructureEvent(e.type) && (added_ & XCB_EVENT_MASK_STRUCTURE_NOTIFY);
  }

 private:
  bool Ours(xcb_window_t w) const { return w == xid_ || w == top_ || (frame_ && w == frame_); }

  void Moved(bool reparented) {
    originKnown_ = false;
    if (reparented) frame_ = 0;
  }

  // Follows FLTK re-creating the X window on hide and show.
  bool Current() {
    const xcb_window_t xid = fl_display ? fl_xid(&window_) : 0;
    if (xid != xid_) {
      Detach(false);
      if (xid) Attach(xid);
    }
    return xid_ && format_.Usable();
  }

  void Attach(xcb_window_t xid) {
    xcb_connection_t* c = Connection();
    Shared& shared = Everyone();
    if (!shared.desktop) shared.desktop = new Desktop(c, RootWindow(fl_display, fl_screen));
    xid_ = xid;
    top_ = fl_xid(window_.top_window());
    Answer<xcb_get_window_attributes_reply_t> before;
    Wait(c, xcb_get_window_attributes(c, xid_).sequence, before);
    if (!before) return;
    format_ = PixelFormat(c, before->visual);
    const auto twin = std::find_if(shared.targets.begin(), shared.targets.end(),
                                   [&](Target* t) { return t != this && t->xid_ == xid_; });
    if (twin != shared.targets.end()) {
      baseMask_ = (*twin)->baseMask_;
      added_ = (*twin)->added_;
    } else {
      // FLTK's own selection stays; we add to it.
      baseMask_ = before->your_event_mask;
      added_ = kWindowEvents & ~baseMask_;
      const std::uint32_t mask = baseMask_ | kWindowEvents;
      if (added_)
        Quietly(c, xcb_change_window_attributes_checked(c, xid_, XCB_CW_EVENT_MASK, &mask));
    }
    // Whether it shows now, asked after the selection so that no change falls in between.
    Answer<xcb_get_window_attributes_reply_t> after;
    Wait(c, xcb_get_window_attributes(c, xid_).sequence, after);
    viewable_ = after && after->map_state == XCB_MAP_STATE_VIEWABLE;
    sight_ = Sight::kUnknown;
  }

  void Detach(bool restore) {
    if (xid_ && fl_display) {
      xcb_connection_t* c = Connection();
      if (gc_) Quietly(c, xcb_free_gc_checked(c, gc_));
      if (slotGc_) Quietly(c, xcb_free_gc_checked(c, slotGc_));
      if (slots_) Quietly(c, xcb_free_pixmap_checked(c, slots_));
      const bool shared = std::any_of(Everyone().targets.begin(), Everyone().targets.end(),
                                      [&](Target* t) { return t != this && t->xid_ == xid_; });
      if (restore && added_ && !shared)
        Quietly(c, xcb_change_window_attributes_checked(c, xid_, XCB_CW_EVENT_MASK, &baseMask_));
      xcb_flush(c);
    }
    xid_ = top_ = frame_ = 0;
    baseMask_ = added_ = 0;
    format_ = PixelFormat();
    viewable_ = originKnown_ = false;
    sight_ = Sight::kUnknown;
    gc_ = 0;
    slots_ = slotGc_ = 0;
    slotCount_ = 0;
  }

  // Each readable point is copied by a request of its own into its own slot of a pixmap, the
  // slots first filled with a colour the program never shows; one image of the slots then
  // answers all of them.  A GetImage per point would cost the server two writes per answer
  // and wake us for nearly each of them.
  bool Ask(std::span<const Point> points, std::span<TColor> colours) {
    xcb_connection_t* c = Connection();
    Everyone().desktop->Collect();
    const int n = static_cast<int>(points.size());
    std::vector<bool> asked(points.size(), false);
    bool any = false;
    for (int i = 0; i < n; ++i) {
      if (!Readable(points[i])) continue;
      if (!any && !Slots(n)) return false;
      if (!any) {
        const xcb_rectangle_t all{0, 0, static_cast<std::uint16_t>(n), 1};
        Quietly(c, xcb_poly_fill_rectangle_checked(c, slots_, slotGc_, 1, &all));
      }
      Quietly(
          c, xcb_copy_area_checked(c, xid_, slots_, slotGc_, static_cast<std::int16_t>(points[i].x),
                                   static_cast<std::int16_t>(points[i].y),
                                   static_cast<std::int16_t>(i), 0, 1, 1));
      asked[i] = any = true;
    }
    if (!any) return false;
    Answer<xcb_get_image_reply_t> image;
    Wait(c,
         xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, slots_, 0, 0, static_cast<std::uint16_t>(n), 1,
                       ~0u)
             .sequence,
         image);
    if (!image) return true;
    const std::uint8_t* data = xcb_get_image_data(image.reply);
    const int length = xcb_get_image_data_length(image.reply);
    const int bytes = format_.Bytes();
    for (int i = 0; i < n; ++i) {
      if (!asked[i] || (i + 1) * bytes > length) continue;
      const TColor colour = format_.Decode(data + i * bytes, bytes);
      // Left as filled: the server copied nothing there.
      colours[i] = colour == kNotCopied ? clUnreadable : colour;
    }
    return true;
  }

  // A pixmap of at least `n` slots beside each other, and its GC; false when none can be made.
  bool Slots(int n) {
    if (slots_ && n <= slotCount_) return true;
    xcb_connection_t* c = Connection();
    if (slots_) {
      Quietly(c, xcb_free_gc_checked(c, slotGc_));
      Quietly(c, xcb_free_pixmap_checked(c, slots_));
      slots_ = slotGc_ = 0;
    }
    const int count = std::max(n, 16);
    const xcb_pixmap_t pixmap = xcb_generate_id(c);
    const xcb_gcontext_t gc = xcb_generate_id(c);
    const auto made = xcb_create_pixmap_checked(c, static_cast<std::uint8_t>(format_.Depth()),
                                                pixmap, xid_, static_cast<std::uint16_t>(count), 1);
    // Copies include what subwindows show, as the screen does; they report no exposures.
    const std::uint32_t values[] = {format_.Encode(kNotCopied),
                                    XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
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
    slotCount_ = count;
    return true;
  }

  void Paint(Point at, TColor colour) {
    xcb_connection_t* c = Connection();
    const std::uint32_t pixel = format_.Encode(colour);
    if (!gc_) {
      gc_ = xcb_generate_id(c);
      const std::uint32_t values[] = {pixel, 0};
      Quietly(c, xcb_create_gc_checked(c, gc_, xid_, XCB_GC_FOREGROUND | XCB_GC_GRAPHICS_EXPOSURES,
                                       values));
      gcPixel_ = pixel;
    } else if (pixel != gcPixel_) {
      Quietly(c, xcb_change_gc_checked(c, gc_, XCB_GC_FOREGROUND, &pixel));
      gcPixel_ = pixel;
    }
    const xcb_point_t point{static_cast<std::int16_t>(at.x), static_cast<std::int16_t>(at.y)};
    Quietly(c, xcb_poly_point_checked(c, XCB_COORD_MODE_ORIGIN, xid_, gc_, 1, &point));
    xcb_flush(c);
  }

  // Whether the window shows its own content at `p`, as far as events have told.
  bool Readable(Point p) {
    if (!viewable_ || sight_ == Sight::kFullyObscured) return false;
    if (p.x < 0 || p.y < 0 || p.x >= window_.w() || p.y >= window_.h()) return false;
    // An exposed area holds someone else's pixels until FLTK has drawn it again.
    if (window_.damage() & FL_DAMAGE_EXPOSE) return false;
    if (sight_ == Sight::kUnobscured) return true;
    Desktop& desktop = *Everyone().desktop;
    if (!frame_ && !FindFrame()) return false;
    if (!desktop.Shows(frame_)) return false;
    if (originKnown_ && Offset() != offset_) originKnown_ = false;
    if (!originKnown_ && !FindOrigin()) return false;
    const int x = originX_ + p.x, y = originY_ + p.y;
    return desktop.OnScreen(x, y) && !desktop.Covered(frame_, x, y) && !HiddenInOwnWindows(p);
  }

  // The root child that holds our window: the window manager's frame, or the top-level.
  bool FindFrame() {
    xcb_connection_t* c = Connection();
    const xcb_window_t root = Everyone().desktop->Root();
    xcb_window_t w = top_ ? top_ : xid_;
    for (int depth = 0; depth < 64; ++depth) {
      Answer<xcb_query_tree_reply_t> tree;
      Wait(c, xcb_query_tree(c, w).sequence, tree);
      if (!tree || tree->parent == XCB_NONE) return false;
      if (tree->parent == root) {
        frame_ = w;
        return true;
      }
      w = tree->parent;
    }
    return false;
  }

  bool FindOrigin() {
    xcb_connection_t* c = Connection();
    Answer<xcb_translate_coordinates_reply_t> at;
    Wait(c, xcb_translate_coordinates(c, xid_, Everyone().desktop->Root(), 0, 0).sequence, at);
    if (!at || !at->same_screen) return false;
    originX_ = at->dst_x;
    originY_ = at->dst_y;
    offset_ = Offset();
    originKnown_ = true;
    return true;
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
  bool HiddenInOwnWindows(Point p) const {
    Fl_Window* w = &window_;
    int x = p.x, y = p.y;
    while (w->parent()) {
      Fl_Window* outer = w->window();
      if (!outer) return true;
      x += w->x();
      y += w->y();
      if (x < 0 || y < 0 || x >= outer->w() || y >= outer->h()) return true;
      if (SubwindowAt(*outer, w, x, y)) return true;
      w = outer;
    }
    return false;
  }

  struct Scan {
    const Target* target;
    Window root;
    bool found;
  };

  static Bool Relevant(Display*, XEvent* e, XPointer data) {
    Scan& scan = *reinterpret_cast<Scan*>(data);
    const Window w = e->xany.window;
    const Target& t = *scan.target;
    if (IsStructureEvent(e->type) && (w == scan.root || w == t.xid_ || w == t.top_))
      scan.found = true;
    if ((e->type == VisibilityNotify || e->type == Expose) && w == t.xid_) scan.found = true;
    return False;
  }

  // Looks through the events that have arrived but not been handled yet, and leaves them all
  // in the queue.  This also moves the events XCB read while we waited for answers into
  // Xlib's queue, where FLTK looks for them; left with XCB, they would wait for the next
  // traffic on the connection.
  bool NewsPending() const {
    // One look at the connection; XCheckIfEvent alone would read it twice.
    if (XEventsQueued(fl_display, QueuedAfterReading) == 0) return false;
    Scan scan{this, RootWindow(fl_display, fl_screen), false};
    XEvent unused;
    XCheckIfEvent(fl_display, &unused, &Target::Relevant, reinterpret_cast<XPointer>(&scan));
    return scan.found;
  }

  static void HandOnEvents() {
    if (fl_display) XEventsQueued(fl_display, QueuedAfterReading);
  }

  Fl_Window& window_;
  xcb_window_t xid_ = 0;
  xcb_window_t top_ = 0;
  xcb_window_t frame_ = 0;
  std::uint32_t baseMask_ = 0;
  std::uint32_t added_ = 0;
  PixelFormat format_;
  bool viewable_ = false;
  Sight sight_ = Sight::kUnknown;
  bool originKnown_ = false;
  int originX_ = 0, originY_ = 0;
  Point offset_{0, 0};
  xcb_gcontext_t gc_ = 0;
  std::uint32_t gcPixel_ = 0;
  xcb_pixmap_t slots_ = 0;
  xcb_gcontext_t slotGc_ = 0;
  int slotCount_ = 0;
};

int OnEvent(void* event, void*) {
  const XEvent& e = *static_cast<const XEvent*>(event);
  Shared& shared = Everyone();
  bool foreign = false;
  if (shared.desktop) {
    shared.desktop->Apply(e);
    foreign = shared.desktop->Foreign(e);
  }
  for (Target* t : shared.targets) {
    t->Apply(e);
    foreign = t->Foreign(e) || foreign;
  }
  // Events FLTK asked for go on to FLTK.
  return foreign ? 1 : 0;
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

void WindowPixels::ReadPixels(std::span<const Point> points, std::span<TColor> colours) {
  const std::size_t n = std::min(points.size(), colours.size());
  state_->Read(points.first(n), colours.first(n));
}

}  // namespace tamblor
