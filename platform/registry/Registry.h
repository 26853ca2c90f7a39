#pragma once
// The settings registry: three roots of keys holding typed values.
//
// - Key paths use "\" between names ("SOFTWARE\Kestova"); a leading or trailing "\" is ignored and
//   "" is the root itself. Key and value names compare without regard to case and keep the case
//   they were created with. The value name "" is the key's default value.
// - Each root is stored in $XDG_CONFIG_HOME/orvane/registry/<ROOT>.reg (see RegistryFile.h),
//   mode 0600 in a 0700 folder. Every change rewrites that file atomically under a lock, so two
//   processes writing at once lose nothing; every read sees the file as it is now, also when
//   another process changed it. A read reads the file again only when its stamp (device, inode,
//   size, modification and change times) is not the one it was last read or written with, or
//   was too recent to be trusted.
// - All three roots are writable by the user (HKEY_LOCAL_MACHINE is per user here).
// - The platform provides one value without storing it: "AppData" under
//   HKEY_CURRENT_USER\Software\Microsoft\Windows\CurrentVersion\Explorer\Shell Folders reads as
//   $XDG_DATA_HOME (REG_SZ) unless a value of that name is stored.
// - A root file that cannot be read whole is never written over: reads see what could be read,
//   writes to that root fail until the file is repaired, and FileProblem() says what is wrong.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry {

enum class Root { CurrentUser, LocalMachine, ClassesRoot };
inline constexpr Root HKEY_CURRENT_USER = Root::CurrentUser;
inline constexpr Root HKEY_LOCAL_MACHINE = Root::LocalMachine;
inline constexpr Root HKEY_CLASSES_ROOT = Root::ClassesRoot;

// Value types, numbered as the Windows registry numbers them.
enum ValueType : std::uint32_t {
  REG_NONE = 0,
  REG_SZ = 1,         // text followed by a NUL
  REG_EXPAND_SZ = 2,  // text with %VARIABLES%, followed by a NUL
  REG_BINARY = 3,
  REG_DWORD = 4,      // 4 bytes, little-endian
  REG_MULTI_SZ = 7,
  REG_QWORD = 11,
};

// A value as stored: its type and its bytes exactly (a REG_SZ written by SetString ends in one
// NUL; one written with SetValue holds whatever bytes were given, with or without a NUL).
struct Value {
  std::uint32_t type = REG_NONE;
  std::string data;
};

// "HKEY_CURRENT_USER", ...: the root's name, also the name of its file.
std::string_view RootName(Root root);
// The folder holding the root files (no trailing "/").
std::string RegistryFolder();

// An open key. It names the key by path; every call looks at the registry as it is now, so a key
// deleted after it was opened makes later calls fail. Cheap to copy.
class Key {
 public:
  // Opens an existing key; nullopt when it does not exist.
  static std::optional<Key> Open(Root root, std::string_view subKey);
  // Opens a key, creating it and every missing key on its path; nullopt when a name on the path
  // is not allowed (empty, control bytes) or the change cannot be saved.
  static std::optional<Key> Create(Root root, std::string_view subKey);

  Root root() const { return root_; }
  const std::string& path() const { return path_; }

  // The value's type and bytes; nullopt when the key or the value does not exist.
  std::optional<Value> QueryValue(std::string_view name) const;
  // Stores a value of any type, replacing one of the same name (whose name keeps its case).
  // False when the key no longer exists, the name holds control bytes, or saving failed.
  bool SetValue(std::string_view name, std::uint32_t type, std::string_view data);
  // REG_SZ: the text followed by one NUL.
  bool SetString(std::string_view name, std::string_view text);
  bool SetExpandString(std::string_view name, std::string_view text);
  bool SetDword(std::string_view name, std::uint32_t number);
  bool SetBinary(std::string_view name, std::string_view bytes);
  // Deletes one value; false when it did not exist or saving failed.
  bool DeleteValue(std::string_view name);

  // Names in the order they were created; empty when the key no longer exists.
  std::vector<std::string> SubKeyNames() const;
  std::vector<std::string> ValueNames() const;

 private:
  Key(Root root, std::string path) : root_(root), path_(std::move(path)) {}
  Root root_;
  std::string path_;  // normalised: names as given, joined by "\"
};

// Deletes a key with all its sub-keys and values. The root itself cannot be deleted. False when
// the key did not exist or saving failed.
bool DeleteKey(Root root, std::string_view subKey);

// One change for ChangeValues: the value stored under `name` (replacing one of that name), or
// the value of that name deleted when `value` is nullopt.
struct ValueChange {
  std::string name;
  std::optional<Value> value;
};
// Makes every change to the key's values, in order, with one replacement of the root's file,
// creating the key path when it is missing: whatever happens to the process, the file holds
// either all of the changes or none of them. Deleting a value that does not exist changes
// nothing. False, with nothing changed, when a name is not allowed or saving failed.
bool ChangeValues(Root root, std::string_view subKey, const std::vector<ValueChange>& changes);

// One-call forms of the above, for callers that open, use and close a key at once.
std::optional<Value> QueryValue(Root root, std::string_view subKey, std::string_view name);
bool SetValue(Root root, std::string_view subKey, std::string_view name, std::uint32_t type,
              std::string_view data);  // creates the key path when missing
bool DeleteValue(Root root, std::string_view subKey, std::string_view name);

// When the root's file could not be read whole: what is wrong with it. nullopt when it is fine
// (a missing file is fine: an empty registry).
std::optional<std::string> FileProblem(Root root);

}  // namespace platform::registry
