/*
 * Holds the base behaviour of components: running event handlers, reporting what they throw, and
 * knowing the class names a definition may use. Dispatch sends an exception's message to the
 * installed report, or to standard error without one. The base SetProperty and Insert end the
 * chain of overrides by throwing DefinitionFault.
 */
#include "platform/component.h"

#include <set>

#include "platform/standard_streams.h"

namespace tamblor {
namespace {

ExceptionReport& InstalledReport() {
  static ExceptionReport report;
  return report;
}

void Report(const std::string& message) {
  if (const ExceptionReport& report = InstalledReport())
    report(message);
  else
    WriteStandardError(message + "\n");
}

// A function-local static, since classes register while the program's statics are still being
// initialised, in no fixed order across files.
std::set<std::string>& ComponentClasses() {
  static std::set<std::string> classes;
  return classes;
}

}  // namespace

void SetExceptionReport(ExceptionReport report) {
  InstalledReport() = std::move(report);
}

void Dispatch(const TNotifyEvent& event, TObject* sender) {
  if (!event) return;
  try {
    event(sender);
  } catch (const std::exception& exception) {
    Report(exception.what());
  } catch (...) {
    Report("Unbekannte Ausnahme");
  }
}

bool IsComponentClass(const std::string& className) {
  return ComponentClasses().contains(className);
}

bool RegisterComponentClass(const char* className) {
  return ComponentClasses().insert(className).second;
}

void TComponent::SetProperty(const PropertyEntry& property, DefinitionContext&) {
  UnknownProperty(property);
}

void TComponent::Insert(TComponent& child) {
  throw DefinitionFault(std::string(ClassName()) + " cannot hold " + child.ClassName());
}

void TComponent::UnknownProperty(const PropertyEntry& property) const {
  throw DefinitionFault("unknown property '" + property.name + "' of " + ClassName());
}

}  // namespace tamblor
