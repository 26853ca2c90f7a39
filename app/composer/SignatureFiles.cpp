#include "composer/SignatureFiles.h"

#include <cstdio>
#include <utility>
#include <vector>

#include "core/Numbers.h"
#include "core/Settings.h"
#include "platform/files/Files.h"

namespace files = platform::files;

namespace {

// The new content of a file while it is being saved, beside it.
std::string Pending(const std::string& path) { return path + ".new"; }
// A removed signature's file while the later ones move down.
std::string SetAside(const std::string& path) { return path + ".removed"; }

// Renames over an existing file (the new content of a file takes its place).
bool RenameOver(const std::string& from, const std::string& to) { return std::rename(from.c_str(), to.c_str()) == 0; }

// The renames made in the data folder reach the disk (before any setting that names them).
bool SyncUserDataDir() { return !UserDataDir.empty() && files::SyncFolder(UserDataDir); }

RegistryRoot SettingsRoot() { return PerUserSettings ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

}  // namespace

std::string SignatureSuffix(long k) { return k == 0 ? std::string() : std::to_string(k); }
std::string PlainSignaturePath(long k) { return UserDataDir + "mlsnff" + SignatureSuffix(k) + ".sig"; }
std::string RichSignaturePath(long k) { return UserDataDir + "mlsig" + SignatureSuffix(k) + ".rtf"; }

std::optional<std::string> ReadStoredTextField(const std::string& path) {
  if (!files::FileExists(path)) return std::nullopt;
  std::optional<std::string> bytes = files::ReadWholeFile(path);
  if (!bytes) return std::nullopt;
  return StoredTextFieldValue(*bytes);
}

std::string StoredTextFieldValue(const std::string& bytes) {
  std::size_t first = bytes.find('"');
  if (first == std::string::npos) return bytes;
  std::size_t last = bytes.rfind('"');
  if (last == first) return bytes.substr(first + 1);
  return bytes.substr(first + 1, last - first - 1);
}

std::string StoredTextField(const std::string& text) { return "\"" + text + "\"\r\n"; }

bool SaveSignatureFiles(long k, const std::string& plainText, const std::string& richText) {
  const std::string plain = PlainSignaturePath(k), rich = RichSignaturePath(k);
  SettleSignatureFiles(k);
  // Both new files whole on the disk before either old one is touched.
  if (!files::ReplaceFileAtomically(Pending(plain), StoredTextField(plainText)) ||
      !files::ReplaceFileAtomically(Pending(rich), StoredTextField(richText))) {
    files::DeleteFile(Pending(plain));
    files::DeleteFile(Pending(rich));
    return false;
  }
  if (!RenameOver(Pending(plain), plain)) {
    files::DeleteFile(Pending(plain));
    files::DeleteFile(Pending(rich));
    return false;
  }
  // From here on the new pair wins: a pending rich file without a pending plain one is
  // finished by SettleSignatureFiles.
  const bool ok = RenameOver(Pending(rich), rich);
  SyncUserDataDir();
  return ok;
}

void SettleSignatureFiles(long k) {
  const std::string plain = PlainSignaturePath(k), rich = RichSignaturePath(k);
  const bool plainPending = files::FileExists(Pending(plain)), richPending = files::FileExists(Pending(rich));
  if (richPending && !plainPending) {
    // The plain file was renamed into place: the save had got that far.
    RenameOver(Pending(rich), rich);
  } else {
    // Cut off before the first rename: the old pair stays.
    if (plainPending) files::DeleteFile(Pending(plain));
    if (richPending) files::DeleteFile(Pending(rich));
  }
}

std::string RemoveSignature(long i, long n) {
  if (i <= 0 || i >= n) return "There is no such signature to remove.";
  for (long k = i; k < n; ++k) SettleSignatureFiles(k);

  // The removed signature's files are set aside first, then the later ones move down one by
  // one; nothing is replaced, so any step can be taken back.
  std::vector<std::pair<std::string, std::string>> moved;  // (from, to), in the order done
  auto move = [&](const std::string& from, const std::string& to) {
    if (!files::FileExists(from)) return true;
    if (!files::RenameNoReplace(from, to)) return false;
    moved.emplace_back(from, to);
    return true;
  };
  bool ok = true;
  for (const std::string& path : {PlainSignaturePath(i), RichSignaturePath(i)}) {
    files::DeleteFile(SetAside(path));  // left by an earlier run that was cut off
    ok = ok && move(path, SetAside(path));
  }
  for (long k = i + 1; ok && k < n; ++k)
    ok = move(PlainSignaturePath(k), PlainSignaturePath(k - 1)) && move(RichSignaturePath(k), RichSignaturePath(k - 1));
  // The new names must be on the disk before the settings say which name holds which signature.
  const bool renamed = ok;
  if (ok && !SyncUserDataDir()) ok = false;
  if (!ok) {
    bool restored = true;
    for (auto it = moved.rbegin(); it != moved.rend(); ++it)
      restored = files::RenameNoReplace(it->second, it->first) && restored;
    SyncUserDataDir();
    if (!restored)
      return "The signature could not be removed, and some signature files could not be put back under their "
             "names. Look for files ending in \".removed\" in " + UserDataDir + ".";
    if (renamed)
      return "The signature could not be removed: the signature files could not be written to the disk. Nothing "
             "was changed.";
    return "The signature could not be removed: a signature file could not be renamed. Nothing was changed.";
  }
  for (const std::string& path : {PlainSignaturePath(i), RichSignaturePath(i)}) files::DeleteFile(SetAside(path));

  for (long k = i + 1; k < n; ++k) SaveRegSetting("Sig" + std::to_string(k - 1), GetRegSetting("Sig" + std::to_string(k)));
  RegRemoveValue(SettingsRoot(), kSettingsKey, "Sig" + std::to_string(n - 1));
  SaveRegSetting("NSig", std::to_string(n - 1));
  // Every account's default signature keeps naming the same signature.
  for (long account = 0; account < 100000; ++account) {
    const std::string a = std::to_string(account);
    bool named = false;
    GetRegSetting("E" + a, &named);
    if (!named) break;
    const std::string name = "DefSig" + a;
    auto def = WholeNumberInRange(GetRegSetting(name), 0, 1000000);
    if (!def) continue;
    if (*def == i)
      RegRemoveValue(SettingsRoot(), kSettingsKey, name);
    else if (*def > i)
      SaveRegSetting(name, std::to_string(*def - 1));
  }
  return std::string();
}
