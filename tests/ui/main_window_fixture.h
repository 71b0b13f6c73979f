#pragma once

// gtest before the X headers, whose macros (None, Bool) clash with its names.
#include <gtest/gtest.h>
// clang-format off
#include <FL/x.H>
#include <X11/Xatom.h>
// clang-format on

#include <string>
#include <vector>

#include "tests/support/gui.h"
#include "ui/Unit1.h"
#include "ui/Unit3.h"
#include "ui/program.h"

namespace tamblor::testing {

// The program's two windows, created as the program creates them, the main one shown.
class MainWindow : public ::testing::Test {
 protected:
  void SetUp() override {
    CreateProgramForms();
    Form1->Show();
    // Generous: a cold first start on a busy machine takes seconds.
    ASSERT_TRUE(PumpUntil(
        [] {
          return Form1->Canvas().Pixel({100, 100}) == clWhite;
        },
        std::chrono::seconds(30)))
        << "the main window did not show its disc";
  }

  // The atoms of the window manager's state of a top-level window.
  static std::vector<std::string> WindowState(Fl_Window& window) {
    XSync(fl_display, False);
    Atom type;
    int format;
    unsigned long count, after;
    unsigned char* data = nullptr;
    std::vector<std::string> names;
    if (XGetWindowProperty(fl_display, fl_xid(&window),
                           XInternAtom(fl_display, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM,
                           &type, &format, &count, &after, &data) == Success &&
        data) {
      const auto* atoms = reinterpret_cast<const Atom*>(data);
      for (unsigned long i = 0; i < count; ++i) {
        char* name = XGetAtomName(fl_display, atoms[i]);
        names.emplace_back(name);
        XFree(name);
      }
      XFree(data);
    }
    return names;
  }

  static bool TopMost(Fl_Window& window) {
    for (const auto& name : WindowState(window))
      if (name == "_NET_WM_STATE_ABOVE") return true;
    return false;
  }

  TApplication application;
};

}  // namespace tamblor::testing
