// A POP3 check while another program holds the mailbox's lock for longer than the program
// waits: the check gives up at its first store, after about a second with the window's events
// held (not ten seconds for every message), fetches and deletes nothing more, and says another
// program is writing to the mailbox. The next check, once the lock is free, takes everything.
#include <gtest/gtest.h>

#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "TransferTestSupport.h"
#include "support/app/LockHolder.h"

using orvane::test::Messages;
using orvane::test::Pop3TestServer;
namespace dialogs = platform::dialogs;

namespace {

class HeldMailboxCheckTest : public orvane::test::TransferTest {};

// The longest time between two turns of the event loop while `run` runs.
template <typename Run>
std::chrono::milliseconds LongestFrozen(Run&& run) {
  using Clock = std::chrono::steady_clock;
  Clock::time_point last = Clock::now();
  Clock::duration longest{};
  QTimer tick;
  tick.setInterval(10);
  QObject::connect(&tick, &QTimer::timeout, [&] {
    const Clock::time_point now = Clock::now();
    longest = std::max(longest, now - last);
    last = now;
  });
  tick.start();
  run();
  tick.stop();
  longest = std::max(longest, Clock::now() - last);
  return std::chrono::duration_cast<std::chrono::milliseconds>(longest);
}

std::size_t CountVerb(const std::vector<std::string>& lines, const std::string& verb) {
  return std::size_t(std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(verb, 0) == 0; }));
}

TEST_F(HeldMailboxCheckTest, ACheckMeetingAHeldLockStopsAtItsFirstStoreAndSaysSo) {
  // One message in the mailbox already, five on the server.
  MessageRecord old;
  old.Subject = "already here";
  old.HeaderBlock = "Subject: already here";
  old.Body = "Kept\r\n";
  old.Uidl = "old-uid";
  ASSERT_EQ(StoreMessage(1, OrvaneMsgIO::kNewMessage, old), 1);
  const std::string before = orvane::test::ReadFileBytes(MailboxFilePath(1, 1)) + "|" +
                             orvane::test::ReadFileBytes(MailboxFilePath(1, 2));
  OrvaneMsgIO::ForgetStoreState();
  const auto messages = Messages(5);
  Pop3TestServer server(messages);
  UseServer(server);
  {
    orvane::test::OtherProgramHoldingLock other(MailboxFilePath(1, 1));
    ASSERT_TRUE(other.Held());
    prompter.ExpectMsgBox(
        "Some messages could not be stored in the mailbox (another program is writing to this mailbox). Nothing "
        "was deleted on the server; the next check fetches them again.",
        dialogs::vbOK);
    bool ended = false;
    const auto start = std::chrono::steady_clock::now();
    const std::chrono::milliseconds frozen = LongestFrozen([&] { ended = RunCheck(); });
    const auto took = std::chrono::steady_clock::now() - start;
    ASSERT_TRUE(ended);
    std::printf("check beside a held lock: window held at most %lld ms, check took %lld ms\n", (long long)frozen.count(),
                (long long)std::chrono::duration_cast<std::chrono::milliseconds>(took).count());
    // One wait of about a second for the whole check, where each of the five waited ten.
    EXPECT_LT(frozen, std::chrono::milliseconds(1500));
    EXPECT_LT(took, std::chrono::seconds(4));
    EXPECT_EQ(prompter.Prompts().size(), 1u);
    const auto lines = server.CommandLines(0);
    EXPECT_EQ(CountVerb(lines, "RETR"), 1u);
    EXPECT_EQ(CountVerb(lines, "DELE"), 0u);
    EXPECT_EQ(CountVerb(lines, "QUIT"), 1u);
    // Both sides counted: all five on the server, the mailbox as it was.
    EXPECT_EQ(server.Maildrop().size(), 5u);
    EXPECT_EQ(orvane::test::ReadFileBytes(MailboxFilePath(1, 1)) + "|" + orvane::test::ReadFileBytes(MailboxFilePath(1, 2)),
              before);
  }
  // The lock is free: the next check takes all five and deletes them on the server.
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(prompter.Prompts().size(), 1u);
  auto texts = StoredTexts();
  ASSERT_EQ(texts.size(), 6u);
  texts.erase(texts.begin());
  std::vector<std::string> expected;
  for (const auto& m : messages) expected.push_back(m.Text);
  EXPECT_EQ(texts, expected);
  EXPECT_EQ(server.Maildrop().size(), 0u);
}

}  // namespace
