#pragma once
// Desktop integration on a freedesktop.org desktop: desktop entry files, the session's autostart
// entries and the default applications of mimeapps.list. What the session will actually do is
// read back from the same files the session reads, in the order it reads them.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace platform::desktop {

// --- the Exec key (the quoting rules of freedesktop.org desktop entries)

// One argument as the Exec key writes it: in double quotes when it holds a reserved character
// (blank, quote, backslash, shell metacharacters) or is empty; "%" always doubled.
std::string QuoteExecArgument(std::string_view argument);
// The Exec line: the arguments quoted, then the field code (such as "%u") when given.
std::string BuildExecLine(const std::vector<std::string>& arguments, std::string_view fieldCode = "");
// The arguments of an Exec line; field codes ("%u", "%F", ...) come back as they stand, a
// doubled "%" as one. nullopt for an unbalanced quote.
std::optional<std::vector<std::string>> ParseExecLine(std::string_view line);
// True for a field code argument ("%u", "%U", "%f", "%F", "%i", "%c", "%k" and the deprecated ones).
bool IsFieldCode(std::string_view argument);

// --- desktop entry files

// The keys of the "[Desktop Entry]" group, values with the string escapes (\s \n \t \r \\)
// undone. nullopt when the file cannot be read or has no such group.
std::optional<std::map<std::string, std::string>> ReadDesktopEntry(const std::string& path);
// The same for the text of such a file.
std::optional<std::map<std::string, std::string>> ParseDesktopEntry(std::string_view text);
// Writes a "[Desktop Entry]" group with the keys in the order given, values escaped, replacing
// the file atomically (mode 0644); creates the folders on the way.
bool WriteDesktopEntry(const std::string& path, const std::vector<std::pair<std::string, std::string>>& keys);

// --- folders

// $XDG_CONFIG_DIRS (default /etc/xdg) and $XDG_DATA_DIRS (default /usr/local/share:/usr/share).
std::vector<std::string> ConfigDirs();
std::vector<std::string> DataDirs();
// $XDG_CURRENT_DESKTOP split at ":", in lower case.
std::vector<std::string> CurrentDesktops();
// The folder where user application entries go: $XDG_DATA_HOME/applications.
std::string UserApplicationsFolder();
// The folder of the user's autostart entries: $XDG_CONFIG_HOME/autostart.
std::string UserAutostartFolder();

// --- autostart

// The command the session runs at log-in for the autostart entry `id` ("name.desktop"): the
// user's entry, else the first one in the system folders; nothing when there is none, it is
// hidden or disabled, it is not for the current desktop, or its TryExec program is missing.
// Field codes are left out.
std::optional<std::vector<std::string>> AutostartCommand(const std::string& id);
// Writes the user's autostart entry `id` starting `arguments` (TryExec the program).
bool InstallAutostartEntry(const std::string& id, const std::string& name, const std::string& comment,
                           const std::string& icon, const std::vector<std::string>& arguments);
// Removes the user's autostart entry; a system-wide one of the same id is switched off with a
// hidden user entry. True when the session will no longer start anything for `id`.
bool RemoveAutostartEntry(const std::string& id);

// --- applications and their default handlers

// The file of the installed application entry `id` (the user's first, then the system folders;
// "vendor-name.desktop" also found as "vendor/name.desktop"); nothing when none is installed or
// the entry is hidden (deleted).
std::optional<std::string> FindApplicationEntry(const std::string& id);
// Every installed application entry whose MimeType lists `mimeType`, by id, in lookup order.
std::vector<std::string> ApplicationsFor(const std::string& mimeType);
// The mimeapps.list files in the order the desktop consults them.
std::vector<std::string> MimeAppsListFiles();
// The default application of `mimeType` as the desktop finds it: the first installed id of the
// "[Default Applications]" entry of the first list file that has one.
std::optional<std::string> DefaultApplication(const std::string& mimeType);
// Puts `id` first in the user's default list of `mimeType` ($XDG_CONFIG_HOME/mimeapps.list; also
// the user's list of the current desktop when that one would win). Ids already there stay behind
// it. True when `id` is the default afterwards.
bool SetUserDefaultApplication(const std::string& mimeType, const std::string& id);
// Takes `id` out of every user default list of `mimeType`; a list left empty is removed.
bool RemoveUserDefaultApplication(const std::string& mimeType, const std::string& id);

}  // namespace platform::desktop
