#pragma once

#include <FL/Fl_Menu_Bar.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Window.H>

#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "platform/button.h"
#include "platform/canvas.h"
#include "platform/control.h"
#include "platform/menu.h"

namespace tamblor {

enum TBorderStyle { bsSingle, bsDialog };
enum TFormStyle { fsNormal, fsStayOnTop };
enum TPosition { poDesigned, poScreenCenter };

// A top-level window with an optional menu bar above its client area.  Derived forms declare
// their components as members, name them and their handlers, then load their definition.
class TForm : public TWinControl, private DefinitionContext {
 public:
  TForm();
  ~TForm() override;

  const std::string& Caption() const { return caption_; }
  void SetCaption(const std::string& caption);
  int ClientWidth() const { return clientWidth_; }
  int ClientHeight() const { return clientHeight_; }
  void SetClientSize(int width, int height);

  TFormStyle FormStyle() const { return formStyle_; }
  // Top-most through the window manager.  A change repaints the whole window.
  void SetFormStyle(TFormStyle style);
  TBorderStyle BorderStyle() const { return borderStyle_; }
  TPosition Position() const { return position_; }

  void Show();
  void Hide();
  // Shows the form and returns once it is closed, with its modal result.
  int ShowModal();
  // Ends a modal showing (cancelled unless a result is set), else hides the form; closing the
  // main form ends the program.
  void Close();
  bool Showing() const;
  int ModalResult = mrNone;
  void TakeModalResult(int result) override { ModalResult = result; }
  // The application object makes its first form the main form.
  void BecomeMainForm() { mainForm_ = true; }

  TCanvas& Canvas() { return *canvas_; }
  TNotifyEvent OnCreate;
  // Runs OnCreate; the application object calls it once the form is stored.
  void DoCreate();

  Fl_Window& Window();
  Fl_Window& ClientWindow();
  Fl_Menu_Bar* MenuBar();

  Fl_Widget& Widget() override;
  Fl_Group& Group() override;
  int ChildOriginX() override { return 0; }
  int ChildOriginY() override { return 0; }
  void Insert(TComponent& child) override;
  void SetProperty(const PropertyEntry& property, DefinitionContext& context) override;
  void Loaded() override;

 protected:
  void Field(const std::string& name, TComponent& component);
  template <class Form>
  void Handler(const std::string& name, void (Form::*method)(TObject*)) {
    handlers_[name] = [form = static_cast<Form*>(this), method](TObject* sender) {
      (form->*method)(sender);
    };
  }
  // Applies a definition whose outer object is this form; throws FormDefinitionError.
  void LoadDefinition(const std::string& source, std::string_view text);

 private:
  TNotifyEvent Handler(const std::string& name) override;
  TComponent& Component(const std::string& name) override;
  // A key or a click on its way through the form's windows: whether the menu bar or the
  // focus order took it.
  bool TakeKey(int event);
  void Apply(TComponent& component, const ObjectEntry& entry);
  void SetIcon(const char* const* xpm);

  struct Windows;
  std::unique_ptr<Windows> windows_;
  std::unique_ptr<TCanvas> canvas_;
  std::string caption_;
  std::string utf8Caption_;
  TFormStyle formStyle_ = fsNormal;
  TBorderStyle borderStyle_ = bsSingle;
  TPosition position_ = poDesigned;
  int clientWidth_ = 0;
  int clientHeight_ = 0;
  bool placed_ = false;
  bool modal_ = false;
  bool mainForm_ = false;
  TMainMenu* menu_ = nullptr;
  std::unique_ptr<Fl_RGB_Image> icon_;
  std::map<std::string, TComponent*> fields_;
  std::map<std::string, TNotifyEvent> handlers_;
};

}  // namespace tamblor
