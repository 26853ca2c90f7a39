// Removing an account killed at any moment: a child process removes account 1 of four and is
// killed at its k-th file write (rename, sync or file replacement), for every k in turn; the
// parent then starts as the program does and finds every account's settings and mail files
// belonging together, all of them as before the removal or all as after it, with the Outbox
// copies waiting "Q" naming the accounts they were queued for, and the filter copies' marks
// naming the accounts their messages came from. A data folder that cannot be reached, during the
// removal or at a start after a kill, keeps the removal's note until a start with the folder.
#include <gtest/gtest.h>

#include <csignal>
#include <map>
#include <set>
#include <tuple>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "core/HeaderParser.h"
#include "core/StartUp.h"
#include "filters/CopyMark.h"
#include "mainwindow/AccountRemoval.h"
#include "mainwindow/AccountsFixture.h"
#include "support/app/KilledChild.h"

using orvane::test::AccountsTest;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;
namespace dlg = platform::dialogs;
namespace files = platform::files;
namespace reg = platform::registry;

namespace {

constexpr int kAccounts = 4;
const char* const kLetters[] = {"E", "T", "N", "R", "U", "P", "I", "A", "S", "DefSig"};

// Account o's own value of each letter, so any mix-up shows.
std::string OwnValue(const std::string& letter, int o) {
  const std::string n = std::to_string(o);
  if (letter == "E") return o == 0 ? "Outbox" : "Box " + n;
  if (letter == "T") return "type " + n;
  if (letter == "N") return "Name " + n;
  if (letter == "R") return "box" + n + "@example.net";
  if (letter == "U") return "user" + n;
  if (letter == "P") return "NEpass" + n;
  if (letter == "I") return std::to_string(10 + o);
  if (letter == "A") return "pop" + n + ".example.net";
  if (letter == "S") return "/sounds/" + n + ".wav";
  return n;  // DefSig
}

int OwnerOfName(const std::string& name) {
  for (int o = 0; o < kAccounts; ++o)
    if (name == OwnValue("E", o)) return o;
  return -1;
}

// The Outbox copy queued for account a.
MessageRecord QueuedFor(int a) {
  MessageRecord m;
  m.Subject = "for " + std::to_string(a);
  m.From = "Me <me@example.net> " + std::to_string(a);
  m.HeaderBlock = "Content-Type: text/plain\r\nFrom: " + m.From + "\r\nSubject: " + m.Subject;
  m.Body = "queued\r\n";
  return m;
}

// Account o's own message, of unique id "7" on its server.
MessageRecord OwnMessage(int o) {
  MessageRecord m;
  m.Subject = "own " + std::to_string(o);
  m.From = "Someone <someone@example.org>";
  m.HeaderBlock = "From: " + m.From + "\r\nSubject: " + m.Subject;
  m.Body = "mail of " + std::to_string(o) + "\r\n";
  m.Uidl = "7";
  return m;
}

// A filter's copy of account a's message "7", as the filter engine stores it (a long subject:
// every byte of the index record outlives the renumbering).
MessageRecord CopyFrom(int a) {
  MessageRecord m = OwnMessage(a);
  m.Subject = "copy from " + std::to_string(a) + " " + std::string(300, 'x');
  m.Uidl = filters::MarkedUidl(filters::CopyMark(a), "7");
  return m;
}

class AccountRemovalKillTest : public AccountsTest {
 protected:
  void TearDown() override {
    files::SetSyncHook(nullptr);
    files::SetReplaceHook(nullptr);
    BringFolderBack();
    AccountsTest::TearDown();
  }

  // The data folder made unreachable (a removable or network disk gone) and back.
  static std::string DataFolder() { return UserDataDir.substr(0, UserDataDir.size() - 1); }
  static void TakeFolderAway() { ASSERT_EQ(::rename(DataFolder().c_str(), (DataFolder() + ".away").c_str()), 0); }
  static void BringFolderBack() {
    if (files::FolderExists(DataFolder() + ".away")) ::rename((DataFolder() + ".away").c_str(), DataFolder().c_str());
  }
  static bool NoteKept() {
    bool found = false;
    GetRegSetting("RemovingAccount", &found);
    return found;
  }

  static RegistryRoot Root() { return PerUserSettings ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

  // The mailbox file and the index records of each account as seeded, by owner.
  static inline std::map<int, std::string> seededBoxes;
  static inline std::map<int, std::vector<OrvaneMsgIO::IndexRecord>> seededIndexes;

  // Four accounts, the Outbox first, each with all its values and (but the Outbox) files of its
  // own: its own message and a filter's copy of each other account's message of the same id;
  // the Outbox holds a copy queued for each of the others; the default is account 3.
  static void Seed() {
    reg::DeleteKey(Root(), kSettingsKey);
    for (const std::string& name : files::ListFiles(UserDataDir + "*")) files::DeleteFile(UserDataDir + name);
    OrvaneMsgIO::ForgetStoreState();
    std::vector<reg::ValueChange> values;
    for (int o = 0; o < kAccounts; ++o)
      for (const char* v : kLetters)
        values.push_back({v + std::to_string(o), reg::Value{reg::REG_SZ, OwnValue(v, o) + '\0'}});
    values.push_back({"Def", reg::Value{reg::REG_SZ, std::string("3\0", 2)}});
    ASSERT_TRUE(reg::ChangeValues(Root(), kSettingsKey, values));
    for (int o = 1; o < kAccounts; ++o) {
      ASSERT_EQ(StoreMessage(o, 0, OwnMessage(o)), 1);
      for (int a = 1; a < kAccounts; ++a)
        if (a != o) ASSERT_EQ(StoreMessage(o, GetMessageCount(o), CopyFrom(a)), 1);
      seededBoxes[o] = ReadFileBytes(MailboxFilePath(o, 2));
      seededIndexes[o] = OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(o, 1));
    }
    for (int a = 1; a < kAccounts; ++a) ASSERT_EQ(StoreMessage(0, a - 1, QueuedFor(a), "Q"), 1);
  }

  // Account j's mail files are owner o's as seeded, the marks of its copies naming the accounts
  // by their numbers now (`after`: account 1 is gone, every later one a number lower); the copy
  // of the removed account's message has a mark that no account's copies have.
  static void CheckMail(int j, int o, bool after, int accounts) {
    EXPECT_EQ(files::ReadWholeFile(MailboxFilePath(j, 2)).value_or("<missing>"), seededBoxes[o]) << "account " << j;
    const auto records = OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(j, 1));
    const auto& seeded = seededIndexes[o];
    ASSERT_EQ(records.size(), seeded.size()) << "account " << j;
    for (std::size_t i = 0; i < records.size(); ++i) {
      const auto &r = records[i], &s = seeded[i];
      EXPECT_EQ(std::tie(r.Subject, r.From, r.Date, r.Received, r.Status, r.StoreId, r.Priority, r.Length),
                std::tie(s.Subject, s.From, s.Date, s.Received, s.Status, s.StoreId, s.Priority, s.Length))
          << "account " << j << " record " << i;
      if (r.Subject.rfind("copy from ", 0) != 0) {
        EXPECT_EQ(r.Uidl, "7");
        continue;
      }
      const int a = r.Subject[10] - '0';
      if (after && a == 1) {
        EXPECT_EQ(r.Uidl.front(), '\x1F');
        for (int k = 0; k <= accounts; ++k)
          EXPECT_NE(r.Uidl, filters::MarkedUidl(filters::CopyMark(k), "7")) << "account " << j << " record " << i;
      } else {
        EXPECT_EQ(r.Uidl, filters::MarkedUidl(filters::CopyMark(after ? a - 1 : a), "7"))
            << "account " << j << " record " << i;
      }
    }
  }

  // Checks that what is on the disk is one whole state; the owners of the accounts in order.
  // With `onlyAccounts`, no setting but the accounts' and "Def" may be there.
  static std::vector<int> CheckState(int k, bool onlyAccounts = true) {
    std::vector<int> owners;
    SCOPED_TRACE("killed at write " + std::to_string(k));
    for (int j = 0;; ++j) {
      bool found = false;
      const std::string name = GetRegSetting("E" + std::to_string(j), &found);
      if (!found) break;
      const int o = OwnerOfName(name);
      owners.push_back(o);
      EXPECT_GE(o, 0) << name;
      if (o < 0) continue;
      for (const char* v : kLetters)
        EXPECT_EQ(GetRegSetting(v + std::to_string(j)), OwnValue(v, o)) << "account " << j << " value " << v;
    }
    const bool before = owners == std::vector<int>{0, 1, 2, 3}, after = owners == std::vector<int>{0, 2, 3};
    EXPECT_TRUE(before || after) << ::testing::PrintToString(owners);
    if (!before && !after) return owners;
    for (std::size_t j = 1; j < owners.size(); ++j) CheckMail(int(j), owners[j], after, int(owners.size()));

    // Nothing else is left: no values past the last account, no other setting, no other file.
    std::set<std::string> names;
    for (std::size_t j = 0; j < owners.size(); ++j)
      for (const char* v : kLetters) names.insert(v + std::to_string(j));
    names.insert("Def");
    for (const auto& [name, value] : AllSettings()) {
      if (onlyAccounts) {
        EXPECT_TRUE(names.count(name)) << "setting " << name;
        continue;
      }
      // Program-wide settings of the start may be there too, but no account value past the list.
      for (const char* v : kLetters) {
        const std::string prefix = v;
        if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0 &&
            name.find_first_not_of("0123456789", prefix.size()) == std::string::npos)
          EXPECT_TRUE(names.count(name)) << "setting " << name;
      }
    }
    std::set<std::string> expectedFiles;
    for (std::size_t j = 0; j < owners.size(); ++j)
      for (int kind : {1, 2}) expectedFiles.insert(MailboxFilePath(long(j), kind).substr(UserDataDir.size()));
    for (const auto& [name, bytes] : DataFiles()) EXPECT_TRUE(expectedFiles.count(name)) << "file " << name;

    // The default is still account 3, and every copy names its account's number now (the
    // removed account's copy none), still queued.
    EXPECT_EQ(GetRegSetting("Def"), std::to_string(after ? 2 : 3));
    const auto index = OrvaneMsgIO::ReadAllEmailInfo(0);
    EXPECT_EQ(index.Records.size(), std::size_t(kAccounts - 1));
    for (std::size_t i = 0; i < index.Records.size(); ++i) {
      EXPECT_EQ(index.Records[i].Status, "Q");
      MessageRecord m;
      EXPECT_TRUE(LoadMessage(0, long(i), m, false, false));
      const int a = std::stoi(m.Subject.substr(4));
      std::string from = "Me <me@example.net> " + std::to_string(a);
      if (after) from = a == 1 ? "Me <me@example.net>" : "Me <me@example.net> " + std::to_string(a - 1);
      EXPECT_EQ(GetHeaderField(m.HeaderBlock, "From"), from);
    }
    return owners;
  }
};

TEST_F(AccountRemovalKillTest, AKillAtAnyWriteLeavesTheOldAccountsOrTheNewOnes) {
  Seed();
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  ASSERT_EQ(f.List1.ListCount(), kAccounts);

  bool finished = false;
  std::set<std::vector<int>> seen;
  int k = 1;
  for (; !finished && k < 500; ++k) {
    Seed();
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      KillAtWriteStep(k);
      prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
      f.cmdRemove_Click();
      _exit(f.List1.ListCount() == kAccounts - 1 ? 0 : 1);
    }
    const std::optional<int> ended = WaitForChild(child);
    if (!ended) FAIL() << "the removal did not end (write " << k << ")";
    const int status = *ended;
    if (WIFEXITED(status)) {
      ASSERT_EQ(WEXITSTATUS(status), 0) << "the removal failed without a kill";
      finished = true;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    }
    // The next start.
    OrvaneMsgIO::ForgetStoreState();
    AccountRemoval::FinishInterrupted();
    seen.insert(CheckState(k));
    if (HasFailure()) break;
  }
  EXPECT_TRUE(finished);
  EXPECT_EQ(seen, (std::set<std::vector<int>>{{0, 1, 2, 3}, {0, 2, 3}}));
  EXPECT_GT(k, 5);
}

// The program's start takes back a removal killed before its settings were written, and
// finishes one killed after: here killed at its second rename, and at its first store of a
// renumbered Outbox copy.
TEST_F(AccountRemovalKillTest, TheStartTakesBackOrFinishesARemovalThatWasKilled) {
  struct Case {
    const char* what;
    bool atSecondRename;  // else at the first write of the Outbox's mailbox file
    std::vector<int> owners;
  };
  const Case cases[] = {{"killed at the second rename", true, {0, 1, 2, 3}},
                        {"killed while the Outbox copies were renumbered", false, {0, 2, 3}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    platform::ui::Form::DiscardAll();
    orvane::test::ResetProgramState();
    UserDataDir = orvane::test::MakeTempDir("userdata") + "/";
    HelpFolder = orvane::test::MakeTempDir("help") + "/";
    Seed();
    SaveRegSetting("Splash", "0");
    SaveRegSetting("ShowTips", "0");
    SaveRegSetting("HelpPath", HelpFolder);
    SaveRegSetting("Sig0", "Standard");
    SaveRegSetting("NSig", "1");
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int renames = 0;
      if (c.atSecondRename)
        files::SetRenameHook([&renames](const std::string&, const std::string&) {
          if (++renames == 2) ::kill(::getpid(), SIGKILL);
          return true;
        });
      else
        files::SetSyncHook([](const std::string& path) {
          if (path == MailboxFilePath(0, 2)) ::kill(::getpid(), SIGKILL);
          return true;
        });
      AccountRemoval::Remove(1, kAccounts - 1);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);
    OrvaneMsgIO::ForgetStoreState();
    StartUp();
    EXPECT_EQ(CheckState(0, false), c.owners);
    frmMain& f = platform::ui::SingleInstance<frmMain>();
    f.Timer1.SetEnabled(false);
    ASSERT_EQ(f.List1.ListCount(), int(c.owners.size()));
    f.List1.SetListIndex(1);
    EXPECT_EQ(f.txtUser.Text(), "user" + std::to_string(c.owners[1]));
    EXPECT_EQ(f.Text2.Text(), "pop" + std::to_string(c.owners[1]) + ".example.net");
    orvane::test::ExpectAllPromptsAnswered(prompter);
  }
}

// The data folder gone at the third rename: nothing is removed, the user is told to check the
// folder, and the note stays through a start without the folder (told again) until a start
// with it puts every file back.
TEST_F(AccountRemovalKillTest, AFolderGoneDuringTheRemovalIsPutBackByAStartWithTheFolder) {
  Seed();
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  // Loading the account wrote settings of its own: the accounts as seeded again.
  Seed();
  int renames = 0;
  files::SetRenameHook([&renames](const std::string&, const std::string&) {
    if (++renames == 3) TakeFolderAway();
    return true;
  });
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
  prompter.ExpectMsgBox("The mail file \"ovmbx2.dat\" could not be renumbered, so the account has not been removed. "
                        "Some of the mail files could not be given their old names back; check the data folder. "
                        "Orvane tries again when it next starts.",
                        dlg::vbOK);
  f.cmdRemove_Click();
  files::SetRenameHook(nullptr);
  EXPECT_EQ(f.List1.ListCount(), kAccounts);
  EXPECT_TRUE(NoteKept());

  // A start without the folder.
  OrvaneMsgIO::ForgetStoreState();
  prompter.ExpectMsgBox(dlg::vbOK);
  AccountRemoval::FinishInterrupted();
  ASSERT_FALSE(prompter.Prompts().empty());
  EXPECT_NE(prompter.Prompts().back().Text.find("could not be taken back yet. Some of the mail files cannot be "
                                                "reached; check the data folder."),
            std::string::npos)
      << prompter.Prompts().back().Text;
  EXPECT_TRUE(NoteKept());

  // A start with it.
  BringFolderBack();
  OrvaneMsgIO::ForgetStoreState();
  AccountRemoval::FinishInterrupted();
  EXPECT_EQ(CheckState(0), (std::vector<int>{0, 1, 2, 3}));
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

// Killed before its settings were written, or after, then started without the data folder:
// the start says so and keeps the note; the next start, with the folder, takes the removal back
// or finishes it.
TEST_F(AccountRemovalKillTest, AStartWithoutTheFolderLeavesAKilledRemovalToOneWithIt) {
  struct Case {
    const char* what;
    bool atThirdRename;  // else at the first write of the Outbox's mailbox file
    std::vector<int> owners;
    const char* told;
  };
  const Case cases[] = {{"killed at the third rename", true, {0, 1, 2, 3}, "could not be taken back yet"},
                        {"killed while the Outbox copies were renumbered", false, {0, 2, 3}, "could not be finished yet"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Seed();
    std::fflush(nullptr);
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      int renames = 0;
      if (c.atThirdRename)
        files::SetRenameHook([&renames](const std::string&, const std::string&) {
          if (++renames == 3) ::kill(::getpid(), SIGKILL);
          return true;
        });
      else
        files::SetSyncHook([](const std::string& path) {
          if (path == MailboxFilePath(0, 2)) ::kill(::getpid(), SIGKILL);
          return true;
        });
      AccountRemoval::Remove(1, kAccounts - 1);
      _exit(0);
    }
    int status = 0;
    waitpid(child, &status, 0);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

    TakeFolderAway();
    OrvaneMsgIO::ForgetStoreState();
    prompter.ExpectMsgBox(dlg::vbOK);
    AccountRemoval::FinishInterrupted();
    ASSERT_FALSE(prompter.Prompts().empty());
    const std::string told = prompter.Prompts().back().Text;
    EXPECT_NE(told.find(c.told), std::string::npos) << told;
    EXPECT_NE(told.find("check the data folder"), std::string::npos) << told;
    EXPECT_TRUE(NoteKept());

    BringFolderBack();
    OrvaneMsgIO::ForgetStoreState();
    AccountRemoval::FinishInterrupted();
    EXPECT_EQ(CheckState(0), c.owners);
    orvane::test::ExpectAllPromptsAnswered(prompter);
  }
}

// Remove pressed again after the folder was gone: while it is still gone the earlier removal
// keeps its note and nothing more is removed; once it is back, the earlier one is put back
// first and the account removed.
TEST_F(AccountRemovalKillTest, RemoveAgainPutsTheEarlierOneBackOnceTheFolderIsThere) {
  auto seed = [] {
    Seed();
    // The signature settings the window's first activation would write otherwise.
    SaveRegSetting("Sig0", "Standard");
    SaveRegSetting("NSig", "1");
  };
  seed();
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  seed();
  int renames = 0;
  files::SetRenameHook([&renames](const std::string&, const std::string&) {
    if (++renames == 3) TakeFolderAway();
    return true;
  });
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
  prompter.ExpectMsgBox(dlg::vbOK);
  f.cmdRemove_Click();
  files::SetRenameHook(nullptr);

  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
  prompter.ExpectMsgBox("An earlier account removal is not finished, so this account has not been removed. Some of "
                        "the mail files cannot be reached; check the data folder. Orvane tries again when it next "
                        "starts.",
                        dlg::vbOK);
  f.cmdRemove_Click();
  EXPECT_EQ(f.List1.ListCount(), kAccounts);
  EXPECT_TRUE(NoteKept());

  BringFolderBack();
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
  f.cmdRemove_Click();
  EXPECT_EQ(f.List1.ListCount(), kAccounts - 1);
  EXPECT_EQ(CheckState(0, false), (std::vector<int>{0, 2, 3}));
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

}  // namespace
