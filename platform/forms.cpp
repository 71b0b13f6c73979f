#include "platform/forms.h"

#include <FL/Fl.H>
#include <FL/Fl_Pixmap.H>
#include <FL/x.H>

#include <chrono>
#include <thread>

#include "platform/colours.h"
#include "platform/event_loop.h"
#include "platform/fonts.h"
#include "platform/menu_bar.h"
#include "platform/pictures.h"
#include "platform/screen.h"
#include "platform/text.h"
#include "platform/window_manager.h"

namespace tamblor {
namespace {

constexpr int kMenuBarHeight = 20;

bool Viewable(::Window xid) {
  XWindowAttributes attributes;
  return XGetWindowAttributes(fl_display, xid, &attributes) && attributes.map_state == IsViewable;
}

}  // namespace

struct TForm::Windows {
  struct Frame : Fl_Window {
    explicit Frame(TForm& form) : Fl_Window(0, 0), form(form) {
      callback(
          [](Fl_Widget*, void* owner) {
            // Esc does not close a form; the close box and Close() do.
            if (Fl::event() == FL_SHORTCUT && Fl::event_key() == FL_Escape) return;
            static_cast<TForm*>(owner)->Close();
          },
          &form);
    }
    int handle(int event) override { return form.TakeKey(event) || Fl_Window::handle(event); }
    TForm& form;
  };
  // The client area, a window of its own; the keys the form moves the focus by go to the form
  // before FLTK's own navigation.
  struct Client : Fl_Window {
    explicit Client(TForm& form) : Fl_Window(0, 0, 0, 0), form(form) {}
    int handle(int event) override { return form.TakeKey(event) || Fl_Window::handle(event); }
    TForm& form;
  };

  explicit Windows(TForm& form) : frame(form), menuBar(0, 0, 0, kMenuBarHeight), client(form) {
    client.end();
    client.box(FL_FLAT_BOX);
    frame.end();
    menuBar.hide();
    menuBar.box(FL_FLAT_BOX);
    menuBar.textsize(12);
  }

  Frame frame;
  FormMenuBar menuBar;
  Client client;
  AboveKeeper above;
};

TForm::TForm() {
  Fl_Group* const current = Fl_Group::current();
  Fl_Group::current(nullptr);
  windows_ = std::make_unique<Windows>(*this);
  Fl_Group::current(current);
  canvas_ = std::make_unique<TCanvas>(windows_->client);
  ownFont_ = TFont{};
  ownColour_ = clSilver;
}

TForm::~TForm() {
  // Members of derived forms are gone by now and have left their groups.
  canvas_.reset();
  // FLTK hands the focus on while the windows go, to the frame among others: the menu bar,
  // gone before it, must take no key then.
  menu_ = nullptr;
}

Fl_Window& TForm::Window() {
  return windows_->frame;
}
Fl_Window& TForm::ClientWindow() {
  return windows_->client;
}
Fl_Menu_Bar* TForm::MenuBar() {
  return menu_ ? &windows_->menuBar : nullptr;
}
Fl_Widget& TForm::Widget() {
  return windows_->client;
}
Fl_Group& TForm::Group() {
  return windows_->client;
}

bool TForm::TakeKey(int event) {
  if (menu_ && windows_->menuBar.TakeKey(event)) return true;
  if (event != FL_KEYBOARD && event != FL_SHORTCUT) return false;
  if (Fl::event_key() != FL_Tab || (Fl::event_state() & (FL_CTRL | FL_ALT | FL_META))) return false;
  // Tab and Shift+Tab go round the shown controls in tab order, as on Windows.
  return FocusNext(Focused(), !(Fl::event_state() & FL_SHIFT));
}

void TForm::SetCaption(const std::string& caption) {
  caption_ = caption;
  utf8Caption_ = Cp1252ToUtf8(caption);
  windows_->frame.label(utf8Caption_.c_str());
}

void TForm::SetClientSize(int width, int height) {
  clientWidth_ = width;
  clientHeight_ = height;
  const int top = menu_ ? kMenuBarHeight : 0;
  windows_->frame.size(width, top + height);
  windows_->menuBar.resize(0, 0, width, kMenuBarHeight);
  windows_->client.resize(0, top, width, height);
  windows_->frame.size_range(width, top + height, width, top + height);
}

void TForm::Insert(TComponent& child) {
  if (dynamic_cast<TControl*>(&child)) TWinControl::Insert(child);
  // Timers and menus have no place; the form only holds them.
}

void TForm::SetProperty(const PropertyEntry& property, DefinitionContext& context) {
  const auto& name = property.name;
  const auto& value = property.value;
  if (name == "Caption") {
    SetCaption(value.Text());
  } else if (name == "ClientWidth") {
    SetClientSize(value.Integer(), clientHeight_);
  } else if (name == "ClientHeight") {
    SetClientSize(clientWidth_, value.Integer());
  } else if (name == "BorderStyle") {
    borderStyle_ = NamedValue<TBorderStyle>(value, {{"bsSingle", bsSingle}, {"bsDialog", bsDialog}},
                                            "border style");
  } else if (name == "FormStyle") {
    SetFormStyle(NamedValue<TFormStyle>(
        value, {{"fsNormal", fsNormal}, {"fsStayOnTop", fsStayOnTop}}, "form style"));
  } else if (name == "Position") {
    position_ = NamedValue<TPosition>(
        value, {{"poDesigned", poDesigned}, {"poScreenCenter", poScreenCenter}}, "position");
  } else if (name == "Icon") {
    SetIcon(PictureNamed(value.Text()));
  } else if (name == "Menu") {
    menu_ = dynamic_cast<TMainMenu*>(&context.Component(value.Name()));
    if (!menu_) throw DefinitionFault("'" + value.Name() + "' is no TMainMenu");
  } else if (name == "OnCreate") {
    OnCreate = context.Handler(value.Name());
  } else if (name == "Color" || name.starts_with("Font.")) {
    TControl::SetProperty(property, context);
    windows_->client.color(FlColour(Color()));
  } else {
    UnknownProperty(property);
  }
}

void TForm::SetIcon(const char* const* xpm) {
  Fl_Pixmap pixmap(xpm);
  icon_ = std::make_unique<Fl_RGB_Image>(&pixmap);
  windows_->frame.icon(icon_.get());
}

void TForm::Loaded() {
  TWinControl::Loaded();
  if (menu_) {
    windows_->menuBar.menu(menu_->MenuArray());
    windows_->menuBar.show();
  }
  SetClientSize(clientWidth_, clientHeight_);
  windows_->client.color(FlColour(Color()));
}

void TForm::Field(const std::string& name, TComponent& component) {
  component.Name = name;
  fields_[name] = &component;
}

TNotifyEvent TForm::Handler(const std::string& name) {
  const auto found = handlers_.find(name);
  if (found == handlers_.end()) throw DefinitionFault("unknown handler '" + name + "'");
  return found->second;
}

TComponent& TForm::Component(const std::string& name) {
  const auto found = fields_.find(name);
  if (found == fields_.end()) throw DefinitionFault("unknown component '" + name + "'");
  return *found->second;
}

void TForm::LoadDefinition(const std::string& source, std::string_view text) {
  const ObjectEntry root = ParseFormDefinition(source, text);
  auto fail = [&](int line, const std::string& what) {
    throw FormDefinitionError(source + ":" + std::to_string(line) + ": " + what);
  };
  if (root.className != ClassName())
    fail(root.line, "the form is a " + std::string(ClassName()) + ", not a " + root.className);
  Name = root.name;
  std::set<std::string> seen;
  auto apply = [&](auto& self, TComponent& component, const ObjectEntry& entry) -> void {
    for (const PropertyEntry& property : entry.properties) {
      try {
        component.SetProperty(property, *this);
      } catch (const DefinitionFault& fault) {
        fail(property.line, fault.what());
      }
    }
    for (const ObjectEntry& childEntry : entry.children) {
      if (!IsComponentClass(childEntry.className))
        fail(childEntry.line, "unknown component class '" + childEntry.className + "'");
      const auto found = fields_.find(childEntry.name);
      if (found == fields_.end())
        fail(childEntry.line, "unknown component '" + childEntry.name + "'");
      TComponent& child = *found->second;
      if (childEntry.className != child.ClassName())
        fail(childEntry.line, "'" + childEntry.name + "' is a " + child.ClassName() + ", not a " +
                                  childEntry.className);
      if (!seen.insert(childEntry.name).second)
        fail(childEntry.line, "component '" + childEntry.name + "' defined twice");
      try {
        component.Insert(child);
      } catch (const DefinitionFault& fault) {
        fail(childEntry.line, fault.what());
      }
      self(self, child, childEntry);
    }
    try {
      component.Loaded();
    } catch (const DefinitionFault& fault) {
      fail(entry.line, fault.what());
    }
  };
  apply(apply, *this, root);
  for (const auto& [name, component] : fields_)
    if (!seen.count(name)) fail(root.line, "component '" + name + "' missing from the definition");
}

void TForm::DoCreate() {
  Dispatch(OnCreate, this);
}

bool TForm::Showing() const {
  return windows_->frame.shown() && windows_->frame.visible();
}

void TForm::Show() {
  Fl_Window& frame = windows_->frame;
  if (!placed_ && position_ == poScreenCenter) CentreOnScreen(frame);
  placed_ = true;
  if (frame.shown()) {
    frame.show();
    return;
  }
  // The window manager reads these hints when it takes the window; holding the server until
  // they are set makes sure it never sees the window without them.
  XGrabServer(fl_display);
  frame.show();
  SetFrameHints(fl_xid(&frame), borderStyle_ == bsDialog);
  windows_->above.Keep(fl_xid(&frame), formStyle_ == fsStayOnTop);
  // Sent after the map, so the window manager takes the request for a window it manages.
  const bool asked = formStyle_ == fsStayOnTop && RequestAbove(fl_xid(&frame), true);
  // Without a window manager nobody hands a new window the keyboard, and keys go to the window
  // under the pointer: the main form while the modal About box is open.  FLTK then takes the
  // main form for the focused window and, when the box is hidden, shows it again to give back
  // its focus.  A shown form takes the keyboard itself, as a window manager would give it; but
  // only once viewable, as a manager that announces itself in no way maps it when it likes.
  if (!WindowManagerRunning() && Viewable(fl_xid(&frame)))
    XSetInputFocus(fl_display, fl_xid(&frame), RevertToPointerRoot, CurrentTime);
  XUngrabServer(fl_display);
  XFlush(fl_display);
  // The window is drawn only once the window manager has made it top-most (or after half a
  // second, should it not), so that it never shows itself otherwise.
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(500);
  while (asked && std::chrono::steady_clock::now() < end && !ShowsAbove(fl_xid(&frame)))
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void TForm::SetFormStyle(TFormStyle style) {
  if (style == formStyle_) return;
  formStyle_ = style;
  if (!windows_->frame.shown()) return;
  RequestAbove(fl_xid(&windows_->frame), style == fsStayOnTop);
  windows_->above.Keep(fl_xid(&windows_->frame), style == fsStayOnTop);
  // The style change comes with a fresh window: whatever was painted onto it goes.
  windows_->frame.redraw();
  windows_->client.redraw();
}

void TForm::Hide() {
  windows_->frame.hide();
}

int TForm::ShowModal() {
  Fl_Widget* const focus = Fl::focus();
  ModalResult = mrNone;
  modal_ = true;
  windows_->frame.set_modal();
  Show();
  RunEventLoopUntil(
      [this] { return ModalResult != mrNone || !windows_->frame.shown() || Terminated(); });
  modal_ = false;
  Hide();
  windows_->frame.clear_modal_states();
  // The control that had the focus before has it again, as on Windows.
  if (focus && focus->visible_r()) focus->take_focus();
  return ModalResult;
}

void TForm::Close() {
  if (modal_) {
    if (ModalResult == mrNone) ModalResult = mrCancel;
    return;
  }
  if (mainForm_) Terminate();
  Hide();
}

}  // namespace tamblor
