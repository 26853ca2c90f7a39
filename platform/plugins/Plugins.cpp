/*
 * Finds plug-ins by class name, loads their shared libraries and carries calls between the program
 * and the plug-in's C interface. CreateObject checks the name, looks for a registration file in
 * the plug-in folders, reads the library path from it, loads the library once and asks it for an
 * object. Invoke then wraps each argument in an orvane_value whose host_slot leads back to a Slot,
 * and the plug-in reads and changes values through the Host function table, which checks kind and
 * direction first. The folder setting and the table of loaded libraries are shared by the whole
 * process under one mutex.
 */
#include "platform/plugins/Plugins.h"

#include <dirent.h>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

#include "plugins/sdk/orvane_plugin.h"

namespace platform::plugins {

// One successfully loaded library. Entries are not removed and the handle is not closed
// afterwards, so the api pointer stays usable for each PluginObject that refers to it.
struct PluginObject::Library {
  std::string path;
  void* handle = nullptr;
  const orvane_plugin_api* api = nullptr;
};

namespace {

using Kind = PluginError::Kind;

// Changes ASCII letters only, whatever the locale; the bytes of a UTF-8 character pass through
// unchanged.
std::string Lower(std::string s) {
  for (char& c : s) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

std::string Trim(const std::string& s) {
  std::string::size_type b = s.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return "";
  std::string::size_type e = s.find_last_not_of(" \t\r\n");
  return s.substr(b, e - b + 1);
}

// stat follows symbolic links, so a link to a regular file counts as one.
bool IsRegularFile(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

std::string ExecutableFolder() {
  char buffer[4096];
  // readlink does not end the text with a null, so the string is built from the returned length.
  // On failure the result is empty and DefaultPluginFolders leaves this folder out.
  ssize_t n = ::readlink("/proc/self/exe", buffer, sizeof buffer - 1);
  if (n <= 0) return "";
  std::string path(buffer, static_cast<size_t>(n));
  std::string::size_type slash = path.rfind('/');
  return slash == std::string::npos ? "" : path.substr(0, slash);
}

// Guards ConfiguredFolders and Libraries. It is not recursive: code that holds it must not call
// PluginFolders or LoadLibrary.
std::mutex& StateMutex() {
  static std::mutex m;
  return m;
}
// No value means the default folders apply; a set but empty list means no folder is searched at
// all.
std::optional<std::vector<std::string>>& ConfiguredFolders() {
  static std::optional<std::vector<std::string>> folders;
  return folders;
}
// A std::map keeps its elements in place when others are added, which the Library pointers held by
// PluginObjects depend on.
std::map<std::string, PluginObject::Library>& Libraries() {
  static std::map<std::string, PluginObject::Library> libraries;
  return libraries;
}

// The registration file for a ProgID: the exact name first, else a name that differs only in
// letter case. Returns the path and the ProgID as the file spells it.
std::optional<std::pair<std::string, std::string>> FindRegistration(const std::string& progId) {
  const std::string wanted = Lower(progId + ".plugin");
  // Folder order outranks exact spelling: a name differing only in case in the first folder wins
  // over an exact match in the second.
  for (const std::string& folder : PluginFolders()) {
    if (folder.empty()) continue;
    std::string exact = folder + "/" + progId + ".plugin";
    if (IsRegularFile(exact)) return std::make_pair(exact, progId);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir) continue;
    std::optional<std::pair<std::string, std::string>> found;
    while (dirent* entry = ::readdir(dir)) {
      std::string name = entry->d_name;
      if (Lower(name) == wanted && IsRegularFile(folder + "/" + name)) {
        // 7 is the length of ".plugin": "Mail.Tool.plugin" has 16 characters, so the first 9,
        // "Mail.Tool", are the ProgID.
        found = std::make_pair(folder + "/" + name, name.substr(0, name.size() - 7));
        break;
      }
    }
    ::closedir(dir);
    // Returned only here, after the loop, so that the directory is closed on a match as well.
    if (found) return found;
  }
  return std::nullopt;
}

// "Library=<path>" of a registration file, resolved against the file's folder.
std::string LibraryOf(const std::string& registration, const std::string& progId) {
  std::ifstream in(registration, std::ios::binary);
  if (!in) throw PluginError(Kind::UnknownClass, "The registration of \"" + progId + "\" cannot be read.");
  std::string line, library;
  std::size_t total = 0;
  while (std::getline(in, line)) {
    total += line.size();
    // The line that crosses the limit is not examined, but a library name found before it still
    // counts.
    if (total > 65536) break;  // a registration is a few lines; do not read a stray big file
    line = Trim(line);
    if (line.empty() || line[0] == '#' || line[0] == ';' || line[0] == '[') continue;
    std::string::size_type eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The key matches in any letter case, and a later Library line replaces an earlier one.
    // Section headings are skipped, so it makes no difference which section the line stands in.
    if (Lower(Trim(line.substr(0, eq))) == "library") library = Trim(line.substr(eq + 1));
  }
  // Quotes come off after trimming, so blanks inside them are kept. The size test stops a lone
  // quote from being taken as both ends; a pair with nothing between leaves an empty name, which
  // is refused below.
  if (library.size() >= 2 && library.front() == '"' && library.back() == '"') {
    library = library.substr(1, library.size() - 2);
  }
  if (library.empty()) {
    throw PluginError(Kind::UnknownClass, "The registration of \"" + progId + "\" names no library.");
  }
  // Keeps the folder with its slash: "/a/b/X.plugin" and "lib/x.so" give "/a/b/lib/x.so". A slash
  // is present because FindRegistration joins folder and name with one.
  if (library[0] != '/') library = registration.substr(0, registration.rfind('/') + 1) + library;
  return library;
}

const PluginObject::Library& LoadLibrary(const std::string& path, const std::string& progId) {
  // Held through dlopen and the entry call, so two threads asking for the same path cannot both
  // load and register it. Code that runs during loading must therefore not call back into
  // functions that take this mutex.
  std::lock_guard<std::mutex> lock(StateMutex());
  auto it = Libraries().find(path);
  if (it != Libraries().end()) return it->second;

  auto fail = [&](const std::string& why) -> PluginError {
    return PluginError(Kind::UnknownClass, "The plug-in \"" + progId + "\" cannot be loaded: " + why);
  };
  if (!IsRegularFile(path)) throw fail("its library " + path + " does not exist.");
  ::dlerror();
  // RTLD_NOW makes an unresolved function fail here, with a message, instead of in the middle of a
  // later call. RTLD_LOCAL keeps the library's symbols from being used to resolve those of
  // libraries loaded later.
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* e = ::dlerror();
    throw fail(e ? e : "the library does not load.");
  }
  auto entry = reinterpret_cast<orvane_plugin_entry_fn>(::dlsym(handle, ORVANE_PLUGIN_ENTRY_NAME));
  // The plug-in is told the host's interface version and may answer null if it cannot serve it.
  const orvane_plugin_api* api = entry ? entry(ORVANE_PLUGIN_ABI_VERSION) : nullptr;
  std::string why;
  // The order matters: the table is read only once it is known to exist, and its function pointers
  // only once version and size show that they are there. A table larger than the host's is
  // accepted.
  if (!entry) {
    why = path + " is not an Orvane Mail plug-in.";
  } else if (!api || api->abi_version != ORVANE_PLUGIN_ABI_VERSION || api->size < sizeof(orvane_plugin_api)) {
    why = path + " was built for another plug-in interface version.";
  } else if (!api->create || !api->invoke || !api->release) {
    why = path + " is incomplete.";
  }
  if (!why.empty()) {
    ::dlclose(handle);
    throw fail(why);
  }
  // Registered only after every check has passed, so a failed load leaves no entry and the next
  // CreateObject tries again.
  PluginObject::Library& library = Libraries()[path];
  library.path = path;
  library.handle = handle;
  library.api = api;
  return library;
}

// ---- The host side of one call ----

struct Call;

// What an orvane_value's host_slot points at.
struct Slot {
  // Shared by all slots of one Invoke; it is where the result and the error text are collected.
  Call* call = nullptr;
  int kind = ORVANE_EMPTY;
  bool byRef = false;
  // A result slot has no target and no fixed kind: the setter the plug-in calls decides the kind.
  bool isResult = false;
  void* target = nullptr;     // std::string*, int16_t*, ... of the kind; ControlText* for controls
  // Owns the characters handed to the plug-in, which stay valid until the same argument is read
  // again or Invoke returns.
  std::string controlText;    // the last Text read from a control
};

// Lives on the stack of one Invoke. The result text is held apart from the result so that the
// plug-in can be shown characters that do not depend on what the variant holds.
struct Call {
  Value::Storage result;
  std::string resultText;
  std::string error;
};

// Null for a null value or one without a slot, which the status-returning host functions report as
// ORVANE_E_ARGUMENT.
Slot* SlotOf(const orvane_value* value) {
  return value ? static_cast<Slot*>(value->host_slot) : nullptr;
}

// Lends the characters without copying. The text must outlive the value's use, and this must be
// called again after each change, since the string may have moved its storage.
void ShowText(orvane_value* value, const std::string& text) {
  value->v.text.data = text.c_str();
  value->v.text.length = text.size();
}

// A change to an argument (or to the result): checks kind and direction.
int Writable(orvane_value* value, int kind, Slot** slot) {
  *slot = SlotOf(value);
  if (!*slot) return ORVANE_E_ARGUMENT;
  // The result may be set more than once and with different kinds; the last setter wins.
  if ((*slot)->isResult) return ORVANE_OK;
  // Compared with the slot's kind, not value->kind, because the orvane_value lies in memory the
  // plug-in can write. The slot's kind decides what target is cast to.
  if ((*slot)->kind != kind) return ORVANE_E_KIND;
  if (!(*slot)->byRef) return ORVANE_E_NOT_BYREF;
  return ORVANE_OK;
}

// Runs the body of a host function and turns an exception, such as a failed allocation, into a
// status code.
template <class F>
int Guarded(F&& f) {
  try {
    return f();
  } catch (...) {
    return ORVANE_E_ARGUMENT;  // no exception may cross into the plug-in
  }
}

int HostSetText(orvane_value* value, const char* data, size_t length) {
  return Guarded([&] {
    Slot* slot;
    // Null data is accepted with length 0 and means empty text. The casts here and below give the
    // lambda a single return type.
    if (!data && length) return static_cast<int>(ORVANE_E_ARGUMENT);
    if (int rc = Writable(value, ORVANE_TEXT, &slot)) return rc;
    // Copied before the old text is replaced, so the plug-in may pass a piece of the very text it
    // is changing.
    std::string text = data ? std::string(data, length) : std::string();
    if (slot->isResult) {
      slot->call->resultText = std::move(text);
      slot->call->result = slot->call->resultText;
      value->kind = ORVANE_TEXT;
      ShowText(value, slot->call->resultText);
    } else {
      auto* target = static_cast<std::string*>(slot->target);
      *target = std::move(text);
      ShowText(value, *target);
    }
    return static_cast<int>(ORVANE_OK);
  });
}

// K is the interface kind and T the type the C function receives. They differ for booleans, which
// arrive as int32_t and are stored as bool: 5 is stored as true and shown back as 1.
template <class T, int K>
int SetScalar(orvane_value* value, T number) {
  return Guarded([&] {
    Slot* slot;
    if (int rc = Writable(value, K, &slot)) return rc;
    if (slot->isResult) {
      if constexpr (K == ORVANE_BOOL) slot->call->result = number != 0;
      else slot->call->result = number;
      value->kind = K;
    } else if constexpr (K == ORVANE_BOOL) {
      *static_cast<bool*>(slot->target) = number != 0;
    } else {
      *static_cast<T*>(slot->target) = number;
    }
    // The plug-in's view is brought up to date too, so it reads back what it has just set.
    if constexpr (K == ORVANE_INT16) value->v.int16 = number;
    else if constexpr (K == ORVANE_INT32) value->v.int32 = number;
    else value->v.boolean = number != 0;
    return static_cast<int>(ORVANE_OK);
  });
}

int HostSetInt16(orvane_value* v, int16_t n) { return SetScalar<int16_t, ORVANE_INT16>(v, n); }
int HostSetInt32(orvane_value* v, int32_t n) { return SetScalar<int32_t, ORVANE_INT32>(v, n); }
int HostSetBool(orvane_value* v, int32_t n) { return SetScalar<int32_t, ORVANE_BOOL>(v, n); }

// The array behind a value, or null when it is not an array of that kind.
template <class T>
std::vector<T>* ArrayOf(const orvane_value* value, int kind) {
  // The cast from void* is unchecked, so the kind passed in must be the one that belongs to T.
  Slot* slot = SlotOf(value);
  if (!slot || slot->isResult || slot->kind != kind) return nullptr;
  return static_cast<std::vector<T>*>(slot->target);
}

// Arrays count from 1 here, so the upper bound equals the size: 3 for three elements, 0 for an
// empty array and -1 for anything that is not an array.
int32_t HostUpperBound(const orvane_value* value) {
  if (auto* a = ArrayOf<std::string>(value, ORVANE_TEXT_ARRAY)) return static_cast<int32_t>(a->size());
  if (auto* a = ArrayOf<int16_t>(value, ORVANE_INT16_ARRAY)) return static_cast<int32_t>(a->size());
  return -1;
}

int HostResize(orvane_value* value, int32_t upper) {
  return Guarded([&] {
    Slot* slot = SlotOf(value);
    if (!slot || upper < 0) return static_cast<int>(ORVANE_E_ARGUMENT);
    if (slot->isResult || (slot->kind != ORVANE_TEXT_ARRAY && slot->kind != ORVANE_INT16_ARRAY)) {
      return static_cast<int>(ORVANE_E_KIND);
    }
    if (!slot->byRef) return static_cast<int>(ORVANE_E_NOT_BYREF);
    // At most 16777216 elements; one more is a range error.
    if (upper > (1 << 24)) return static_cast<int>(ORVANE_E_RANGE);
    // Elements that fit are kept and new ones are empty text or 0. Text pointers obtained earlier
    // from HostGetTextElement must be fetched again, as the elements may have moved.
    if (slot->kind == ORVANE_TEXT_ARRAY) static_cast<std::vector<std::string>*>(slot->target)->resize(upper);
    else static_cast<std::vector<int16_t>*>(slot->target)->resize(upper);
    return static_cast<int>(ORVANE_OK);
  });
}

template <class T>
int ElementCheck(const orvane_value* value, int kind, int32_t index, std::vector<T>** array) {
  Slot* slot = SlotOf(value);
  if (!slot) return ORVANE_E_ARGUMENT;
  *array = ArrayOf<T>(value, kind);
  if (!*array) return ORVANE_E_KIND;
  // The lower bound is tested first, so a negative index never reaches the conversion to an
  // unsigned size. With three elements 1 to 3 pass, and the callers subtract 1.
  if (index < 1 || static_cast<size_t>(index) > (*array)->size()) return ORVANE_E_RANGE;
  return ORVANE_OK;
}

int HostGetTextElement(const orvane_value* value, int32_t index, orvane_text* out) {
  std::vector<std::string>* a;
  if (!out) return ORVANE_E_ARGUMENT;
  if (int rc = ElementCheck(value, ORVANE_TEXT_ARRAY, index, &a)) return rc;
  // Points into the array itself, so it holds only until this element is changed or the array is
  // resized.
  out->data = (*a)[index - 1].c_str();
  out->length = (*a)[index - 1].size();
  return ORVANE_OK;
}

int HostSetTextElement(orvane_value* value, int32_t index, const char* data, size_t length) {
  return Guarded([&] {
    std::vector<std::string>* a;
    if (!data && length) return static_cast<int>(ORVANE_E_ARGUMENT);
    if (int rc = ElementCheck(value, ORVANE_TEXT_ARRAY, index, &a)) return rc;
    // Tested after kind and range: a bad index on a by-value array reports ORVANE_E_RANGE.
    if (!SlotOf(value)->byRef) return static_cast<int>(ORVANE_E_NOT_BYREF);
    (*a)[index - 1] = data ? std::string(data, length) : std::string();
    return static_cast<int>(ORVANE_OK);
  });
}

int HostGetInt16Element(const orvane_value* value, int32_t index, int16_t* out) {
  std::vector<int16_t>* a;
  if (!out) return ORVANE_E_ARGUMENT;
  if (int rc = ElementCheck(value, ORVANE_INT16_ARRAY, index, &a)) return rc;
  *out = (*a)[index - 1];
  return ORVANE_OK;
}

int HostSetInt16Element(orvane_value* value, int32_t index, int16_t number) {
  std::vector<int16_t>* a;
  if (int rc = ElementCheck(value, ORVANE_INT16_ARRAY, index, &a)) return rc;
  if (!SlotOf(value)->byRef) return ORVANE_E_NOT_BYREF;
  (*a)[index - 1] = number;
  return ORVANE_OK;
}

ControlText* ControlOf(const orvane_value* value) {
  Slot* slot = SlotOf(value);
  if (!slot || slot->isResult || slot->kind != ORVANE_CONTROL) return nullptr;
  return static_cast<ControlText*>(slot->target);
}

int HostControlGetText(const orvane_value* value, orvane_text* out) {
  return Guarded([&] {
    ControlText* control = ControlOf(value);
    // ControlOf answers null both for a missing slot and for another kind; testing the slot
    // separately gives each its own status.
    if (!out || !SlotOf(value)) return static_cast<int>(ORVANE_E_ARGUMENT);
    if (!control) return static_cast<int>(ORVANE_E_KIND);
    Slot* slot = SlotOf(value);
    slot->controlText = control->Text();
    out->data = slot->controlText.c_str();
    out->length = slot->controlText.size();
    return static_cast<int>(ORVANE_OK);
  });
}

int HostControlSetText(orvane_value* value, const char* data, size_t length) {
  return Guarded([&] {
    ControlText* control = ControlOf(value);
    if ((!data && length) || !SlotOf(value)) return static_cast<int>(ORVANE_E_ARGUMENT);
    if (!control) return static_cast<int>(ORVANE_E_KIND);
    control->SetText(data ? std::string(data, length) : std::string());
    return static_cast<int>(ORVANE_OK);
  });
}

void HostSetError(orvane_value* result, const char* message) {
  try {
    Slot* slot = SlotOf(result);
    // The message is used only when invoke returns a failure other than ORVANE_E_NO_METHOD. A
    // later message replaces an earlier one.
    if (slot && message) slot->call->error = message;
  } catch (...) {
  }
}

const orvane_host& Host() {
  // Filled by position, so the order must follow the fields of orvane_host in the plug-in header
  // exactly.
  static const orvane_host host = {
      ORVANE_PLUGIN_ABI_VERSION, sizeof(orvane_host), HostSetText,        HostSetInt16,
      HostSetInt32,              HostSetBool,         HostUpperBound,     HostResize,
      HostGetTextElement,        HostSetTextElement,  HostGetInt16Element, HostSetInt16Element,
      HostControlGetText,        HostControlSetText,  HostSetError,
  };
  return host;
}

}  // namespace

// ---- Arguments and results ----

using std::in_place_type;
// The factories name the stored type outright, so no conversion can pick another one; Invoke
// derives the argument's kind from it.
Arg Arg::Text(std::string value) { return Arg(in_place_type<std::string>, std::move(value)); }
Arg Arg::Int16(int16_t value) { return Arg(in_place_type<int16_t>, value); }
Arg Arg::Int32(int32_t value) { return Arg(in_place_type<int32_t>, value); }
Arg Arg::Bool(bool value) { return Arg(in_place_type<bool>, value); }
Arg Arg::TextArray(std::vector<std::string> value) {
  return Arg(in_place_type<std::vector<std::string>>, std::move(value));
}
Arg Arg::Int16Array(std::vector<int16_t> value) {
  return Arg(in_place_type<std::vector<int16_t>>, std::move(value));
}
// Only the address is kept, so the control must still exist when Invoke runs.
Arg Arg::Control(ControlText& control) { return Arg(in_place_type<ControlText*>, &control); }

template <class T>
Arg Arg::MakeRef(T& variable) {
  // The default-constructed value only records the type; Invoke works on the variable instead,
  // which must live until the call returns.
  Arg arg{in_place_type<T>};
  arg.variable_ = &variable;
  return arg;
}
Arg Arg::Ref(std::string& v) { return MakeRef(v); }
Arg Arg::Ref(int16_t& v) { return MakeRef(v); }
Arg Arg::Ref(int32_t& v) { return MakeRef(v); }
Arg Arg::Ref(bool& v) { return MakeRef(v); }
Arg Arg::Ref(std::vector<std::string>& v) { return MakeRef(v); }
Arg Arg::Ref(std::vector<int16_t>& v) { return MakeRef(v); }

bool Value::IsTrue() const {
  struct Visitor {
    bool operator()(std::monostate) const { return false; }
    bool operator()(bool b) const { return b; }
    bool operator()(int16_t n) const { return n != 0; }
    bool operator()(int32_t n) const { return n != 0; }
    // Text is true when it reads "true" in any letter case or is entirely a number other than 0.
    // So " TRUE " and "-1" are true, while "", "0", "yes" and "12abc" are false.
    bool operator()(const std::string& s) const {
      std::string t = Lower(Trim(s));
      if (t == "true") return true;
      if (t.empty()) return false;
      char* end = nullptr;
      errno = 0;
      double d = std::strtod(t.c_str(), &end);
      return end && *end == '\0' && d != 0;
    }
  };
  return std::visit(Visitor{}, v_);
}

// ---- Objects ----

PluginObject::~PluginObject() {
  // The object goes back to the library that created it, since only that library knows how it was
  // allocated.
  if (object_) library_->api->release(object_);
}

Value PluginObject::Invoke(const std::string& method, std::vector<Arg> args) {
  Call call;
  // Sized once and not grown afterwards, because each value keeps a pointer to its slot. The extra
  // last slot is for the result.
  std::vector<Slot> slots(args.size() + 1);
  std::vector<orvane_value> values(args.size());

  for (size_t i = 0; i < args.size(); ++i) {
    Arg& arg = args[i];
    Slot& slot = slots[i];
    orvane_value& value = values[i];
    std::memset(&value, 0, sizeof value);
    slot.call = &call;
    slot.byRef = arg.variable_ != nullptr;
    // The storage the plug-in sees: the caller's variable by reference, our copy by value.
    void* storage = std::visit([](auto& v) -> void* { return &v; }, arg.owned_);
    slot.target = slot.byRef ? arg.variable_ : storage;
    // The case numbers are the positions of the types in Arg's variant; reordering that variant
    // means changing this switch.
    switch (arg.owned_.index()) {
      case 0:
        slot.kind = ORVANE_TEXT;
        ShowText(&value, *static_cast<std::string*>(slot.target));
        break;
      case 1:
        slot.kind = ORVANE_INT16;
        value.v.int16 = *static_cast<int16_t*>(slot.target);
        break;
      case 2:
        slot.kind = ORVANE_INT32;
        value.v.int32 = *static_cast<int32_t*>(slot.target);
        break;
      case 3:
        slot.kind = ORVANE_BOOL;
        value.v.boolean = *static_cast<bool*>(slot.target) ? 1 : 0;
        break;
      case 4:
        // The value carries no contents for an array; the plug-in reaches them through the bound
        // and element functions of the host table.
        slot.kind = ORVANE_TEXT_ARRAY;
        break;
      case 5:
        slot.kind = ORVANE_INT16_ARRAY;
        break;
      case 6:
        slot.kind = ORVANE_CONTROL;
        // The variant holds a pointer to the control, so the storage found above is the address of
        // that pointer; ControlOf needs the control's own address.
        slot.target = std::get<ControlText*>(arg.owned_);
        slot.byRef = true;  // a control is the object itself
        break;
    }
    value.kind = slot.kind;
    value.by_ref = slot.byRef ? 1 : 0;
    value.host_slot = &slot;
  }

  Slot& resultSlot = slots.back();
  resultSlot.call = &call;
  resultSlot.isResult = true;
  orvane_value result;
  std::memset(&result, 0, sizeof result);
  result.kind = ORVANE_EMPTY;
  result.by_ref = 1;
  result.host_slot = &resultSlot;
  // Gives the result a readable empty text before the plug-in has set anything.
  result.v.text.data = "";

  int status = library_->api->invoke(object_, method.c_str(), values.empty() ? nullptr : values.data(),
                                     static_cast<int32_t>(values.size()), &result, &Host());
  // The result is handed over as a Value here because call, with its buffers, ends with this
  // function.
  if (status == ORVANE_OK) return Value(call.result);
  // Has an error kind of its own, so a caller can tell a method the plug-in lacks from one that
  // ran and failed.
  if (status == ORVANE_E_NO_METHOD) {
    throw PluginError(Kind::MissingMethod, "The plug-in \"" + progId_ + "\" has no method \"" + method + "\".");
  }
  std::string message = "The plug-in \"" + progId_ + "\" failed in \"" + method + "\"";
  message += call.error.empty() ? "." : ": " + call.error;
  throw PluginError(Kind::CallFailed, message);
}

// Allows 1 to 200 ASCII letters, digits, underscores, hyphens and dots. A slash is refused, so the
// name remains a single file name when FindRegistration joins it to a folder.
bool IsValidProgId(const std::string& progId) {
  if (progId.empty() || progId.size() > 200) return false;
  for (unsigned char c : progId) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
              c == '-' || c == '.';
    if (!ok) return false;
  }
  return true;
}

std::vector<std::string> DefaultPluginFolders() {
  std::vector<std::string> folders;
  std::string exe = ExecutableFolder();
  // Comes first, so a plug-in next to the program wins over one of the same name in the user's
  // folder.
  if (!exe.empty()) folders.push_back(exe + "/plugins");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  // A relative XDG_DATA_HOME is ignored and the folder under HOME is used instead; the two are not
  // searched together.
  if (dataHome && dataHome[0] == '/') folders.push_back(std::string(dataHome) + "/Orvane/plugins");
  else if (home && home[0]) folders.push_back(std::string(home) + "/.local/share/Orvane/plugins");
  return folders;
}

std::vector<std::string> PluginFolders() {
  {
    std::lock_guard<std::mutex> lock(StateMutex());
    // Returns a copy, so the caller can walk the list without the lock while another thread
    // replaces it.
    if (ConfiguredFolders()) return *ConfiguredFolders();
  }
  return DefaultPluginFolders();
}

// Affects later searches only; libraries already loaded and objects already created stay as they
// are.
void SetPluginFolders(std::vector<std::string> folders) {
  std::lock_guard<std::mutex> lock(StateMutex());
  ConfiguredFolders() = std::move(folders);
}

void UseDefaultPluginFolders() {
  std::lock_guard<std::mutex> lock(StateMutex());
  ConfiguredFolders().reset();
}

std::unique_ptr<PluginObject> CreateObject(const std::string& progId) {
  if (!IsValidProgId(progId)) {
    throw PluginError(Kind::UnknownClass, "\"" + progId + "\" is not a valid plug-in class name.");
  }
  auto registration = FindRegistration(progId);
  if (!registration) {
    throw PluginError(Kind::UnknownClass, "The plug-in \"" + progId + "\" is not installed.");
  }
  // The file's spelling is used from here on: asking for "mail.tool" when the file is
  // "Mail.Tool.plugin" passes "Mail.Tool" to create.
  const std::string& spelled = registration->second;
  const PluginObject::Library& library = LoadLibrary(LibraryOf(registration->first, spelled), spelled);
  void* object = library.api->create(spelled.c_str());
  // The library stays loaded even so, ready for another class it may provide.
  if (!object) {
    throw PluginError(Kind::UnknownClass, "The library " + library.path + " has no class \"" + spelled + "\".");
  }
  // The new PluginObject takes over the plug-in's object and releases it in its destructor.
  return std::unique_ptr<PluginObject>(new PluginObject(spelled, &library, object));
}

}  // namespace platform::plugins
