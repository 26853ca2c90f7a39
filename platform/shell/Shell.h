#pragma once
// Opening documents and web addresses with the desktop's default handler (xdg-open).
// The target is passed to xdg-open as one argument of an argument vector, never through a
// shell. Only web addresses with a known scheme open freely; a local file opens only when the
// caller says the program wrote (or ships) it itself, so text from a message can never make us
// open an arbitrary file or start a program.
#include <functional>
#include <string>
#include <vector>

namespace platform::shell {

enum class OpenStatus {
  Started,  // the opener was started (what it then does is the desktop's business)
  Refused,  // the target is not one we open; nothing was started
  Failed,   // the opener could not be started
};

struct OpenResult {
  OpenStatus status = OpenStatus::Failed;
  std::string message;  // for the user; empty when started
  bool ok() const { return status == OpenStatus::Started; }
};

// Opens a web address whose scheme is http, https, ftp or mailto (letter case ignored).
// Anything else (a path, file:, javascript:, a target starting with "-", control characters)
// is refused. `folder`, when not empty, is the opener's working folder.
OpenResult ShellOpen(const std::string& target, const std::string& folder = "");

// Opens a local file that the program wrote itself or ships (help, a saved attachment). The
// file must exist, be a regular file, carry no execute bit and not be a desktop entry. A
// relative path is taken relative to `folder` when given, else to the current folder.
OpenResult OpenOwnFile(const std::string& path, const std::string& folder = "");

// True when the desktop may take the file for a launcher (a desktop entry), by its name or by
// its first bytes: opening one can start the program it names.
bool IsDesktopEntry(const std::string& path);

// True when ShellOpen would accept the target as a web address.
bool IsOpenableAddress(const std::string& target);

// Starts `program` with `arguments` in `workingFolder` ("" = inherit) without waiting for it.
using Launcher = std::function<bool(const std::string& program, const std::vector<std::string>& arguments,
                                    const std::string& workingFolder)>;
// Starts a program the caller names itself (never text from outside) through the launcher in
// force; false when it could not be started.
bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder = "");

// Replaces the launcher (tests record the argument vector instead of opening anything).
// Returns the previous one; an empty function restores the real launcher.
Launcher SetLauncher(Launcher launcher);

}  // namespace platform::shell
