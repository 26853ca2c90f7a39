// A second start while an account is being removed: a child process is the program that removes
// account 1 of four, held at one of its syncs as a slow disk holds it (the data folder's, after
// the renames; the Outbox's, while the queued copies are renumbered). Meanwhile the built program
// is started on the same files; it must find them taken, change nothing and end. Then the removal
// goes on, and the accounts, their files and the queued copies are the new ones exactly: nothing
// put back under the running removal, nothing renumbered twice.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <set>
#include <sys/wait.h>
#include <unistd.h>

#include "core/HeaderParser.h"
#include "core/StartUp.h"
#include "mainwindow/AccountsFixture.h"
#include "platform/instance/Instance.h"
#include "support/app/RealProgram.h"

using orvane::test::AccountsTest;
using orvane::test::ChangedFiles;
using orvane::test::FilesBelow;
using orvane::test::RealProgram;
using orvane::test::WriteFileBytes;
namespace dlg = platform::dialogs;
namespace files = platform::files;
namespace reg = platform::registry;
using namespace std::chrono_literals;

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

std::string Trimmed(std::string folder) {
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  return folder;
}

class AccountRemovalSecondStartTest : public AccountsTest {
 protected:
  void TearDown() override {
    files::SetSyncHook(nullptr);
    AccountsTest::TearDown();
  }

  // Four accounts, the Outbox first, each with its values and (but the Outbox) files of its own;
  // the Outbox holds a copy queued for each of the others; the default is account 3. The data
  // folder is named in the settings, so the built program finds it too.
  static void Seed() {
    std::vector<reg::ValueChange> values;
    auto text = [](const std::string& t) { return reg::Value{reg::REG_SZ, t + '\0'}; };
    for (int o = 0; o < kAccounts; ++o)
      for (const char* v : kLetters) values.push_back({v + std::to_string(o), text(OwnValue(v, o))});
    for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
             {"Def", "3"}, {"MainPath", Trimmed(UserDataDir)}, {"Splash", "0"}, {"ShowTips", "0"}, {"AutoQuote", "0"}})
      values.push_back({name, text(value)});
    ASSERT_TRUE(reg::ChangeValues(HKEY_LOCAL_MACHINE, kSettingsKey, values));
    for (int o = 1; o < kAccounts; ++o) {
      WriteFileBytes(MailboxFilePath(o, 2), "mailbox " + std::to_string(o));
      WriteFileBytes(MailboxFilePath(o, 1), "index " + std::to_string(o));
    }
    for (int a = 1; a < kAccounts; ++a) {
      MessageRecord m;
      m.Subject = "for " + std::to_string(a);
      m.From = "Me <me@example.net> " + std::to_string(a);
      m.HeaderBlock = "Content-Type: text/plain\r\nFrom: " + m.From + "\r\nSubject: " + m.Subject;
      m.Body = "queued\r\n";
      ASSERT_EQ(StoreMessage(0, a - 1, m, "Q"), 1);
    }
  }

  // The files of the settings and of the data folder.
  static std::map<std::string, std::string> ProgramFiles() {
    auto out = FilesBelow(files::ConfigHome() + "/orvane");
    for (auto& [name, bytes] : FilesBelow(Trimmed(UserDataDir))) out["data/" + name] = bytes;
    return out;
  }

  // The accounts after the removal of account 1, exactly: 0, 2 and 3 as 0, 1 and 2, their files
  // with them, nothing left past the last, the default on the same account, each queued copy
  // naming its account's new number once (the removed account's none), still queued.
  static void ExpectRemovedOnce() {
    const int owners[] = {0, 2, 3};
    for (int j = 0; j < 3; ++j) {
      for (const char* v : kLetters)
        EXPECT_EQ(GetRegSetting(v + std::to_string(j)), OwnValue(v, owners[j])) << "account " << j << " value " << v;
      if (j == 0) continue;
      EXPECT_EQ(files::ReadWholeFile(MailboxFilePath(j, 2)).value_or("<missing>"), "mailbox " + std::to_string(owners[j]));
      EXPECT_EQ(files::ReadWholeFile(MailboxFilePath(j, 1)).value_or("<missing>"), "index " + std::to_string(owners[j]));
    }
    for (const char* v : kLetters) EXPECT_EQ(GetRegSetting(v + std::string("3")), "False") << v;
    EXPECT_EQ(GetRegSetting("Def"), "2");
    EXPECT_EQ(GetRegSetting("RemovingAccount"), "False");
    std::set<std::string> expected = {"ovmbx0.dat", "ovtoc0.dat", "ovmbx1.dat", "ovtoc1.dat", "ovmbx2.dat", "ovtoc2.dat"};
    for (const auto& [name, bytes] : DataFiles()) {
      if (name.rfind("ovmbx", 0) == 0 || name.rfind("ovtoc", 0) == 0) EXPECT_TRUE(expected.count(name)) << "file " << name;
    }
    OrvaneMsgIO::ForgetStoreState();
    const auto index = OrvaneMsgIO::ReadAllEmailInfo(0);
    ASSERT_EQ(index.Records.size(), std::size_t(kAccounts - 1));
    for (std::size_t i = 0; i < index.Records.size(); ++i) {
      EXPECT_EQ(index.Records[i].Status, "Q");
      MessageRecord m;
      ASSERT_TRUE(LoadMessage(0, long(i), m, false, false));
      const int a = std::stoi(m.Subject.substr(4));
      EXPECT_EQ(GetHeaderField(m.HeaderBlock, "From"),
                a == 1 ? "Me <me@example.net>" : "Me <me@example.net> " + std::to_string(a - 1))
          << m.Subject;
    }
  }
};

TEST_F(AccountRemovalSecondStartTest, ASecondStartDuringARemovalChangesNothing) {
  struct Case {
    const char* what;
    std::function<bool(const std::string& path)> holdsAt;
  };
  const Case cases[] = {
      {"held at the data folder's sync", [](const std::string& p) { return Trimmed(p) == Trimmed(UserDataDir); }},
      {"held while the Outbox copies are renumbered", [](const std::string& p) { return p == MailboxFilePath(0, 2); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    reg::DeleteKey(HKEY_LOCAL_MACHINE, kSettingsKey);
    for (const std::string& name : files::ListFiles(UserDataDir + "*")) files::DeleteFile(UserDataDir + name);
    OrvaneMsgIO::ForgetStoreState();
    Seed();
    frmMain& f = Main();
    f.RebuildAccountList();
    f.List1.SetListIndex(1);
    ASSERT_EQ(f.List1.ListCount(), kAccounts);

    int held[2], go[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(go), 0);
    std::fflush(nullptr);
    const pid_t first = fork();
    ASSERT_GE(first, 0);
    if (first == 0) {
      // The program that removes: it holds its files as its start made it hold them.
      if (ClaimSettingsFolder() != StartOutcome::Running || ClaimDataFolder() != StartOutcome::Running) _exit(3);
      if (!platform::instance::HoldsFolder(files::ConfigHome() + "/orvane") ||
          !platform::instance::HoldsFolder(UserDataDir))
        _exit(4);
      bool stopped = false;
      files::SetSyncHook([&](const std::string& path) {
        if (!stopped && c.holdsAt(path)) {
          stopped = true;
          char b = 'h';
          if (::write(held[1], &b, 1) != 1 || ::read(go[0], &b, 1) != 1) _exit(5);
        }
        return true;
      });
      prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
      f.cmdRemove_Click();
      const bool removed = f.List1.ListCount() == kAccounts - 1 && stopped;
      platform::instance::ReleaseAll();
      _exit(removed ? 0 : 1);
    }
    ::close(held[1]);
    ::close(go[0]);
    char b = 0;
    const bool stopped = ::read(held[0], &b, 1) == 1;
    ::close(held[0]);
    if (!stopped) {
      ::kill(first, SIGKILL);
      ::waitpid(first, nullptr, 0);
      ::close(go[1]);
      FAIL() << "the removal was not held";
    }

    // The second start, while the removal is held.
    const auto before = ProgramFiles();
    {
      RealProgram second({});
      ASSERT_TRUE(second.Started());
      EXPECT_TRUE(second.WaitForError("did not answer", 15s)) << second.Errors();
      EXPECT_EQ(ChangedFiles(before, ProgramFiles()), std::vector<std::string>{});
      second.Signal(SIGTERM);
      EXPECT_EQ(second.Wait(10s), 1) << second.Errors();
    }
    EXPECT_EQ(ChangedFiles(before, ProgramFiles()), std::vector<std::string>{});

    // The removal goes on.
    ASSERT_EQ(::write(go[1], "g", 1), 1);
    ::close(go[1]);
    int status = 0;
    ::waitpid(first, &status, 0);
    ASSERT_TRUE(WIFEXITED(status)) << "the removal was killed";
    EXPECT_EQ(WEXITSTATUS(status), 0) << "the removal failed";
    ExpectRemovedOnce();
    platform::ui::Form::DiscardAll();
  }
}

}  // namespace
