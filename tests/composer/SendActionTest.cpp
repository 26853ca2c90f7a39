// The Send action: its checks run before anything is stored, queued or started; the queue
// record, the Outbox copies and their status; store-only mode; encryption; re-entry.
#include <gtest/gtest.h>

#include <sys/inotify.h>
#include <unistd.h>

#include <functional>

#include <QTimer>

#include "ComposerFixture.h"
#include "composer/AddressBookFile.h"
#include "composer/ComposeRecovery.h"
#include "composer/MessageEntity.h"
#include "composer/frmEncrypt.h"
#include "core/HeaderParser.h"
#include "platform/files/Files.h"
#include "support/app/LockHolder.h"

using orvane::test::ComposerTest;
namespace ui = platform::ui;
using platform::dialogs::vbOK;

namespace {

const char* kNoServer = "You have not specified an outgoing mail server. Under the File menu choose Options";
const char* kNoReturn = "You have not specified a return email address. Under the File menu choose Options";
const char* kBadNick = "Invalid Address Book ID, please re-enter ID.";

class SendActionTest : public ComposerTest {
 protected:
  void SetUp() override {
    ComposerTest::SetUp();
    AddressBookEntry bob;
    bob.Nick = "Bob";
    bob.Email = "bob@example.org";
    WriteAddressBookEntry(0, bob);
  }
  // A window with a message typed in it.
  frmSend& Typed(const std::string& to, const std::string& subject, const std::string& body,
                 const std::string& cc = "", const std::string& tag = "1") {
    frmSend& f = NewCompose(tag);
    Type(ToEdit(f), to);
    Type(f.txtCC.Widget(), cc);
    Type(f.txtSubject.Widget(), subject);
    Type(f.txtRecv.Edit(), body);
    return f;
  }
  static MessageRecord Stored(long mailbox, long number) {
    MessageRecord m;
    EXPECT_TRUE(LoadMessage(mailbox, number, m, false));
    return m;
  }
  // Nothing left the window: no copy, no record, no exchange.
  static void ExpectNothingHandedOn() {
    EXPECT_EQ(GetMessageCount(0), 0);
    EXPECT_TRUE(SendQueue.empty());
    EXPECT_EQ(StandInCallCount("StartSmtpExchange"), 0);
  }
};

TEST_F(SendActionTest, SendQueuesOneRecordStoresACopyAndStartsTheExchange) {
  MainWindow();
  SendingSettings();
  frmSend& f = Typed("ann@example.org", "Hi", "Hello", "bob");
  Click(f, "Send");
  EXPECT_FALSE(f.IsLoaded());
  EXPECT_TRUE(prompter.Prompts().empty());
  EXPECT_EQ(SendQueue, SendQueueRecord("ann@example.org, bob@example.org", 1, "Hi",
                                       "Content-Type: text/plain;charset=us-ascii", "Hello"));
  EXPECT_EQ(StandInCallCount("StartSmtpExchange"), 1);
  ASSERT_EQ(GetMessageCount(0), 1);
  // Queued on disk until the server takes it, and tied to the record.
  EXPECT_EQ(GetMessageStatus(0, 0), "Q");
  EXPECT_TRUE(IsQueued(OrvaneMsgIO::GetMessageStoreId(0, 0)));
  MessageRecord copy = Stored(0, 0);
  EXPECT_EQ(copy.To, "ann@example.org, bob@example.org");  // the addresses Send Queued needs
  EXPECT_EQ(copy.Subject, "Hi");
  EXPECT_EQ(copy.Body, "Hello");
  EXPECT_EQ(copy.HeaderBlock.substr(0, copy.HeaderBlock.find("\r\n")), "Content-Type: text/plain;charset=us-ascii");
  EXPECT_EQ(GetHeaderField(copy.HeaderBlock, "From"), "Me Myself <me@example.net> 1");
  EXPECT_EQ(GetHeaderField(copy.HeaderBlock, "Reply-To"), "OUTBOX1990");
}

TEST_F(SendActionTest, ServerAndReturnAddressAreCheckedFirst) {
  struct Case {
    const char* smtp;     // nullptr: not stored
    const char* account;  // "A1"
    const char* email;
    const char* reply;    // "R1"
    const char* message;  // nullptr: sent
  };
  const Case cases[] = {
      {nullptr, nullptr, "me@example.net", nullptr, kNoServer},
      {"", nullptr, "me@example.net", nullptr, kNoServer},
      {"mail.yourprovider.example.com", nullptr, "me@example.net", nullptr, kNoServer},
      {"MAIL.yourprovider.example.com:25", nullptr, "me@example.net", nullptr, kNoServer},
      {nullptr, "pop.example.net, out.example.net:2525", "me@example.net", nullptr, nullptr},
      {"mail.example.net", nullptr, nullptr, nullptr, kNoReturn},
      {"mail.example.net", nullptr, "", nullptr, kNoReturn},
      {"mail.example.net", nullptr, nullptr, "mine@example.net", nullptr},
  };
  MainWindow();
  for (const Case& c : cases) {
    for (const char* name : {"smtp", "A1", "email", "R1"}) RegRemoveValue(HKEY_LOCAL_MACHINE, kSettingsKey, name);
    if (c.smtp) SaveRegSetting("smtp", c.smtp);
    if (c.account) SaveRegSetting("A1", c.account);
    if (c.email) SaveRegSetting("email", c.email);
    if (c.reply) SaveRegSetting("R1", c.reply);
    SendQueue.clear();
    StandInCalls().clear();
    frmSend& f = Typed("ann@example.org", "Hi", "Hello");
    if (c.message) prompter.ExpectMsgBox(c.message, vbOK);
    Click(f, "Send");
    EXPECT_EQ(f.IsLoaded(), c.message != nullptr) << (c.smtp ? c.smtp : "-");
    EXPECT_EQ(SendQueue.empty(), c.message != nullptr);
    EXPECT_EQ(StandInCallCount("StartSmtpExchange"), c.message ? 0 : 1);
    if (f.IsLoaded()) f.Discard();
  }
}

TEST_F(SendActionTest, AnUnknownNicknameStopsBeforeAnythingAndKeepsWhatWasTyped) {
  MainWindow();
  SendingSettings();
  frmSend& f = Typed("ann@example.org, nobody", "Hi", "Hello");
  prompter.ExpectMsgBox(kBadNick, vbOK);
  Click(f, "Send");
  EXPECT_TRUE(f.IsLoaded());
  EXPECT_EQ(f.txtTo.Text(), "ann@example.org, nobody");
  ExpectNothingHandedOn();
  // Empty To and Cc boxes: the same.
  Erase(ToEdit(f));
  prompter.ExpectMsgBox(kBadNick, vbOK);
  Choose(f.mnuSend);
  ExpectNothingHandedOn();
}

TEST_F(SendActionTest, StoreOnlyQueuesInTheOutboxAndTheModeStays) {
  MainWindow();
  SendingSettings();
  frmSend& f = Typed("nobody", "Later", "Text");
  prompter.ExpectMsgBox(kBadNick, vbOK);
  Choose(f.mnuQueue);
  EXPECT_EQ(f.SendButton().ToolTipText(), "Q");
  Erase(ToEdit(f));
  Type(ToEdit(f), "Bob");
  Click(f, "Send");  // still store-only
  EXPECT_FALSE(f.IsLoaded());
  EXPECT_TRUE(SendQueue.empty());
  EXPECT_EQ(StandInCallCount("StartSmtpExchange"), 0);
  ASSERT_EQ(GetMessageCount(0), 1);
  EXPECT_EQ(GetMessageStatus(0, 0), "Q");
  EXPECT_EQ(Stored(0, 0).To, "bob@example.org");
}

// The Outbox copy is stored with its "Q" in the one index write that makes it: there is no
// moment at which an unsent message stands in the Outbox as sent. The index of an empty Outbox
// comes into being by one rename and is not written again.
TEST_F(SendActionTest, TheOutboxCopyIsWrittenWithItsStatusInOneWrite) {
  struct Case {
    const char* what;
    bool storeOnly;
  };
  for (const Case& c : {Case{"send", false}, Case{"store only", true}}) {
    SCOPED_TRACE(c.what);
    UserDataDir = orvane::test::MakeTempDir("user") + "/";
    MainWindow();
    SendingSettings();
    frmSend& f = Typed("ann@example.org", "Hi", "Hello");
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(inotify_add_watch(watch, UserDataDir.c_str(), IN_MODIFY | IN_MOVED_TO), 0);
    if (c.storeOnly)
      Choose(f.mnuQueue);
    else
      Click(f, "Send");
    int renames = 0, writes = 0;
    alignas(inotify_event) char buffer[65536];
    for (ssize_t n; (n = read(watch, buffer, sizeof buffer)) > 0;) {
      for (char* p = buffer; p < buffer + n;) {
        auto* e = reinterpret_cast<inotify_event*>(p);
        if (e->len > 0 && std::string(e->name) == "ovtoc0.dat") {
          if (e->mask & IN_MOVED_TO) ++renames;
          if (e->mask & IN_MODIFY) ++writes;
        }
        p += sizeof(inotify_event) + e->len;
      }
    }
    close(watch);
    EXPECT_FALSE(f.IsLoaded());
    ASSERT_EQ(GetMessageCount(0), 1);
    EXPECT_EQ(GetMessageStatus(0, 0), "Q");
    EXPECT_EQ(renames, 1);
    EXPECT_EQ(writes, 0);
    SendQueue.clear();
  }
}

TEST_F(SendActionTest, StoreOnlyWithoutAnOutboxSaysSoAndKeepsTheWindow) {
  frmMain& main = MainWindow();
  main.List1.Clear();
  main.List1.AddItem(" Account 0");
  main.List1.SetListIndex(0);
  SendingSettings();
  frmSend& f = Typed("ann@example.org", "Later", "Text");
  prompter.ExpectMsgBox("The message could not be stored in the Outbox, so the window stays open.", vbOK);
  Choose(f.mnuQueue);
  EXPECT_TRUE(f.IsLoaded());
  EXPECT_TRUE(SendQueue.empty());
}

// The Outbox is held by another program for longer than the program waits: the message stays in
// its window, and the user is told why.
TEST_F(SendActionTest, StoreOnlyIntoAnOutboxAnotherProgramHoldsSaysWhyAndKeepsTheWindow) {
  MainWindow();
  SendingSettings();
  frmSend& f = Typed("ann@example.org", "Later", "Text");
  orvane::test::OtherProgramHoldingLock other(MailboxFilePath(0, 1));
  ASSERT_TRUE(other.Held());
  prompter.ExpectMsgBox(
      "The message could not be stored in the Outbox (another program is writing to this mailbox), so the window "
      "stays open.",
      vbOK);
  Choose(f.mnuQueue);
  other.LetGo();
  EXPECT_TRUE(f.IsLoaded());
  EXPECT_TRUE(SendQueue.empty());
  EXPECT_EQ(GetMessageCount(0), 0);
}

TEST_F(SendActionTest, EveryOutboxGetsACopyAndOnlyThatCopyItsStatus) {
  frmMain& main = MainWindow();
  main.List1.AddItem(" Outbox");  // mailbox 3
  MessageRecord old;
  old.Subject = "old";
  old.HeaderBlock = "Subject: old";
  ASSERT_EQ(StoreMessage(3, 0, old), 1);
  SetMessageStatus(0, 3, "R");
  SendingSettings();
  frmSend& f = Typed("ann@example.org", "Hi", "Hello");
  Click(f, "Send");
  EXPECT_EQ(GetMessageCount(0), 1);
  // The first copy is the one that waits for the server; a second "Q" would go twice.
  EXPECT_EQ(GetMessageStatus(0, 0), "Q");
  ASSERT_EQ(GetMessageCount(3), 2);
  EXPECT_EQ(GetMessageStatus(0, 3), "R");
  EXPECT_EQ(GetMessageStatus(1, 3), "U");
  EXPECT_EQ(GetMessageCount(1), 0);
}

TEST_F(SendActionTest, AnEmptyTagSendsWithTheSelectedAccount) {
  MainWindow(2);
  SendingSettings();
  frmSend& f = Typed("ann@example.org", "Hi", "Hello", "", "");
  Click(f, "Send");
  EXPECT_EQ(SendQueue.substr(0, SendQueue.find("\r\nSubject")), "\x05" "ann@example.org\r\n2");
  EXPECT_EQ(GetHeaderField(Stored(0, 0).HeaderBlock, "From"), "Me Myself <me@example.net> 2");
}

TEST_F(SendActionTest, EncryptionCancelledSendsAndStoresNothing) {
  MainWindow();
  SendingSettings();
  frmSend& f = Typed("ann@example.org", "Secret", "Hello");
  Choose(f.mnuEncrypt);
  prompter.ExpectModal([](ui::Form& form) { dynamic_cast<frmEncrypt&>(form).cmdCancel.Press(); });
  Click(f, "Send");
  EXPECT_TRUE(f.IsLoaded());
  ExpectNothingHandedOn();
}

TEST_F(SendActionTest, AnEncryptedMessageGoesOutAndIsKeptEncrypted) {
  MainWindow();
  SendingSettings();
  frmSend& f = Typed("ann@example.org", "Secret", "Hello");
  Choose(f.mnuEncrypt);
  prompter.ExpectModal([](ui::Form& form) {
    auto& dialog = dynamic_cast<frmEncrypt&>(form);
    dialog.txtPassword.SetText("long enough");
    dialog.txtConfirm.SetText("long enough");
    dialog.cmdOK.Press();
  });
  Click(f, "Send");
  EXPECT_FALSE(f.IsLoaded());
  std::size_t header = SendQueue.find("Subject: Secret\r\n") + 17;
  EXPECT_EQ(SendQueue.compare(header, 34, "Content-Type: application/ov-crypt"), 0);
  EXPECT_EQ(SendQueue.find("Hello"), std::string::npos);
  ASSERT_EQ(GetMessageCount(0), 1);
  MessageRecord raw;
  ASSERT_TRUE(LoadMessage(0, 0, raw, false, false));
  EXPECT_EQ(raw.HeaderBlock.compare(0, 34, "Content-Type: application/ov-crypt"), 0);
}

TEST_F(SendActionTest, ASecondSendOrACloseWhileTheFirstRunsIsRefused) {
  MainWindow();
  SendingSettings();
  // Long lines: the wrapping lets pending events run, where the second press comes in.
  std::string body;
  for (int i = 0; i < 6; ++i) body += std::string(120, 'a' + i) + " ";
  frmSend& f = Typed("ann@example.org", "Once", body);
  int pressedAgain = 0;
  QTimer::singleShot(0, [&] {
    ++pressedAgain;
    Click(f, "Send");
    f.Window()->close();
  });
  Click(f, "Send");
  EXPECT_EQ(pressedAgain, 1);
  EXPECT_EQ(std::count(SendQueue.begin(), SendQueue.end(), '\x05'), 1);
  EXPECT_EQ(GetMessageCount(0), 1);
  EXPECT_EQ(StandInCallCount("StartSmtpExchange"), 1);
  EXPECT_FALSE(f.IsLoaded());
}

}  // namespace

namespace {

std::vector<std::string> KeptSubjects() {
  std::vector<std::string> out;
  for (const KeptComposeWindow& w :
       ParseKeptComposeWindows(platform::files::ReadWholeFile(ComposeRecoveryPath()).value_or("")).Windows)
    out.push_back(w.Subject);
  return out;
}

std::string KeptId(const std::string& subject) {
  for (const KeptComposeWindow& w :
       ParseKeptComposeWindows(platform::files::ReadWholeFile(ComposeRecoveryPath()).value_or("")).Windows)
    if (w.Subject == subject) return w.Id;
  return {};
}

}  // namespace

// Every way a window ends with its mail sent, queued or dropped takes it out of the recovery file
// before the action returns (no poll runs in between), so a kill from then on never offers it
// again; the other window stays. Its Outbox copies carry the window's mark.
TEST_F(SendActionTest, AnEndedWindowLeavesTheRecoveryFileBeforeTheActionReturns) {
  struct Case {
    const char* what;
    std::function<void(frmSend&)> end;
    bool copied;  // a copy went to the Outbox
  };
  const Case cases[] = {
      {"Send", [](frmSend& f) { Click(f, "Send"); }, true},
      {"Send Queued", [](frmSend& f) { Choose(f.mnuQueue); }, true},
      {"closed, put in the Outbox",
       [this](frmSend& f) {
         prompter.ExpectMsgBox(platform::dialogs::vbYes);
         ui::Unload(f);
       },
       true},
      {"closed, dropped",
       [this](frmSend& f) {
         prompter.ExpectMsgBox(platform::dialogs::vbNo);
         ui::Unload(f);
       },
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StopKeepingTypedMail();
    ui::Form::DiscardAll();
    SendQueue.clear();
    ::unlink(ComposeRecoveryPath().c_str());
    MainWindow();
    SendingSettings();
    StartKeepingTypedMail();
    Typed("bob@example.org", "Other", "stays");
    frmSend& f = Typed("ann@example.org", "Ending", "goes");
    ASSERT_TRUE(WaitUntilTypedMailKept(5000));
    ASSERT_EQ(KeptSubjects(), (std::vector<std::string>{"Other", "Ending"}));
    const std::string id = KeptId("Ending");
    const long before = GetMessageCount(0);
    ASSERT_FALSE(id.empty());
    c.end(f);
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_EQ(KeptSubjects(), std::vector<std::string>{"Other"});
    ASSERT_EQ(GetMessageCount(0), before + (c.copied ? 1 : 0));
    if (c.copied) EXPECT_EQ(GetMessageUidl(before, 0), "typed-" + id);
  }
  StopKeepingTypedMail();
}

// Killed after the Outbox copy was stored but before the recovery file was written without the
// window (here: that write fails): the next start still does not offer it, since its copy is in
// the Outbox, and the file is written without it.
TEST_F(SendActionTest, AWindowWhoseCopyIsInTheOutboxIsNotOfferedAgain) {
  MainWindow();
  SendingSettings();
  StartKeepingTypedMail();
  Typed("bob@example.org", "Other", "stays");
  frmSend& f = Typed("ann@example.org", "Queued", "goes");
  ASSERT_TRUE(WaitUntilTypedMailKept(5000));
  const std::string path = ComposeRecoveryPath();
  auto old = platform::files::SetReplaceHook([path](const std::string& p) { return p != path; });
  Choose(f.mnuQueue);
  platform::files::SetReplaceHook(old);
  ASSERT_EQ(GetMessageCount(0), 1);
  ASSERT_EQ(KeptSubjects(), (std::vector<std::string>{"Other", "Queued"}));

  // The next start.
  StopKeepingTypedMail();
  ui::Form::DiscardAll();
  MainWindow();
  StartKeepingTypedMail();
  EXPECT_EQ(ReopenKeptComposeWindows(), 1);
  std::vector<std::string> opened;
  for (ui::Form* form : ui::Form::LoadedForms())
    if (auto* w = dynamic_cast<frmSend*>(form)) opened.push_back(w->txtSubject.Text());
  EXPECT_EQ(opened, std::vector<std::string>{"Other"});
  ASSERT_TRUE(WaitUntilTypedMailKept(5000));
  EXPECT_EQ(KeptSubjects(), std::vector<std::string>{"Other"});
  StopKeepingTypedMail();
}
