#pragma once
// What the SMTP tests share: account 1 sends through a test server, messages are queued the
// way the compose window queues them (an Outbox copy waiting "Q" handed to the engine, which
// marks it "U" once it is sent) or the way Send Queued finds them (an Outbox copy with "Q").
#include <string>
#include <vector>

#include "TransferTestSupport.h"
#include "composer/MessageEntity.h"
#include "core/MainWindowSync.h"
#include "core/OrvaneMsgIO.h"
#include "platform/clock/Clock.h"
#include "transfer/SendQueue.h"
#include "transfer/SmtpTestServer.h"

namespace orvane::test {

struct Outgoing {
  std::string To;       // ", " between the recipients
  std::string Subject;
  std::string Body;     // as the entity's body
  std::string ContentType = "Content-Type: text/plain;charset=us-ascii";
};

class SmtpTest : public TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    SaveRegSetting("R1", "me@example.org");
    SaveRegSetting("N1", "Me Myself");
    SaveRegSetting("email", "other@example.org");
  }

  void UseSmtpServer(const SmtpTestServer& server) { SaveRegSetting("smtp", server.Address()); }

  // The message's Outbox copy with `status`; its StoreId.
  std::string StoreOutboxCopy(const Outgoing& m, const std::string& status, long account = 1) {
    MessageRecord copy = MakeOutboxCopy(m.ContentType + "\r\n\r\n" + m.Body, m.To, m.Subject, account, false,
                                        platform::clock::Now());
    const long number = OrvaneMsgIO::GetMessageCount(0);
    EXPECT_EQ(OrvaneMsgIO::StoreMessage(0, number, copy), 1);
    OrvaneMsgIO::SetMessageStatus(number, 0, status);
    return OrvaneMsgIO::GetMessageStoreId(number, 0);
  }

  // As the compose window sends: the copy as "Q", the record, the start.
  std::string Compose(const Outgoing& m, bool start = true) {
    const std::string id = StoreOutboxCopy(m, "Q");
    AppendToSendQueue(SendQueueRecord(m.To, 1, m.Subject, m.ContentType, m.Body), id, "U");
    if (start) StartSmtpExchange(1);
    return id;
  }

  // Send Queued with the Outbox selected, then back to the account.
  void PressSendQueued() {
    f->List1.SetListIndex(0);
    f->mnuQueue_Click();
  }

  bool WaitForEnd(int timeoutMs = 15000) {
    return WaitUntil([&] { return !Running(); }, timeoutMs);
  }

  // The Outbox's status letters, in index order.
  static std::vector<std::string> OutboxStatuses() {
    std::vector<std::string> letters;
    for (const auto& r : OrvaneMsgIO::ReadIndexRecords(OrvaneMsgIO::MailboxFilePath(0, 1))) letters.push_back(r.Status);
    return letters;
  }
  static std::vector<std::string> OutboxStoreIds() {
    std::vector<std::string> ids;
    for (const auto& r : OrvaneMsgIO::ReadIndexRecords(OrvaneMsgIO::MailboxFilePath(0, 1))) ids.push_back(r.StoreId);
    return ids;
  }
};

// The body of a delivered message: what follows the first empty line.
inline std::string BodyOf(const std::string& data) {
  std::size_t at = data.find("\r\n\r\n");
  return at == std::string::npos ? std::string() : data.substr(at + 4);
}
// The header of a delivered message, up to the first empty line.
inline std::string HeaderOf(const std::string& data) { return data.substr(0, data.find("\r\n\r\n")); }

}  // namespace orvane::test
