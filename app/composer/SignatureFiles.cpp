#include "composer/SignatureFiles.h"

#include "core/Settings.h"
#include "platform/files/Files.h"

std::string SignatureSuffix(long k) { return k == 0 ? std::string() : std::to_string(k); }
std::string PlainSignaturePath(long k) { return UserDataDir + "mlsnff" + SignatureSuffix(k) + ".sig"; }
std::string RichSignaturePath(long k) { return UserDataDir + "mlsig" + SignatureSuffix(k) + ".rtf"; }

std::optional<std::string> ReadStoredTextField(const std::string& path) {
  if (!platform::files::FileExists(path)) return std::nullopt;
  std::optional<std::string> bytes = platform::files::ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  std::size_t first = bytes->find('"');
  if (first == std::string::npos) return *bytes;
  std::size_t last = bytes->rfind('"');
  if (last == first) return bytes->substr(first + 1);
  return bytes->substr(first + 1, last - first - 1);
}
