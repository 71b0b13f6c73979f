#include "platform/label.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <array>
#include <cmath>
#include <map>
#include <utility>
#include <vector>

#include "platform/colours.h"
#include "platform/event_loop.h"
#include "platform/text.h"

namespace tamblor {

struct LabelView : Fl_Widget {
  explicit LabelView(TLabel& owner) : Fl_Widget(0, 0, 0, 0), owner(owner) {}

  void draw() override {
    ++owner.paints_;
    fl_color(FlColour(owner.Color()));
    fl_rectf(x(), y(), w(), h());
    if (owner.utf8_.empty()) return;
    owner.Resolve();
    fl_font(owner.face_, owner.size_);
    fl_color(FlColour(owner.resolvedFont_.Color));
    fl_draw(owner.utf8_.c_str(), x(), y() + fl_height() - fl_descent());
  }

  TLabel& owner;
};

namespace {

// Captions may change at every tick of a 1 ms timer; the screen shows them at most once per
// frame, never more than a frame late, as frame work of the loop's clock: the paint goes out
// just before the requests of the tick's handlers, so that the X server wakes once for both.
void PaintPending(void*);

struct Painter {
  std::vector<Fl_Widget*> pending;
  FrameWork frame{PaintPending, nullptr};
};

Painter& ThePainter() {
  static Painter painter;
  return painter;
}

void PaintPending(void*) {
  Painter& painter = ThePainter();
  for (Fl_Widget* view : painter.pending) view->redraw();
  painter.pending.clear();
}

void PaintSoon(Fl_Widget& view) {
  Painter& painter = ThePainter();
  if (std::find(painter.pending.begin(), painter.pending.end(), &view) == painter.pending.end())
    painter.pending.push_back(&view);
  painter.frame.Soon();
}

}  // namespace

// Xft advances by whole pixels and adds the advances up, so a text's width is the sum of its
// characters'.  Captions change at every tick; the widths of the printable ASCII characters
// that counters show are taken once per face and size.
struct LabelMetrics {
  int height = 0;
  std::array<double, 128> ascii{};
};

namespace {

const LabelMetrics& MetricsOf(Fl_Font face, int size) {
  static std::map<std::pair<Fl_Font, int>, LabelMetrics> known;
  auto [entry, fresh] = known.try_emplace({face, size});
  if (fresh) {
    fl_font(face, size);
    entry->second.height = fl_height();
    for (unsigned int c = ' '; c < 127; ++c) entry->second.ascii[c] = fl_width(c);
  }
  return entry->second;
}

double TextWidth(Fl_Font face, int size, const LabelMetrics& metrics, const std::string& utf8) {
  double width = 0;
  for (const unsigned char c : utf8) {
    if (c < ' ' || c >= 127) {
      fl_font(face, size);
      return fl_width(utf8.c_str());
    }
    width += metrics.ascii[c];
  }
  return width;
}

}  // namespace

TLabel::TLabel() = default;

TLabel::~TLabel() {
  std::erase(ThePainter().pending, &Widget());
}

void TLabel::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  utf8_ = Cp1252ToUtf8(caption);
  AutoSize();
  PaintSoon(view());
}

void TLabel::Resolve() {
  const TFont& font = Font();
  if (metrics_ && font == resolvedFont_) return;
  resolvedFont_ = font;
  face_ = font.Face();
  size_ = font.Size();
  metrics_ = &MetricsOf(face_, size_);
}

void TLabel::AutoSize() {
  Resolve();
  const int width = static_cast<int>(std::ceil(TextWidth(face_, size_, *metrics_, utf8_)));
  if (width != Width() || metrics_->height != Height())
    SetBounds(Left(), Top(), width, metrics_->height);
}

void TLabel::Refresh() {
  AutoSize();
  TControl::Refresh();
}

void TLabel::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  if (property.name == "Caption")
    SetCaption(property.value.Text());
  else
    TControl::SetProperty(property, context);
}

}  // namespace tamblor
