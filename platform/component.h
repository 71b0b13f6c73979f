#pragma once

#include <functional>
#include <string>

#include "platform/form_definition.h"

namespace tamblor {

class TObject {
 public:
  virtual ~TObject() = default;
};

using TNotifyEvent = std::function<void(TObject* Sender)>;

// Invokes `event` the way every handler is invoked: an escaping exception is handed to the
// exception report, and the program goes on.
void Dispatch(const TNotifyEvent& event, TObject* sender);
// What Dispatch does with the message of an escaped exception; the application object installs
// its message box here.  Without one, the message goes to standard error.
using ExceptionReport = std::function<void(const std::string& message)>;
void SetExceptionReport(ExceptionReport report);

class TComponent;

// What a component needs of its form while a definition is applied to it.
class DefinitionContext {
 public:
  virtual ~DefinitionContext() = default;
  virtual TNotifyEvent Handler(const std::string& name) = 0;
  virtual TComponent& Component(const std::string& name) = 0;
};

class TComponent : public TObject {
 public:
  std::string Name;

  virtual const char* ClassName() const = 0;
  // One property of a form definition; throws DefinitionFault when unknown or malformed.
  virtual void SetProperty(const PropertyEntry& property, DefinitionContext& context);
  // A component nested in this one in a form definition.
  virtual void Insert(TComponent& child);
  // Called once the whole definition has been applied.
  virtual void Loaded() {}

 protected:
  [[noreturn]] void UnknownProperty(const PropertyEntry& property) const;
};

// Whether a form definition may name `className`: every class derived from TNamedComponent
// registers its own name.
bool IsComponentClass(const std::string& className);
bool RegisterComponentClass(const char* className);

// The base of a component class that form definitions know by its name, `Self::kClassName`.
template <class Self, class Base = TComponent>
class TNamedComponent : public Base {
 public:
  const char* ClassName() const override { return Self::kClassName; }

 protected:
  TNamedComponent() { static_cast<void>(registered_); }

 private:
  // Made when the program starts, for every class whose constructor is compiled in.
  inline static const bool registered_ = RegisterComponentClass(Self::kClassName);
};

}  // namespace tamblor
