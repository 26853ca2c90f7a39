// The filters follow an account removal: every filter's mailboxes and copy targets name the
// accounts by their new numbers, the removed account leaves every list, a copy to it is emptied
// (and the user told which filters lost one), and the engine runs nothing on the wrong account.
// A kill at any write of the removal, then a start, leaves filters that agree with the accounts.
#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <thread>

#include <sys/wait.h>
#include <unistd.h>

#include "filters/ApplyFilters.h"
#include "filters/FilterFile.h"
#include "filters/frmFilters.h"
#include "platform/files/Files.h"
#include "support/app/KilledChild.h"
#include "mainwindow/AccountRemoval.h"
#include "mainwindow/AccountsFixture.h"

using orvane::test::AccountsTest;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;
namespace dlg = platform::dialogs;
namespace files = platform::files;
namespace reg = platform::registry;

namespace {

constexpr int kAccounts = 4;
const char* const kNames[] = {"Outbox", "Box 1", "Box 2", "Box 3"};

// Five filters against accounts 0 to 3: a delete for account 1 alone, a copy to 2 from every
// account, a copy to 3 and a second copy to 1, a copy that is off (its target 1) and a second copy
// to 0, and a mailbox list that ends at a value that is no number.
const char* const kFilterFile =
    "[main]\r\nlength=5\r\n"
    "[filt0]\r\nkeyfrom0=spam\r\nkeyfrom1=\r\ndelete=1\r\ntofilter0=1\r\ntofilter1=\r\n"
    "[filt1]\r\nkeysubj0=hello\r\ncopyen=1\r\ncopyto=2\r\ntofilter0=0\r\ntofilter1=1\r\ntofilter2=2\r\n"
    "tofilter3=3\r\ntofilter4=\r\n"
    "[FILT2]\r\nkeysubj0=report\r\ncopyen=1\r\ncopyto=3\r\nmoveen=1\r\nmoveto=1\r\ntofilter0=3\r\ntofilter1=\r\n"
    "[filt3]\r\nkeysubj0=news\r\ncopyen=0\r\ncopyto=1\r\nmoveen=1\r\nmoveto=0\r\ntofilter0=2\r\ntofilter1=\r\n"
    "[filt4]\r\nkeybody0=x\r\ntofilter0=1\r\ntofilter1=x\r\ntofilter2=3\r\n";

struct Expected {
  std::vector<long> boxes;
  std::string copyTo, moveTo;
};

struct RemovalCase {
  const char* what;
  long removed;
  std::vector<Expected> filters;  // filters 0 to 4 afterwards
  std::vector<long> lost;         // the filters named to the user
};

const RemovalCase kCases[] = {
    {"the first account",
     0,
     {{{0}, "", ""}, {{0, 1, 2}, "1", ""}, {{2}, "2", "0"}, {{1}, "0", ""}, {{0}, "", ""}},
     {3}},
    {"a middle account",
     1,
     {{{}, "", ""}, {{0, 1, 2}, "1", ""}, {{2}, "2", ""}, {{1}, "", "0"}, {{}, "", ""}},
     {2}},
    {"the last account",
     3,
     {{{1}, "", ""}, {{0, 1, 2}, "2", ""}, {{}, "", "1"}, {{2}, "1", "0"}, {{1}, "", ""}},
     {2}},
};

std::string LostText(const std::vector<long>& lost) { return AccountRemoval::LostTargetText(lost); }

class AccountRemovalFiltersTest : public AccountsTest {
 protected:
  void TearDown() override {
    files::SetRenameHook(nullptr);
    files::SetSyncHook(nullptr);
    files::SetReplaceHook(nullptr);
    filters::ForgetFilterFileCache();
    AccountsTest::TearDown();
  }

  static RegistryRoot Root() { return PerUserSettings ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

  static MessageRecord Message(const std::string& from, const std::string& subject, const std::string& uidl) {
    MessageRecord m;
    m.From = from;
    m.Subject = subject;
    m.HeaderBlock = "From: " + from + "\r\nSubject: " + subject;
    m.Body = "text\r\n";
    m.Uidl = uidl;
    return m;
  }

  // Four accounts with a message each and the filter file above.
  static void Seed() {
    reg::DeleteKey(Root(), kSettingsKey);
    for (const std::string& name : files::ListFiles(UserDataDir + "*")) files::DeleteFile(UserDataDir + name);
    OrvaneMsgIO::ForgetStoreState();
    filters::ForgetFilterFileCache();
    std::vector<reg::ValueChange> values;
    for (int i = 0; i < kAccounts; ++i) {
      values.push_back({"E" + std::to_string(i), reg::Value{reg::REG_SZ, std::string(kNames[i]) + '\0'}});
      values.push_back({"U" + std::to_string(i), reg::Value{reg::REG_SZ, "user" + std::to_string(i) + '\0'}});
    }
    ASSERT_TRUE(reg::ChangeValues(Root(), kSettingsKey, values));
    for (int i = 1; i < kAccounts; ++i)
      ASSERT_EQ(StoreMessage(i, 0, Message("a@example.org", "own " + std::to_string(i), "1")), 1);
    WriteFileBytes(filters::FilterFilePath(), kFilterFile);
  }

  static void ExpectFilters(const RemovalCase& c) {
    const auto read = filters::FileKeyReader(filters::FilterFilePath());
    for (std::size_t k = 0; k < c.filters.size(); ++k) {
      const filters::FilterDefinition f = filters::ReadFilter(read, long(k));
      EXPECT_EQ(f.Mailboxes, c.filters[k].boxes) << "filter " << k;
      EXPECT_EQ(f.CopyTo, c.filters[k].copyTo) << "filter " << k;
      EXPECT_EQ(f.MoveTo, c.filters[k].moveTo) << "filter " << k;
    }
  }

  static bool SettingThere(const char* name) {
    bool found = false;
    GetRegSetting(name, &found);
    return found;
  }

  // The accounts' names in order.
  static std::vector<std::string> Names() {
    std::vector<std::string> names;
    for (int j = 0;; ++j) {
      bool found = false;
      std::string name = GetRegSetting("E" + std::to_string(j), &found);
      if (!found) break;
      names.push_back(name);
    }
    return names;
  }
};

TEST_F(AccountRemovalFiltersTest, EveryFilterFollowsTheRemovalOfTheFirstAMiddleAndTheLastAccount) {
  for (const RemovalCase& c : kCases) {
    SCOPED_TRACE(c.what);
    Seed();
    frmMain& f = Main();
    f.RebuildAccountList();
    f.List1.SetListIndex(int(c.removed));
    prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
    prompter.ExpectMsgBox("The account has been removed. " + LostText(c.lost), dlg::vbOK);
    f.cmdRemove_Click();
    ASSERT_EQ(f.List1.ListCount(), kAccounts - 1);
    ExpectFilters(c);
    // The keywords and the other keys are as they were; the file holds one line per key.
    const std::string after = ReadFileBytes(filters::FilterFilePath());
    EXPECT_NE(after.find("keysubj0=report\r\n"), std::string::npos);
    EXPECT_NE(after.find("[FILT2]\r\n"), std::string::npos);
    EXPECT_FALSE(SettingThere("RemovingAccount"));
    EXPECT_FALSE(SettingThere("RemovingAccountFilters"));
    orvane::test::ExpectAllPromptsAnswered(prompter);
  }
  // The lost targets are named in filter order.
  EXPECT_EQ(LostText({1, 4}),
            "Filter #1 and Filter #4 copied messages to the removed account; those copies now do nothing, and those "
            "filters delete none of the messages they match: they stay where they arrive. Choose another mailbox in "
            "the Filters window.");
}

// As a new user found it: a delete filter for account 1, account 1 removed, mail for the account
// that took number 1 arrives; it is kept. A second copy whose account went does nothing (no copy
// in mailbox 0), while the filter's other copy goes to its account's new number.
TEST_F(AccountRemovalFiltersTest, TheEngineActsOnNoAccountThatTookTheRemovedOnesNumber) {
  Seed();
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
  prompter.ExpectMsgBox(dlg::vbOK);
  f.cmdRemove_Click();
  ASSERT_EQ(f.List1.ListCount(), kAccounts - 1);

  MessageRecord spam = Message("spam@example.org", "buy", "s1");
  std::int32_t box = 1;  // once account 2
  EXPECT_EQ(ApplyFilters(spam, box), 0);

  const long outboxBefore = GetMessageCount(0), box2Before = GetMessageCount(2);
  MessageRecord report = Message("b@example.org", "the report", "r1");
  box = 2;  // once account 3: the filter's copy goes to it (once 3), its second copy (once 1) nowhere
  EXPECT_EQ(ApplyFilters(report, box), 0);
  EXPECT_EQ(GetMessageCount(0), outboxBefore);
  EXPECT_EQ(GetMessageCount(2), box2Before + 1);
  EXPECT_EQ(GetMessageCount(1), 1);
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

// The filter window open across the removal shows the accounts and the filter as they are now: a
// save afterwards writes the new numbers, not the ones it showed before.
TEST_F(AccountRemovalFiltersTest, TheOpenFilterWindowSavesTheNewNumbers) {
  Seed();
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  frmFilters& editor = platform::ui::SingleInstance<frmFilters>();
  editor.CurrentFilter = 1;
  editor.LoadItem(1);
  ASSERT_EQ(editor.lstToFilter.ListCount(), kAccounts);
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
  prompter.ExpectMsgBox(dlg::vbOK);
  f.cmdRemove_Click();
  ASSERT_EQ(f.List1.ListCount(), kAccounts - 1);
  EXPECT_EQ(editor.lstToFilter.ListCount(), kAccounts - 1);
  editor.cmdSave_Click();
  const filters::FilterDefinition saved = filters::ReadFilter(filters::FileKeyReader(filters::FilterFilePath()), 1);
  EXPECT_EQ(saved.Mailboxes, (std::vector<long>{0, 1, 2}));
  EXPECT_EQ(saved.CopyTo, "1");
  platform::ui::Unload(editor);
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

// While the settings have the new numbers and the filter file not yet (its replacement failed, as
// on a full disk), no filter runs; the next start renumbers the file and says which filters lost
// a target.
TEST_F(AccountRemovalFiltersTest, FiltersThatCouldNotBeRenumberedRunNotUntilAStartRenumbersThem) {
  Seed();
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  const std::string path = filters::FilterFilePath();
  files::SetReplaceHook([path](const std::string& p) { return p != path; });
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
  prompter.ExpectMsgBox(dlg::vbOK);
  f.cmdRemove_Click();
  files::SetReplaceHook(nullptr);
  ASSERT_EQ(f.List1.ListCount(), kAccounts - 1);
  ASSERT_FALSE(prompter.Prompts().empty());
  EXPECT_NE(prompter.Prompts().back().Text.find("The filters could not be given the accounts' new numbers"),
            std::string::npos)
      << prompter.Prompts().back().Text;
  EXPECT_EQ(ReadFileBytes(path), kFilterFile);
  EXPECT_TRUE(AccountRemoval::FiltersAwaitRenumbering());

  MessageRecord spam = Message("spam@example.org", "buy", "s1");
  std::int32_t box = 1;
  EXPECT_EQ(ApplyFilters(spam, box), 0);

  prompter.ExpectMsgBox("An account removal that was cut off has been finished. " + LostText({2}), dlg::vbOK);
  AccountRemoval::FinishInterrupted();
  ExpectFilters(kCases[1]);
  EXPECT_FALSE(AccountRemoval::FiltersAwaitRenumbering());
  EXPECT_FALSE(SettingThere("RemovingAccount"));
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

// A kill at each write of the removal (rename, sync, file replacement), then a start: the
// accounts are the old ones with the filter file as it was, or the new ones with the filter file
// as the removal makes it.
TEST_F(AccountRemovalFiltersTest, AKillAtAnyWriteLeavesFiltersThatAgreeWithTheAccounts) {
  for (const RemovalCase& c : kCases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> newNames;
    for (int i = 0; i < kAccounts; ++i)
      if (i != c.removed) newNames.push_back(kNames[i]);
    const std::vector<std::string> oldNames(std::begin(kNames), std::end(kNames));

    // The filter file as the whole removal leaves it.
    Seed();
    ASSERT_EQ(AccountRemoval::Remove(c.removed, kAccounts - 1).outcome, AccountRemoval::Outcome::Removed);
    const std::string renumbered = ReadFileBytes(filters::FilterFilePath());
    ExpectFilters(c);

    bool finished = false, sawOld = false, sawNew = false;
    int k = 1;
    for (; !finished && k < 200; ++k) {
      Seed();
      std::fflush(nullptr);
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        KillAtWriteStep(k);
        const auto result = AccountRemoval::Remove(c.removed, kAccounts - 1);
        _exit(result.outcome == AccountRemoval::Outcome::Removed && !result.unfinished.Any() ? 0 : 1);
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
      // The next start; it may name the filters that lost a target.
      OrvaneMsgIO::ForgetStoreState();
      filters::ForgetFilterFileCache();
      prompter.ClearExpectations();
      prompter.ExpectMsgBox(dlg::vbOK);
      AccountRemoval::FinishInterrupted();
      prompter.ClearExpectations();
      SCOPED_TRACE("killed at write " + std::to_string(k));
      const std::vector<std::string> names = Names();
      if (names == oldNames) {
        sawOld = true;
        EXPECT_EQ(ReadFileBytes(filters::FilterFilePath()), kFilterFile);
      } else {
        sawNew = true;
        EXPECT_EQ(names, newNames);
        EXPECT_EQ(ReadFileBytes(filters::FilterFilePath()), renumbered);
      }
      EXPECT_FALSE(SettingThere("RemovingAccount"));
      EXPECT_FALSE(SettingThere("RemovingAccountFilters"));
      EXPECT_FALSE(AccountRemoval::FiltersAwaitRenumbering());
      if (HasFailure()) break;
    }
    EXPECT_TRUE(finished);
    EXPECT_TRUE(sawOld);
    EXPECT_TRUE(sawNew);
    EXPECT_GT(k, 4);
  }
}

// Headers as other editors write them (the engine and the Filters window read them all): a
// delete filter for Box 2 follows Box 2 when Box 1 goes, and Box 3's mail is not deleted.
TEST_F(AccountRemovalFiltersTest, FiltersUnderEveryHeaderTheReadersTakeFollowTheRemoval) {
  struct Form {
    const char* what;
    const char* bom;
    std::string (*header)(const std::string& section);
  };
  const Form forms[] = {
      {"a trailing blank", "", [](const std::string& s) { return "[" + s + "] "; }},
      {"a leading blank", "", [](const std::string& s) { return " [" + s + "]"; }},
      {"a tab before", "", [](const std::string& s) { return "\t[" + s + "]"; }},
      {"blanks inside the brackets", "", [](const std::string& s) { return "[ " + s + " ]"; }},
      {"a comment after", "", [](const std::string& s) { return "[" + s + "] ; a comment"; }},
      {"a byte-order mark before the first line", "\xEF\xBB\xBF", [](const std::string& s) { return "[" + s + "]"; }},
  };
  for (const Form& form : forms) {
    SCOPED_TRACE(form.what);
    Seed();
    WriteFileBytes(filters::FilterFilePath(),
                   std::string(form.bom) + form.header("filt0") +
                       "\r\nkeyfrom0=spam\r\ndelete=1\r\ntofilter0=2\r\ntofilter1=\r\n" + form.header("filt1") +
                       "\r\nkeysubj0=report\r\ncopyen=1\r\ncopyto=3\r\ntofilter0=3\r\ntofilter1=\r\n" +
                       "[main]\r\nlength=2\r\n");
    const AccountRemoval::Result result = AccountRemoval::Remove(1, kAccounts - 1);
    ASSERT_EQ(result.outcome, AccountRemoval::Outcome::Removed);
    const auto read = filters::FileKeyReader(filters::FilterFilePath());
    EXPECT_EQ(filters::ReadFilter(read, 0).Mailboxes, std::vector<long>{1});
    EXPECT_EQ(filters::ReadFilter(read, 1).Mailboxes, std::vector<long>{2});
    EXPECT_EQ(filters::ReadFilter(read, 1).CopyTo, "2");
    filters::ForgetFilterFileCache();
    MessageRecord spam = Message("spam@example.org", "buy", "s1");
    std::int32_t box = 2;  // once Box 3
    EXPECT_EQ(ApplyFilters(spam, box), 0);
    box = 1;  // once Box 2
    EXPECT_EQ(ApplyFilters(spam, box), -1);
  }
}

// "Copy to Box 1, then delete" files mail away; once Box 1 is gone the filter keeps the mail
// where it arrives, and the removal says so.
TEST_F(AccountRemovalFiltersTest, AFilingFilterWhoseMailboxWentKeepsTheMessage) {
  Seed();
  WriteFileBytes(filters::FilterFilePath(),
                 "[main]\r\nlength=1\r\n[filt0]\r\nkeysubj0=invoice\r\ncopyen=1\r\ncopyto=1\r\ndelete=1\r\n"
                 "tofilter0=2\r\ntofilter1=\r\n");
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
  prompter.ExpectMsgBox("The account has been removed. " + LostText({0}), dlg::vbOK);
  f.cmdRemove_Click();
  ASSERT_EQ(f.List1.ListCount(), kAccounts - 1);
  EXPECT_NE(LostText({0}).find("that filter deletes none of the messages it matches"), std::string::npos);
  MessageRecord invoice = Message("b@example.org", "the invoice", "i1");
  std::int32_t box = 1;  // once Box 2
  const long before = GetMessageCount(0) + GetMessageCount(1) + GetMessageCount(2);
  EXPECT_EQ(ApplyFilters(invoice, box), 0);
  EXPECT_FALSE(filters::TakeFilterStoreFailure());
  EXPECT_EQ(GetMessageCount(0) + GetMessageCount(1) + GetMessageCount(2), before);
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

// While the renumbering waits (the renumbered file could not replace the old one), no change of
// the filter file leaves the old numbers: the Filters window shows the filter with the new ones,
// Save Current, Delete Current and Block Sender's append are refused while the file still cannot
// be written, and the first that can write it gives it the new numbers first. The next start
// finds the new numbers and keeps them.
TEST_F(AccountRemovalFiltersTest, AChangeOfTheFilterFileWhileTheRenumberingWaitsLeavesNoOldNumber) {
  Seed();
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  const std::string path = filters::FilterFilePath();
  files::SetReplaceHook([path](const std::string& p) { return p != path; });
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
  prompter.ExpectMsgBox(dlg::vbOK);
  f.cmdRemove_Click();
  ASSERT_EQ(f.List1.ListCount(), kAccounts - 1);
  ASSERT_TRUE(AccountRemoval::FiltersAwaitRenumbering());
  orvane::test::ExpectAllPromptsAnswered(prompter);

  frmFilters& editor = platform::ui::SingleInstance<frmFilters>();
  editor.CurrentFilter = 1;
  editor.LoadItem(1);
  // Shown with the accounts' new numbers: Outbox, Box 2, Box 3, the copy to Box 2.
  ASSERT_EQ(editor.lstToFilter.ListCount(), kAccounts - 1);
  for (int r = 0; r < kAccounts - 1; ++r) EXPECT_TRUE(editor.lstToFilter.Selected(r)) << r;
  EXPECT_EQ(editor.chkCopy.Tag, "1");

  // Still no room: every change is refused, and the user is told why.
  const std::string refused = "The filters must first be given the accounts' new numbers";
  prompter.ExpectMsgBox(dlg::vbOK);
  editor.cmdSave_Click();
  ASSERT_FALSE(prompter.Prompts().empty());
  EXPECT_EQ(prompter.Prompts().back().Text.find("The filter was not saved. " + refused), 0u)
      << prompter.Prompts().back().Text;
  prompter.ExpectMsgBox(dlg::vbOK);
  editor.Command1_Click();
  EXPECT_EQ(prompter.Prompts().back().Text.find("The filter was not deleted. " + refused), 0u)
      << prompter.Prompts().back().Text;
  filters::FilterDefinition block;
  block.Delete = true;
  block.FromKeywords = {"x@example.org"};
  block.Mailboxes = {0, 1, 2};
  std::string why;
  EXPECT_FALSE(filters::AppendFilter(path, block, &why).has_value());
  EXPECT_EQ(why.find(refused), 0u) << why;
  EXPECT_EQ(ReadFileBytes(path), kFilterFile);
  EXPECT_TRUE(AccountRemoval::FiltersAwaitRenumbering());
  orvane::test::ExpectAllPromptsAnswered(prompter);

  // Room again: Save Current (nothing changed) renumbers the file first, then saves.
  files::SetReplaceHook(nullptr);
  prompter.ExpectMsgBox("The filters have now been given the accounts' new numbers. " + LostText({2}), dlg::vbOK);
  editor.cmdSave_Click();
  EXPECT_FALSE(AccountRemoval::FiltersAwaitRenumbering());
  ExpectFilters(kCases[1]);
  orvane::test::ExpectAllPromptsAnswered(prompter);

  // The next start keeps them.
  AccountRemoval::FinishInterrupted();
  ExpectFilters(kCases[1]);
  platform::ui::Unload(editor);
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

// The file changed by hand while the renumbering waited (the program's own writes wait for it):
// the next start renumbers the file as it is then, keeping the change, instead of taking it as
// the new numbers.
TEST_F(AccountRemovalFiltersTest, TheNextStartRenumbersAFilterFileChangedWhileTheRenumberingWaited) {
  Seed();
  const std::string path = filters::FilterFilePath();
  files::SetReplaceHook([path](const std::string& p) { return p != path; });
  const AccountRemoval::Result result = AccountRemoval::Remove(1, kAccounts - 1);
  files::SetReplaceHook(nullptr);
  ASSERT_EQ(result.outcome, AccountRemoval::Outcome::Removed);
  ASSERT_TRUE(result.unfinished.filters);
  // An editor adds a filter to the file, in the old numbers (for the old Box 3), and saves it
  // with a byte-order mark.
  WriteFileBytes(path, "\xEF\xBB\xBF" + std::string(kFilterFile) +
                           "[filt5]\r\nkeyfrom0=late\r\ndelete=1\r\ntofilter0=3\r\ntofilter1=\r\n");
  prompter.ExpectMsgBox("An account removal that was cut off has been finished. " + LostText({2}), dlg::vbOK);
  AccountRemoval::FinishInterrupted();
  EXPECT_FALSE(AccountRemoval::FiltersAwaitRenumbering());
  ExpectFilters(kCases[1]);
  const filters::FilterDefinition late = filters::ReadFilter(filters::FileKeyReader(path), 5);
  EXPECT_EQ(late.FromKeywords, std::vector<std::string>{"late"});
  EXPECT_EQ(late.Mailboxes, std::vector<long>{2});
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

// A kill at the first write after the renumbered filter file replaced the old one (the note that
// the renumbering waits is still there), then the user changes the file as the removal asked,
// then a start: the file is not renumbered a second time. The delete filter meant for Box 3 does
// not take Box 2's mail, and the start names the filter that lost its copy, not another.
TEST_F(AccountRemovalFiltersTest, AStartAfterAKillBehindTheRenumberedFileAndAnEditRenumbersNothingAgain) {
  Seed();
  const std::string path = filters::FilterFilePath();
  const std::string file =
      "[main]\r\nlength=3\r\n"
      "[filt0]\r\nkeyfrom0=spam\r\nkeyfrom1=\r\ndelete=1\r\ntofilter0=3\r\ntofilter1=\r\n"
      "[filt1]\r\nkeysubj0=a\r\ncopyen=1\r\ncopyto=1\r\ntofilter0=2\r\ntofilter1=\r\n"
      "[filt2]\r\nkeysubj0=b\r\ncopyen=1\r\ncopyto=2\r\ntofilter0=3\r\ntofilter1=\r\n";
  WriteFileBytes(path, file);
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Killed at the first write of any other file once the filter file's replacement was made.
    auto replaced = std::make_shared<bool>(false);
    auto killIfAfter = [replaced, path](const std::string& p) {
      if (*replaced && p != path && path.rfind(p, 0) != 0) ::kill(::getpid(), SIGKILL);
      return true;
    };
    files::SetReplaceHook([=](const std::string& p) {
      killIfAfter(p);
      if (p == path) *replaced = true;
      return true;
    });
    files::SetSyncHook(killIfAfter);
    files::SetRenameHook([=](const std::string& from, const std::string&) { return killIfAfter(from); });
    AccountRemoval::Remove(1, kAccounts - 1);
    _exit(3);
  }
  const std::optional<int> ended = WaitForChild(child);
  ASSERT_TRUE(ended && WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL);
  // Killed where meant: the file has the new numbers, the note that it waits is still there.
  ASSERT_TRUE(SettingThere("RemovingAccountFilters"));
  ASSERT_EQ(filters::ReadFilter(filters::FileKeyReader(path), 0).Mailboxes, std::vector<long>{2});

  // The user adds a sender to the delete filter in an editor (either one deletes), with the
  // accounts' new numbers.
  std::string edited = ReadFileBytes(path);
  const std::size_t at = edited.find("keyfrom1=\r\n");
  ASSERT_NE(at, std::string::npos);
  edited.replace(at, 11, "keyfrom1=junk\r\nkeyfrom2=\r\nboolean=False\r\n");
  WriteFileBytes(path, edited);

  OrvaneMsgIO::ForgetStoreState();
  filters::ForgetFilterFileCache();
  prompter.ExpectMsgBox("An account removal that was cut off has been finished. " + LostText({1}), dlg::vbOK);
  AccountRemoval::FinishInterrupted();
  orvane::test::ExpectAllPromptsAnswered(prompter);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Outbox", "Box 2", "Box 3"}));
  EXPECT_EQ(ReadFileBytes(path), edited);
  EXPECT_FALSE(SettingThere("RemovingAccount"));
  EXPECT_FALSE(AccountRemoval::FiltersAwaitRenumbering());
  const auto read = filters::FileKeyReader(path);
  EXPECT_EQ(filters::ReadFilter(read, 0).FromKeywords, (std::vector<std::string>{"spam", "junk"}));
  EXPECT_EQ(filters::ReadFilter(read, 0).Mailboxes, std::vector<long>{2});
  EXPECT_EQ(filters::ReadFilter(read, 1).Mailboxes, std::vector<long>{1});
  EXPECT_EQ(filters::ReadFilter(read, 1).CopyTo, "");
  EXPECT_EQ(filters::ReadFilter(read, 2).CopyTo, "1");
  EXPECT_EQ(filters::ReadFilter(read, 2).Mailboxes, std::vector<long>{2});
  MessageRecord spam = Message("spam@example.org", "buy", "s1");
  std::int32_t box = 1;  // Box 2
  EXPECT_EQ(ApplyFilters(spam, box), 0);
  box = 2;  // Box 3
  EXPECT_EQ(ApplyFilters(spam, box), -1);
  // The next start has nothing to say.
  AccountRemoval::FinishInterrupted();
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

// A kill late in a removal, after its last write and before it told the user which filters lost
// their copy: the next start tells, once. A removal that told the user leaves nothing to tell.
TEST_F(AccountRemovalFiltersTest, TheNoticeOfFiltersThatCopyNowhereOutlivesAKillBeforeItWasShown) {
  Seed();
  std::fflush(nullptr);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const auto result = AccountRemoval::Remove(1, kAccounts - 1);
    if (result.outcome == AccountRemoval::Outcome::Removed && !result.filtersLostTarget.empty())
      ::kill(::getpid(), SIGKILL);
    _exit(3);
  }
  const std::optional<int> ended = WaitForChild(child);
  ASSERT_TRUE(ended && WIFSIGNALED(*ended) && WTERMSIG(*ended) == SIGKILL);
  OrvaneMsgIO::ForgetStoreState();
  filters::ForgetFilterFileCache();
  ExpectFilters(kCases[1]);
  prompter.ExpectMsgBox("An account has been removed. " + LostText({2}), dlg::vbOK);
  AccountRemoval::FinishInterrupted();
  orvane::test::ExpectAllPromptsAnswered(prompter);
  AccountRemoval::FinishInterrupted();
  orvane::test::ExpectAllPromptsAnswered(prompter);

  // Told at once by the window's Remove: a start afterwards says nothing.
  Seed();
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
  prompter.ExpectMsgBox("The account has been removed. " + LostText({2}), dlg::vbOK);
  f.cmdRemove_Click();
  AccountRemoval::FinishInterrupted();
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

// The Filters window open over a removal keeps what was typed and not saved, with the accounts'
// new numbers: the mailboxes ticked follow their accounts, and a copy whose mailbox went shows
// none chosen, so Save asks for one beside a list that shows none.
TEST_F(AccountRemovalFiltersTest, TheOpenFilterWindowKeepsUnsavedEditsAndShowsNoMailboxThatWent) {
  Seed();
  frmMain& f = Main();
  f.RebuildAccountList();
  f.List1.SetListIndex(1);
  f.mnuFilters_Click();
  frmFilters& editor = platform::ui::SingleInstance<frmFilters>();
  editor.cmdForward.Press();
  editor.cmdForward.Press();
  ASSERT_EQ(editor.CurrentFilter, 2);
  ASSERT_EQ(editor.Combo2.Text(), "report");
  // Not saved: a keyword and Box 2 ticked.
  editor.txtAdd.SetText("Urgent");
  editor.cmdSAdd.Press();
  editor.lstToFilter.SetSelected(2, true);
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbOK);
  prompter.ExpectMsgBox("The account has been removed. " + LostText({2}), dlg::vbOK);
  f.cmdRemove_Click();
  ASSERT_EQ(f.List1.ListCount(), kAccounts - 1);
  orvane::test::ExpectAllPromptsAnswered(prompter);

  ASSERT_EQ(editor.Combo2.ListCount(), 2);
  EXPECT_EQ(editor.Combo2.List(1), "urgent");
  ASSERT_EQ(editor.lstToFilter.ListCount(), kAccounts - 1);
  EXPECT_FALSE(editor.lstToFilter.Selected(0));
  EXPECT_TRUE(editor.lstToFilter.Selected(1));  // Box 2
  EXPECT_TRUE(editor.lstToFilter.Selected(2));  // Box 3
  EXPECT_EQ(editor.chkCopy.Tag, "2");
  EXPECT_EQ(editor.Combo5.ListIndex(), 2);
  // The second copy went to Box 1: on, with no mailbox shown.
  EXPECT_EQ(editor.chkMove.Value(), 1);
  EXPECT_EQ(editor.chkMove.Tag, "");
  EXPECT_EQ(editor.Combo7.ListIndex(), -1);
  prompter.ExpectMsgBox(dlg::vbOK);
  editor.cmdSave.Press();
  ASSERT_FALSE(prompter.Prompts().empty());
  EXPECT_EQ(prompter.Prompts().back().Text.find("Choose the mailbox for \"Copy message to:\""), 0u)
      << prompter.Prompts().back().Text;
  editor.Combo7.SetListIndex(0);
  editor.cmdSave.Press();
  const filters::FilterDefinition saved = filters::ReadFilter(filters::FileKeyReader(filters::FilterFilePath()), 2);
  EXPECT_EQ(saved.SubjectKeywords, (std::vector<std::string>{"report", "urgent"}));
  EXPECT_EQ(saved.Mailboxes, (std::vector<long>{1, 2}));
  EXPECT_EQ(saved.CopyTo, "2");
  EXPECT_EQ(saved.MoveTo, "0");
  platform::ui::Unload(editor);
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

}  // namespace
