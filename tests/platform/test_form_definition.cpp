/*
 * Checks the path from definition text to a working form: LoadDefinition creates no components but
 * fills in the members a form has registered with Field, and ties events to the methods registered
 * with Handler. One sample definition is used whole, with a single line replaced to provoke a
 * fault, or with an object cut out. Two smaller forms check behaviour that comes from the loaded
 * properties: the order in which Tab moves the focus, and the modal result a button passes up to
 * its form.
 */
#include <gtest/gtest.h>

#include <FL/Fl.H>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "platform/application.h"
#include "platform/button.h"
#include "platform/label.h"
#include "platform/menu.h"
#include "platform/panel.h"
#include "platform/timer.h"
#include "tests/support/gui.h"

using namespace tamblor;

namespace {

class TTestForm : public TForm {
 public:
  // Names are registered first because the definition is checked against them: an object or
  // handler that is not registered is a fault. Such a fault leaves this constructor as a
  // FormDefinitionError, so no half-loaded form remains.
  explicit TTestForm(const std::string& definition) {
    Field("Label1", Label1);
    Field("Go", Go);
    Field("Ticker", Ticker);
    Field("Menu1", Menu1);
    Field("File1", File1);
    Field("Line1", Line1);
    Field("Quit1", Quit1);
    Handler("GoClick", &TTestForm::GoClick);
    LoadDefinition("test.form", definition);
  }
  const char* ClassName() const override { return "TTestForm"; }
  void GoClick(TObject*) { ++clicks; }

  TLabel Label1;
  TButton Go;
  TTimer Ticker;
  TMainMenu Menu1;
  TMenuItem File1;
  TMenuItem Line1;
  TMenuItem Quit1;
  int clicks = 0;
};

// The definition below with one line replaced (line numbers count from 1).
std::string Definition(int line = 0, const std::string& replacement = "") {
  // The fault cases pick lines by the numbers at the right and expect them in the messages, so
  // adding or removing a line means renumbering those cases too.
  const char* const lines[] = {
      "object TestForm: TTestForm",     // 1
      "  Caption = 'Wert für Pi'",      // 2
      "  ClientWidth = 200",            // 3
      "  ClientHeight = 100",           // 4
      "  Color = clSilver",             // 5
      "  Menu = Menu1",                 // 6
      "  object Label1: TLabel",        // 7
      "    Left = 10",                  // 8
      "    Top = 20",                   // 9
      "    Caption = 'Versuche'",       // 10
      "  end",                          // 11
      "  object Go: TButton",           // 12
      "    Left = 10",                  // 13
      "    Top = 50",                   // 14
      "    Width = 80",                 // 15
      "    Height = 20",                // 16
      "    Caption = 'Start'",          // 17
      "    OnClick = GoClick",          // 18
      "  end",                          // 19
      "  object Ticker: TTimer",        // 20
      "    Enabled = False",            // 21
      "    Interval = 1",               // 22
      "  end",                          // 23
      "  object Menu1: TMainMenu",      // 24
      "    object File1: TMenuItem",    // 25
      "      Caption = 'Datei'",        // 26
      "      object Line1: TMenuItem",  // 27
      "        Caption = '-'",          // 28
      "      end",                      // 29
      "      object Quit1: TMenuItem",  // 30
      "        Caption = 'Beenden'",    // 31
      "        Checked = True",         // 32
      "      end",                      // 33
      "    end",                        // 34
      "  end",                          // 35
      "end",                            // 36
  };
  std::string text;
  int number = 1;
  for (const char* each : lines) {
    // Counting starts at 1, so the default 0 replaces nothing. An empty replacement still leaves a
    // blank line, which keeps the later numbers in place.
    text += number == line ? replacement : each;
    text += '\n';
    ++number;
  }
  return text;
}

class FormDefinition : public ::testing::Test {
 protected:
  // Made anew for each test, and outlives the forms that the test creates.
  TApplication application;
};

TEST_F(FormDefinition, AppliesEveryPropertyAndNesting) {
  TTestForm form(Definition());
  EXPECT_EQ(form.Name, "TestForm");
  // The source holds the umlaut in UTF-8, while the caption has it as one byte.
  EXPECT_EQ(form.Caption(), "Wert f\xFCr Pi");  // code page 1252
  EXPECT_EQ(form.ClientWidth(), 200);
  EXPECT_EQ(form.ClientHeight(), 100);
  EXPECT_EQ(form.Label1.Caption(), "Versuche");
  EXPECT_EQ(form.Label1.Left(), 10);
  EXPECT_EQ(form.Label1.Parent(), &form);
  EXPECT_EQ(form.Go.Width(), 80);
  EXPECT_FALSE(form.Ticker.Enabled());
  EXPECT_EQ(form.Ticker.Interval(), 1);
  // Only File1 sits directly in the menu; the line and Quit1 are nested in it.
  ASSERT_EQ(form.Menu1.Items().size(), 1u);
  ASSERT_EQ(form.File1.Items().size(), 2u);
  EXPECT_TRUE(form.Line1.IsLine());
  EXPECT_TRUE(form.Quit1.Checked());
  ASSERT_NE(form.MenuBar(), nullptr);
  // The client area begins right below the menu bar, so the bar takes nothing from the 100 pixels
  // of ClientHeight.
  EXPECT_EQ(form.ClientWindow().y(), form.MenuBar()->h());
  form.Go.Click();
  EXPECT_EQ(form.clicks, 1);
}

TEST_F(FormDefinition, FaultsNameTheDefinitionTheLineAndTheFault) {
  struct Case {
    int line;
    const char* replacement;
    const char* message;
  };
  const Case cases[] = {
      {7, "  object Label1: TWidget", "test.form:7: unknown component class 'TWidget'"},
      {7, "  object Label9: TLabel", "test.form:7: unknown component 'Label9'"},
      {7, "  object Label1: TButton", "test.form:7: 'Label1' is a TLabel, not a TButton"},
      {8, "    Colour = clRed", "test.form:8: unknown property 'Colour' of TLabel"},
      {8, "    Left = 'ten'", "test.form:8: expected an integer"},
      {5, "  Color = clPurple", "test.form:5: unknown colour 'clPurple'"},
      {21, "    Enabled = Maybe", "test.form:21: expected True or False"},
      {18, "    OnClick = StopClick", "test.form:18: unknown handler 'StopClick'"},
      {10, "    Caption = 'Versuche", "test.form:10: unterminated text"},
      {10, "    Caption = '\xE2\x82\xAC\xE2\x84\xA2 \xE2\x88\x9E'",
       "test.form:10: character not in code page 1252"},
      {6, "  Menu = Go", "test.form:6: 'Go' is no TMainMenu"},
      {36, "", "test.form:37: missing 'end' of 'TestForm'"},
      {1, "object TestForm: TOtherForm", "test.form:1: the form is a TTestForm, not a TOtherForm"},
  };
  for (const Case& each : cases) {
    try {
      // The fault has to come out of the constructor; the next line is reached only if the
      // definition was accepted.
      TTestForm form(Definition(each.line, each.replacement));
      ADD_FAILURE() << "accepted: " << each.replacement;
    } catch (const FormDefinitionError& error) {
      EXPECT_EQ(std::string(error.what()), each.message) << each.replacement;
    }
  }
}

TEST_F(FormDefinition, EveryComponentMustBeDefined) {
  std::string text = Definition(20, "  object Ticker: TTimer");
  const auto start = text.find("  object Ticker");
  const auto end = text.find("  object Menu1");
  text.erase(start, end - start);
  EXPECT_THROW(
      {
        try {
          TTestForm form(text);
        } catch (const FormDefinitionError& error) {
          // An object that is absent has no line of its own, so the fault is reported at the
          // form's first line.
          EXPECT_STREQ(error.what(), "test.form:1: component 'Ticker' missing from the definition");
          // Thrown again so that the EXPECT_THROW around it sees the exception; swallowed here, it
          // would count as not thrown.
          throw;
        }
      },
      FormDefinitionError);
}

// Three buttons in one order of definition, with the tab orders given.
class TTabForm : public TForm {
 public:
  explicit TTabForm(const std::array<int, 3>& tabOrders) {
    std::string text = "object TabForm: TTabForm\n  ClientWidth = 300\n  ClientHeight = 50\n";
    const char* const names[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
      Field(names[i], *buttons[i]);
      // The buttons stand at 10, 110 and 210 in the order A, B, C whatever their tab orders, so
      // neither position nor definition order can explain a changed focus order.
      text += std::string("  object ") + names[i] +
              ": TButton\n    Left = " + std::to_string(10 + 100 * i) +
              "\n    Top = 10\n    Width = 80\n    Height = 20\n" + "    Caption = '" + names[i] +
              "'\n    TabOrder = " + std::to_string(tabOrders[i]) + "\n  end\n";
    }
    LoadDefinition("tab.form", text + "end\n");
  }
  const char* ClassName() const override { return "TTabForm"; }
  TButton A, B, C;
  // Member initialisers run before the constructor's body, so the pointers are ready when the body
  // registers the buttons.
  TButton* const buttons[3] = {&A, &B, &C};
};

TEST_F(FormDefinition, TabMovesTheFocusInTheOrderOfTabOrderNotOfTheDefinition) {
  // next_permutation goes through all six orders only when it starts from the sorted one.
  std::array<int, 3> tabOrders{0, 1, 2};
  do {
    SCOPED_TRACE(::testing::Message()
                 << "tab orders " << tabOrders[0] << tabOrders[1] << tabOrders[2]);
    TTabForm form(tabOrders);
    std::vector<Fl_Widget*> expected(3);
    // A tab order is the button's place in the sequence: with orders 2, 0, 1 the focus should go
    // to B, C, A.
    for (int i = 0; i < 3; ++i) expected[tabOrders[i]] = &form.buttons[i]->Widget();
    form.Show();
    ASSERT_TRUE(tamblor::testing::PumpUntil([&] { return form.Showing(); }));
    // The window itself chooses the first button to focus, so this checks the start of the order
    // as well; two presses then reach the other two.
    ASSERT_TRUE(form.ClientWindow().take_focus());
    std::vector<Fl_Widget*> visited{Fl::focus()};
    for (int press = 0; press < 2; ++press) {
      // FLTK reads the key from these globals when the event is handled. The state is cleared
      // because Shift with Tab would move backwards.
      Fl::e_keysym = FL_Tab;
      Fl::e_state = 0;
      Fl::handle(FL_KEYBOARD, &form.Window());
      visited.push_back(Fl::focus());
    }
    EXPECT_EQ(visited, expected);
    form.Hide();
  } while (std::next_permutation(tabOrders.begin(), tabOrders.end()));
}

// A button on a panel: its modal result still reaches the form, whatever lies between.
TEST_F(FormDefinition, AButtonsModalResultReachesTheFormThroughItsParents) {
  // The button lies two panels deep, so its result has to pass both Inner and Panel1 to reach the
  // form.
  class TBoxForm : public TForm {
   public:
    TBoxForm() {
      Field("Panel1", Panel1);
      Field("Inner", Inner);
      Field("OK", OK);
      Handler("OKClick", &TBoxForm::OKClick);
      LoadDefinition("box.form",
                     "object Box: TBoxForm\n"
                     "  object Panel1: TPanel\n"
                     "    object Inner: TPanel\n"
                     "      object OK: TButton\n"
                     "        ModalResult = 1\n"
                     "        OnClick = OKClick\n"
                     "      end\n"
                     "    end\n"
                     "  end\n"
                     "end\n");
    }
    const char* ClassName() const override { return "TBoxForm"; }
    // Keeps the form's result as it stands while the handler runs, which cannot be told from its
    // value afterwards.
    void OKClick(TObject*) { resultWhenClicked = ModalResult; }
    TPanel Panel1, Inner;
    TButton OK;
    // Starts as mrNone, so a handler that never ran fails the last check.
    int resultWhenClicked = mrNone;
  } form;
  form.OK.Click();
  // The definition gives the result as the number 1, which is mrOk.
  EXPECT_EQ(form.ModalResult, mrOk);
  EXPECT_EQ(form.resultWhenClicked, mrOk);  // set before OnClick runs
}

}  // namespace
