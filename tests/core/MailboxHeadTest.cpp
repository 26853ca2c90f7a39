// Opening and deleting one message reads only the mailbox file's lock head for the lock test:
// a head of any length is read to its end, and an unlocked file is not read beyond its start.
#include <gtest/gtest.h>

#include "CoreTestSupport.h"
#include "accessories/frmPassword.h"
#include "platform/files/Files.h"

using orvane::test::SampleMessage;

namespace {

class MailboxHead : public orvane::test::CoreTest {
 protected:
  void AnswerPassword(const std::string& password) {
    prompter.ExpectModal([password](platform::ui::Form& form) {
      auto& dialog = dynamic_cast<frmPassword&>(form);
      dialog.txtPass.SetText(password);
      dialog.cmdOK.Press();
    });
  }
};

TEST_F(MailboxHead, LongPlainHeadIsReadToItsEnd) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("one")), 1);
  ASSERT_EQ(StoreMessage(1, 1, SampleMessage("two")), 1);
  // An older file's clear-text head longer than one read.
  const std::string password(10000, 'p');
  std::string box = orvane::test::ReadFileBytes(MailboxFilePath(1, 2));
  orvane::test::WriteFileBytes(MailboxFilePath(1, 2), "\x11" + password + "\x11" + box);

  AnswerPassword(password + "x");  // a longer wrong one: asked again
  AnswerPassword(password);
  MessageRecord m;
  ASSERT_TRUE(LoadMessage(1, 1, m, false));
  EXPECT_EQ(m.Subject, "two");
  DeleteMessage(1, 0, false);  // the password is known now: nothing asked
  EXPECT_EQ(GetMessageCount(1), 1);
  EXPECT_TRUE(prompter.Prompts().size() == 2u);

  // A head without its closing byte opens for no password.
  orvane::test::WriteFileBytes(MailboxFilePath(1, 2), "\x11" + password);
  MailboxPassword.clear();
  prompter.Clear();
  AnswerPassword(password);
  prompter.ExpectModal([](platform::ui::Form& form) { dynamic_cast<frmPassword&>(form).cmdCancel.Press(); });
  EXPECT_FALSE(LoadMessage(1, 0, m, false));
}

}  // namespace
