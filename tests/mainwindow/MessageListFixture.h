#pragma once
// The message list's tests: the main window with three accounts (" Outbox", " MyEmails",
// " Work") in a fresh data folder, and short ways to put index entries and messages into a
// mailbox and to read the list back.
#include <string>
#include <vector>

#include "MainWindowFixture.h"
#include "core/HeaderParser.h"
#include "core/OrvaneEncryption.h"
#include "core/OrvaneMsgIO.h"
#include "core/StoreLibrary.h"
#include "core/Tray.h"
#include "support/TestEnvironment.h"

namespace orvane::test {

class MessageListTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    PerUserSettings = false;
    UserDataDir = MakeTempDir("user") + "/";
    ProgramDataDir = MakeTempDir("program") + "/";
    MailboxPassword.clear();
    OrvaneEncryption::EncPassword.clear();
    OrvaneEncryption::EncOK = false;
    MainWindowActive = false;
    StoreAccounts({"Outbox", "MyEmails", "Work"});
  }
  void TearDown() override {
    MainWindowActive = false;
    MainWindowTest::TearDown();
  }

  // The main window showing `account`, with its list not yet built.
  frmMain& Showing(int account, const std::vector<std::string>& names = {" Outbox", " MyEmails", " Work"}) {
    frmMain& f = Main();
    f.List1.Clear();
    for (const auto& n : names) f.List1.AddItem(n);
    f.List1.SetListIndex(account);
    return f;
  }

  // An index entry written straight through the store library (no text in the mailbox file).
  struct Entry {
    std::string subject = "Subject";
    std::string status = "U";
    std::int32_t length = 100;
    std::string date = "2026-01-10 08:30:00";
    std::string received = "2026-01-11 09:45:00";
    std::string from = "ann@example.org";
  };
  static void AddEntry(long mailbox, const Entry& e) {
    std::string path = MailboxFilePath(mailbox, 1);
    ASSERT_EQ(StoreLib::AddEmailInfo(path.c_str(), e.subject.c_str(), 0, e.from.c_str(), e.date.c_str(),
                                     e.received.c_str(), e.status.c_str(), "", "ABCDEFGHIJKLMNOP", e.length),
              1);
  }

  // A whole message stored as the transfer engine stores it; its status then set.
  static void AddMessage(long mailbox, const std::string& subject, const std::string& status = "U",
                         const std::string& body = "Hello\r\n", const std::string& extraHeader = "") {
    std::string header = "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nSubject: " + subject +
                         "\r\nDate: Tue, 25 Dec 2001 10:15:00 -0500" + extraHeader;
    MessageRecord m = ParseHeaderBlock(header);
    m.Body = body;
    long n = GetMessageCount(mailbox);
    ASSERT_EQ(StoreMessage(mailbox, n, m), 1);
    if (status != "U") SetMessageStatus(n, mailbox, status);
  }

  // Subjects of the list's rows keyed MSG0, MSG1, ... in key order ("?" for a missing key).
  static std::vector<std::string> SubjectsByKey(frmMain& f) {
    std::vector<std::string> out;
    for (int i = 0; i < f.lstEmails.ListItems().Count(); ++i) {
      auto* row = f.lstEmails.ListItems().Find("MSG" + std::to_string(i));
      out.push_back(row ? row->Text() : "?");
    }
    return out;
  }
  // Subjects stored in a mailbox's index, in message order.
  static std::vector<std::string> StoredSubjects(long mailbox) {
    std::vector<std::string> out;
    for (const auto& r : OrvaneMsgIO::ReadAllEmailInfo(mailbox).Records) out.push_back(r.Subject);
    return out;
  }
  // Selects the rows of these message numbers (and only those).
  static void Select(frmMain& f, const std::vector<int>& numbers) {
    f.lstEmails.SetSelectedItem(nullptr);
    for (int n : numbers) f.lstEmails.ListItems()("MSG" + std::to_string(n)).SetSelected(true);
  }
};

}  // namespace orvane::test
