// Delete, Mark as Read, Copy and Move of the message list while another program holds a
// mailbox's lock for longer than the program waits: the files stay as they were, the window
// waits about a second once, and the user is told another program is writing to the mailbox.
#include <gtest/gtest.h>

#include <chrono>

#include "MessageListFixture.h"
#include "support/app/LockHolder.h"

using namespace platform::dialogs;

namespace {

class HeldMailboxCommands : public orvane::test::MessageListTest {
 protected:
  frmMain& WithMessages(int n) {
    for (int i = 0; i < n; ++i) AddMessage(1, "m" + std::to_string(i), "U");
    frmMain& f = Showing(1);
    f.RefreshMessageList();
    return f;
  }
  static std::string Files(long box) {
    auto read = [](const std::string& p) {
      return platform::files::FileExists(p) ? orvane::test::ReadFileBytes(p) : std::string("<none>");
    };
    return read(MailboxFilePath(box, 1)) + "|" + read(MailboxFilePath(box, 2));
  }
};

TEST_F(HeldMailboxCommands, EachCommandLeavesTheFilesAndSaysAnotherProgramIsWriting) {
  frmMain& f = WithMessages(3);
  AddMessage(2, "there", "R");
  const std::string one = Files(1), two = Files(2);
  struct Case {
    const char* name;
    long held;  // the mailbox whose lock the other program holds
    std::function<void()> run;
    std::string told;
  };
  const std::vector<Case> cases = {
      {"delete", 1,
       [&] {
         prompter.ExpectMsgBox("Delete selected message?", vbOK);
         prompter.ExpectMsgBox(vbOK);
         f.mnuDelete_Click();
       },
       "The messages could not be deleted (another program is writing to this mailbox); they are still in the "
       "mailbox."},
      {"mark read", 1,
       [&] {
         prompter.ExpectMsgBox(vbOK);
         f.mnuRgtMarkRead_Click();
       },
       "2 messages' marks could not be written to the mailbox (another program is writing to this mailbox); they "
       "keep the marks they had."},
      {"copy", 2,
       [&] {
         prompter.ExpectMsgBox(vbOK);
         f.mnuRgtSep1_Click(3);  // item 3: account 2
       },
       "2 messages could not be stored in the mailbox Work (another program is writing to this mailbox)."},
      {"move", 2,
       [&] {
         prompter.ExpectMsgBox(vbOK);
         f.mnuRgtSep2_Click(3);
       },
       "2 messages could not be stored in the mailbox Work (another program is writing to this mailbox). They "
       "were left where they were."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Select(f, {0, 2});
    const std::size_t asked = prompter.Prompts().size();
    orvane::test::OtherProgramHoldingLock other(MailboxFilePath(c.held, 1));
    ASSERT_TRUE(other.Held());
    const auto start = std::chrono::steady_clock::now();
    c.run();
    // One wait for the command, not one for each message.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1800));
    ASSERT_GT(prompter.Prompts().size(), asked);
    EXPECT_EQ(prompter.Prompts().back().Text, c.told);
    EXPECT_EQ(StoredSubjects(1), (std::vector<std::string>{"m0", "m1", "m2"}));
    EXPECT_EQ(StoredSubjects(2), std::vector<std::string>{"there"});
    // Copy and Move open their sources, which marks them read in the mailbox that is free.
    if (c.held == 1) {
      EXPECT_EQ(Files(1), one);
    }
    EXPECT_EQ(Files(2), two);
  }
}

}  // namespace
