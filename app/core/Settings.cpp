/*
 * Reads and writes string settings under one key of either registry root, and settles the folder
 * globals from which paths are built. ChooseSettingsRoot has to run first, because GetRegSetting
 * and SaveRegSetting pick their root from PerUserSettings at the moment of the call.
 * SettlePerUserDataDir comes before SettleProgramDataDir, which fills UserDataDir only when it is
 * still empty. The table routines build their file names from these two folders, so they need both
 * settled.
 */
#include "core/Settings.h"

#include "platform/files/Files.h"
#include "platform/profile/Profile.h"

namespace reg = platform::registry;
namespace files = platform::files;

bool PerUserSettings = false;
std::string ProgramDataDir;
std::string UserDataDir;
std::string HelpFolder;

namespace {

RegistryRoot SettingsRoot() { return PerUserSettings ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

// An empty folder comes back as "/"; one that already ends in "/" is unchanged.
std::string WithSlash(std::string folder) {
  if (folder.empty() || folder.back() != '/') folder += '/';
  return folder;
}

}  // namespace

// "False" can also be a stored text, so a caller that must tell it from a missing value has to
// pass found.
std::string RegGetString(RegistryRoot root, const std::string& subKey, const std::string& valueName, bool* found) {
  if (found) *found = false;
  auto key = reg::Key::Open(root, subKey);
  if (!key) return "False";
  auto value = key->QueryValue(valueName);
  if (!value || value->type != reg::REG_SZ) return "False";
  // The stored bytes must contain a NUL: "abc\0" gives "abc", a lone NUL gives an empty string
  // with found true, and data without one counts as unreadable.
  std::size_t nul = value->data.find('\0');
  if (nul == std::string::npos) return "False";
  if (found) *found = true;
  return value->data.substr(0, nul);
}

void RegSetString(RegistryRoot root, const std::string& subKey, const std::string& valueName, const std::string& value) {
  auto key = reg::Key::Create(root, subKey);
  if (!key) return;
  // Stored up to a NUL in the value, as a string value holds no NUL of its own.
  key->SetString(valueName, std::string_view(value).substr(0, value.find('\0')));
}

bool RegRemoveValue(RegistryRoot root, const std::string& subKey, const std::string& valueName) {
  auto key = reg::Key::Open(root, subKey);
  if (!key) return false;
  return key->DeleteValue(valueName);
}

std::string GetRegSetting(const std::string& valueName, bool* found) {
  return RegGetString(SettingsRoot(), kSettingsKey, valueName, found);
}

void SaveRegSetting(const std::string& valueName, const std::string& value) {
  RegSetString(SettingsRoot(), kSettingsKey, valueName, value);
}

// Names both roots itself, since SettingsRoot() depends on the flag being decided here. The flag
// is only ever raised, not put back to false.
void ChooseSettingsRoot() {
  std::string machine = RegGetString(HKEY_LOCAL_MACHINE, kSettingsKey, "UserRoot");
  std::string user = RegGetString(HKEY_CURRENT_USER, kSettingsKey, "UserRoot");
  if (machine == "1" || user == "1") PerUserSettings = true;
}

void SettlePerUserDataDir() {
  if (!PerUserSettings) return;
  bool found = false;
  std::string appData = RegGetString(HKEY_CURRENT_USER,
                                     "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\",
                                     "AppData", &found);
  if (found && !appData.empty()) {
    UserDataDir = WithSlash(appData) + "Orvane/";
    files::CreateFolderPath(UserDataDir);
  } else {
    // Left empty so that SettleProgramDataDir falls back to the program data folder.
    UserDataDir.clear();
  }
}

void SettleProgramDataDir() {
  bool found = false;
  std::string mainPath = GetRegSetting("MainPath", &found);
  ProgramDataDir = found ? mainPath : files::DataHome() + "/Orvane/";
  ProgramDataDir = WithSlash(ProgramDataDir);
  files::CreateFolderPath(ProgramDataDir);
  // A per-user folder settled earlier is kept, and running this again changes nothing here.
  if (UserDataDir.empty()) UserDataDir = ProgramDataDir;
}

std::string ShippedDataFolder() {
  // Beside an installed program first, then the build tree's data folder; the current folder
  // only when neither exists (it depends on how the program was started).
  std::string exe = files::ExecutableFolder();
  if (!exe.empty()) {
    for (const std::string& candidate : {exe + "/../share/orvane", exe + "/data"})
      if (files::FolderExists(candidate)) return WithSlash(candidate);
  }
#ifdef ORVANE_SOURCE_DATA_DIR
  if (files::FolderExists(ORVANE_SOURCE_DATA_DIR)) return WithSlash(ORVANE_SOURCE_DATA_DIR);
#endif
  return WithSlash(files::CurrentFolder());
}

void SettleHelpFolder() {
  bool found = false;
  std::string helpPath = GetRegSetting("HelpPath", &found);
  HelpFolder = WithSlash(found ? helpPath : ShippedDataFolder());
  // Stored only when it was missing, so later starts take this folder from the setting without
  // searching again.
  if (!found) SaveRegSetting("HelpPath", HelpFolder);
}

std::string ReadIniValue(const std::string& section, const std::string& key, const std::string& filePath) {
  return platform::profile::GetPrivateProfileString(section, key, "", filePath);
}

void WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& filePath) {
  platform::profile::WritePrivateProfileString(section, key, value, filePath);
}

std::string TocFilePath(const std::string& kind) {
  // Without a per-user folder both globals hold the same path, and only the file name tells the
  // kinds apart.
  return (kind == "plg" ? ProgramDataDir : UserDataDir) + "ovtoc" + kind + ".ini";
}

std::string GetTocValue(const std::string& section, const std::string& key, const std::string& kind) {
  return ReadIniValue(section, key, TocFilePath(kind));
}

void SetTocValue(const std::string& section, const std::string& key, const std::string& value,
                 const std::string& kind) {
  WriteIniValue(section, key, value, TocFilePath(kind));
}
