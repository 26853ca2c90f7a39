#pragma once
// The settings store (string values under SOFTWARE\Kestova), the general registry routines, the
// data folders and the INI-file routines.
#include <concepts>
#include <string>

#include "platform/registry/Registry.h"

using platform::registry::HKEY_CLASSES_ROOT;
using platform::registry::HKEY_CURRENT_USER;
using platform::registry::HKEY_LOCAL_MACHINE;
using RegistryRoot = platform::registry::Root;

// True: settings live under HKEY_CURRENT_USER and the user data folder is per user.
extern bool PerUserSettings;
// Program data folder, ending in "/": sounds, plug-in table, dictionary, viewer part files.
extern std::string ProgramDataDir;
// User data folder, ending in "/": mailbox files, address book, filters, signatures.
extern std::string UserDataDir;
// Folder of the help and tips files, ending in "/".
extern std::string HelpFolder;

// The key of the settings root below HKEY_CURRENT_USER or HKEY_LOCAL_MACHINE.
inline constexpr const char* kSettingsKey = "SOFTWARE\\Kestova";

// One string value; "False" (and found = false) when it cannot be read as a string value.
// The auto-start (Run) values and the mailto: handler command are the desktop's own settings
// (platform/desktop/RegistryView.h): they read what the session will really do, and writing
// them registers the program with the session.
std::string RegGetString(RegistryRoot root, const std::string& subKey, const std::string& valueName,
                         bool* found = nullptr);
// Writes one string value, creating the key path; a failure is silent.
void RegSetString(RegistryRoot root, const std::string& subKey, const std::string& valueName,
                  const std::string& value);
// Deletes one value; true when it was there and is gone.
bool RegRemoveValue(RegistryRoot root, const std::string& subKey, const std::string& valueName);

// A setting under the settings root; "False" when missing.
std::string GetRegSetting(const std::string& valueName, bool* found = nullptr);
// Writes a setting: text as it is, numbers as decimal text, true/false as "True"/"False".
void SaveRegSetting(const std::string& valueName, const std::string& value);
inline void SaveRegSetting(const std::string& valueName, const char* value) {
  SaveRegSetting(valueName, std::string(value ? value : ""));
}
template <std::integral T>
void SaveRegSetting(const std::string& valueName, T value) {
  if constexpr (std::same_as<T, bool>)
    SaveRegSetting(valueName, std::string(value ? "True" : "False"));
  else
    SaveRegSetting(valueName, std::to_string(value));
}

// The start-up rules for the settings root and the folders, in the order they run.
// Reads "UserRoot" under both roots; "1" in either selects per-user settings.
void ChooseSettingsRoot();
// Per-user mode: UserDataDir = the user's application-data folder + "Orvane/" (created).
void SettlePerUserDataDir();
// ProgramDataDir from "MainPath", else the data home + "/Orvane/" (created); an empty
// UserDataDir becomes ProgramDataDir.
void SettleProgramDataDir();
// HelpFolder from "HelpPath", else the program's shipped data folder, which is then stored as
// "HelpPath".
void SettleHelpFolder();
// The folder the program's shipped files (help, tips, sounds) come from, ending in "/".
std::string ShippedDataFolder();

// A key's value in a section of an INI file; "" when the file, section or key is missing.
std::string ReadIniValue(const std::string& section, const std::string& key, const std::string& filePath);
// Writes a key's value, creating the file and section when missing; the result is ignored.
void WriteIniValue(const std::string& section, const std::string& key, const std::string& value,
                   const std::string& filePath);
inline void WriteIniValue(const std::string& section, const std::string& key, const char* value,
                          const std::string& filePath) {
  WriteIniValue(section, key, std::string(value ? value : ""), filePath);
}
template <std::integral T>
void WriteIniValue(const std::string& section, const std::string& key, T value, const std::string& filePath) {
  if constexpr (std::same_as<T, bool>)
    WriteIniValue(section, key, std::string(value ? "True" : "False"), filePath);
  else
    WriteIniValue(section, key, std::to_string(value), filePath);
}
// The table file of a kind: ProgramDataDir + "ovtocplg.ini" for "plg", else in UserDataDir.
std::string TocFilePath(const std::string& kind);
std::string GetTocValue(const std::string& section, const std::string& key, const std::string& kind);
void SetTocValue(const std::string& section, const std::string& key, const std::string& value,
                 const std::string& kind);
