/*
 * Puts a target through a chain of refusals and, if none applies, hands it to xdg-open. ShellOpen
 * judges addresses by their text alone, while OpenOwnFile also looks at the file on disk; both end
 * in Launch, which settles the working folder and turns the launcher's bool into an OpenResult.
 * StartProgram goes straight to the launcher without those checks. The launcher is one object
 * shared by the whole process and used without a lock, so SetLauncher must not run while another
 * thread opens or starts something.
 */
#include "platform/shell/Shell.h"

#include <sys/stat.h>

#include <fstream>

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QMimeType>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace platform::shell {
namespace {

const char kOpener[] = "xdg-open";

// True means only that the process could be started; its exit code is never seen here.
bool StartDetached(const std::string& program, const std::vector<std::string>& arguments,
                   const std::string& workingFolder) {
  QStringList args;
  for (const std::string& a : arguments) args << QFile::decodeName(QByteArray::fromStdString(a));
  return QProcess::startDetached(QString::fromStdString(program), args,
                                 QFile::decodeName(QByteArray::fromStdString(workingFolder)));
}

// Built on first use, so it does not depend on the order in which static objects are set up. The
// reference lets SetLauncher swap the content in place; an empty function stands for
// StartDetached.
Launcher& CurrentLauncher() {
  static Launcher launcher;
  return launcher;
}

bool HasControlCharacter(const std::string& s) {
  // Unsigned, so that the bytes of UTF-8 letters (0x80 and up) do not turn negative and pass for
  // values below 0x20.
  for (unsigned char c : s) {
    if (c < 0x20 || c == 0x7f) return true;
  }
  return false;
}

std::string Lower(std::string s) {
  for (char& c : s) {
    // ASCII only and independent of the locale; bytes of multi-byte characters stay as they are.
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return s;
}

bool EndsWith(const std::string& s, const std::string& end) {
  // The size test comes first, or the subtraction would wrap around for a string shorter than the
  // ending.
  return s.size() >= end.size() && s.compare(s.size() - end.size(), end.size(), end) == 0;
}

OpenResult Refuse(std::string message) { return {OpenStatus::Refused, std::move(message)}; }

OpenResult Launch(const std::string& target, const std::string& folder) {
  std::string workingFolder = folder;
  struct stat st {};
  // An empty folder skips the check and is passed on as "inherit".
  if (!workingFolder.empty() && (::stat(workingFolder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))) {
    workingFolder.clear();  // a stale folder must not stop the open
  }
  const Launcher& launcher = CurrentLauncher();
  bool started = launcher ? launcher(kOpener, {target}, workingFolder)
                          : StartDetached(kOpener, {target}, workingFolder);
  if (!started) {
    return {OpenStatus::Failed,
            "Could not start xdg-open to open \"" + target + "\". Is xdg-utils installed?"};
  }
  return {OpenStatus::Started, ""};
}

}  // namespace

bool IsOpenableAddress(const std::string& target) {
  if (target.empty() || target[0] == '-' || HasControlCharacter(target)) return false;
  std::string::size_type colon = target.find(':');
  if (colon == std::string::npos) return false;
  std::string scheme = Lower(target.substr(0, colon));
  std::string rest = target.substr(colon + 1);
  if (scheme == "mailto") return !rest.empty();
  if (scheme == "http" || scheme == "https" || scheme == "ftp") {
    // A host must follow: "http:foo" or "http://" alone would make the opener guess.
    return rest.size() > 2 && rest.compare(0, 2, "//") == 0;
  }
  return false;
}

OpenResult ShellOpen(const std::string& target, const std::string& folder) {
  // These three tests are also in IsOpenableAddress; they are repeated so that each cause gets its
  // own message. Their order decides which message the user sees.
  if (target.empty()) return Refuse("There is nothing to open.");
  if (target[0] == '-') return Refuse("\"" + target + "\" cannot be opened.");
  if (HasControlCharacter(target)) return Refuse("The address holds control characters and was not opened.");
  if (!IsOpenableAddress(target)) {
    return Refuse("\"" + target + "\" was not opened: only web addresses (http, https, ftp) and "
                  "mailto: addresses can be opened.");
  }
  return Launch(target, folder);
}

OpenResult OpenOwnFile(const std::string& path, const std::string& folder) {
  if (path.empty()) return Refuse("There is nothing to open.");
  if (path[0] == '-') return Refuse("\"" + path + "\" cannot be opened.");
  if (HasControlCharacter(path)) return Refuse("The file name holds control characters and was not opened.");
  // Paths stay bytes: a name that is not UTF-8 must reach the opener unchanged.
  std::string absolute = path;
  // The joined path goes to the opener, because Launch may drop the folder that a relative name
  // would depend on. "help.html" in "/opt/app" becomes "/opt/app/help.html"; a folder that already
  // ends in a slash gets no second one.
  if (absolute[0] != '/') {
    std::string base = folder.empty() ? QDir::currentPath().toStdString() : folder;
    if (base.empty() || base.back() != '/') base += '/';
    absolute = base + absolute;
  }
  // stat follows symbolic links, so the tests below judge the file a link points to.
  struct stat st {};
  if (::stat(absolute.c_str(), &st) != 0) return Refuse("The file \"" + path + "\" does not exist.");
  if (!S_ISREG(st.st_mode)) return Refuse("\"" + path + "\" is not a file.");
  // One execute bit is enough, whether it is set for the owner, the group or others.
  if (st.st_mode & (S_IXUSR | S_IXGRP | S_IXOTH)) {
    return Refuse("\"" + path + "\" is marked as a program and was not opened.");
  }
  // Comes after the stat tests because it reads the file, and by now the path is known to be a
  // regular one.
  if (IsDesktopEntry(absolute)) {
    return Refuse("\"" + path + "\" is a desktop launcher, which could start a program, so it was not opened.");
  }
  return Launch(absolute, folder);
}

bool IsDesktopEntry(const std::string& path) {
  // Without a slash find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is taken
  // as the name.
  std::string name = Lower(path.substr(path.find_last_of('/') + 1));
  if (EndsWith(name, ".desktop") || EndsWith(name, ".kdelnk")) return true;
  // The desktop's type detection looks at the first bytes as well.
  std::string start(64, '\0');
  {
    std::ifstream in(path, std::ios::binary);
    in.read(start.data(), std::streamsize(start.size()));
    // A file shorter than 64 bytes fails the read, and gcount tells how much did arrive. A file
    // that cannot be opened leaves an empty string, which matches none of the markers below.
    start.resize(in ? start.size() : std::size_t(in.gcount()));
  }
  if (start.find("[Desktop Entry]") != std::string::npos && start.find("[Desktop Entry]") <= 32) return true;
  // rfind with position 0 tries only the very start, so it works as a prefix test.
  for (const char* magic : {"[Desktop Action", "[KDE Desktop Entry]", "# Config File", "# KDE Config File"})
    if (start.rfind(magic, 0) == 0) return true;
  QMimeType type = QMimeDatabase().mimeTypeForFile(QFile::decodeName(QByteArray::fromStdString(path)));
  // inherits also accepts types derived from the desktop entry type.
  return type.isValid() && type.inherits(QStringLiteral("application/x-desktop"));
}

bool StartProgram(const std::string& program, const std::vector<std::string>& arguments,
                  const std::string& workingFolder) {
  // The working folder is passed on as given; unlike in Launch, a stale one is not replaced.
  const Launcher& launcher = CurrentLauncher();
  return launcher ? launcher(program, arguments, workingFolder) : StartDetached(program, arguments, workingFolder);
}

Launcher SetLauncher(Launcher launcher) {
  // The old launcher is moved out before the new one goes in, so the caller can put it back later.
  Launcher previous = std::move(CurrentLauncher());
  CurrentLauncher() = std::move(launcher);
  return previous;
}

}  // namespace platform::shell
