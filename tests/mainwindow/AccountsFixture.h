#pragma once
// What the tests of the accounts, the menus and the desktop registration share: private data
// folders, a recorded sound player and opener, and the program-wide values of these areas reset
// before and after each test.
#include <map>
#include <string>
#include <vector>

#include "core/MailboxLock.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "mainwindow/MainWindowFixture.h"
#include "platform/files/Files.h"
#include "platform/plugins/Plugins.h"
#include "platform/registry/Registry.h"
#include "platform/shell/Shell.h"
#include "support/TestEnvironment.h"

namespace orvane::test {

class AccountsTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    savedUserDataDir_ = UserDataDir;
    savedProgramDataDir_ = ProgramDataDir;
    savedHelpFolder_ = HelpFolder;
    savedPluginFolders_ = platform::plugins::PluginFolders();
    UserDataDir = MakeTempDir("userdata") + "/";
    ProgramDataDir = MakeTempDir("programdata") + "/";
    HelpFolder = MakeTempDir("help") + "/";
    ResetGlobals();
    previousPlayer_ = SetSoundPlayer([this](const std::string& path, bool) {
      played.push_back(path);
      return true;
    });
    previousLauncher_ = platform::shell::SetLauncher(
        [this](const std::string& program, const std::vector<std::string>& args, const std::string&) {
          launched.push_back(program + (args.empty() ? std::string() : " " + args.back()));
          return true;
        });
  }
  void TearDown() override {
    platform::files::SetRenameHook(nullptr);
    platform::shell::SetLauncher(previousLauncher_);
    SetSoundPlayer(previousPlayer_);
    platform::plugins::SetPluginFolders(savedPluginFolders_);
    ResetGlobals();
    UserDataDir = savedUserDataDir_;
    ProgramDataDir = savedProgramDataDir_;
    HelpFolder = savedHelpFolder_;
    MainWindowTest::TearDown();
  }

  static void ResetGlobals() {
    AccountSoundFile.clear();
    StartPluginClasses.clear();
    CheckPluginClasses.clear();
    MainWindowActive = false;
    MailboxPassword.clear();
    ForgetMailboxLockMatch();
    StandInCalls().clear();
  }

  // The main window with these accounts in its list and nothing selected yet.
  frmMain& WithAccounts(const std::vector<std::string>& names) {
    StoreAccounts(names);
    frmMain& f = Main();
    f.RebuildAccountList();
    return f;
  }

  // Every value under the settings root, by name.
  static std::map<std::string, std::string> AllSettings() {
    std::map<std::string, std::string> out;
    auto key = platform::registry::Key::Open(PerUserSettings ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, kSettingsKey);
    if (!key) return out;
    for (const std::string& name : key->ValueNames()) {
      auto v = key->QueryValue(name);
      if (v) out[name] = v->data;
    }
    return out;
  }

  // Every file and folder in the user data folder with its bytes ("<folder>" for a folder); the
  // mailboxes' lock files, empty and kept for good, are left out.
  static std::map<std::string, std::string> DataFiles() {
    std::map<std::string, std::string> out;
    for (const std::string& name : platform::files::ListFiles(UserDataDir + "*"))
      if (name.rfind("ovlck", 0) != 0) out[name] = ReadFileBytes(UserDataDir + name);
    for (const char* kind : {"ovmbx", "ovtoc"})
      for (int i = 0; i < 10; ++i) {
        std::string name = kind + std::to_string(i) + ".dat";
        if (platform::files::FolderExists(UserDataDir + name)) out[name] = "<folder>";
      }
    return out;
  }

  std::vector<std::string> played;
  std::vector<std::string> launched;

 private:
  std::string savedUserDataDir_, savedProgramDataDir_, savedHelpFolder_;
  std::vector<std::string> savedPluginFolders_;
  SoundPlayer previousPlayer_;
  platform::shell::Launcher previousLauncher_;
};

}  // namespace orvane::test
