/*
 * Implements controls, a timer and menus that form definitions describe, on top of FLTK.
 * Properties arrive one by one through SetProperty, where a class handles its own names and passes
 * the rest to its base, until TComponent throws DefinitionFault. Controls form a tree: a child is
 * placed relative to its parent and can inherit font and colour from it, so Refresh runs down the
 * tree. User events come back from FLTK through callbacks and reach the handlers through Dispatch.
 * Pictures are built in Loaded, the menu array at the first MenuArray call.
 */
#include "platform/components.h"

#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <map>

#include "core/circle.h"
#include "platform/fonts.h"
#include "platform/pictures.h"
#include "platform/text.h"

namespace tamblor {

namespace {

// Built on first use, so it exists however early a report is installed or needed. An empty
// function means that none is installed.
ExceptionReport& InstalledReport() {
  static ExceptionReport report;
  return report;
}

void Report(const std::string& message) {
  if (const ExceptionReport& report = InstalledReport())
    report(message);
  else
    std::fprintf(stderr, "%s\n", message.c_str());
}

}  // namespace

void SetExceptionReport(ExceptionReport report) {
  InstalledReport() = std::move(report);
}

// Keeps an exception from unwinding through the FLTK callback that led to the handler. An empty
// event does nothing, so callers need no check of their own.
void Dispatch(const TNotifyEvent& event, TObject* sender) {
  if (!event) return;
  try {
    event(sender);
  } catch (const std::exception& exception) {
    Report(exception.what());
  } catch (...) {
    Report("Unbekannte Ausnahme");
  }
}

// ---- TComponent

void TComponent::SetProperty(const PropertyEntry& property, DefinitionContext&) {
  UnknownProperty(property);
}

void TComponent::Insert(TComponent& child) {
  throw DefinitionFault(std::string(ClassName()) + " cannot hold " + child.ClassName());
}

void TComponent::UnknownProperty(const PropertyEntry& property) const {
  throw DefinitionFault("unknown property '" + property.name + "' of " + ClassName());
}

// ---- fonts and colours

namespace {

struct NamedColour {
  const char* name;
  TColor colour;
};

constexpr NamedColour kColours[] = {
    {"clBlack", clBlack},        {"clWhite", clWhite},        {"clSilver", clSilver},
    {"clBlue", clBlue},          {"clTeal", clTeal},          {"clYellow", clYellow},
    {"clRed", 0x000000FF},       {"clGray", 0x00808080},      {"clNavy", 0x00800000},
    {"clWindowText", clBlack},   {"clBtnFace", clSilver},     {"clWindow", clWhite},
    {"clBtnShadow", 0x00808080}, {"clBtnHighlight", clWhite},
};

// The flat colours that frame a bevel.
constexpr TColor kShadow = 0x00808080;
constexpr TColor kHighlight = clWhite;

}  // namespace

TColor ColourNamed(const std::string& name) {
  for (const auto& entry : kColours)
    if (name == entry.name) return entry.colour;
  throw DefinitionFault("unknown colour '" + name + "'");
}

// TColor keeps red in the lowest byte and blue in the third: clNavy, 0x00800000, becomes red 0,
// green 0, blue 128.
Fl_Color FlColour(TColor colour) {
  return fl_rgb_color(colour & 0xFF, (colour >> 8) & 0xFF, (colour >> 16) & 0xFF);
}

// Answers false for a name it does not know, so that the control can raise the fault under its own
// class name.
bool TFont::SetProperty(const PropertyEntry& property) {
  if (property.name == "Font.Name") {
    Name = property.value.Text();
  } else if (property.name == "Font.Height") {
    Height = property.value.Integer();
    if (Height == 0) throw DefinitionFault("font height 0");
  } else if (property.name == "Font.Color") {
    Color = ColourNamed(property.value.Name());
  } else if (property.name == "Font.Style") {
    // The list replaces the old style: fsBold and fsItalic together give 3, an empty list leaves
    // 0.
    Style = 0;
    for (const auto& member : property.value.Members()) {
      if (member == "fsBold")
        Style |= fsBold;
      else if (member == "fsItalic")
        Style |= fsItalic;
      else
        throw DefinitionFault("unsupported font style '" + member + "'");
    }
  } else {
    return false;
  }
  return true;
}

Fl_Font TFont::Face() const {
  return FontFace(Name, Style & fsBold, Style & fsItalic);
}

// ---- TControl

namespace {

const TFont& DefaultFont() {
  static const TFont font;
  return font;
}

// Hides a widget and repaints only the area it covered: FLTK's own hide() repaints the whole
// parent window, which would wipe what has been painted onto it.
void HideRepaintingItsArea(Fl_Widget& widget) {
  if (!widget.visible()) return;
  const bool hadFocus = Fl::focus() == &widget;
  widget.clear_visible();
  if (Fl_Window* window = widget.window())
    window->damage(FL_DAMAGE_ALL, widget.x(), widget.y(), widget.w(), widget.h());
  // clear_visible() only changes a flag, unlike hide(), so the focus has to be taken away here.
  if (hadFocus) Fl::focus(nullptr);
}

}  // namespace

// The old area is marked for repainting before the move, while the widget still has its old place;
// otherwise its image would stay behind on the parent. Negative sizes become 0.
void TControl::SetBounds(int left, int top, int width, int height) {
  if (Fl_Window* window = Widget().window(); window && visible_)
    window->damage(FL_DAMAGE_ALL, Widget().x(), Widget().y(), Widget().w(), Widget().h());
  left_ = left;
  top_ = top;
  width_ = std::max(width, 0);
  height_ = std::max(height, 0);
  Place();
  Widget().redraw();
}

// FLTK wants window coordinates here: with a parent origin of 100, a Left of 8 gives x 108.
void TControl::Place() {
  const int x = parent_ ? parent_->ChildOriginX() + left_ : left_;
  const int y = parent_ ? parent_->ChildOriginY() + top_ : top_;
  Widget().resize(x, y, width_, height_);
}

void TControl::SetVisible(bool visible) {
  if (visible == visible_) return;
  visible_ = visible;
  if (visible)
    Widget().show();
  else
    HideRepaintingItsArea(Widget());
}

// Moves the widget from one group to the other; the entry in the new parent's controls_ is made by
// TWinControl::Insert, not here. Null only detaches. Refresh comes last because the inherited font
// and colour may differ under the new parent.
void TControl::SetParent(TWinControl* parent) {
  if (parent_ == parent) return;
  if (parent_) parent_->RemoveControl(*this);
  parent_ = parent;
  if (parent_) {
    parent_->Group().add(Widget());
    Place();
    Refresh();
  }
}

// The nearest font set on the way up the parents wins, else the default. It is looked up at each
// call, so a parent's change needs no copying to its children.
const TFont& TControl::Font() const {
  if (ownFont_) return *ownFont_;
  return parent_ ? parent_->Font() : DefaultFont();
}

TColor TControl::Color() const {
  if (ownColour_) return *ownColour_;
  return parent_ ? parent_->Color() : clSilver;
}

void TControl::Refresh() {
  Widget().redraw();
}

void TControl::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  const auto& name = property.name;
  const auto& value = property.value;
  if (name == "Left") {
    SetBounds(value.Integer(), top_, width_, height_);
  } else if (name == "Top") {
    SetBounds(left_, value.Integer(), width_, height_);
  } else if (name == "Width") {
    SetBounds(left_, top_, value.Integer(), height_);
  } else if (name == "Height") {
    SetBounds(left_, top_, width_, value.Integer());
  } else if (name == "Visible") {
    SetVisible(value.Boolean());
  } else if (name == "Color") {
    ownColour_ = ColourNamed(value.Name());
    Refresh();
  } else if (name.starts_with("Font.")) {
    // The first font property copies the inherited font, so the parts left unset keep the values
    // of that moment. From then on, changes to the parent's font no longer reach this control.
    if (!ownFont_) ownFont_ = Font();
    if (!ownFont_->SetProperty(property)) UnknownProperty(property);
    Refresh();
  } else {
    TComponent::SetProperty(property, context);
  }
}

// ---- TWinControl

void TWinControl::Insert(TComponent& child) {
  auto* control = dynamic_cast<TControl*>(&child);
  // TComponent::Insert throws, so control is not null below.
  if (!control) TComponent::Insert(child);
  control->SetParent(this);
  controls_.push_back(control);
}

// Unlinks the control from the FLTK group and from the list, but does not delete it.
void TWinControl::RemoveControl(TControl& control) {
  Group().remove(control.Widget());
  std::erase(controls_, &control);
}

// Without an override on the way up to take it, the result is dropped at the control that has no
// parent.
void TWinControl::TakeModalResult(int result) {
  if (TWinControl* parent = Parent()) parent->TakeModalResult(result);
}

void TWinControl::Refresh() {
  TControl::Refresh();
  for (TControl* control : controls_) control->Refresh();
}

// ---- TShape

struct TShape::View : Fl_Widget {
  explicit View(TShape& owner) : Fl_Widget(0, 0, 0, 0), owner(owner) {}

  void draw() override {
    fl_color(FlColour(owner.Color()));
    fl_rectf(x(), y(), w(), h());
    if (owner.Shape == stRectangle) {
      fl_color(FlColour(owner.PenColor));
      fl_rectf(x(), y(), w(), h());
      fl_color(FlColour(owner.BrushColor));
      // One pixel less on each side leaves the pen colour standing as a frame.
      fl_rectf(x() + 1, y() + 1, w() - 2, h() - 2);
      return;
    }
    const int diameter = std::min(w(), h());
    // The rows depend only on the diameter, so they are kept between draws until it changes.
    if (rows.size() != static_cast<std::size_t>(diameter)) rows = CircleRows(diameter);
    // The circle is centred along the longer side: 20 by 12 gives diameter 12, offset 4 from the
    // left and 0 from the top.
    const int left = x() + (w() - diameter) / 2;
    const int top = y() + (h() - diameter) / 2;
    for (int row = 0; row < diameter; ++row) {
      const CircleRow& span = rows[row];
      if (span.first > span.last) continue;
      // The whole span is painted with the pen, then its inner part with the brush, which leaves
      // the outline at both ends. A row with no inner part stays all pen.
      fl_color(FlColour(owner.PenColor));
      fl_rectf(left + span.first, top + row, span.last - span.first + 1, 1);
      if (span.fillFirst > span.fillLast) continue;
      fl_color(FlColour(owner.BrushColor));
      fl_rectf(left + span.fillFirst, top + row, span.fillLast - span.fillFirst + 1, 1);
    }
  }

  TShape& owner;
  std::vector<CircleRow> rows;
};

TShape::TShape() : view_(std::make_unique<View>(*this)) {}
TShape::~TShape() = default;
Fl_Widget& TShape::Widget() {
  return *view_;
}

void TShape::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  if (property.name == "Shape") {
    Shape = NamedValue<TShapeType>(property.value,
                                   {{"stCircle", stCircle}, {"stRectangle", stRectangle}}, "shape");
  } else if (property.name == "Pen.Color") {
    PenColor = ColourNamed(property.value.Name());
  } else if (property.name == "Brush.Color") {
    BrushColor = ColourNamed(property.value.Name());
  } else {
    TControl::SetProperty(property, context);
  }
  Refresh();
}

// ---- TLabel

struct TLabel::View : Fl_Widget {
  explicit View(TLabel& owner) : Fl_Widget(0, 0, 0, 0), owner(owner) {}

  void draw() override {
    fl_color(FlColour(owner.Color()));
    fl_rectf(x(), y(), w(), h());
    if (owner.utf8_.empty()) return;
    const TFont& font = owner.Font();
    fl_font(font.Face(), font.Size());
    fl_color(FlColour(font.Color));
    // fl_draw takes the baseline, not the top: a font height of 14 with a descent of 3 puts it 11
    // below y.
    fl_draw(owner.utf8_.c_str(), x(), y() + fl_height() - fl_descent());
  }

  TLabel& owner;
};

TLabel::TLabel() : view_(std::make_unique<View>(*this)) {}
TLabel::~TLabel() = default;
Fl_Widget& TLabel::Widget() {
  return *view_;
}

void TLabel::SetCaption(const std::string& caption) {
  if (caption == caption_) return;
  caption_ = caption;
  utf8_ = Cp1252ToUtf8(caption);
  AutoSize();
  view_->redraw();
}

// The font must be selected before fl_width and fl_height can measure with it. The width is
// rounded up, 40.2 to 41, so that the text fits. SetBounds is called only on a real change, since
// it also makes the parent repaint the old area.
void TLabel::AutoSize() {
  const TFont& font = Font();
  fl_font(font.Face(), font.Size());
  const int width = static_cast<int>(std::ceil(fl_width(utf8_.c_str())));
  if (width != Width() || fl_height() != Height()) SetBounds(Left(), Top(), width, fl_height());
}

// The own or inherited font may have changed, and with it the size of the text.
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

// ---- TButton

struct TButton::View : Fl_Button {
  explicit View(TButton& owner) : Fl_Button(0, 0, 0, 0), owner(owner) {
    // The void pointer is made from a TButton pointer and must be cast back to that same type.
    callback([](Fl_Widget*, void* button) { static_cast<TButton*>(button)->Click(); }, &owner);
    box(FL_UP_BOX);
    down_box(FL_DOWN_BOX);
  }

  void draw() override {
    const TFont& font = owner.Font();
    labelfont(font.Face());
    labelsize(font.Size());
    labelcolor(FlColour(font.Color));
    // The face stays silver, whatever Color the button has.
    color(FlColour(clSilver));
    Fl_Button::draw();
  }

  TButton& owner;
};

TButton::TButton() : view_(std::make_unique<View>(*this)) {}
TButton::~TButton() = default;
Fl_Widget& TButton::Widget() {
  return *view_;
}

void TButton::SetCaption(const std::string& caption) {
  caption_ = caption;
  utf8_ = Cp1252ToUtf8(caption);
  // FLTK stores the pointer without copying, so utf8_ must outlive this use and the label is set
  // again whenever the string changes.
  view_->label(utf8_.c_str());
  view_->redraw();
}

void TButton::Click() {
  if (ModalResult != mrNone && Parent()) Parent()->TakeModalResult(ModalResult);
  Dispatch(OnClick, this);
}

void TButton::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  const auto& name = property.name;
  if (name == "Caption") {
    SetCaption(property.value.Text());
  } else if (name == "TabOrder") {
    TabOrder = property.value.Integer();
  } else if (name == "Default") {
    Default = property.value.Boolean();
    // Zero takes the shortcut away again.
    view_->shortcut(Default ? FL_Enter : 0);
  } else if (name == "ModalResult") {
    ModalResult = property.value.Integer();
  } else if (name == "OnClick") {
    OnClick = context.Handler(property.value.Name());
  } else {
    TControl::SetProperty(property, context);
  }
}

// ---- TPanel

namespace {

// The second pair of lines is drawn over the first, so the top-right and bottom-left corner pixels
// take the bottomRight colour.
void Frame(int x, int y, int w, int h, TColor topLeft, TColor bottomRight) {
  fl_color(FlColour(topLeft));
  fl_xyline(x, y, x + w - 1);
  fl_yxline(x, y, y + h - 1);
  fl_color(FlColour(bottomRight));
  fl_xyline(x, y + h - 1, x + w - 1);
  fl_yxline(x + w - 1, y, y + h - 1);
}

// Draws one ring and shrinks the rectangle to what lies inside it, ready for the next ring. Two
// bevels on 100 by 40 at (0, 0) leave 96 by 36 at (2, 2); bvNone changes nothing.
void Bevel(TPanelBevel bevel, int& x, int& y, int& w, int& h) {
  if (bevel == bvNone) return;
  const bool raised = bevel == bvRaised;
  Frame(x, y, w, h, raised ? kHighlight : kShadow, raised ? kShadow : kHighlight);
  x += 1;
  y += 1;
  w -= 2;
  h -= 2;
}

}  // namespace

struct TPanel::View : Fl_Group {
  explicit View(TPanel& owner) : Fl_Group(0, 0, 0, 0), owner(owner) {
    // Fl_Group's constructor makes the group current; without end(), widgets created later would
    // be added to it automatically.
    end();
    // Without a resizable, FLTK moves the children along with the panel but does not stretch them.
    resizable(nullptr);
  }

  void draw() override {
    // If only children are damaged, the background is left alone: filling it would wipe out
    // children that draw_children() then does not redraw.
    if (damage() & ~FL_DAMAGE_CHILD) {
      int x0 = x(), y0 = y(), w0 = w(), h0 = h();
      Bevel(owner.BevelOuter, x0, y0, w0, h0);
      Bevel(owner.BevelInner, x0, y0, w0, h0);
      fl_color(FlColour(owner.Color()));
      fl_rectf(x0, y0, w0, h0);
    }
    draw_children();
  }

  TPanel& owner;
};

TPanel::TPanel() : view_(std::make_unique<View>(*this)) {}
TPanel::~TPanel() = default;
Fl_Widget& TPanel::Widget() {
  return *view_;
}
Fl_Group& TPanel::Group() {
  return *view_;
}
// A panel is no FLTK window, so its children use the coordinates of the window around it. The
// bevels do not shift the origin.
int TPanel::ChildOriginX() {
  return view_->x();
}
int TPanel::ChildOriginY() {
  return view_->y();
}

namespace {

TPanelBevel BevelNamed(const Value& value) {
  return NamedValue<TPanelBevel>(
      value, {{"bvNone", bvNone}, {"bvLowered", bvLowered}, {"bvRaised", bvRaised}}, "bevel");
}

}  // namespace

void TPanel::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  const auto& name = property.name;
  if (name == "BevelInner") {
    BevelInner = BevelNamed(property.value);
  } else if (name == "BevelOuter") {
    BevelOuter = BevelNamed(property.value);
  } else if (name == "TabOrder") {
    TabOrder = property.value.Integer();
  } else if (name == "Caption") {
    // An empty caption is accepted because it asks for nothing to be drawn.
    if (!property.value.Text().empty()) throw DefinitionFault("panel captions are not supported");
  } else {
    TControl::SetProperty(property, context);
  }
  Refresh();
}

// ---- TImage

struct TImage::View : Fl_Widget {
  View() : Fl_Widget(0, 0, 0, 0) {}

  void draw() override {
    if (shown) shown->draw(x(), y(), w(), h());
  }

  const char* const* xpm = nullptr;
  // What draw() paints; null until Loaded has built it from xpm.
  std::unique_ptr<Fl_Image> shown;
};

TImage::TImage() : view_(std::make_unique<View>()) {}
TImage::~TImage() = default;
Fl_Widget& TImage::Widget() {
  return *view_;
}

void TImage::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  if (property.name == "Picture")
    view_->xpm = PictureNamed(property.value.Text());
  else if (property.name == "Stretch")
    Stretch = property.value.Boolean();
  else
    TControl::SetProperty(property, context);
}

// Waits for the end of the definition because Stretch, the size and the colour may come after
// Picture. Setting one of them later does not rebuild the image. Without a picture the control
// draws nothing.
void TImage::Loaded() {
  if (!view_->xpm) return;
  Fl_Pixmap pixmap(view_->xpm);
  // The control's colour is given to the pixmap's transparent pixels. Both objects here are local,
  // so the view keeps a copy of its own.
  Fl_RGB_Image picture(&pixmap, FlColour(Color()));
  // FLTK's copy() of an RGB image samples the nearest source pixel.
  view_->shown.reset(Stretch ? picture.copy(Width(), Height()) : picture.copy());
  Refresh();
}

// ---- TTimer

TTimer::~TTimer() {
  // A pending timeout holds a bare pointer to this timer and would otherwise call Tick on a
  // destroyed object.
  Fl::remove_timeout(Tick, this);
}

void TTimer::SetEnabled(bool enabled) {
  if (enabled == enabled_) return;
  enabled_ = enabled;
  Fl::remove_timeout(Tick, this);
  if (enabled_) {
    deadline_ = std::chrono::steady_clock::now() + std::chrono::milliseconds(interval_);
    Schedule();
  }
}

// A running timer starts a full new interval from now. Clearing enabled_ first gets SetEnabled
// past its check for an unchanged state. Negative values become 0.
void TTimer::SetInterval(int milliseconds) {
  interval_ = std::max(milliseconds, 0);
  if (enabled_) {
    enabled_ = false;
    SetEnabled(true);
  }
}

void TTimer::Schedule() {
  // With interval 0 the timer may be enabled but does not tick.
  if (interval_ == 0) return;
  const auto wait = deadline_ - std::chrono::steady_clock::now();
  // The wait is counted from a fixed deadline, so small delays do not add up. FLTK takes seconds,
  // 250 ms being 0.25, and a deadline already past gives 0.
  Fl::add_timeout(std::max(std::chrono::duration<double>(wait).count(), 0.0), Tick, this);
}

void TTimer::Tick(void* data) {
  auto& timer = *static_cast<TTimer*>(data);
  // The next deadline is due one interval after this one, but never in the past: a stall
  // costs ticks instead of bringing a burst of them.
  const auto now = std::chrono::steady_clock::now();
  // With an interval of 100, a tick due at 1000 but run at 1030 sets the next to 1100; run at
  // 1350, it sets 1350 instead of 1100.
  timer.deadline_ = std::max(timer.deadline_ + std::chrono::milliseconds(timer.interval_), now);
  // Scheduled before the handler runs, so that a handler which disables the timer or changes its
  // interval removes this timeout too.
  timer.Schedule();
  Dispatch(timer.OnTimer, &timer);
}

void TTimer::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  if (property.name == "Interval")
    SetInterval(property.value.Integer());
  else if (property.name == "Enabled")
    SetEnabled(property.value.Boolean());
  else if (property.name == "OnTimer")
    OnTimer = context.Handler(property.value.Name());
  else
    TComponent::SetProperty(property, context);
}

// ---- menus

namespace {

// The first label type number that FLTK leaves free for programs; MenuArray ties it to the two
// functions below.
constexpr Fl_Labeltype kLineLabel = FL_FREE_LABELTYPE;

// A separator item is drawn as an etched line across the menu.
void DrawLine(const Fl_Label*, int x, int y, int w, int h, Fl_Align) {
  // Dark above light looks etched: with y 100 and h 10 the lines lie at 105 and 106.
  const int middle = y + h / 2;
  fl_color(FlColour(kShadow));
  fl_xyline(x, middle, x + w - 1);
  fl_color(FlColour(kHighlight));
  fl_xyline(x, middle + 1, x + w - 1);
}

// The height covers the two drawn lines, and the width of 1 leaves the menu's width to the other
// items.
void MeasureLine(const Fl_Label*, int& w, int& h) {
  w = 1;
  h = 2;
}

void MenuItemPicked(Fl_Widget*, void* item) {
  static_cast<TMenuItem*>(item)->Click();
}

}  // namespace

void TMenuItem::SetChecked(bool checked) {
  checked_ = checked;
  // Before the array is built menu_ is null, and Build picks up checked_ itself.
  if (menu_) menu_->Changed();
}

void TMenuItem::Click() {
  // FLTK flips a toggle item's mark itself; here the mark changes only by the handler.
  if (menu_) menu_->Changed();
  // Runs after the marks are restored; if the handler calls SetChecked, that updates the array
  // again.
  Dispatch(OnClick, this);
}

void TMenuItem::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  if (property.name == "Caption") {
    caption_ = property.value.Text();
    utf8_ = Cp1252ToUtf8(caption_);
  } else if (property.name == "Checked") {
    SetChecked(property.value.Boolean());
  } else if (property.name == "OnClick") {
    OnClick = context.Handler(property.value.Name());
  } else {
    TComponent::SetProperty(property, context);
  }
}

void TMenuItem::Insert(TComponent& child) {
  auto* item = dynamic_cast<TMenuItem*>(&child);
  // The base throws for anything but a menu item, so no null pointer enters the list.
  if (!item) TComponent::Insert(child);
  items_.push_back(item);
}

void TMainMenu::Insert(TComponent& child) {
  auto* item = dynamic_cast<TMenuItem*>(&child);
  if (!item) TComponent::Insert(child);
  items_.push_back(item);
}

// Flattens the tree into FLTK's layout, where an entry without text ends each level. A File menu
// with Open and Exit becomes File, Open, Exit, end; MenuArray adds the end of the bar itself. The
// entries point into the items, which must outlive the array.
void TMainMenu::Build(const std::vector<TMenuItem*>& items) {
  for (TMenuItem* item : items) {
    item->menu_ = this;
    Fl_Menu_Item entry{};
    entry.text = item->utf8_.c_str();
    if (!item->items_.empty()) {
      entry.flags = FL_SUBMENU;
      array_.push_back(entry);
      Build(item->items_);
      array_.push_back(Fl_Menu_Item{});
      continue;
    }
    if (item->IsLine()) {
      // An inactive entry cannot be picked, so it needs no callback.
      entry.flags = FL_MENU_INACTIVE;
      entry.labeltype_ = kLineLabel;
    } else {
      entry.callback_ = MenuItemPicked;
      entry.user_data_ = item;
      entry.flags = item->checked_ ? FL_MENU_TOGGLE | FL_MENU_VALUE : 0;
    }
    array_.push_back(entry);
  }
}

// Builds once and then returns the same array; the final entry makes it non-empty even without
// items. Items inserted after the first call do not appear.
const Fl_Menu_Item* TMainMenu::MenuArray() {
  if (array_.empty()) {
    Fl::set_labeltype(kLineLabel, DrawLine, MeasureLine);
    Build(items_);
    array_.push_back(Fl_Menu_Item{});
  }
  return array_.data();
}

void TMainMenu::Changed() {
  for (Fl_Menu_Item& entry : array_) {
    auto* item = static_cast<TMenuItem*>(entry.user_data_);
    // Submenu titles, lines and end entries carry no item and keep their flags, on which the
    // array's structure depends.
    if (!item || entry.callback_ != MenuItemPicked) continue;
    // An item that was ever checked keeps its check box, marked or empty.
    if (item->checked_ || (entry.flags & FL_MENU_TOGGLE))
      entry.flags = FL_MENU_TOGGLE | (item->checked_ ? FL_MENU_VALUE : 0);
  }
}

}  // namespace tamblor
