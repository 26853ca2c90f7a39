// What a check does after the store's files were left unsafe: a crash that kept a record but not
// its text, and a sync that failed. In both the message concerned is fetched again and never
// deleted on the server before it is on the disk.
#include <gtest/gtest.h>

#include <algorithm>

#include "TransferTestSupport.h"
#include "core/HeaderParser.h"
#include "platform/files/Files.h"

using orvane::test::Messages;
using orvane::test::Pop3TestServer;
namespace dialogs = platform::dialogs;
namespace files = platform::files;

namespace {

class StoreDurabilityTest : public orvane::test::TransferTest {
 protected:
  void TearDown() override {
    files::SetSyncHook(nullptr);
    orvane::test::TransferTest::TearDown();
  }
  static MessageRecord AsStored(const Pop3TestServer::Message& m) {
    std::size_t sep = m.Text.find("\r\n\r\n");
    std::string header = m.Text.substr(0, sep);
    MessageRecord r = ParseHeaderBlock(header);
    r.HeaderBlock = m.Text.substr(0, sep);
    r.Body = m.Text.substr(sep + 4);
    r.Uidl = m.Uid;
    return r;
  }
  static std::vector<std::string> Texts(const std::vector<Pop3TestServer::Message>& messages) {
    std::vector<std::string> t;
    for (const auto& m : messages) t.push_back(m.Text);
    return t;
  }
};

// A check stored message 2 and a power cut kept its index record but not its text. After the
// restart the user deletes an older message before the next check.
TEST_F(StoreDurabilityTest, ACrashStateThenADeleteThenACheckFetchesTheLostMessageAgain) {
  const auto messages = Messages(3);
  ASSERT_EQ(StoreMessage(1, 0, AsStored(messages[0])), 1);
  const long long boxBefore = *files::FileSize(MailboxFilePath(1, 2));
  ASSERT_EQ(OrvaneMsgIO::StoreMessageWithResult(1, 1, AsStored(messages[1]), true), OrvaneMsgIO::StoreResult::Stored);
  ASSERT_TRUE(files::TruncateFile(MailboxFilePath(1, 2), boxBefore));
  OrvaneMsgIO::ForgetStoreState();  // the program starts again

  DeleteMessage(1, 0, true);
  // The server kept messages 2 and 3 (message 1 went in an earlier check).
  Pop3TestServer server({messages[1], messages[2]});
  UseServer(server);
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(server.CommandLines(0),
            (std::vector<std::string>{"USER bob", "PASS secret", "STAT", "UIDL 1", "RETR 1", "UIDL 2", "RETR 2",
                                      "DELE 1", "DELE 2", "QUIT"}));
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{messages[1].Text, messages[2].Text}));
  EXPECT_TRUE(server.Maildrop().empty());
}

// The flush before the delete run fails (EIO from fsync) once. A sync retried after that may
// report success without the data being on the disk, so the check keeps none of its messages
// and deletes nothing; the next check fetches them all again before anything is deleted.
TEST_F(StoreDurabilityTest, ASyncThatFailsOnceIsNotTrustedAndTheNextCheckFetchesEverythingAgain) {
  const auto old = Messages(1, 0);
  const auto messages = Messages(3);
  ASSERT_EQ(StoreMessage(1, 0, AsStored(old[0])), 1);
  Pop3TestServer server({messages[0], messages[1]});
  UseServer(server);
  int failures = 0;
  const std::string box = MailboxFilePath(1, 2);
  files::SetSyncHook([&](const std::string& path) { return !(path == box && failures++ == 0); });
  prompter.ExpectMsgBox(
      "The messages of this check could not be written to the disk (it reported an error), so they were not kept. "
      "Nothing was deleted on the server; the next check fetches them again.",
      dialogs::vbOK);
  ASSERT_TRUE(RunCheck());
  EXPECT_GE(failures, 2);  // the flush failed, and what it took out was synced
  EXPECT_EQ(server.CommandLines(0), (std::vector<std::string>{"USER bob", "PASS secret", "STAT", "UIDL 1", "RETR 1",
                                                              "UIDL 2", "RETR 2", "QUIT"}));
  EXPECT_EQ(server.Maildrop().size(), 2u);
  EXPECT_EQ(StoredTexts(), Texts(old));
  EXPECT_EQ(f->lstEmails.ListItems().Count(), 1);

  server.AddMessages({messages[2]});
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(server.CommandLines(1),
            (std::vector<std::string>{"USER bob", "PASS secret", "STAT", "UIDL 1", "RETR 1", "UIDL 2", "RETR 2",
                                      "UIDL 3", "RETR 3", "DELE 1", "DELE 2", "DELE 3", "QUIT"}));
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{old[0].Text, messages[0].Text, messages[1].Text, messages[2].Text}));
  EXPECT_TRUE(server.Maildrop().empty());
  EXPECT_FALSE(files::FileExists(MailboxFilePath(1, 1) + ".pending"));
}

// The user marks a message read while the check runs: that flushes the check's stores so far,
// and the sync fails. The later flush before the delete run succeeds, but the messages of the
// failed one are gone from the mailbox, so nothing may be deleted.
TEST_F(StoreDurabilityTest, ASyncThatFailsInTheMiddleOfACheckStopsItsDeleteRun) {
  const auto old = Messages(1, 0);
  const auto messages = Messages(4);
  ASSERT_EQ(StoreMessage(1, 0, AsStored(old[0])), 1);
  Pop3TestServer server({messages[0], messages[1], messages[2]});
  UseServer(server);
  int failures = 0;
  const std::string box = MailboxFilePath(1, 2);
  files::SetSyncHook([&](const std::string& path) { return !(path == box && failures++ == 0); });
  server.OnReply([&](const Pop3TestServer::Command& c) {
    if (c.Session == 0 && c.Verb == "RETR" && c.Number == 3) SetMessageStatus(0, 1, "R");
    return Pop3TestServer::Normal();
  });
  prompter.ExpectMsgBox(
      "The messages of this check could not be written to the disk (it reported an error), so they were not kept. "
      "Nothing was deleted on the server; the next check fetches them again.",
      dialogs::vbOK);
  ASSERT_TRUE(RunCheck());
  auto lines = server.CommandLines(0);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("DELE", 0) == 0; }), 0);
  EXPECT_EQ(server.Maildrop().size(), 3u);
  // The next check fetches the messages the failed sync took out, and only then deletes.
  server.AddMessages({messages[3]});
  ASSERT_TRUE(RunCheck());
  auto texts = StoredTexts();
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{old[0].Text, messages[0].Text, messages[1].Text, messages[2].Text,
                                             messages[3].Text}));
  EXPECT_TRUE(server.Maildrop().empty());
}

}  // namespace
