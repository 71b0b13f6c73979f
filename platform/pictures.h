#pragma once

#include <string>

namespace tamblor {

// Pictures compiled into the program (XPM data), named so that form definitions can refer
// to them.
void RegisterPicture(const std::string& name, const char* const* xpm);
// Throws DefinitionFault for a name never registered.
const char* const* PictureNamed(const std::string& name);

}  // namespace tamblor
