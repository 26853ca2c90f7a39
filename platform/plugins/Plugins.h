#pragma once
// Plug-in objects: the program's stand-in for creating an automation object from a ProgID and
// calling its methods late-bound by name. Plug-ins are shared objects speaking the C interface
// of plugins/sdk/orvane_plugin.h; a registration file "<ProgID>.plugin" in one of the plug-in
// folders names the library. Every CreateObject makes a fresh object; releasing it (the
// PluginObject's destructor) releases the plug-in's object. The libraries stay loaded.
//
//   auto object = platform::plugins::CreateObject(progId);          // throws PluginError
//   std::string name, version, unused; int32_t flags = 0;
//   bool ok = object->Invoke("GetPlugInfo", {Arg::Ref(name), Arg::Ref(version),
//                                            Arg::Ref(unused), Arg::Ref(flags)}).IsTrue();
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <variant>
#include <vector>

namespace platform::plugins {

// Every failure to create an object or make a call. Callers catch it where the program says
// "when that fails".
class PluginError : public std::runtime_error {
 public:
  enum class Kind {
    UnknownClass,   // no valid registration, the library does not load or has no such class
    MissingMethod,  // the object has no method of that name
    CallFailed,     // the method reported a failure
  };
  PluginError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// A control handed to a plug-in: the plug-in reads and may set its Text.
class ControlText {
 public:
  virtual ~ControlText() = default;
  virtual std::string Text() const = 0;
  virtual void SetText(const std::string& text) = 0;
};

// One argument of a call. By value the plug-in sees a copy; by reference (Ref) it sees the
// caller's variable, and a change the plug-in makes is in that variable at once (also when the
// call fails afterwards). Arrays have the lower bound 1: element k is vector[k - 1].
class Arg {
 public:
  static Arg Text(std::string value);
  static Arg Int16(int16_t value);
  static Arg Int32(int32_t value);
  static Arg Bool(bool value);
  static Arg TextArray(std::vector<std::string> value);
  static Arg Int16Array(std::vector<int16_t> value);
  static Arg Control(ControlText& control);

  static Arg Ref(std::string& variable);
  static Arg Ref(int16_t& variable);
  static Arg Ref(int32_t& variable);
  static Arg Ref(bool& variable);
  static Arg Ref(std::vector<std::string>& variable);
  static Arg Ref(std::vector<int16_t>& variable);

 private:
  friend class PluginObject;
  using Storage = std::variant<std::string, int16_t, int32_t, bool, std::vector<std::string>,
                               std::vector<int16_t>, ControlText*>;
  explicit Arg(Storage owned) : owned_(std::move(owned)) {}
  // Built in place: moving a whole variant trips a false uninitialised warning in GCC 12.
  template <class T, class... From>
  explicit Arg(std::in_place_type_t<T> kind, From&&... from) : owned_(kind, std::forward<From>(from)...) {}
  template <class T>
  static Arg MakeRef(T& variable);

  Storage owned_;            // the value itself (by value), or a default of the kind (by reference)
  void* variable_ = nullptr; // the caller's variable, when by reference
};

// What a method returned.
class Value {
 public:
  using Storage = std::variant<std::monostate, std::string, int16_t, int32_t, bool>;
  Value() = default;
  explicit Value(Storage v) : v_(std::move(v)) {}

  bool IsEmpty() const { return std::holds_alternative<std::monostate>(v_); }
  // Read as True or False: a boolean as it is, a number when not 0, a text when it says
  // "True" or a number other than 0; nothing is False.
  bool IsTrue() const;
  const Storage& Get() const { return v_; }

 private:
  Storage v_;
};

class PluginObject {
 public:
  ~PluginObject();
  PluginObject(const PluginObject&) = delete;
  PluginObject& operator=(const PluginObject&) = delete;

  // Calls a method by name (letter case ignored). Throws PluginError.
  Value Invoke(const std::string& method, std::vector<Arg> args = {});
  const std::string& ProgId() const { return progId_; }

  struct Library;  // a loaded plug-in library

 private:
  friend std::unique_ptr<PluginObject> CreateObject(const std::string& progId);
  PluginObject(std::string progId, const Library* library, void* object)
      : progId_(std::move(progId)), library_(library), object_(object) {}

  std::string progId_;
  const Library* library_;
  void* object_;
};

// Creates a fresh object of the class. Throws PluginError (UnknownClass) when the ProgID is
// not well formed, not registered, its library does not load or speaks another interface
// version, or the library does not make the object.
std::unique_ptr<PluginObject> CreateObject(const std::string& progId);

// Letters, digits, "_", "-" and ".", 1 to 200 characters.
bool IsValidProgId(const std::string& progId);

// The folders searched for "<ProgID>.plugin", in order; the first match wins. Until set: the
// folder "plugins" beside the executable, then $XDG_DATA_HOME/Orvane/plugins.
std::vector<std::string> PluginFolders();
void SetPluginFolders(std::vector<std::string> folders);
// Back to the default folders, as before any SetPluginFolders.
void UseDefaultPluginFolders();
std::vector<std::string> DefaultPluginFolders();

}  // namespace platform::plugins
