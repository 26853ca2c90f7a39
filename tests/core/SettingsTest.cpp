/*
 * Checks how settings are stored and read back as text, in the registry and in ini files, and how
 * the program's folders are worked out from them. A registry value that is missing reads as
 * "False", while a missing ini value reads as an empty text. PerUserSettings, UserDataDir,
 * ProgramDataDir and HelpFolder are globals shared with the routines under test, so a test sets
 * the ones it depends on, calls the routine and then looks at what the globals hold.
 */
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "core/Settings.h"
#include "platform/files/Files.h"
#include "platform/registry/Registry.h"

namespace reg = platform::registry;
namespace files = platform::files;

namespace {

class SettingsTest : public orvane::test::CoreTest {};

TEST_F(SettingsTest, MissingKeyAndValuesReadAsFalse) {
  // Starts as true so that the check below proves the routine itself writes false.
  bool found = true;
  EXPECT_EQ(GetRegSetting("Anything", &found), "False");
  EXPECT_FALSE(found);
  // Storing another value tells a missing value apart from a store where this test has saved
  // nothing.
  SaveRegSetting("Other", "x");
  found = true;
  EXPECT_EQ(GetRegSetting("Anything", &found), "False");
  EXPECT_FALSE(found);
}

TEST_F(SettingsTest, StoredTextsAndTypes) {
  SaveRegSetting("Stored", "False");
  SaveRegSetting("Empty", "");
  SaveRegSetting("Number", 8000);
  SaveRegSetting("Flag", true);
  SaveRegSetting("Text", "hello");
  // These three go round SaveRegSetting to store forms it is not used for here: another text type,
  // a number type, and a REG_SZ without its closing NUL. Each must read as not found. The explicit
  // lengths matter, because a plain literal would stop at its first NUL and the four-byte number
  // would shrink to one byte.
  reg::SetValue(HKEY_LOCAL_MACHINE, kSettingsKey, "Expand", reg::REG_EXPAND_SZ, std::string("x\0", 2));
  reg::SetValue(HKEY_LOCAL_MACHINE, kSettingsKey, "Dword", reg::REG_DWORD, std::string("\x01\0\0\0", 4));
  reg::SetValue(HKEY_LOCAL_MACHINE, kSettingsKey, "NoNul", reg::REG_SZ, "abc");
  struct Case {
    const char* name;
    const char* value;
    bool found;
  } cases[] = {
      {"Stored", "False", true},  // reads like a missing value for every caller comparing with "False"
      {"Empty", "", true},
      {"Number", "8000", true},
      {"Flag", "True", true},
      {"TEXT", "hello", true},  // names ignore case
      {"Expand", "False", false},
      {"Dword", "False", false},
      {"NoNul", "False", false},
  };
  for (const auto& c : cases) {
    // Starts as the opposite of the expected answer, so a routine that leaves it alone fails.
    bool found = !c.found;
    EXPECT_EQ(GetRegSetting(c.name, &found), c.value) << c.name;
    EXPECT_EQ(found, c.found) << c.name;
  }
  // The default mode keeps settings under HKEY_LOCAL_MACHINE.
  EXPECT_EQ(RegGetString(HKEY_LOCAL_MACHINE, kSettingsKey, "Text"), "hello");
  EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, kSettingsKey, "Text"), "False");
  // The switch acts on the next read: "Text" is still under HKEY_LOCAL_MACHINE, but GetRegSetting
  // no longer finds it.
  PerUserSettings = true;
  EXPECT_EQ(GetRegSetting("Text"), "False");
}

TEST_F(SettingsTest, RegistryRoutines) {
  RegSetString(HKEY_CURRENT_USER, "Software\\A\\B", "v", "1");
  EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, "Software\\A\\B", "v"), "1");
  EXPECT_TRUE(RegRemoveValue(HKEY_CURRENT_USER, "Software\\A\\B", "v"));
  EXPECT_EQ(RegGetString(HKEY_CURRENT_USER, "Software\\A\\B", "v"), "False");
  // The result tells whether a value was really removed, so a second removal gives false, and so
  // does a key that does not exist.
  EXPECT_FALSE(RegRemoveValue(HKEY_CURRENT_USER, "Software\\A\\B", "v"));
  EXPECT_FALSE(RegRemoveValue(HKEY_CURRENT_USER, "Software\\Missing", "v"));
}

// A "1" under either root is enough. The text must match exactly: " 1" with a leading blank and
// "yes" both leave the settings with the machine.
TEST_F(SettingsTest, UserRootChoosesPerUserSettings) {
  struct Case {
    const char* machine;
    const char* user;
    bool perUser;
  } cases[] = {
      {nullptr, "1", true}, {"1", nullptr, true}, {nullptr, " 1", false}, {nullptr, "yes", false},
      {"0", "0", false},    {nullptr, nullptr, false},
  };
  for (const auto& c : cases) {
    // The cases share one registry, so both values go first; otherwise the "1" of the first case
    // would still turn the later ones on.
    reg::DeleteValue(HKEY_LOCAL_MACHINE, kSettingsKey, "UserRoot");
    reg::DeleteValue(HKEY_CURRENT_USER, kSettingsKey, "UserRoot");
    if (c.machine) RegSetString(HKEY_LOCAL_MACHINE, kSettingsKey, "UserRoot", c.machine);
    if (c.user) RegSetString(HKEY_CURRENT_USER, kSettingsKey, "UserRoot", c.user);
    PerUserSettings = false;
    ChooseSettingsRoot();
    EXPECT_EQ(PerUserSettings, c.perUser) << (c.machine ? c.machine : "-") << "/" << (c.user ? c.user : "-");
  }
}

TEST_F(SettingsTest, PerUserDataFolderFromAppData) {
  std::string appData = orvane::test::MakeTempDir("appdata");  // no trailing "/"
  RegSetString(HKEY_CURRENT_USER, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders",
               "AppData", appData);
  PerUserSettings = true;
  // Emptied so that the folder seen afterwards can come from nowhere but the call.
  UserDataDir.clear();
  SettlePerUserDataDir();
  EXPECT_EQ(UserDataDir, appData + "/Orvane/");
  EXPECT_TRUE(files::FolderExists(UserDataDir));
  // Without per-user settings nothing is decided here.
  PerUserSettings = false;
  UserDataDir.clear();
  SettlePerUserDataDir();
  EXPECT_EQ(UserDataDir, "");
}

TEST_F(SettingsTest, ProgramDataFolder) {
  // An empty UserDataDir takes over the program's folder; the second half shows that one already
  // set is kept.
  UserDataDir.clear();
  SettleProgramDataDir();
  EXPECT_EQ(ProgramDataDir, files::DataHome() + "/Orvane/");
  EXPECT_TRUE(files::FolderExists(ProgramDataDir));
  EXPECT_EQ(UserDataDir, ProgramDataDir);

  std::string mainPath = orvane::test::MakeTempDir("main");
  // A stored MainPath wins over the data home. It is saved without a closing "/", which the
  // routine adds.
  SaveRegSetting("MainPath", mainPath);
  std::string user = UserDataDir = orvane::test::MakeTempDir("u") + "/";
  SettleProgramDataDir();
  EXPECT_EQ(ProgramDataDir, mainPath + "/");
  EXPECT_EQ(UserDataDir, user);  // a per-user folder stays
}

// A new account has no data home yet: the whole path is made, or nothing could be stored.
TEST_F(SettingsTest, ProgramDataFolderInAHomeWithoutADataHome) {
  std::string home = orvane::test::MakeTempDir("bare");
  // The last argument lets setenv replace a value already set. The test makes neither ".local" nor
  // "share", so the routine has two missing levels above its own folder.
  setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
  UserDataDir.clear();
  SettleProgramDataDir();
  EXPECT_EQ(ProgramDataDir, home + "/.local/share/Orvane/");
  EXPECT_TRUE(files::FolderExists(ProgramDataDir));
}

TEST_F(SettingsTest, HelpFolderIsStoredOnFirstRun) {
  bool found = true;
  GetRegSetting("HelpPath", &found);
  // The first-run branch is reached just when no path is stored, so the test stops if one is.
  ASSERT_FALSE(found);
  SettleHelpFolder();
  ASSERT_FALSE(HelpFolder.empty());
  EXPECT_EQ(HelpFolder.back(), '/');
  EXPECT_EQ(GetRegSetting("HelpPath"), HelpFolder);
  // Later runs take the stored value, given a "/" when it lacks one.
  SaveRegSetting("HelpPath", "/opt/help");
  SettleHelpFolder();
  EXPECT_EQ(HelpFolder, "/opt/help/");
  // The "/" is added to HelpFolder alone; the stored text stays as the user left it.
  EXPECT_EQ(GetRegSetting("HelpPath"), "/opt/help");
}

TEST_F(SettingsTest, IniValues) {
  std::string file = UserDataDir + "test.ini";
  // The file has not been written yet, and reading from it gives an empty text.
  EXPECT_EQ(ReadIniValue("main", "length", file), "");
  WriteIniValue("main", "length", 3, file);
  WriteIniValue("main", "flag", true, file);
  WriteIniValue("filt0", "keyfrom0", "spam", file);
  // Section and key names ignore case, and numbers and flags come back as text: 3 as "3", true as
  // "True".
  EXPECT_EQ(ReadIniValue("MAIN", "Length", file), "3");
  EXPECT_EQ(ReadIniValue("main", "flag", file), "True");
  EXPECT_EQ(ReadIniValue("filt0", "keyfrom0", file), "spam");
  EXPECT_EQ(ReadIniValue("filt0", "missing", file), "");
  // A value written as empty reads the same as one that was never there.
  WriteIniValue("filt0", "keyfrom0", "", file);
  EXPECT_EQ(ReadIniValue("filt0", "keyfrom0", file), "");
  // A long value reads back whole, so what is read and written back loses nothing.
  std::string longValue(300, 'v');
  WriteIniValue("main", "long", longValue, file);
  EXPECT_EQ(ReadIniValue("main", "long", file), longValue);
}

// The kind picks both folder and file name: "plg" lives in the program's folder, "x" in the
// user's. The last check shows that a value stored for one kind is not seen through the other.
TEST_F(SettingsTest, TocFilesByKind) {
  EXPECT_EQ(TocFilePath("plg"), ProgramDataDir + "ovtocplg.ini");
  EXPECT_EQ(TocFilePath("x"), UserDataDir + "ovtocx.ini");
  SetTocValue("TOC", "len", "2", "plg");
  EXPECT_TRUE(files::FileExists(ProgramDataDir + "ovtocplg.ini"));
  EXPECT_EQ(GetTocValue("TOC", "len", "plg"), "2");
  EXPECT_EQ(GetTocValue("TOC", "len", "x"), "");
}

}  // namespace
