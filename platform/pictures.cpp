/*
 * Keeps one program-wide map from picture names to XPM data.
 */
#include "platform/pictures.h"

#include <map>

#include "platform/form_definition.h"

namespace tamblor {
namespace {

// Created at first use, so registering works even during static initialisation.
std::map<std::string, const char* const*>& Registry() {
  static std::map<std::string, const char* const*> pictures;
  return pictures;
}

}  // namespace

void RegisterPicture(const std::string& name, const char* const* xpm) {
  // Keeps only the pointer, so the data must outlive its use; a repeated name replaces the earlier
  // entry.
  Registry()[name] = xpm;
}

const char* const* PictureNamed(const std::string& name) {
  const auto found = Registry().find(name);
  if (found == Registry().end()) throw DefinitionFault("unknown picture '" + name + "'");
  return found->second;
}

}  // namespace tamblor
