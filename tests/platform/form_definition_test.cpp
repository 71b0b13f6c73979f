/*
 * Checks the form definition parser by its two outcomes: a tree of ObjectEntry values that keep
 * names, classes, properties, children and line numbers, or a FormDefinitionError that gives the
 * definition's name and the line. One shared text feeds both the test of correct reading and the
 * test that asks a value for the wrong kind. The syntax test brings a short text for each fault.
 * No form is built here.
 */
#include "platform/form_definition.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tamblor {
namespace {

// The `line` members expected below follow the numbers at the right, so a line added here shifts
// them.
constexpr const char* kDefinition =
    "object Form1: TForm1\n"               // 1
    "  Caption = 'Wert f\xC3\xBCr Pi'\n"   // 2
    "  # a comment\n"                      // 3
    "  Font.Height = -11\n"                // 4
    "  Font.Style = [fsBold, fsItalic]\n"  // 5
    "  object Start: TButton\n"            // 6
    "    Default = True\n"                 // 7
    "    Caption = 'it''s'\n"              // 8
    "  end\n"                              // 9
    "end\n";

TEST(FormDefinitionText, ParsesEveryKindOfValueAndTheNesting) {
  const ObjectEntry root = ParseFormDefinition("test.form", kDefinition);
  EXPECT_EQ(root.name, "Form1");
  EXPECT_EQ(root.className, "TForm1");
  EXPECT_EQ(root.line, 1);
  ASSERT_EQ(root.properties.size(), 3u);
  EXPECT_EQ(root.properties[0].name, "Caption");
  // The two UTF-8 bytes C3 BC come back as the single byte FC.
  EXPECT_EQ(root.properties[0].value.Text(), "Wert f\xFCr Pi");  // code page 1252
  EXPECT_EQ(root.properties[1].name, "Font.Height");
  EXPECT_EQ(root.properties[1].value.Integer(), -11);
  EXPECT_EQ(root.properties[1].line, 4);
  EXPECT_EQ(root.properties[2].value.Members(), (std::vector<std::string>{"fsBold", "fsItalic"}));
  ASSERT_EQ(root.children.size(), 1u);
  const ObjectEntry& start = root.children[0];
  EXPECT_EQ(start.name, "Start");
  EXPECT_EQ(start.className, "TButton");
  EXPECT_EQ(start.line, 6);
  ASSERT_EQ(start.properties.size(), 2u);
  EXPECT_TRUE(start.properties[0].value.Boolean());
  EXPECT_EQ(start.properties[1].value.Text(), "it's");
}

TEST(FormDefinitionText, AValueOfAnotherKindIsAFault) {
  const ObjectEntry root = ParseFormDefinition("test.form", kDefinition);
  const Value& caption = root.properties[0].value;
  EXPECT_THROW(caption.Integer(), DefinitionFault);
  EXPECT_THROW(caption.Name(), DefinitionFault);
  EXPECT_THROW(caption.Boolean(), DefinitionFault);
  EXPECT_THROW(caption.Members(), DefinitionFault);
  // This value is an integer, but 2 to the power of 40 does not fit in 32 bits: the call has to
  // throw, not cut it down.
  EXPECT_THROW(Value(1LL << 40).Integer(), DefinitionFault);
  EXPECT_THROW(Value(Value::Identifier{"Maybe"}).Boolean(), DefinitionFault);
}

TEST(FormDefinitionText, SyntaxFaultsNameTheDefinitionAndTheLine) {
  struct Case {
    const char* text;
    const char* message;
  };
  const Case cases[] = {
      {"object A: TA\n  Caption = 'open\nend\n", "a.form:2: unterminated text"},
      {"object A: TA\n  Caption = '\xE2\x88\x9E'\nend\n",
       "a.form:2: character not in code page 1252"},
      {"object A: TA\n  Left = 1\n", "a.form:3: missing 'end' of 'A'"},
      {"object A: TA\nend\nend\n", "a.form:3: text after the final 'end'"},
      {"object A TA\nend\n", "a.form:1: expected ':'"},
      {"thing A: TA\nend\n", "a.form:1: expected 'object'"},
      {"object A: TA\n  Left 1\nend\n", "a.form:2: expected '='"},
      {"object A: TA\n  Font.Style = [fsBold fsItalic]\nend\n", "a.form:2: expected ','"},
  };
  for (const Case& each : cases) {
    try {
      ParseFormDefinition("a.form", each.text);
      // Reached only when nothing was thrown; without it an accepted text would pass unnoticed.
      ADD_FAILURE() << "accepted: " << each.text;
    } catch (const FormDefinitionError& error) {
      EXPECT_STREQ(error.what(), each.message) << each.text;
    }
  }
}

}  // namespace
}  // namespace tamblor
