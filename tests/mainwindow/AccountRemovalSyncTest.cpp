// Remove renames the store files of the later accounts, then rewrites their settings. After a
// power cut the two must agree, so the data folder's new names reach the disk before any
// setting is written; when the folder cannot be synced, nothing is removed.
#include <gtest/gtest.h>

#include "mainwindow/AccountsFixture.h"

using orvane::test::AccountsTest;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;
namespace dlg = platform::dialogs;
namespace files = platform::files;

namespace {

// Records file-layer calls through hooks while a removal runs, then checks their order, or makes
// one sync fail and compares everything before and after. SetUp stores three small accounts, so
// removing number 1 leaves one later account to be renumbered. A settings write is recognised only
// by the sync of a path under the config folder.
class AccountRemovalSyncTest : public AccountsTest {
 protected:
  void SetUp() override {
    AccountsTest::SetUp();
    for (int i = 0; i < 3; ++i) {
      const std::string n = std::to_string(i);
      SaveRegSetting("E" + n, i == 0 ? "Outbox" : "Box" + n);
      SaveRegSetting("U" + n, "user" + n);
      WriteFileBytes(MailboxFilePath(i, 2), "mailbox " + n);
      WriteFileBytes(MailboxFilePath(i, 1), "index " + n);
    }
  }
  // The base class clears the rename hook but not this one, and the hooks capture the test's own
  // locals by reference.
  void TearDown() override {
    files::SetSyncHook(nullptr);
    AccountsTest::TearDown();
  }
  // UserDataDir ends in a slash, while the sync hook is given the folder without it.
  std::string DataFolder() const { return UserDataDir.substr(0, UserDataDir.size() - 1); }
};

TEST_F(AccountRemovalSyncTest, TheDataFolderIsSyncedAfterTheRenamesAndBeforeTheSettings) {
  std::vector<std::string> events;
  files::SetRenameHook([&](const std::string&, const std::string& to) {
    events.push_back("rename " + to);
    return true;
  });
  files::SetSyncHook([&](const std::string& path) {
    events.push_back("sync " + path);
    return true;
  });
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  // Drops what start-up and the selection recorded, so only the removal's own events are searched.
  events.clear();
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
  f.cmdRemove_Click();
  EXPECT_EQ(ReadFileBytes(MailboxFilePath(1, 2)), "mailbox 2");
  EXPECT_EQ(GetRegSetting("U1"), "user2");

  auto lastRename = std::find_if(events.rbegin(), events.rend(), [](const std::string& e) { return e.rfind("rename ", 0) == 0; });
  ASSERT_NE(lastRename, events.rend());
  auto afterRenames = lastRename.base();
  const std::string settingsFolder = files::ConfigHome();
  auto firstSetting = std::find_if(afterRenames, events.end(), [&](const std::string& e) {
    return e.rfind("sync " + settingsFolder, 0) == 0;
  });
  ASSERT_NE(firstSetting, events.end());
  // The search stops at firstSetting and returns it when nothing matches, so equality means the
  // folder sync is missing or came too late.
  EXPECT_NE(std::find(afterRenames, firstSetting, "sync " + DataFolder()), firstSetting)
      << "no sync of the data folder between the renames and the first settings write";
}

TEST_F(AccountRemovalSyncTest, AFolderThatCannotBeSyncedRemovesNothing) {
  files::SetSyncHook([&](const std::string& path) { return path != DataFolder(); });
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  // Taken after the selection, so anything that loading the account writes is in both snapshots.
  const auto settings = AllSettings();
  const auto before = DataFiles();
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
  prompter.ExpectMsgBox("The mail files could not be written to the disk, so the account has not been removed.",
                        dlg::vbOK);
  f.cmdRemove_Click();
  EXPECT_EQ(AllSettings(), settings);
  EXPECT_EQ(DataFiles(), before);
  EXPECT_EQ(f.List1.ListCount(), 3);
}

}  // namespace
