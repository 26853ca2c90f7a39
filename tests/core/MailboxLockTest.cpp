/*
 * Exercises the password head at the front of a mailbox file, from the functions that read, make
 * and match it to the dialog that sets, changes or removes it. The head is a value between two
 * 0x11 bytes, either clear text or a "$ovk1$" verifier, and the message records follow it. The
 * dialog tests compare the file's bytes before and after, since a rewrite must carry the records
 * over unchanged and adds one CRLF at the end. Answers to prompts are queued before the call that
 * raises them.
 */
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <set>

#include "CoreTestSupport.h"
#include "accessories/frmPassChange.h"
#include "accessories/frmPassword.h"
#include "core/MailboxLock.h"
#include "core/OrvaneMsgIO.h"
#include "support/app/KilledChild.h"

using orvane::test::ReadFileBytes;
using orvane::test::SampleMessage;
using orvane::test::WriteFileBytes;
using namespace platform::dialogs;

namespace {

// Only a 0x11 in the very first byte marks a lock; later ones belong to the records. For the "pw"
// row the opening byte is at 0, the password at 1 and 2 and the closing byte at 3, so the body
// starts at 4. A head that never closes counts as locked and damaged, not as unlocked.
TEST(MailboxLock, ReadingHeads) {
  struct Case {
    std::string bytes;
    bool locked, damaged;
    std::string value;
    std::size_t bodyStart;
  } cases[] = {
      {"", false, false, "", 0},
      {"\x05rest\x11x\x11", false, false, "", 0},
      {"\x11pw\x11\x05rec", true, false, "pw", 4},
      {"\x11\x11", true, false, "", 2},
      {"\x11no end", true, true, "", 0},
  };
  for (const auto& c : cases) {
    MailboxLockInfo lock = ReadMailboxLock(c.bytes);
    EXPECT_EQ(lock.locked, c.locked);
    EXPECT_EQ(lock.damaged, c.damaged);
    EXPECT_EQ(lock.value, c.value);
    EXPECT_EQ(lock.bodyStart, c.bodyStart);
  }
}

TEST(MailboxLock, VerifierForm) {
  std::string head = MakeMailboxLock("Tr0ub4dor&3", 1000);
  MailboxLockInfo lock = ReadMailboxLock(head + "\x05...");
  ASSERT_TRUE(lock.locked);
  ASSERT_FALSE(lock.damaged);
  // The value must stay printable ASCII: a 0x11 inside it would end the head early and shift where
  // the records start.
  for (char c : lock.value) {
    EXPECT_TRUE(c >= 0x20 && c < 0x7f) << int(c);
  }
  EXPECT_EQ(lock.value.find("Tr0ub4dor"), std::string::npos);
  EXPECT_TRUE(MailboxLockMatches(lock, "Tr0ub4dor&3"));
  EXPECT_FALSE(MailboxLockMatches(lock, "tr0ub4dor&3"));
  EXPECT_FALSE(MailboxLockMatches(lock, "Tr0ub4dor&3 "));
  EXPECT_FALSE(MailboxLockMatches(lock, ""));
  // A fresh salt every time.
  EXPECT_NE(MakeMailboxLock("Tr0ub4dor&3", 1000), head);
  // Clear-text heads of older files match byte for byte; a damaged head matches nothing.
  EXPECT_TRUE(MailboxLockMatches(ReadMailboxLock("\x11Old\x11"), "Old"));
  EXPECT_FALSE(MailboxLockMatches(ReadMailboxLock("\x11Old\x11"), "old"));
  EXPECT_FALSE(MailboxLockMatches(ReadMailboxLock("\x11Old"), "Old"));
  EXPECT_FALSE(MailboxLockMatches("$ovk1$1000$bad$worse", "x"));
}

// PBKDF2-HMAC-SHA256 against the published vector (RFC 7914, section 11).
TEST(MailboxLock, Pbkdf2Vector) {
  // salt "salt", 1 iteration, password "passwd": the first 32 bytes, 55 ac 04 6e 56 e3 08 9f ...
  std::string value = "$ovk1$1$c2FsdA==$VawEblbjCJ/sFpHCJUS2BflBhSFt3gRl5oudV8INrLw=";
  // After the tag the fields are the iteration count, the salt and the derived key, the last two
  // in Base64, so a change to this layout would shut out files already written.
  EXPECT_TRUE(MailboxLockMatches(value, "passwd"));
  EXPECT_FALSE(MailboxLockMatches(value, "passwe"));
}

class PassChangeTest : public orvane::test::CoreTest {
 protected:
  // The dialog is given no mailbox number by Submit, so the main window is put on mailbox 1, the
  // one whose file Path() names.
  void SetUp() override {
    CoreTest::SetUp();
    MainWindowShowing(1);
  }
  std::string Path() { return MailboxFilePath(1, 2); }
  // Fills the dialog and presses OK; returns whether it closed.
  bool Submit(const std::string& oldPw, const std::string& newPw, const std::string& confirm) {
    frmPassChange dialog;
    dialog.Load();
    dialog.txtOld.SetText(oldPw);
    dialog.txtNew.SetText(newPw);
    dialog.txtConfirm.SetText(confirm);
    dialog.cmdOK.Press();
    // A refused entry leaves the dialog loaded, which is how Submit tells refusal from success; it
    // is then cancelled so that it does not stay open into the next step.
    bool closed = !dialog.IsLoaded();
    if (!closed) dialog.cmdCancel.Press();
    return closed;
  }
};

// The body holds a 0x11 of its own to prove that a lock byte among the records neither ends the
// head nor gets lost in the rewrite.
TEST_F(PassChangeTest, LockingAnUnlockedMailboxKeepsItsMessages) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a", "", "inner \x11 byte")), 1);
  std::string before = ReadFileBytes(Path());
  ASSERT_EQ(before[0], '\x05');
  {
    // With no lock there is no old password to ask for, so that box is disabled. Cancel is the
    // default button too, so Enter does not set a password by accident.
    frmPassChange dialog;
    dialog.Load();
    EXPECT_EQ(dialog.Caption(), "Protect Mailbox");
    EXPECT_FALSE(dialog.txtOld.Enabled());
    EXPECT_EQ(dialog.txtOld.BackColor(), 0);
    EXPECT_TRUE(dialog.cmdCancel.Default());
    EXPECT_TRUE(dialog.cmdCancel.Cancel());
  }
  EXPECT_TRUE(Submit("", "Lock1", "Lock1"));
  std::string after = ReadFileBytes(Path());
  MailboxLockInfo lock = ReadMailboxLock(after);
  ASSERT_TRUE(lock.locked);
  EXPECT_EQ(after.substr(lock.bodyStart), before + "\r\n");
  // Opening now asks; the other letter case fails and asks again.
  prompter.ExpectModal([](platform::ui::Form& f) {
    auto& d = dynamic_cast<frmPassword&>(f);
    d.txtPass.SetText("lock1");
    d.cmdOK.Press();
  });
  prompter.ExpectModal([](platform::ui::Form& f) {
    auto& d = dynamic_cast<frmPassword&>(f);
    d.txtPass.SetText("Lock1");
    d.cmdOK.Press();
  });
  MessageRecord m;
  ASSERT_TRUE(LoadMessage(1, 0, m, false));
  EXPECT_EQ(m.Body, "inner \x11 byte");
  ASSERT_TRUE(LoadMessage(1, 0, m, false));  // no more questions
}

// The clear-text head must be replaced, not wrapped: after the new head come the records directly,
// with no trace of the old one between them.
TEST_F(PassChangeTest, ChangingAClearTextHeadWritesTheVerifierForm) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a")), 1);
  std::string records = ReadFileBytes(Path());
  WriteFileBytes(Path(), "\x11old\x11" + records);
  EXPECT_TRUE(Submit("old", "new", "new"));
  std::string after = ReadFileBytes(Path());
  MailboxLockInfo lock = ReadMailboxLock(after);
  ASSERT_TRUE(lock.locked);
  EXPECT_EQ(lock.value.compare(0, 6, "$ovk1$"), 0);
  EXPECT_EQ(after.substr(lock.bodyStart), records + "\r\n");
  EXPECT_TRUE(MailboxLockMatches(lock, "new"));
  EXPECT_FALSE(MailboxLockMatches(lock, "old"));
  MessageRecord m;
  prompter.ExpectModal([](platform::ui::Form& f) {
    auto& d = dynamic_cast<frmPassword&>(f);
    d.txtPass.SetText("new");
    d.cmdOK.Press();
  });
  EXPECT_TRUE(LoadMessage(1, 0, m, false));
}

// The password is set and taken off again while a second process stores into the mailbox: each
// rewrite holds the mailbox's lock, so every message the other was told is stored is there whole.
TEST_F(PassChangeTest, AChangeBesideASecondProcessStoringLosesNothingOfIt) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("first", "first")), 1);
  // The child returns its number of failures as its exit status, which keeps only eight bits. Keep
  // this at 255 or below, or 256 failures would read as none.
  constexpr int kOthers = 120;
  // Output still buffered at the fork would be copied into the child and could be printed twice.
  std::fflush(nullptr);
  const pid_t other = ::fork();
  if (other == 0) {
    int failed = 0;
    for (int i = 0; i < kOthers; ++i)
      failed += StoreMessage(1, OrvaneMsgIO::kNewMessage,
                             SampleMessage("other " + std::to_string(i), "other" + std::to_string(i), "Its body")) == 1
                    ? 0
                    : 1;
    // Leaves without running the parent's test teardown or exit handlers in the child.
    _exit(failed);
  }
  // Each round locks and then unlocks, eight rewrites in all, and ends unlocked so that the loads
  // below need no password.
  for (int round = 0; round < 4; ++round) {
    EXPECT_TRUE(Submit("", "pw", "pw")) << round;
    EXPECT_TRUE(Submit("pw", "", "")) << round;
  }
  const std::optional<int> status = WaitForChild(other, std::chrono::seconds(60));
  ASSERT_TRUE(status && WIFEXITED(*status));
  EXPECT_EQ(WEXITSTATUS(*status), 0);
  // The child changed the files behind this process, so what it remembers of the mailbox is
  // dropped before counting.
  OrvaneMsgIO::ForgetStoreState();
  const long count = GetMessageCount(1);
  EXPECT_EQ(count, kOthers + 1);
  std::set<std::string> found;
  for (long i = 0; i < count; ++i) {
    MessageRecord m;
    ASSERT_TRUE(LoadMessage(1, i, m, false)) << i;
    const std::string uidl = GetMessageUidl(i, 1);
    if (uidl != "first") {
      EXPECT_EQ(m.Body, "Its body") << uidl;
    }
    found.insert(uidl);
  }
  // The set hides duplicates, so each id is looked up by name; the count alone could balance a
  // lost message against a doubled one.
  for (int i = 0; i < kOthers; ++i) EXPECT_EQ(found.count("other" + std::to_string(i)), 1u) << i;
}

// A correct old password with both new boxes empty means take the lock off. No prompt is queued
// for the load, as the file opens without one.
TEST_F(PassChangeTest, RemovingTheLock) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a")), 1);
  std::string records = ReadFileBytes(Path());
  WriteFileBytes(Path(), MakeMailboxLock("pw", 1000) + records);
  EXPECT_TRUE(Submit("pw", "", ""));
  EXPECT_EQ(ReadFileBytes(Path()), records + "\r\n");
  MessageRecord m;
  EXPECT_TRUE(LoadMessage(1, 0, m, false));
}

TEST_F(PassChangeTest, MessagesAndTheirOrder) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a")), 1);
  std::string records = ReadFileBytes(Path());
  // Unlocked, both empty: closes, file unchanged.
  EXPECT_TRUE(Submit("", "", ""));
  // No CRLF is added here, which shows that the file was not rewritten at all.
  EXPECT_EQ(ReadFileBytes(Path()), records);
  prompter.ExpectMsgBox("Passwords don't match", vbOK);
  EXPECT_FALSE(Submit("", "a", "b"));
  EXPECT_EQ(ReadFileBytes(Path()), records);
  // Locked: a wrong old password is reported before a mismatch.
  std::string locked = MakeMailboxLock("pw", 1000) + records;
  WriteFileBytes(Path(), locked);
  // This entry has both faults, a wrong old password and a mismatch, yet only the first may be
  // reported. The mismatch text also differs between a locked and an unlocked mailbox.
  prompter.ExpectMsgBox("Password Incorrect", vbOK);
  EXPECT_FALSE(Submit("wrong", "a", "b"));
  prompter.ExpectMsgBox("Passwords Mismatch", vbOK);
  EXPECT_FALSE(Submit("pw", "a", "b"));
  EXPECT_EQ(ReadFileBytes(Path()), locked);
  // One box for each refusal; the empty entry that closed the dialog showed none.
  EXPECT_EQ(prompter.Prompts().size(), 3u);
}

// With no records to carry over, the rewrite still adds its closing CRLF, so the body after the
// head is that line end and nothing more.
TEST_F(PassChangeTest, MissingFileGetsTheHeadAlone) {
  EXPECT_TRUE(Submit("", "pw", "pw"));
  std::string after = ReadFileBytes(Path());
  MailboxLockInfo lock = ReadMailboxLock(after);
  ASSERT_TRUE(lock.locked);
  EXPECT_EQ(after.substr(lock.bodyStart), "\r\n");
}

}  // namespace
