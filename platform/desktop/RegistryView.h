#pragma once
// The registry values that are the desktop's own settings here, so that writing them registers
// the program with the session and reading them tells what the session will really do:
//
// - the values of SOFTWARE\Microsoft\Windows\CurrentVersion\Run (HKEY_LOCAL_MACHINE or
//   HKEY_CURRENT_USER): value N is the autostart entry "n.desktop" (N in lower case) in
//   $XDG_CONFIG_HOME/autostart, its text the command it starts;
// - the default value of mailto\shell\open\command (HKEY_CLASSES_ROOT): the default handler of
//   x-scheme-handler/mailto in mimeapps.list, its text the handler's command with "%1" for the
//   address.
//
// Commands are written as the registry holds them: a program in double quotes when it holds a
// blank, then its arguments. The stored text is still kept by the registry; reading gives it
// back while the desktop agrees with it, and otherwise the command the desktop has.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/registry/Registry.h"

namespace platform::desktop {

// How the program names itself in the entries it writes.
struct DesktopIdentity {
  std::string Name;     // "Name" of the entries; "" = the executable's file name
  std::string Comment;  // "Comment" of the handler entry
  std::string Icon;     // "Icon" of the entries (a themed icon name)
};
void SetDesktopIdentity(const DesktopIdentity& identity);
const DesktopIdentity& GetDesktopIdentity();

// True for the values above (names compared without regard to case).
bool IsDesktopRegistryValue(registry::Root root, std::string_view subKey, std::string_view valueName);
// What the desktop does for the value: `stored` (the registry's own text) when it agrees,
// otherwise the desktop's command; nullopt when the desktop has nothing there.
std::optional<std::string> ReadDesktopRegistryValue(registry::Root root, std::string_view subKey,
                                                    std::string_view valueName,
                                                    const std::optional<std::string>& stored);
// Makes the desktop do what `text` says (an empty text takes the registration away).
void WriteDesktopRegistryValue(registry::Root root, std::string_view subKey, std::string_view valueName,
                               const std::string& text);
void RemoveDesktopRegistryValue(registry::Root root, std::string_view subKey, std::string_view valueName);

// A registry command line split into its arguments: blanks separate, double quotes group.
std::vector<std::string> SplitCommandLine(std::string_view command);
// The arguments joined again: the program always in double quotes, other arguments only when
// they hold a blank or are empty.
std::string JoinCommandLine(const std::vector<std::string>& arguments);

// The id of the handler entry the program writes for its own executable and a URL scheme:
// the executable's file name in lower case + "-" + scheme + ".desktop".
std::string OwnHandlerId(const std::string& scheme);
// The id of the autostart entry of a Run value name.
std::string AutostartIdForRunValue(std::string_view valueName);

}  // namespace platform::desktop
