/*
 * Turns the text of a registry export into a tree of KeyNode and a tree back into text. Parse cuts
 * the bytes into lines, wants a header first, then lets each key line choose the node that the
 * value lines after it fill. A line that cannot be read is recorded through one shared lambda and
 * skipped, so a damaged file still yields a partial tree with ok set to false. Serialize goes the
 * other way through WriteKey, which picks for each value a form that Parse turns back into the
 * same type and bytes.
 */
#include "platform/registry/RegistryFile.h"

#include <cstdio>

#include "platform/text/Text.h"

namespace platform::registry::format {
namespace {

constexpr std::string_view kHeader = "Windows Registry Editor Version 5.00";
// Accepted when reading; Serialize writes kHeader only.
constexpr std::string_view kOldHeader = "REGEDIT4";
// The same numbers as ValueType in Registry.h. These three types have a short form of their own;
// anything else is written as hex(N).
constexpr std::uint32_t kRegSz = 1;
constexpr std::uint32_t kRegBinary = 3;
constexpr std::uint32_t kRegDword = 4;

std::string_view TrimBlanks(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads a quoted text starting at s[pos] == '"'; pos ends after the closing quote.
bool ReadQuoted(std::string_view s, std::size_t& pos, std::string& out) {
  if (pos >= s.size() || s[pos] != '"') return false;
  ++pos;
  out.clear();
  while (pos < s.size()) {
    char c = s[pos++];
    if (c == '"') return true;
    if (c == '\\') {
      // A backslash needs a partner: text that ends here has no closing quote either. On failure
      // out may hold part of the text, so callers drop it.
      if (pos >= s.size()) return false;
      char e = s[pos++];
      if (e != '\\' && e != '"') return false;
      out += e;
    } else {
      out += c;
    }
  }
  return false;
}

// Reads pairs of hex digits with commas between them; blanks may stand around a comma but not
// inside a pair. "61, 0d" gives two bytes, while "1,2" fails because the comma is no digit. After
// a failure out holds the bytes read so far.
bool ParseHexList(std::string_view s, std::string& out) {
  out.clear();
  s = TrimBlanks(s);
  // No digits means no bytes: this is how an empty binary value, written as "hex:", reads back.
  if (s.empty()) return true;
  std::size_t pos = 0;
  for (;;) {
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    if (pos + 2 > s.size()) return false;
    int hi = HexDigit(s[pos]), lo = HexDigit(s[pos + 1]);
    if (hi < 0 || lo < 0) return false;
    out += static_cast<char>(hi * 16 + lo);
    pos += 2;
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    if (pos == s.size()) return true;
    if (s[pos] != ',') return false;
    ++pos;
    while (pos < s.size() && (s[pos] == ' ' || s[pos] == '\t')) ++pos;
    if (pos == s.size()) return true;  // a trailing comma is what a wrapped list leaves
  }
}

// The inverse of ReadQuoted: it escapes just the two characters that function accepts after a
// backslash.
std::string Escape(std::string_view s) {
  std::string out;
  out.reserve(s.size() + 2);
  for (char c : s) {
    if (c == '\\' || c == '"') out += '\\';
    out += c;
  }
  return out;
}

bool HasControlBytes(std::string_view s) {
  for (char ch : s) {
    // Without the cast, bytes from 0x80 up would be negative where char is signed, and all
    // non-ASCII UTF-8 would count as control bytes.
    auto b = static_cast<unsigned char>(ch);
    if (b < 0x20 || b == 0x7F) return true;
  }
  return false;
}

std::string HexList(std::string_view data) {
  std::string out;
  char buf[4];
  for (std::size_t i = 0; i < data.size(); ++i) {
    // The cast keeps 0xff as "ff"; a sign-extended value would print as eight digits and be cut
    // off by buf.
    std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned char>(data[i]));
    if (i) out += ',';
    out += buf;
  }
  return out;
}

// Writes a key before its children, depth first, in stored order. A key without values still gets
// its line, or it would be lost on the next read; the root needs none because Parse makes it
// anyway.
void WriteKey(const KeyNode& node, const std::string& path, bool isRoot, std::string& out) {
  if (!isRoot || !node.values.empty()) {
    out += "[" + path + "]\r\n";
    for (const auto& v : node.values) {
      out += v.name.empty() ? std::string("@") : "\"" + Escape(v.name) + "\"";
      out += '=';
      std::string_view d = v.data;
      // The quoted form fits only text with exactly one NUL, at the end, which Parse adds again.
      // "ab\0" has its first NUL at 2 = 3 - 1 and is quoted; "a\0b\0" has it at 1, not 3, and goes
      // out as hex(1). A line break inside quotes would split the line, so control bytes also take
      // the hex form.
      bool plainText = v.type == kRegSz && !d.empty() && d.back() == '\0' &&
                       d.find('\0') == d.size() - 1 && !HasControlBytes(d.substr(0, d.size() - 1)) &&
                       text::IsValidUtf8(d.substr(0, d.size() - 1));
      if (plainText) {
        out += "\"" + Escape(d.substr(0, d.size() - 1)) + "\"";
      } else if (v.type == kRegDword && d.size() == 4) {
        // Built from the last byte down, so the host's byte order does not matter: 1f 00 00 00
        // becomes dword:0000001f. A REG_DWORD of another length takes the hex(4) form below.
        std::uint32_t n = 0;
        for (int i = 3; i >= 0; --i) n = (n << 8) | static_cast<unsigned char>(d[static_cast<std::size_t>(i)]);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", n);
        out += buf;
      } else if (v.type == kRegBinary) {
        out += "hex:" + HexList(d);
      } else {
        char buf[24];
        std::snprintf(buf, sizeof buf, "hex(%x):", v.type);
        out += buf + HexList(d);
      }
      out += "\r\n";
    }
    out += "\r\n";
  }
  for (const auto& c : node.children)
    WriteKey(*c, path + "\\" + c->name, false, out);
}

}  // namespace

KeyNode* KeyNode::FindChild(std::string_view childName) const {
  for (const auto& c : children)
    if (text::EqualsIgnoreCase(c->name, childName)) return c.get();
  return nullptr;
}

// The pointer goes into the values vector, so adding or removing a value may leave it dangling.
ValueEntry* KeyNode::FindValue(std::string_view valueName) {
  for (auto& v : values)
    if (text::EqualsIgnoreCase(v.name, valueName)) return &v;
  return nullptr;
}

const ValueEntry* KeyNode::FindValue(std::string_view valueName) const {
  return const_cast<KeyNode*>(this)->FindValue(valueName);
}

// Does not look for a child of the same name; call FindChild first, as Parse does. The reference
// outlives later additions because each child has its own allocation.
KeyNode& KeyNode::AddChild(std::string childName) {
  children.push_back(std::make_unique<KeyNode>());
  children.back()->name = std::move(childName);
  return *children.back();
}

bool IsValidKeyName(std::string_view name) {
  return !name.empty() && name.find('\\') == std::string_view::npos && !HasControlBytes(name);
}

bool IsValidValueName(std::string_view name) { return !HasControlBytes(name); }

ParseResult Parse(std::string_view bytes, std::string_view rootName) {
  ParseResult result;
  result.root = std::make_unique<KeyNode>();
  result.root->name = std::string(rootName);
  // Keeps the first problem only, while parsing goes on to save what it can.
  auto fail = [&](std::size_t lineNo, const std::string& what) {
    if (result.ok) result.problem = "line " + std::to_string(lineNo) + ": " + what;
    result.ok = false;
  };
  if (bytes.substr(0, 3) == "\xEF\xBB\xBF") bytes.remove_prefix(3);

  std::vector<std::string_view> lines;
  // Runs at least once, even for empty input. Text that ends in a line feed gives one more, empty
  // line, which is skipped below.
  for (std::size_t start = 0; start <= bytes.size();) {
    std::size_t end = bytes.find('\n', start);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(start, end - start);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    start = end + 1;
  }

  bool sawHeader = false;
  KeyNode* current = nullptr;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    std::size_t lineNo = i + 1;
    std::string_view line = TrimBlanks(lines[i]);
    // Skipped before the header check, so a file of blank lines and comments counts as an empty
    // registry.
    if (line.empty() || line.front() == ';') continue;
    if (!sawHeader) {
      if (line != kHeader && line != kOldHeader) {
        fail(lineNo, "not a registry file (no \"" + std::string(kHeader) + "\" line)");
        return result;  // nothing in it can be trusted
      }
      sawHeader = true;
      continue;
    }
    if (line.front() == '[') {
      // Cleared before the checks, so that values under a bad key line are reported and not put
      // into the key before it.
      current = nullptr;
      if (line.back() != ']' || line.size() < 3 || line[1] == '-') {
        fail(lineNo, "bad key line");
        continue;
      }
      std::string_view path = line.substr(1, line.size() - 2);
      std::string_view first = path.substr(0, path.find('\\'));
      if (!text::EqualsIgnoreCase(first, rootName)) {
        fail(lineNo, "key outside " + std::string(rootName));
        continue;
      }
      path.remove_prefix(first.size());
      KeyNode* node = result.root.get();
      bool good = true;
      // For "\SOFTWARE\Kestova" the first turn takes SOFTWARE and leaves "\Kestova", the second
      // takes Kestova and leaves nothing. A doubled or trailing "\" gives an empty name, which is
      // refused; keys added before it stay in the tree.
      while (!path.empty()) {
        path.remove_prefix(1);  // the "\"
        std::string_view part = path.substr(0, path.find('\\'));
        path.remove_prefix(part.size());
        if (!IsValidKeyName(part)) {
          good = false;
          break;
        }
        KeyNode* child = node->FindChild(part);
        node = child ? child : &node->AddChild(std::string(part));
      }
      if (!good) {
        fail(lineNo, "bad key name");
        continue;
      }
      current = node;
      continue;
    }
    if (!current) {
      fail(lineNo, "value outside a key");
      continue;
    }
    // A value line: name, "=", data. Hex lists may continue on lines ending in "\".
    std::string full(line);
    while (!full.empty() && full.back() == '\\' && i + 1 < lines.size()) {
      full.pop_back();
      // Advancing i here keeps the outer loop from reading the joined line again; lineNo still
      // names the first line.
      full += TrimBlanks(lines[++i]);
    }
    std::string_view v = full;
    std::size_t pos = 0;
    ValueEntry entry;
    if (v[0] == '@') {
      pos = 1;
    } else if (!ReadQuoted(v, pos, entry.name)) {
      fail(lineNo, "bad value name");
      continue;
    }
    while (pos < v.size() && (v[pos] == ' ' || v[pos] == '\t')) ++pos;
    if (pos >= v.size() || v[pos] != '=') {
      fail(lineNo, "no \"=\" after the value name");
      continue;
    }
    ++pos;
    while (pos < v.size() && (v[pos] == ' ' || v[pos] == '\t')) ++pos;
    std::string_view rest = v.substr(pos);
    bool good = false;
    if (!rest.empty() && rest[0] == '"') {
      std::size_t p = 0;
      std::string textValue;
      if (ReadQuoted(rest, p, textValue) && TrimBlanks(rest.substr(p)).empty()) {
        entry.type = kRegSz;
        entry.data = textValue + '\0';
        good = true;
      }
    } else if (rest.substr(0, 6) == "dword:") {
      std::string_view digits = TrimBlanks(rest.substr(6));
      // Eight digits at most, so n cannot overflow. A bad digit counts as 0 just to finish the
      // loop; good then rejects the value.
      if (!digits.empty() && digits.size() <= 8) {
        std::uint32_t n = 0;
        good = true;
        for (char c : digits) {
          int d = HexDigit(c);
          if (d < 0) good = false;
          n = (n << 4) | static_cast<std::uint32_t>(d < 0 ? 0 : d);
        }
        entry.type = kRegDword;
        // Stored low byte first: "1f" becomes 1f 00 00 00.
        for (int b = 0; b < 4; ++b) entry.data += static_cast<char>((n >> (8 * b)) & 0xFF);
      }
    } else if (rest.substr(0, 4) == "hex:") {
      entry.type = kRegBinary;
      good = ParseHexList(rest.substr(4), entry.data);
    } else if (rest.substr(0, 4) == "hex(") {
      std::size_t close = rest.find(')');
      // The digits start at 4, so close from 5 to 12 means one to eight of them. In "hex(2):41,00"
      // close is 5 and the list starts at 7.
      if (close != std::string_view::npos && close > 4 && close <= 12 && close + 1 < rest.size() &&
          rest[close + 1] == ':') {
        std::uint64_t n = 0;
        good = true;
        for (char c : rest.substr(4, close - 4)) {
          int d = HexDigit(c);
          if (d < 0) good = false;
          n = (n << 4) | static_cast<std::uint64_t>(d < 0 ? 0 : d);
        }
        good = good && n <= 0xFFFFFFFFu && ParseHexList(rest.substr(close + 2), entry.data);
        entry.type = static_cast<std::uint32_t>(n);
      }
    }
    if (!good || !IsValidValueName(entry.name)) {
      fail(lineNo, "bad value data");
      continue;
    }
    // For a repeated name the last data wins, but the first spelling and place in the order stay.
    if (ValueEntry* existing = current->FindValue(entry.name)) {
      existing->type = entry.type;
      existing->data = std::move(entry.data);
    } else {
      current->values.push_back(std::move(entry));
    }
  }
  return result;
}

std::string Serialize(const KeyNode& root, std::string_view rootName) {
  std::string out = std::string(kHeader) + "\r\n\r\n";
  WriteKey(root, std::string(rootName), true, out);
  return out;
}

}  // namespace platform::registry::format
