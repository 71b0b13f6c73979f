#pragma once

#include <FL/Fl_Button.H>
#include <FL/Fl_Group.H>
#include <FL/Fl_Menu_Item.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Widget.H>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/colour.h"
#include "platform/form_definition.h"

namespace tamblor {

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

class TComponent;

// What a component needs of its form while a definition is applied to it.
class DefinitionContext {
 public:
  virtual ~DefinitionContext() = default;
  virtual TNotifyEvent Handler(const std::string& name) = 0;
  virtual TComponent& Component(const std::string& name) = 0;
};

class TComponent : public TObject {
 public:
  std::string Name;

  virtual const char* ClassName() const = 0;
  // One property of a form definition; throws DefinitionFault when unknown or malformed.
  virtual void SetProperty(const PropertyEntry& property, DefinitionContext& context);
  // A component nested in this one in a form definition.
  virtual void Insert(TComponent& child);
  // Called once the whole definition has been applied.
  virtual void Loaded() {}

 protected:
  [[noreturn]] void UnknownProperty(const PropertyEntry& property) const;
};

// Invokes `event` the way every handler is invoked: an escaping exception is handed to the
// exception report, and the program goes on.
void Dispatch(const TNotifyEvent& event, TObject* sender);
// What Dispatch does with the message of an escaped exception; the application object installs
// its message box here.  Without one, the message goes to standard error.
using ExceptionReport = std::function<void(const std::string& message)>;
void SetExceptionReport(ExceptionReport report);

// Bits of TFont::Style.
enum TFontStyle : unsigned { fsBold = 1u << 0, fsItalic = 1u << 1 };

struct TFont {
  std::string Name = "MS Sans Serif";
  int Height = -11;  // negative: character height in pixels
  TColor Color = 0x00000000;
  unsigned Style = 0;  // TFontStyle bits

  // Applies Font.Name, Font.Height, Font.Color or Font.Style; false for any other property.
  bool SetProperty(const PropertyEntry& property);
  Fl_Font Face() const;
  int Size() const { return Height < 0 ? -Height : Height; }
};

// Parses clSilver, clBlack ... (and the window-text colour); throws DefinitionFault.
TColor ColourNamed(const std::string& name);
Fl_Color FlColour(TColor colour);

class TWinControl;

// A component with a place on its parent.
class TControl : public TComponent {
 public:
  int Left() const { return left_; }
  int Top() const { return top_; }
  int Width() const { return width_; }
  int Height() const { return height_; }
  void SetBounds(int left, int top, int width, int height);

  bool Visible() const { return visible_; }
  void SetVisible(bool visible);

  TWinControl* Parent() const { return parent_; }
  void SetParent(TWinControl* parent);

  const TFont& Font() const;
  TColor Color() const;

  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;
  // Its widget is drawn anew (positions, colours or fonts may have changed).
  virtual void Refresh();
  virtual Fl_Widget& Widget() = 0;

 protected:
  // The widget's place in its window: its parent's origin plus Left, Top.
  void Place();
  std::optional<TFont> ownFont_;
  std::optional<TColor> ownColour_;

 private:
  int left_ = 0, top_ = 0, width_ = 0, height_ = 0;
  bool visible_ = true;
  TWinControl* parent_ = nullptr;
};

// A control that holds other controls: a form's client area or a panel.
class TWinControl : public TControl {
 public:
  virtual Fl_Group& Group() = 0;
  // Origin of its children's coordinates, in the coordinates of the window they are drawn in.
  virtual int ChildOriginX() = 0;
  virtual int ChildOriginY() = 0;
  void Insert(TComponent& child) override;
  void Refresh() override;
  const std::vector<TControl*>& Controls() const { return controls_; }
  void RemoveControl(TControl& control);
  // A button's modal result on its way up to the form that shows it.
  virtual void TakeModalResult(int result);

 private:
  std::vector<TControl*> controls_;
};

enum TShapeType { stRectangle, stCircle };

class TShape : public TControl {
 public:
  TShape();
  ~TShape() override;
  const char* ClassName() const override { return "TShape"; }
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;
  Fl_Widget& Widget() override;
  TShapeType Shape = stRectangle;
  TColor PenColor = 0x00000000;
  TColor BrushColor = 0x00FFFFFF;

 private:
  struct View;
  std::unique_ptr<View> view_;
};

class TLabel : public TControl {
 public:
  TLabel();
  ~TLabel() override;
  const char* ClassName() const override { return "TLabel"; }
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;
  Fl_Widget& Widget() override;
  void Refresh() override;

  const std::string& Caption() const { return caption_; }
  // Code page 1252.  The label takes the size of its text, and only it is drawn anew.
  void SetCaption(const std::string& caption);

 private:
  void AutoSize();
  struct View;
  std::unique_ptr<View> view_;
  std::string caption_;
  std::string utf8_;
};

enum TModalResult { mrNone = 0, mrOk = 1, mrCancel = 2 };

class TButton : public TControl {
 public:
  TButton();
  ~TButton() override;
  const char* ClassName() const override { return "TButton"; }
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;
  Fl_Widget& Widget() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  // What a click does: the modal result goes up to the form, then OnClick runs.
  void Click();

  int TabOrder = -1;
  bool Default = false;
  int ModalResult = mrNone;
  TNotifyEvent OnClick;

 private:
  struct View;
  std::unique_ptr<View> view_;
  std::string caption_;
  std::string utf8_;
};

enum TPanelBevel { bvNone, bvLowered, bvRaised };

class TPanel : public TWinControl {
 public:
  TPanel();
  ~TPanel() override;
  const char* ClassName() const override { return "TPanel"; }
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;
  Fl_Widget& Widget() override;
  Fl_Group& Group() override;
  int ChildOriginX() override;
  int ChildOriginY() override;

  TPanelBevel BevelInner = bvNone;
  TPanelBevel BevelOuter = bvRaised;
  int TabOrder = -1;

 private:
  struct View;
  std::unique_ptr<View> view_;
};

class TImage : public TControl {
 public:
  TImage();
  ~TImage() override;
  const char* ClassName() const override { return "TImage"; }
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;
  Fl_Widget& Widget() override;
  void Loaded() override;
  bool Stretch = false;

 private:
  struct View;
  std::unique_ptr<View> view_;
};

// Ticks on the user-interface thread, at most one per interval and none to catch up.
class TTimer : public TComponent {
 public:
  TTimer() = default;
  ~TTimer() override;
  const char* ClassName() const override { return "TTimer"; }
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;

  bool Enabled() const { return enabled_; }
  void SetEnabled(bool enabled);
  int Interval() const { return interval_; }
  void SetInterval(int milliseconds);
  TNotifyEvent OnTimer;

 private:
  static void Tick(void* timer);
  void Schedule();
  bool enabled_ = true;
  int interval_ = 1000;
  std::chrono::steady_clock::time_point deadline_;
};

class TMainMenu;

class TMenuItem : public TComponent {
 public:
  const char* ClassName() const override { return "TMenuItem"; }
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;
  void Insert(TComponent& child) override;

  const std::string& Caption() const { return caption_; }
  bool Checked() const { return checked_; }
  void SetChecked(bool checked);
  bool IsLine() const { return caption_ == "-"; }
  const std::vector<TMenuItem*>& Items() const { return items_; }
  TNotifyEvent OnClick;
  void Click();

 private:
  friend class TMainMenu;
  std::string caption_;
  std::string utf8_;
  bool checked_ = false;
  std::vector<TMenuItem*> items_;
  TMainMenu* menu_ = nullptr;
};

// The menu bar's items; the form that names it in its Menu property shows it.
class TMainMenu : public TComponent {
 public:
  const char* ClassName() const override { return "TMainMenu"; }
  void Insert(TComponent& child) override;
  const std::vector<TMenuItem*>& Items() const { return items_; }
  // FLTK's menu array, kept in step with the items' captions and check marks.
  const Fl_Menu_Item* MenuArray();
  void Changed();

 private:
  void Build(const std::vector<TMenuItem*>& items);
  std::vector<TMenuItem*> items_;
  std::vector<Fl_Menu_Item> array_;
};

}  // namespace tamblor
