// Removing an account renumbers the queued Outbox copies with the accounts. When a copy cannot be
// renumbered (a full disk: a small file system with little room left, or a file size limit; an
// Outbox whose password question is cancelled) the account is still
// removed, but the removal's note stays, the user is told, Send Queued holds back every copy that
// still names an account by its old number, and the next start goes on with it. Whatever happens,
// each message goes out through its own account: checked by the sender each delivery has at the
// scripted SMTP server. Another program that writes to the Outbox while its password is asked
// for loses nothing, and no copy is given another's number.
#include <gtest/gtest.h>

#include <map>
#include <optional>

#include <sys/statvfs.h>

#include "SmtpTestSupport.h"
#include "accessories/frmPassword.h"
#include "composer/FullDisk.h"
#include "core/HeaderParser.h"
#include "core/MailboxLock.h"
#include "mainwindow/AccountRemoval.h"
#include "mainwindow/SmallDisk.h"
#include "support/app/LibraryWriter.h"

using orvane::test::HeaderOf;
using orvane::test::Outgoing;
using orvane::test::SmtpTestServer;
namespace dialogs = platform::dialogs;

namespace {

const char* const kNames[] = {"Outbox", "Alpha", "Beta", "Gamma"};

std::string Address(int a) { return std::string(kNames[a]) + "@example.org"; }

enum class Block { SmallDisk, SizeLimit, LockedOutbox };

struct Case {
  const char* what;
  Block block;
  const char* reason;
};
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class RemovalRenumbering : public orvane::test::SmtpTest, public ::testing::WithParamInterface<Case> {
 protected:
  void SetUp() override {
    SmtpTest::SetUp();
    if (GetParam().block == Block::SmallDisk) {
      // A 2 MB file system for the data folder.
      disk.emplace(2 * 1024 * 1024);
      if (!disk->Mounted()) GTEST_SKIP() << "no right to mount a small file system here";
      UserDataDir = disk->Folder();
    }
    f->List1.Clear();
    for (int a = 0; a < 4; ++a) {
      const std::string n = std::to_string(a);
      SaveRegSetting("E" + n, kNames[a]);
      if (a > 0) {
        SaveRegSetting("R" + n, Address(a));
        SaveRegSetting("N" + n, std::string(kNames[a]) + " Sender");
      }
      f->List1.AddItem(std::string(" ") + kNames[a]);
    }
    UseSmtpServer(server);
    // A copy of about 150 KB queued for each account.
    for (int a = 1; a < 4; ++a)
      StoreOutboxCopy({"to" + std::to_string(a) + "@example.com", std::string("for ") + kNames[a],
                       std::string(150 * 1024, 'a' + char(a)) + "\r\n"},
                      "Q", a);
  }

  static bool NoteKept() {
    bool found = false;
    GetRegSetting("RemovingAccount", &found);
    return found;
  }

  // The sender of every delivery, by subject.
  std::map<std::string, std::string> SendersBySubject() const {
    std::map<std::string, std::string> out;
    for (const auto& d : server.Deliveries())
      out[GetHeaderField(HeaderOf(d.Data), "Subject")] = d.From + " / " + GetHeaderField(HeaderOf(d.Data), "From");
    return out;
  }

  void AnswerPassword(const std::string& password) {
    prompter.ExpectModal([password](platform::ui::Form& form) {
      auto& dialog = dynamic_cast<frmPassword&>(form);
      dialog.txtPass.SetText(password);
      (password.empty() ? dialog.cmdCancel : dialog.cmdOK).Press();
    });
  }

  // Fills the data folder's file system until `bytes` are free; the filler's path.
  static std::string LeaveFree(std::uint64_t bytes) {
    const std::string filler = UserDataDir + "filler";
    struct statvfs fs {};
    EXPECT_EQ(statvfs(UserDataDir.c_str(), &fs), 0);
    const std::uint64_t avail = std::uint64_t(fs.f_bavail) * fs.f_frsize;
    EXPECT_GT(avail, bytes);
    orvane::test::WriteFileBytes(filler, std::string(avail - bytes, 'x'));
    EXPECT_EQ(statvfs(UserDataDir.c_str(), &fs), 0);
    EXPECT_LE(std::uint64_t(fs.f_bavail) * fs.f_frsize, bytes);
    return filler;
  }

  std::optional<orvane::test::SmallDisk> disk;
  SmtpTestServer server;
};

TEST_P(RemovalRenumbering, CopiesNotRenumberedAreHeldUntilTheNextStartRenumbersThem) {
  const Case& c = GetParam();
  const bool locked = c.block == Block::LockedOutbox;
  const std::string outbox = OrvaneMsgIO::MailboxFilePath(0, 2);
  if (locked) orvane::test::WriteFileBytes(outbox, MakeMailboxLock("pw", 1000) + orvane::test::ReadFileBytes(outbox));
  // 60 KB free for copies of 150 KB.
  const std::string filler = c.block == Block::SmallDisk ? LeaveFree(60 * 1024) : "";

  // Alpha goes; Beta becomes account 1 and Gamma account 2.
  f->List1.SetListIndex(1);
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dialogs::vbOK);
  if (locked) AnswerPassword("");
  prompter.ExpectMsgBox(dialogs::vbOK);
  {
    std::optional<orvane::test::FullDisk> full;
    if (c.block == Block::SizeLimit) full.emplace(rlim_t(platform::files::FileSize(outbox).value_or(0) + 60 * 1024));
    f->cmdRemove_Click();
  }
  ASSERT_FALSE(prompter.Prompts().empty());
  const std::string told = prompter.Prompts().back().Text;
  EXPECT_EQ(told, std::string("The account has been removed, but not everything is done yet. 3 queued message(s) in "
                              "the Outbox could not be given their accounts' new numbers ") +
                      c.reason +
                      "; they stay in the Outbox and are not sent until they have them. Orvane tries again when it "
                      "next starts.");
  EXPECT_EQ(GetRegSetting("E1"), "Beta");
  EXPECT_EQ(f->List1.ListCount(), 3);
  EXPECT_TRUE(NoteKept());

  // Send Queued now sends none of them: each names an account by its old number.
  if (locked) AnswerPassword("pw");
  PressSendQueued();
  EXPECT_FALSE(Running());
  EXPECT_EQ(server.Sessions(), 0);
  EXPECT_NE(Status().find("3 queued message(s) stay in the Outbox until they have their accounts' new numbers"),
            std::string::npos)
      << Status();
  EXPECT_EQ(OutboxStatuses(), (std::vector<std::string>{"Q", "Q", "Q"}));

  // The next start, with room on the disk (or the password given), renumbers them.
  if (!filler.empty()) ASSERT_TRUE(platform::files::DeleteFile(filler));
  OrvaneMsgIO::MailboxPassword.clear();
  ForgetMailboxLockMatch();
  OrvaneMsgIO::ForgetStoreState();
  if (locked) AnswerPassword("pw");
  AccountRemoval::FinishInterrupted();
  EXPECT_FALSE(NoteKept());

  // Each goes out through its own account; the removed account's names none and stays.
  PressSendQueued();
  ASSERT_TRUE(WaitForEnd());
  EXPECT_EQ(SendersBySubject(),
            (std::map<std::string, std::string>{
                {"for Beta", Address(2) + " / Beta Sender <" + Address(2) + ">"},
                {"for Gamma", Address(3) + " / Gamma Sender <" + Address(3) + ">"}}));
  EXPECT_EQ(OutboxStatuses(), (std::vector<std::string>{"Q", "R", "R"}));
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

INSTANTIATE_TEST_SUITE_P(Cases, RemovalRenumbering,
                         ::testing::Values(Case{"small full disk", Block::SmallDisk, "(the disk may be full)"},
                                           Case{"file size limit", Block::SizeLimit, "(the disk may be full)"},
                                           Case{"locked Outbox, password question cancelled", Block::LockedOutbox,
                                                "(the Outbox's password was not given)"}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           switch (info.param.block) {
                             case Block::SmallDisk: return std::string("SmallDisk");
                             case Block::SizeLimit: return std::string("FullDisk");
                             case Block::LockedOutbox: break;
                           }
                           return std::string("LockedOutbox");
                         });

// While the Outbox's password is asked for, another program takes the Outbox's first message
// out and queues copies of its own that name account 3: the removal renumbers its own copies by
// their store ids, read after the question, each once; the other program's stay as it wrote them.
class RemovalBesideAWriter : public orvane::test::SmtpTest {
 protected:
  void SetUp() override {
    SmtpTest::SetUp();
    f->List1.Clear();
    for (int a = 0; a < 4; ++a) {
      const std::string n = std::to_string(a);
      SaveRegSetting("E" + n, kNames[a]);
      if (a > 0) SaveRegSetting("R" + n, Address(a));
      f->List1.AddItem(std::string(" ") + kNames[a]);
    }
    // A copy sent already, then one queued for each account.
    StoreOutboxCopy({"sent@example.com", "sent before", "Sent\r\n"}, "R", 3);
    for (int a = 1; a < 4; ++a)
      StoreOutboxCopy({"to" + std::to_string(a) + "@example.com", std::string("for ") + kNames[a], "Queued\r\n"}, "Q", a);
  }
  static bool NoteKept() {
    bool found = false;
    GetRegSetting("RemovingAccount", &found);
    return found;
  }
  static std::string OthersCopy(int i) {
    return "From: Other Sender <other@example.org> 3\r\nTo: x@example.com\r\nSubject: other's " + std::to_string(i) +
           "\r\n\r\nIts own\r\n";
  }
  // The account number that the "From: " line of the Outbox copy with this subject ends with.
  static std::string AccountOfCopy(const std::string& subject) {
    const auto records = OrvaneMsgIO::ReadIndexRecords(OrvaneMsgIO::MailboxFilePath(0, 1));
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].Subject != subject) continue;
      MessageRecord m;
      if (!LoadMessage(0, long(i), m, false, false)) return "<not loaded>";
      const std::size_t from = m.HeaderBlock.find("From: ");
      const std::string line = m.HeaderBlock.substr(from, m.HeaderBlock.find("\r\n", from) - from);
      return line.substr(line.rfind("> ") + 2);
    }
    return "<missing>";
  }
};

TEST_F(RemovalBesideAWriter, AProgramWritingDuringThePasswordQuestionLosesNothingAndEachCopyIsRenumberedOnce) {
  const std::string outbox = OrvaneMsgIO::MailboxFilePath(0, 2);
  orvane::test::WriteFileBytes(outbox, MakeMailboxLock("pw", 1000) + orvane::test::ReadFileBytes(outbox));
  constexpr int kOthers = 3;
  orvane::test::SecondProcess other([] {
    int failed = orvane::test::DeleteTheLibrarysWay(0, 0) ? 0 : 1;
    for (int i = 0; i < kOthers; ++i)
      failed += orvane::test::AddTheLibrarysWay(0, orvane::test::OtherId(i), "other's " + std::to_string(i), OthersCopy(i),
                                               "Q", "Other Sender <other@example.org> 3")
                    ? 0
                    : 1;
    return failed;
  });
  ASSERT_TRUE(other.Started());

  f->List1.SetListIndex(1);  // Alpha goes; Beta becomes 1 and Gamma 2
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dialogs::vbOK);
  prompter.ExpectModal([&](platform::ui::Form& form) {
    EXPECT_EQ(other.Finish(), 0);
    auto& dialog = dynamic_cast<frmPassword&>(form);
    dialog.txtPass.SetText("pw");
    dialog.cmdOK.Press();
  });
  f->cmdRemove_Click();
  orvane::test::ExpectAllPromptsAnswered(prompter);
  EXPECT_FALSE(NoteKept());

  // Ours, each renumbered once; the removed account's names none.
  EXPECT_EQ(AccountOfCopy("for Alpha"), "");
  EXPECT_EQ(AccountOfCopy("for Beta"), "1");
  EXPECT_EQ(AccountOfCopy("for Gamma"), "2");
  EXPECT_EQ(AccountOfCopy("sent before"), "<missing>");
  // The other program's, as it wrote them.
  const auto records = OrvaneMsgIO::ReadIndexRecords(OrvaneMsgIO::MailboxFilePath(0, 1));
  ASSERT_EQ(records.size(), std::size_t(3 + kOthers));
  const std::string box = orvane::test::ReadFileBytes(outbox);
  for (int i = 0; i < kOthers; ++i) {
    SCOPED_TRACE(i);
    const std::string id = orvane::test::OtherId(i);
    int found = 0;
    for (const auto& r : records) {
      if (r.StoreId != id) continue;
      ++found;
      EXPECT_EQ(r.Status, "Q");
      EXPECT_EQ(r.From, "Other Sender <other@example.org> 3");
    }
    EXPECT_EQ(found, 1);
    EXPECT_NE(box.find("\x05" + id + "\x06" + OthersCopy(i)), std::string::npos);
  }
}

}  // namespace
