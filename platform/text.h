#pragma once

#include <string>
#include <string_view>

namespace tamblor {

// Captions are 8-bit text in code page 1252; FLTK draws UTF-8.
std::string Cp1252ToUtf8(std::string_view text);
// Throws std::invalid_argument for malformed UTF-8 or a character code page 1252 lacks.
std::string Utf8ToCp1252(std::string_view text);

}  // namespace tamblor
