/*
 * Reads and writes desktop entry files and the mimeapps.list files that name default applications,
 * and answers which program starts with the session or opens a MIME type. Lookups build an ordered
 * list of folders, the user's before the system's, and generally let the first usable file decide,
 * so the order of those lists is what gives a user's file precedence. Text passes through shared
 * line helpers: SplitLines, then IsGroupLine, KeyOf and ValueOf. Changes to defaults edit single
 * lines and keep the rest of the file, and several operations then repeat the lookup to report
 * whether they took effect. Nothing is cached, so every call sees the current files and
 * environment.
 */
#include "platform/desktop/DesktopEntry.h"

#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <set>

#include "platform/files/Files.h"

namespace platform::desktop {

namespace files = platform::files;

namespace {

// An argument containing one of these characters is put in quotes on an Exec line.
constexpr std::string_view kReserved = " \t\n\"'\\><~|&;$*?#()`";
constexpr std::string_view kEntryGroup = "[Desktop Entry]";
constexpr std::string_view kDefaultsGroup = "[Default Applications]";

std::string Lower(std::string_view s) {
  std::string out(s);
  // Changes ASCII letters only, so the result does not depend on the locale.
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
  return out;
}

std::string Trim(std::string_view s) {
  // Dropping "\r" as well lets files with "\r\n" line ends be read like the others.
  std::size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string_view::npos) return {};
  std::size_t e = s.find_last_not_of(" \t\r");
  return std::string(s.substr(b, e - b + 1));
}

std::vector<std::string> Split(std::string_view s, char sep) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t p = s.find(sep, start);
    std::string part = Trim(s.substr(start, p == std::string_view::npos ? std::string_view::npos : p - start));
    // Empty parts are dropped, so "a;;b;" gives "a" and "b", and the usual closing separator adds
    // nothing.
    if (!part.empty()) parts.push_back(part);
    if (p == std::string_view::npos) break;
    start = p + 1;
  }
  return parts;
}

std::vector<std::string> EnvironmentDirs(const char* name, const char* fallback) {
  const char* v = std::getenv(name);
  // A variable that is set but empty counts as unset.
  std::string text = v && *v ? v : fallback;
  std::vector<std::string> dirs;
  for (std::string d : Split(text, ':')) {
    while (d.size() > 1 && d.back() == '/') d.pop_back();
    // Relative folders are ignored. The loop above turns "/usr/share/" into "/usr/share" but
    // leaves "/" whole.
    if (!d.empty() && d[0] == '/') dirs.push_back(d);
  }
  return dirs;
}

std::string UnescapeValue(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    // A backslash at the very end has nothing to escape and is kept. Working in one pass matters:
    // an escaped backslash followed by "n" comes out as a backslash and "n", not as a line break.
    if (v[i] != '\\' || i + 1 == v.size()) {
      out += v[i];
      continue;
    }
    char n = v[++i];
    switch (n) {
      case 's': out += ' '; break;
      case 'n': out += '\n'; break;
      case 't': out += '\t'; break;
      case 'r': out += '\r'; break;
      case '\\': out += '\\'; break;
      default: out += '\\'; out += n; break;  // list separators and the like stay escaped
    }
  }
  return out;
}

std::string EscapeValue(std::string_view v) {
  std::string out;
  for (std::size_t i = 0; i < v.size(); ++i) {
    char c = v[i];
    if (c == '\\') out += "\\\\";
    else if (c == '\n') out += "\\n";
    else if (c == '\t') out += "\\t";
    else if (c == '\r') out += "\\r";
    else if (c == ' ' && i == 0) out += "\\s";
    else out += c;
  }
  return out;
}

bool IsExecutableFile(const std::string& path) {
  return files::FileExists(path) && ::access(path.c_str(), X_OK) == 0;
}

bool ProgramExists(const std::string& program) {
  if (program.empty()) return false;
  // A name with a slash is tested as a path and not searched for in PATH.
  if (program.find('/') != std::string::npos) return IsExecutableFile(program);
  for (const std::string& dir : EnvironmentDirs("PATH", "/usr/local/bin:/usr/bin:/bin"))
    if (IsExecutableFile(dir + "/" + program)) return true;
  return false;
}

bool AnyCurrentDesktopIn(const std::string& list) {
  // Both sides are in lower case, so the comparison ignores the case of desktop names. With no
  // current desktop the result is false.
  std::vector<std::string> current = CurrentDesktops();
  for (const std::string& d : Split(list, ';'))
    if (std::find(current.begin(), current.end(), Lower(d)) != current.end()) return true;
  return false;
}

// The command of an autostart entry the session would run.
std::optional<std::vector<std::string>> EffectiveCommand(const std::map<std::string, std::string>& entry) {
  auto get = [&](const char* key) -> std::string {
    auto it = entry.find(key);
    return it == entry.end() ? std::string() : it->second;
  };
  // Each test here can only rule the entry out. When the current desktop is unknown, an entry with
  // OnlyShowIn is refused, while NotShowIn does not stop one.
  if (get("Type") != "Application") return std::nullopt;
  if (get("Hidden") == "true") return std::nullopt;
  if (get("X-GNOME-Autostart-enabled") == "false") return std::nullopt;
  if (entry.count("OnlyShowIn") && !AnyCurrentDesktopIn(get("OnlyShowIn"))) return std::nullopt;
  if (entry.count("NotShowIn") && AnyCurrentDesktopIn(get("NotShowIn"))) return std::nullopt;
  if (entry.count("TryExec") && !ProgramExists(get("TryExec"))) return std::nullopt;
  auto args = ParseExecLine(get("Exec"));
  if (!args) return std::nullopt;
  std::vector<std::string> command;
  // No files are handed over at session start, so field codes are dropped; a line made up of
  // nothing else gives no command.
  for (auto& a : *args)
    if (!IsFieldCode(a)) command.push_back(a);
  if (command.empty()) return std::nullopt;
  return command;
}

// The ways an id can lie in an applications folder: "a-b.desktop" as "a-b.desktop" or "a/b.desktop".
std::vector<std::string> IdPaths(const std::string& id) {
  std::vector<std::size_t> dashes;
  // Stopping at four dashes limits the result to 16 paths, as each dash doubles the number.
  for (std::size_t i = 0; i < id.size() && dashes.size() < 4; ++i)
    if (id[i] == '-') dashes.push_back(i);
  std::vector<std::string> paths;
  // Each bit of the mask turns one dash into a slash. For "a-b-c.desktop" the masks 0 to 3 give
  // "a-b-c", "a/b-c", "a-b/c" and "a/b/c", so the unchanged name is tried first.
  for (unsigned mask = 0; mask < (1u << dashes.size()); ++mask) {
    std::string p = id;
    for (std::size_t k = 0; k < dashes.size(); ++k)
      if (mask & (1u << k)) p[dashes[k]] = '/';
    paths.push_back(p);
  }
  return paths;
}

std::vector<std::string> ApplicationDataDirs() {
  // The user's own folder comes first, so an entry there hides one with the same id in the system
  // folders.
  std::vector<std::string> dirs{files::DataHome()};
  for (auto& d : DataDirs()) dirs.push_back(d);
  return dirs;
}

// --- mimeapps.list editing

struct ListFile {
  std::vector<std::string> lines;  // as read, without the "\n"
};

ListFile SplitLines(std::string_view bytes) {
  ListFile f;
  std::size_t start = 0;
  // A closing "\n" adds no empty last line: "a\n" is one line, while "a\n\nb" is three.
  while (start < bytes.size()) {
    std::size_t p = bytes.find('\n', start);
    if (p == std::string_view::npos) {
      f.lines.emplace_back(bytes.substr(start));
      break;
    }
    f.lines.emplace_back(bytes.substr(start, p - start));
    start = p + 1;
  }
  return f;
}

ListFile ReadListFile(const std::string& path) {
  auto bytes = files::ReadWholeFile(path);
  // A file that cannot be read is treated like an empty one, which lets WriteDefaults create it.
  return bytes ? SplitLines(*bytes) : ListFile{};
}

bool IsGroupLine(const std::string& line) {
  std::string t = Trim(line);
  return t.size() >= 2 && t.front() == '[' && t.back() == ']';
}

// The key of a "key=value" line, "" for others.
std::string KeyOf(const std::string& line) {
  std::string t = Trim(line);
  if (t.empty() || t[0] == '#') return {};
  std::size_t eq = t.find('=');
  if (eq == std::string::npos) return {};
  return Trim(std::string_view(t).substr(0, eq));
}

std::string ValueOf(const std::string& line) {
  // Only the first "=" separates, so the value may contain more of them.
  std::size_t eq = line.find('=');
  return eq == std::string::npos ? std::string() : Trim(std::string_view(line).substr(eq + 1));
}

// The ids a list file names as defaults of `mimeType`; nullopt when it has no such entry.
std::optional<std::vector<std::string>> DefaultsIn(const ListFile& f, const std::string& mimeType) {
  bool inDefaults = false;
  for (const std::string& line : f.lines) {
    if (IsGroupLine(line)) {
      inDefaults = Trim(line) == kDefaultsGroup;
      continue;
    }
    // The first matching line decides. An entry with nothing after "=" gives an empty list, which
    // callers can tell from nullopt.
    if (inDefaults && KeyOf(line) == mimeType) return Split(ValueOf(line), ';');
  }
  return std::nullopt;
}

// Rewrites the defaults of `mimeType` in one list file; an empty list removes the entry.
bool WriteDefaults(const std::string& path, const std::string& mimeType, const std::vector<std::string>& ids) {
  ListFile f = ReadListFile(path);
  std::string entry;
  if (!ids.empty()) {
    entry = mimeType + "=";
    for (const std::string& id : ids) entry += id + ";";
  }
  // An index equal to the number of lines means that the group has not been found.
  std::size_t group = f.lines.size(), insertAt = f.lines.size();
  bool done = false;
  for (std::size_t i = 0; i < f.lines.size(); ++i) {
    if (IsGroupLine(f.lines[i])) {
      if (group != f.lines.size() && !done) break;  // the end of our group
      if (Trim(f.lines[i]) == kDefaultsGroup) {
        group = i;
        insertAt = i + 1;
      }
      continue;
    }
    if (group == f.lines.size()) continue;
    if (KeyOf(f.lines[i]) == mimeType) {
      if (entry.empty()) {
        // Erasing shifts the later lines, which is harmless because the loop ends right after.
        f.lines.erase(f.lines.begin() + long(i));
      } else {
        f.lines[i] = entry;
      }
      done = true;
      break;
    }
    // Keeps the insertion point behind the last line with text, so blank lines before the next
    // group stay there. With the group line at 0, an entry at 1, a blank at 2 and another group at
    // 3, the new entry goes in at 2.
    if (!Trim(f.lines[i]).empty()) insertAt = i + 1;
  }
  if (!done) {
    if (entry.empty()) return true;  // nothing to remove
    if (group == f.lines.size()) {
      // A blank line sets the new group off from what is already there.
      if (!f.lines.empty() && !Trim(f.lines.back()).empty()) f.lines.emplace_back();
      f.lines.emplace_back(kDefaultsGroup);
      f.lines.push_back(entry);
    } else {
      f.lines.insert(f.lines.begin() + long(insertAt), entry);
    }
  }
  std::string bytes;
  // Every line gets its "\n" back, including a last line that had none.
  for (const std::string& line : f.lines) bytes += line + "\n";
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos) files::CreateFolderPath(path.substr(0, slash), 0700);
  return files::ReplaceFileAtomically(path, bytes, 0644);
}

std::vector<std::string> UserListFiles() {
  std::vector<std::string> out;
  // Lists only files in the user's own folders, the ones RemoveUserDefaultApplication may change.
  for (const std::string& dir : {files::ConfigHome(), UserApplicationsFolder()}) {
    for (const std::string& d : CurrentDesktops()) out.push_back(dir + "/" + d + "-mimeapps.list");
    out.push_back(dir + "/mimeapps.list");
  }
  return out;
}

}  // namespace

// --- Exec

std::string QuoteExecArgument(std::string_view argument) {
  // An empty argument needs quotes too, or it would vanish from the line.
  bool quote = argument.empty() || argument.find_first_of(kReserved) != std::string_view::npos;
  std::string out;
  if (quote) out += '"';
  for (char c : argument) {
    // Doubled inside and outside quotes, since ParseExecLine folds "%%" back in both. For example,
    // 100% becomes 100%%, and the argument a $b becomes "a \$b" with its quotes.
    if (c == '%') {
      out += "%%";
    } else if (quote && (c == '"' || c == '`' || c == '$' || c == '\\')) {
      out += '\\';
      out += c;
    } else {
      out += c;
    }
  }
  if (quote) out += '"';
  return out;
}

std::string BuildExecLine(const std::vector<std::string>& arguments, std::string_view fieldCode) {
  std::string line;
  for (const std::string& a : arguments) {
    if (!line.empty()) line += ' ';
    line += QuoteExecArgument(a);
  }
  if (!fieldCode.empty()) {
    if (!line.empty()) line += ' ';
    // Added without quoting, because QuoteExecArgument would double its "%" and make it plain
    // text.
    line += fieldCode;
  }
  return line;
}

bool IsFieldCode(std::string_view a) {
  return a.size() == 2 && a[0] == '%' && std::string_view("fFuUdDnNickvm").find(a[1]) != std::string_view::npos;
}

std::optional<std::vector<std::string>> ParseExecLine(std::string_view line) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) break;
    std::string token;
    bool quoted = false, inQuote = false;
    std::size_t start = i;
    for (; i < line.size(); ++i) {
      char c = line[i];
      if (inQuote) {
        // Inside quotes a backslash makes the next character literal, even a quote. Outside quotes
        // it is an ordinary character.
        if (c == '\\' && i + 1 < line.size()) {
          token += line[++i];
        } else if (c == '"') {
          inQuote = false;
        } else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
          token += '%';
          ++i;
        } else {
          token += c;
        }
        continue;
      }
      if (c == ' ' || c == '\t') break;
      if (c == '"') {
        // Quotes may open in the middle of an argument: a"b c"d is read as the single argument ab
        // cd.
        inQuote = quoted = true;
      } else if (c == '%' && i + 1 < line.size() && line[i + 1] == '%') {
        token += '%';
        ++i;
      } else {
        token += c;
      }
    }
    // A quote that is never closed makes the whole line invalid, whereas an empty line gives an
    // empty list.
    if (inQuote) return std::nullopt;
    // A field code stands alone and unquoted.
    std::string_view raw = line.substr(start, i - start);
    if (!quoted && IsFieldCode(raw)) token = std::string(raw);
    args.push_back(token);
  }
  return args;
}

// --- files

std::optional<std::map<std::string, std::string>> ReadDesktopEntry(const std::string& path) {
  auto bytes = files::ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  return ParseDesktopEntry(*bytes);
}

std::optional<std::map<std::string, std::string>> ParseDesktopEntry(std::string_view text) {
  ListFile f = SplitLines(text);
  std::map<std::string, std::string> keys;
  bool inGroup = false, found = false;
  for (const std::string& line : f.lines) {
    if (IsGroupLine(line)) {
      // Groups before the entry group are skipped, and the first one after it ends the reading, so
      // keys of additional groups never mix in.
      if (found) break;
      inGroup = Trim(line) == kEntryGroup;
      found = inGroup;
      continue;
    }
    if (!inGroup) continue;
    std::string key = KeyOf(line);
    // If a key is repeated, its first value stays.
    if (!key.empty() && !keys.count(key)) keys[key] = UnescapeValue(ValueOf(line));
  }
  if (!found) return std::nullopt;
  return keys;
}

bool WriteDesktopEntry(const std::string& path, const std::vector<std::pair<std::string, std::string>>& keys) {
  std::string bytes = std::string(kEntryGroup) + "\n";
  // Takes pairs rather than a map so that the keys keep the caller's order. Values are escaped,
  // but keys are written as given.
  for (const auto& [k, v] : keys) bytes += k + "=" + EscapeValue(v) + "\n";
  std::size_t slash = path.rfind('/');
  if (slash != std::string::npos && !files::CreateFolderPath(path.substr(0, slash), 0700)) return false;
  return files::ReplaceFileAtomically(path, bytes, 0644);
}

// --- folders

std::vector<std::string> ConfigDirs() { return EnvironmentDirs("XDG_CONFIG_DIRS", "/etc/xdg"); }
std::vector<std::string> DataDirs() { return EnvironmentDirs("XDG_DATA_DIRS", "/usr/local/share:/usr/share"); }

std::vector<std::string> CurrentDesktops() {
  const char* v = std::getenv("XDG_CURRENT_DESKTOP");
  std::vector<std::string> out;
  if (!v) return out;
  for (const std::string& d : Split(v, ':'))
    if (d.find('/') == std::string::npos) out.push_back(Lower(d));
  return out;
}

std::string UserApplicationsFolder() { return files::DataHome() + "/applications"; }
std::string UserAutostartFolder() { return files::ConfigHome() + "/autostart"; }

// --- autostart

std::optional<std::vector<std::string>> AutostartCommand(const std::string& id) {
  // The user's entry is looked at before those of the system folders.
  std::vector<std::string> candidates{UserAutostartFolder() + "/" + id};
  for (const std::string& d : ConfigDirs()) candidates.push_back(d + "/autostart/" + id);
  for (const std::string& path : candidates) {
    if (!files::FileExists(path)) continue;
    // The first entry of that id decides, also when it switches the program off.
    auto entry = ReadDesktopEntry(path);
    // An entry that cannot be parsed also ends the search instead of giving way to the next
    // folder.
    if (!entry) return std::nullopt;
    return EffectiveCommand(*entry);
  }
  return std::nullopt;
}

bool InstallAutostartEntry(const std::string& id, const std::string& name, const std::string& comment,
                           const std::string& icon, const std::vector<std::string>& arguments) {
  // The first argument is the program and is needed for TryExec below.
  if (arguments.empty()) return false;
  std::vector<std::pair<std::string, std::string>> keys{
      {"Type", "Application"}, {"Name", name}};
  if (!comment.empty()) keys.emplace_back("Comment", comment);
  keys.emplace_back("Exec", BuildExecLine(arguments));
  // Written without Exec quoting, because EffectiveCommand looks it up as a program name or path
  // and does not parse it as a command line.
  keys.emplace_back("TryExec", arguments[0]);
  if (!icon.empty()) keys.emplace_back("Icon", icon);
  keys.emplace_back("Terminal", "false");
  keys.emplace_back("X-GNOME-Autostart-enabled", "true");
  // Replaces the whole file, so a hidden entry left by RemoveAutostartEntry is switched on again.
  return WriteDesktopEntry(UserAutostartFolder() + "/" + id, keys);
}

bool RemoveAutostartEntry(const std::string& id) {
  std::string user = UserAutostartFolder() + "/" + id;
  // The user's file has to go first, since it would hide a system entry from the check that
  // follows.
  if (files::FileExists(user)) files::DeleteFile(user);
  if (AutostartCommand(id)) {
    // A system-wide entry of that id: the user's hidden entry switches it off.
    WriteDesktopEntry(user, {{"Type", "Application"}, {"Name", id}, {"Exec", "true"}, {"Hidden", "true"}});
  }
  // Judged by the outcome, so removing an id that has no entry succeeds.
  return !AutostartCommand(id);
}

// --- applications

std::optional<std::string> FindApplicationEntry(const std::string& id) {
  // Slashes are not allowed in an id; IdPaths puts them in where subfolders are to be tried.
  if (id.empty() || id.find('/') != std::string::npos) return std::nullopt;
  for (const std::string& dir : ApplicationDataDirs()) {
    for (const std::string& rel : IdPaths(id)) {
      std::string path = dir + "/applications/" + rel;
      if (!files::FileExists(path)) continue;
      auto entry = ReadDesktopEntry(path);
      // Unlike in AutostartCommand, an entry that cannot be parsed is passed over and the search
      // goes on.
      if (!entry) continue;
      auto hidden = entry->find("Hidden");
      // A hidden entry ends the search, so it also covers entries of the same id in later folders.
      if (hidden != entry->end() && hidden->second == "true") return std::nullopt;  // deleted
      return path;
    }
  }
  return std::nullopt;
}

std::vector<std::string> ApplicationsFor(const std::string& mimeType) {
  std::vector<std::string> ids;
  std::set<std::string> seen;
  for (const std::string& dir : ApplicationDataDirs()) {
    for (const std::string& name : files::ListFiles(dir + "/applications/*.desktop")) {
      // An id found in several folders is examined once. FindApplicationEntry then picks the file
      // that counts, so a user's copy decides the types even if a system copy lists others.
      if (!seen.insert(name).second) continue;
      auto path = FindApplicationEntry(name);
      if (!path) continue;
      auto entry = ReadDesktopEntry(*path);
      if (!entry) continue;
      auto types = entry->find("MimeType");
      if (types == entry->end()) continue;
      auto list = Split(types->second, ';');
      if (std::find(list.begin(), list.end(), mimeType) != list.end()) ids.push_back(name);
    }
  }
  return ids;
}

std::vector<std::string> MimeAppsListFiles() {
  std::vector<std::string> dirs{files::ConfigHome()};
  for (auto& d : ConfigDirs()) dirs.push_back(d);
  dirs.push_back(UserApplicationsFolder());
  for (auto& d : DataDirs()) dirs.push_back(d + "/applications");
  std::vector<std::string> out;
  for (const std::string& dir : dirs) {
    // Within a folder the lists of the current desktops come before the general one: for desktops
    // a and b the order is a-mimeapps.list, b-mimeapps.list, mimeapps.list.
    for (const std::string& d : CurrentDesktops()) out.push_back(dir + "/" + d + "-mimeapps.list");
    out.push_back(dir + "/mimeapps.list");
  }
  return out;
}

std::optional<std::string> DefaultApplication(const std::string& mimeType) {
  for (const std::string& path : MimeAppsListFiles()) {
    if (!files::FileExists(path)) continue;
    auto ids = DefaultsIn(ReadListFile(path), mimeType);
    if (!ids) continue;
    for (const std::string& id : *ids)
      if (FindApplicationEntry(id)) return id;
  }
  return std::nullopt;
}

bool SetUserDefaultApplication(const std::string& mimeType, const std::string& id) {
  auto putFirst = [&](const std::string& path) {
    std::vector<std::string> ids = DefaultsIn(ReadListFile(path), mimeType).value_or(std::vector<std::string>{});
    // Removing the id before putting it in front avoids a duplicate and keeps the others as
    // fallbacks: "x;y;" with y chosen becomes "y;x;".
    ids.erase(std::remove(ids.begin(), ids.end(), id), ids.end());
    ids.insert(ids.begin(), id);
    return WriteDefaults(path, mimeType, ids);
  };
  if (!putFirst(files::ConfigHome() + "/mimeapps.list")) return false;
  // The general list is written first, and the desktop's own list is touched only if something
  // still overrides the choice.
  if (DefaultApplication(mimeType) != id) {
    // A list of the current desktop comes first.
    std::vector<std::string> desktops = CurrentDesktops();
    if (!desktops.empty()) putFirst(files::ConfigHome() + "/" + desktops.front() + "-mimeapps.list");
  }
  // The lookup has the last word, so this is false when the id has no usable entry, even though
  // the lists were written.
  return DefaultApplication(mimeType) == id;
}

bool RemoveUserDefaultApplication(const std::string& mimeType, const std::string& id) {
  bool ok = true;
  for (const std::string& path : UserListFiles()) {
    if (!files::FileExists(path)) continue;
    auto ids = DefaultsIn(ReadListFile(path), mimeType);
    // Files that do not name the id are left unwritten.
    if (!ids || std::find(ids->begin(), ids->end(), id) == ids->end()) continue;
    ids->erase(std::remove(ids->begin(), ids->end(), id), ids->end());
    // The write stands before "&& ok" so that it still runs after an earlier file has failed.
    ok = WriteDefaults(path, mimeType, *ids) && ok;
  }
  return ok;
}

}  // namespace platform::desktop
