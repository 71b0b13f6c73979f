/*
 * Turns the text of a form definition into a tree of ObjectEntry values and gives typed access to
 * the property values in it. The parser descends recursively: an object reads its properties and
 * nested objects in turn, and a value's first character decides its kind. One position and one
 * line count move through the text together, so a syntax error can name its line. The accessors of
 * Value check the kind only when a property is applied, so a well-formed value of the wrong kind
 * passes the parser.
 */
#include "platform/form_definition.h"

#include <cctype>
#include <charconv>

#include "platform/text.h"

namespace tamblor {

int Value::Integer() const {
  if (const auto* number = std::get_if<long long>(&value_)) {
    // Numbers are parsed as long long, so 2147483648 gets through the parser and is refused only
    // here.
    if (*number < -2147483648LL || *number > 2147483647LL)
      throw DefinitionFault("integer out of range");
    return static_cast<int>(*number);
  }
  throw DefinitionFault("expected an integer");
}

const std::string& Value::Text() const {
  if (const auto* text = std::get_if<std::string>(&value_)) return *text;
  throw DefinitionFault("expected a quoted text");
}

const std::string& Value::Name() const {
  if (const auto* identifier = std::get_if<Identifier>(&value_)) return identifier->name;
  throw DefinitionFault("expected a name");
}

bool Value::Boolean() const {
  const auto* identifier = std::get_if<Identifier>(&value_);
  // Case matters, and a quoted 'True' is a text, not a name, so it is refused too.
  if (identifier && identifier->name == "True") return true;
  if (identifier && identifier->name == "False") return false;
  throw DefinitionFault("expected True or False");
}

const Value::Set& Value::Members() const {
  if (const auto* set = std::get_if<Set>(&value_)) return *set;
  throw DefinitionFault("expected a set such as [a, b]");
}

namespace {

class Parser {
 public:
  Parser(const std::string& source, std::string_view text) : source_(source), text_(text) {}

  ObjectEntry Definition() {
    ObjectEntry root = Object();
    SkipSpace();
    if (position_ < text_.size()) Fail("text after the final 'end'");
    return root;
  }

 private:
  // Reports the line reached so far, which can be below the faulty item when blank lines or
  // comments were skipped while looking for the next token.
  [[noreturn]] void Fail(const std::string& what) const {
    throw FormDefinitionError(source_ + ":" + std::to_string(line_) + ": " + what);
  }

  void SkipSpace() {
    while (position_ < text_.size()) {
      const char c = text_[position_];
      if (c == '\n') {
        ++line_;
      } else if (c == '#') {
        while (position_ < text_.size() && text_[position_] != '\n') ++position_;
        // The newline is left for the next round, which counts it.
        continue;
      } else if (!std::isspace(static_cast<unsigned char>(c))) {
        return;
      }
      ++position_;
    }
  }

  bool AtWordChar() const {
    if (position_ >= text_.size()) return false;
    const char c = text_[position_];
    return std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '.';
  }

  std::string Word() {
    SkipSpace();
    const std::size_t start = position_;
    while (AtWordChar()) ++position_;
    if (start == position_) Fail("expected a name");
    return std::string(text_.substr(start, position_ - start));
  }

  void Expect(char c) {
    SkipSpace();
    if (position_ >= text_.size() || text_[position_] != c)
      Fail(std::string("expected '") + c + "'");
    ++position_;
  }

  ObjectEntry Object() {
    SkipSpace();
    ObjectEntry entry;
    // Taken after the skip, so it is the line of the word "object" itself.
    entry.line = line_;
    if (Word() != "object") Fail("expected 'object'");
    entry.name = Word();
    Expect(':');
    entry.className = Word();
    while (true) {
      SkipSpace();
      if (position_ >= text_.size()) Fail("missing 'end' of '" + entry.name + "'");
      // A nested object reads its own "object" keyword, so the position goes back to before that
      // word.
      const std::size_t mark = position_;
      const int markLine = line_;
      const std::string word = Word();
      if (word == "end") return entry;
      if (word == "object") {
        position_ = mark;
        line_ = markLine;
        entry.children.push_back(Object());
        continue;
      }
      Expect('=');
      // Keeps the line of the property's name, even when its value stands on a later line.
      entry.properties.push_back({word, ParseValue(), markLine});
    }
  }

  Value ParseValue() {
    SkipSpace();
    if (position_ >= text_.size()) Fail("expected a value");
    const char c = text_[position_];
    if (c == '\'') return Value(QuotedText());
    if (c == '[') return Value(SetOfNames());
    // Tested before names, since a word may also start with a digit.
    if (c == '-' || std::isdigit(static_cast<unsigned char>(c))) return Value(Number());
    return Value(Value::Identifier{Word()});
  }

  long long Number() {
    const std::size_t start = position_;
    if (text_[position_] == '-') ++position_;
    while (position_ < text_.size() && std::isdigit(static_cast<unsigned char>(text_[position_])))
      ++position_;
    long long number = 0;
    const auto [end, error] =
        std::from_chars(text_.data() + start, text_.data() + position_, number);
    // A lone '-' and a number too large for long long both end here.
    if (error != std::errc() || end != text_.data() + position_) Fail("bad number");
    return number;
  }

  std::string QuotedText() {
    ++position_;
    std::string utf8;
    while (true) {
      if (position_ >= text_.size() || text_[position_] == '\n') Fail("unterminated text");
      const char c = text_[position_++];
      if (c != '\'') {
        utf8 += c;
      } else if (position_ < text_.size() && text_[position_] == '\'') {
        utf8 += '\'';
        ++position_;
      } else {
        break;
      }
    }
    try {
      // Converted as a whole, since a UTF-8 character may span several bytes.
      return Utf8ToCp1252(utf8);
    } catch (const std::invalid_argument& fault) {
      Fail(fault.what());
    }
  }

  Value::Set SetOfNames() {
    ++position_;
    Value::Set names;
    SkipSpace();
    // Only an empty set may close here; after a comma another name must follow, so [a, ] fails.
    if (position_ < text_.size() && text_[position_] == ']') {
      ++position_;
      return names;
    }
    while (true) {
      names.push_back(Word());
      SkipSpace();
      if (position_ < text_.size() && text_[position_] == ']') {
        ++position_;
        return names;
      }
      Expect(',');
    }
  }

  const std::string& source_;
  std::string_view text_;
  std::size_t position_ = 0;
  int line_ = 1;
};

}  // namespace

ObjectEntry ParseFormDefinition(const std::string& source, std::string_view text) {
  return Parser(source, text).Definition();
}

}  // namespace tamblor
