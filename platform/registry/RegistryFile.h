#pragma once
// The registry file format: the text of a registry export, one file per root.
//
//   Windows Registry Editor Version 5.00
//
//   [HKEY_CURRENT_USER\SOFTWARE\Kestova]
//   "E0"="some text"        REG_SZ; \\ and \" are the only escapes
//   @="default value"       the key's default (unnamed) value
//   "n"=dword:0000001f      REG_DWORD
//   "b"=hex:01,ff           REG_BINARY
//   "x"=hex(2):41,00        REG_EXPAND_SZ; hex(N): is any type N
//   "t"=hex(1):61,0d,0a,00  REG_SZ holding CR, LF, other control bytes or non-UTF-8 bytes
//
// Values hold the bytes the program stored (text is UTF-8 here, not UTF-16 as on Windows), so
// hex(1) and hex(2) list those bytes, the terminating NUL included. A hex list may go on over
// lines ending in "\". Lines end in CR LF when written; LF-only files read too.
// Used by the registry store and by its fuzz target; knows nothing of files on disk.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace platform::registry::format {

struct ValueEntry {
  std::string name;  // "" is the default value
  std::uint32_t type = 0;
  std::string data;
};

struct KeyNode {
  std::string name;
  std::vector<ValueEntry> values;
  std::vector<std::unique_ptr<KeyNode>> children;

  KeyNode* FindChild(std::string_view childName) const;
  ValueEntry* FindValue(std::string_view valueName);
  const ValueEntry* FindValue(std::string_view valueName) const;
  KeyNode& AddChild(std::string childName);
};

struct ParseResult {
  std::unique_ptr<KeyNode> root;  // always set; holds what could be read
  bool ok = true;                 // false: something in the file could not be read
  std::string problem;            // the first thing that could not be read, with its line number
};

// Parses a registry file of the root named `rootName` ("HKEY_CURRENT_USER"). An empty file is a
// valid empty registry. Keys outside that root, malformed lines and bad hex are problems; what
// could be read is kept, names matched without regard to case.
ParseResult Parse(std::string_view bytes, std::string_view rootName);

// Writes the tree in the format above: every key but the root, the root only when it holds
// values.
std::string Serialize(const KeyNode& root, std::string_view rootName);

// A key or value name the format can hold: no control bytes. Key names also hold no "\" and are
// not empty.
bool IsValidKeyName(std::string_view name);
bool IsValidValueName(std::string_view name);

}  // namespace platform::registry::format
