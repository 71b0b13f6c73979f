#pragma once

#include <initializer_list>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace tamblor {

// A property value as written in a form definition: 12, -11, 'text', clSilver, [fsBold].
class Value {
 public:
  struct Identifier {
    std::string name;
  };
  using Set = std::vector<std::string>;

  explicit Value(long long number) : value_(number) {}
  explicit Value(std::string text) : value_(std::move(text)) {}
  explicit Value(Identifier identifier) : value_(std::move(identifier)) {}
  explicit Value(Set set) : value_(std::move(set)) {}

  // Each throws DefinitionFault when the value is of another kind.
  int Integer() const;
  // Text in code page 1252 (definitions are stored as UTF-8).
  const std::string& Text() const;
  const std::string& Name() const;
  bool Boolean() const;
  const Set& Members() const;

 private:
  std::variant<long long, std::string, Identifier, Set> value_;
};

// A fault in one property or object; the loader adds where it stands.
struct DefinitionFault : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// A fault with its place: "Unit1.form:12: unknown property 'Foo' of TLabel".
struct FormDefinitionError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The enumerator a name stands for:
// NamedValue<TBorderStyle>(value, {{"bsSingle", bsSingle}}, "border style").
template <class Enum>
Enum NamedValue(const Value& value, std::initializer_list<std::pair<const char*, Enum>> names,
                const std::string& what) {
  for (const auto& [name, each] : names)
    if (value.Name() == name) return each;
  throw DefinitionFault("unknown " + what + " '" + value.Name() + "'");
}

struct PropertyEntry {
  std::string name;  // may be dotted: Font.Height
  Value value;
  int line;
};

struct ObjectEntry {
  std::string name;
  std::string className;
  int line = 0;
  std::vector<PropertyEntry> properties;
  std::vector<ObjectEntry> children;
};

// Parses "object Name: TClass ... end" blocks.  `source` names the definition in messages.
ObjectEntry ParseFormDefinition(const std::string& source, std::string_view text);

}  // namespace tamblor
