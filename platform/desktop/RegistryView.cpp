/*
 * Maps two kinds of registry value onto desktop entry files and default-application lists, and
 * back. Each public call first tests the root, key and value name: Run values go on to the
 * autostart functions, the mailto command to the handler functions, and other values are returned
 * as stored on reading and ignored on writing. Command texts are split into argument lists before
 * they are compared or written, so a mere difference in quoting counts as agreement. The identity
 * is the one piece of state kept here; it is read while an entry is written, so it must be set
 * beforehand to appear there.
 */
#include "platform/desktop/RegistryView.h"

#include <filesystem>
#include <system_error>

#include "platform/desktop/DesktopEntry.h"
#include "platform/files/Files.h"
#include "platform/text/Text.h"

namespace platform::desktop {

namespace files = platform::files;
using registry::Root;

namespace {

constexpr std::string_view kRunKey = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr std::string_view kMailtoCommandKey = "mailto\\shell\\open\\command";
constexpr const char* kMailtoScheme = "mailto";

// A function-local static is built on first use, so the identity can be set even during another
// file's static initialisation.
DesktopIdentity& Identity() {
  static DesktopIdentity identity;
  return identity;
}

std::string_view TrimSlashes(std::string_view key) {
  while (!key.empty() && key.front() == '\\') key.remove_prefix(1);
  while (!key.empty() && key.back() == '\\') key.remove_suffix(1);
  return key;
}

// Both roots lead to the same entry, because only the value name goes into the id: a value written
// under one root also shows when read under the other. The key's unnamed default value is no
// autostart entry.
bool IsRunValue(Root root, std::string_view subKey, std::string_view valueName) {
  return (root == registry::HKEY_LOCAL_MACHINE || root == registry::HKEY_CURRENT_USER) && !valueName.empty() &&
         text::EqualsIgnoreCase(TrimSlashes(subKey), kRunKey);
}

bool IsMailtoCommand(Root root, std::string_view subKey, std::string_view valueName) {
  return root == registry::HKEY_CLASSES_ROOT && valueName.empty() &&
         text::EqualsIgnoreCase(TrimSlashes(subKey), kMailtoCommandKey);
}

std::string MimeTypeOf(const std::string& scheme) { return "x-scheme-handler/" + scheme; }

// Yields a file name without slashes or blanks: "My App" becomes "my-app". Each byte outside the
// ASCII letters, digits and ". _ -" turns into one "-", so names that differ only in case or in
// replaced characters share an entry.
std::string Sanitised(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (c >= 'A' && c <= 'Z') out += char(c - 'A' + 'a');
    else if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.' || c == '_' || c == '-') out += c;
    else out += '-';
  }
  return out.empty() ? std::string("program") : out;
}

std::string ExecutableName() {
  std::string path = files::ExecutablePath();
  std::size_t slash = path.rfind('/');
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  return name.empty() ? std::string("program") : name;
}

std::string EntryName() { return Identity().Name.empty() ? ExecutableName() : Identity().Name; }

// Symbolic links are resolved, so a link to the executable counts as the executable; a path whose
// last parts don't exist is still accepted. The texts are compared as they stand only when
// resolving fails.
bool SameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  std::error_code ec1, ec2;
  auto ca = std::filesystem::weakly_canonical(a, ec1);
  auto cb = std::filesystem::weakly_canonical(b, ec2);
  if (ec1 || ec2) return a == b;
  return ca == cb;
}

bool IsOwnExecutable(const std::string& program) { return SameFile(program, files::ExecutablePath()); }

// The command of an application entry as the registry writes it: "%1" for the address.
std::vector<std::string> HandlerCommand(const std::string& id) {
  // Every failure on the way, from a missing entry to an unbalanced quote, gives an empty list,
  // which callers take as no command.
  auto path = FindApplicationEntry(id);
  if (!path) return {};
  auto entry = ReadDesktopEntry(*path);
  if (!entry) return {};
  auto exec = entry->find("Exec");
  if (exec == entry->end()) return {};
  auto args = ParseExecLine(exec->second);
  if (!args) return {};
  std::vector<std::string> command;
  for (const std::string& a : *args) {
    // The address codes become "%1" and the other codes vanish: "mail --to %u %i" gives mail,
    // --to, %1.
    if (a == "%u" || a == "%U" || a == "%f" || a == "%F") command.push_back("%1");
    else if (!IsFieldCode(a)) command.push_back(a);
  }
  return command;
}

// Needs a non-empty command, since its first argument becomes TryExec; WriteHandler checks that
// before calling.
void RegisterOwnHandler(const std::string& scheme, const std::vector<std::string>& command) {
  std::string exec;
  for (const std::string& a : command) {
    if (!exec.empty()) exec += ' ';
    // The field code is written bare because QuoteExecArgument would double its percent sign and
    // turn it into plain text.
    exec += a == "%1" ? std::string("%u") : QuoteExecArgument(a);
  }
  std::string id = OwnHandlerId(scheme);
  std::vector<std::pair<std::string, std::string>> keys{{"Type", "Application"}, {"Name", EntryName()}};
  if (!Identity().Comment.empty()) keys.emplace_back("Comment", Identity().Comment);
  keys.emplace_back("Exec", exec);
  keys.emplace_back("TryExec", command[0]);
  if (!Identity().Icon.empty()) keys.emplace_back("Icon", Identity().Icon);
  keys.emplace_back("Terminal", "false");
  keys.emplace_back("MimeType", MimeTypeOf(scheme) + ";");
  if (scheme == kMailtoScheme) keys.emplace_back("Categories", "Network;Email;");
  // The entry has to exist before it is made the default, as only installed ids count when the
  // default is looked up.
  if (!WriteDesktopEntry(UserApplicationsFolder() + "/" + id, keys)) return;
  SetUserDefaultApplication(MimeTypeOf(scheme), id);
}

void WriteHandler(const std::string& scheme, const std::string& text) {
  const std::string mime = MimeTypeOf(scheme);
  const std::string own = OwnHandlerId(scheme);
  // An empty text splits into no arguments, so taking the registration away runs through the same
  // steps as handing over to another program.
  std::vector<std::string> command = SplitCommandLine(text);
  if (!command.empty() && IsOwnExecutable(command[0])) {
    RegisterOwnHandler(scheme, command);
    return;
  }
  // Another program, or none: this program steps back first, so that what the user had before
  // comes to light again.
  RemoveUserDefaultApplication(mime, own);
  // The entry itself goes too: an application that declares the type is the desktop's
  // fallback handler even when no list names it.
  files::DeleteFile(UserApplicationsFolder() + "/" + own);
  if (command.empty()) return;
  // When the desktop already runs that command, the user's lists stay untouched. The match is
  // argument by argument, so "/usr/bin/mail %1" fits an entry with "Exec=/usr/bin/mail %u" but not
  // one that says just "mail %u".
  if (auto current = DefaultApplication(mime); current && HandlerCommand(*current) == command) return;
  for (const std::string& id : ApplicationsFor(mime)) {
    // The own id can still turn up here from a system folder, since only the user's copy was
    // deleted.
    if (id != own && HandlerCommand(id) == command) {
      SetUserDefaultApplication(mime, id);
      return;
    }
  }
  // No installed application runs that command: the desktop keeps its own choice.
}

// Keeps the stored wording where it means the same: stored "/opt/app -m" comes back unchanged for
// the arguments /opt/app and -m, whereas joining them would put quotes around the program.
std::optional<std::string> Agreeing(const std::vector<std::string>& actual, const std::optional<std::string>& stored) {
  if (actual.empty()) return std::nullopt;
  if (stored && SplitCommandLine(*stored) == actual) return stored;
  return JoinCommandLine(actual);
}

}  // namespace

void SetDesktopIdentity(const DesktopIdentity& identity) { Identity() = identity; }
const DesktopIdentity& GetDesktopIdentity() { return Identity(); }

bool IsDesktopRegistryValue(Root root, std::string_view subKey, std::string_view valueName) {
  return IsRunValue(root, subKey, valueName) || IsMailtoCommand(root, subKey, valueName);
}

std::optional<std::string> ReadDesktopRegistryValue(Root root, std::string_view subKey, std::string_view valueName,
                                                    const std::optional<std::string>& stored) {
  if (IsRunValue(root, subKey, valueName)) {
    // A hidden or disabled entry gives no command, so the value reads as absent even if the
    // registry still holds a text.
    auto command = AutostartCommand(AutostartIdForRunValue(valueName));
    return Agreeing(command.value_or(std::vector<std::string>{}), stored);
  }
  if (IsMailtoCommand(root, subKey, valueName)) {
    auto id = DefaultApplication(MimeTypeOf(kMailtoScheme));
    return Agreeing(id ? HandlerCommand(*id) : std::vector<std::string>{}, stored);
  }
  return stored;
}

void WriteDesktopRegistryValue(Root root, std::string_view subKey, std::string_view valueName,
                               const std::string& text) {
  if (IsRunValue(root, subKey, valueName)) {
    std::string id = AutostartIdForRunValue(valueName);
    std::vector<std::string> command = SplitCommandLine(text);
    // A text of blanks alone also splits into nothing and removes the entry.
    if (command.empty()) RemoveAutostartEntry(id);
    else InstallAutostartEntry(id, EntryName(), "", Identity().Icon, command);
  } else if (IsMailtoCommand(root, subKey, valueName)) {
    WriteHandler(kMailtoScheme, text);
  }
}

void RemoveDesktopRegistryValue(Root root, std::string_view subKey, std::string_view valueName) {
  if (IsRunValue(root, subKey, valueName)) RemoveAutostartEntry(AutostartIdForRunValue(valueName));
  else if (IsMailtoCommand(root, subKey, valueName)) WriteHandler(kMailtoScheme, "");
}

// Quotes switch grouping on and off anywhere in an argument and are dropped: -f"a b" becomes the
// single argument -fa b, and a pair of quotes alone gives an empty argument. An unclosed quote
// runs to the end of the text. Backslashes are ordinary characters.
std::vector<std::string> SplitCommandLine(std::string_view command) {
  std::vector<std::string> args;
  std::size_t i = 0;
  while (i < command.size()) {
    while (i < command.size() && (command[i] == ' ' || command[i] == '\t')) ++i;
    // Without this exit, trailing blanks would add an empty argument.
    if (i == command.size()) break;
    std::string token;
    bool inQuote = false;
    for (; i < command.size(); ++i) {
      char c = command[i];
      if (c == '"') {
        inQuote = !inQuote;
      } else if (!inQuote && (c == ' ' || c == '\t')) {
        break;
      } else {
        token += c;
      }
    }
    args.push_back(token);
  }
  return args;
}

// SplitCommandLine gives the same list back as long as no argument contains a double quote.
std::string JoinCommandLine(const std::vector<std::string>& arguments) {
  std::string out;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string& a = arguments[i];
    if (i) out += ' ';
    bool quote = i == 0 || a.empty() || a.find_first_of(" \t") != std::string::npos;
    out += quote ? "\"" + a + "\"" : a;
  }
  return out;
}

// Built from the executable's file name, not the identity, so changing the displayed name still
// finds the entry written earlier.
std::string OwnHandlerId(const std::string& scheme) { return Sanitised(ExecutableName()) + "-" + scheme + ".desktop"; }

std::string AutostartIdForRunValue(std::string_view valueName) { return Sanitised(valueName) + ".desktop"; }

}  // namespace platform::desktop
