// The message list's commands: opening, the popup, Delete Selected, View Header and Message
// Info, the marks, Copy and Move (with a failing store and with an encrypted message).
#include <gtest/gtest.h>

#include "viewer/frmDisp.h"

#include <sys/stat.h>

#include "MessageListFixture.h"
#include "composer/FullDisk.h"
#include "composer/frmDecrypt.h"
#include "composer/frmEncrypt.h"
#include "core/TextRoutines.h"
#include "platform/files/Files.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Units.h"

namespace ui = platform::ui;
using namespace platform::dialogs;

namespace {

// Each test stores messages in a mailbox, builds the main window's list from them, selects rows by
// key and calls a menu or mouse handler directly, as the window would on a click. The outcome is
// then read back from several sides: the index file, the raw message file, the rows, the caption
// and the prompts shown. Answers to message boxes and modal forms are queued on the prompter
// before the command that raises them. Rows are keyed by message number, and commands that remove
// messages renumber the rest, so a later selection in the same test refers to the new numbers.
class ListCommands : public orvane::test::MessageListTest {
 protected:
  // Mailbox 1 holding messages "m0" ... "m<n-1>", shown and listed.
  frmMain& WithMessages(int n, const std::vector<std::string>& statuses = {}) {
    // A status list shorter than n leaves the remaining messages unread: three messages with {"R"}
    // become R, U, U.
    for (int i = 0; i < n; ++i)
      AddMessage(1, "m" + std::to_string(i), i < int(statuses.size()) ? statuses[i] : "U");
    // Showing only selects the account; without the refresh there would be no rows for Select to
    // find by key.
    frmMain& f = Showing(1);
    f.RefreshMessageList();
    return f;
  }
  // The raw bytes show what is really on disk, including text that no index record refers to any
  // more.
  static std::string Bytes(const std::string& path) { return orvane::test::ReadFileBytes(path); }
};

// Two rows that are not neighbours show that numbers do not slip while deleting: removing 1 and
// then 3 from the shortened list would take m4 instead of m3.
TEST_F(ListCommands, DeleteRowsOneAndThreeOfFive) {
  frmMain& f = WithMessages(5);
  Select(f, {1, 3});
  prompter.ExpectMsgBox("Delete selected message?", vbOK);
  f.mnuDelete_Click();
  // The low three bits of a message box style hold the button set; masking with 7 keeps icon or
  // default button flags out of the comparison.
  EXPECT_EQ(prompter.Prompts().back().Style & 7, vbOKCancel);
  EXPECT_EQ(StoredSubjects(1), (std::vector<std::string>{"m0", "m2", "m4"}));
  // Looking up MSG0, MSG1 and MSG2 also proves that the keys were dealt again without gaps. Had
  // the old keys stayed, MSG1 would be missing and the helper would return "?" in its place.
  EXPECT_EQ(SubjectsByKey(f), (std::vector<std::string>{"m0", "m2", "m4"}));
  EXPECT_EQ(f.Caption(), "You have 3 messages. You have 3 new messages.");
  // The texts went with their records.
  std::string box = Bytes(MailboxFilePath(1, 2));
  EXPECT_EQ(box.find("Subject: m1"), std::string::npos);
  EXPECT_EQ(box.find("Subject: m3"), std::string::npos);
  EXPECT_NE(box.find("Subject: m4"), std::string::npos);

  // Cancel deletes nothing; an empty selection deletes nothing but still rebuilds.
  Select(f, {0});
  // The popup's Delete is used here, so both menu entries are seen to ask first.
  prompter.ExpectMsgBox(vbCancel);
  f.mnuRgtDel_Click();
  EXPECT_EQ(StoredSubjects(1).size(), 3u);
  Select(f, {});
  prompter.ExpectMsgBox(vbOK);
  // The caption is overwritten so that the counts can only come back through a rebuild; otherwise
  // the last check would pass on the old text.
  f.SetCaption("status text");
  f.mnuDelete_Click();
  EXPECT_EQ(StoredSubjects(1).size(), 3u);
  EXPECT_EQ(f.Caption(), "You have 3 messages. You have 3 new messages.");
}

TEST_F(ListCommands, MoveRowsZeroAndTwo) {
  AddMessage(2, "already there", "R");
  // Messages 0 and 2 start out read on purpose: finding them as "U" in the target shows that a
  // move sets the status anew instead of carrying it over.
  frmMain& f = WithMessages(5, {"R", "U", "R", "U", "U"});
  Select(f, {0, 2});
  // Item 0 of the target menu is permanent, so an account's item is its number plus one.
  f.mnuRgtSep2_Click(3);  // item 3: account 2
  EXPECT_EQ(StoredSubjects(1), (std::vector<std::string>{"m1", "m3", "m4"}));
  EXPECT_EQ(SubjectsByKey(f), (std::vector<std::string>{"m1", "m3", "m4"}));
  EXPECT_EQ(StoredSubjects(2), (std::vector<std::string>{"already there", "m0", "m2"}));
  auto target = OrvaneMsgIO::ReadAllEmailInfo(2);
  EXPECT_EQ(target.Records[1].Status, "U");
  EXPECT_EQ(target.Records[2].Status, "U");
  EXPECT_EQ(target.Records[1].Uidl, "");
  MessageRecord moved;
  // Message numbers count from zero, so number 2 is the third record, m2, placed behind the
  // message that was already there and m0.
  ASSERT_TRUE(LoadMessage(2, 2, moved, false));
  EXPECT_EQ(moved.Body, "Hello\r\n");
  EXPECT_EQ(moved.From, "Ann <ann@example.com>");
  // The progress bar must be back at zero once the move is over.
  EXPECT_EQ(f.Bar.Value(), 0);
  EXPECT_TRUE(prompter.Prompts().empty());

  // The Actions menu's Move does the same.
  Select(f, {2});
  // The first move left m1, m3 and m4 as rows 0 to 2, so row 2 is now m4.
  f.mnuSep3_Click(3);
  EXPECT_EQ(StoredSubjects(1), (std::vector<std::string>{"m1", "m3"}));
  EXPECT_EQ(StoredSubjects(2).back(), "m4");
}

TEST_F(ListCommands, MoveWithAFailingStoreKeepsTheSource) {
  frmMain& f = WithMessages(3);
  // The snapshot is taken after the messages are stored and before the move, so any later
  // difference in the file comes from the failed command.
  const std::string box = Bytes(MailboxFilePath(1, 2));
  // The target's index cannot be written: a folder stands where the file would be.
  ASSERT_EQ(::mkdir(MailboxFilePath(2, 1).c_str(), 0700), 0);
  Select(f, {0, 2});
  // One answer is queued for two failing messages, because the failures are gathered into a single
  // report.
  prompter.ExpectMsgBox(vbOK);
  f.mnuRgtSep2_Click(3);
  ASSERT_EQ(prompter.Prompts().size(), 1u);
  EXPECT_EQ(prompter.Prompts()[0].Text, "2 messages could not be stored in the mailbox Work. They were left where they were.");
  // Byte for byte where they were; loading them marked them read, nothing else.
  EXPECT_EQ(StoredSubjects(1), (std::vector<std::string>{"m0", "m1", "m2"}));
  // Statuses are kept in the index, not in the message file, which is why this file can stay
  // identical although two messages become read.
  EXPECT_EQ(Bytes(MailboxFilePath(1, 2)), box);
  auto records = OrvaneMsgIO::ReadAllEmailInfo(1).Records;
  // Messages 0 and 2 were loaded for the move and so count as read; message 1 was not selected and
  // keeps its status.
  EXPECT_EQ(records[0].Status, "R");
  EXPECT_EQ(records[1].Status, "U");
  EXPECT_EQ(records[2].Status, "R");
  MessageRecord m;
  // Loading the last message checks that the index still points at the right text, which a
  // half-done removal would have upset.
  EXPECT_TRUE(LoadMessage(1, 2, m, false));
  EXPECT_EQ(m.Subject, "m2");
  // The target's message file holds nothing of them (it may not even exist).
  if (platform::files::FileExists(MailboxFilePath(2, 2)))
    EXPECT_EQ(Bytes(MailboxFilePath(2, 2)).find("Subject: m"), std::string::npos);

  // Copy says so too.
  Select(f, {1});
  prompter.ExpectMsgBox(vbOK);
  f.mnuRgtSep1_Click(3);
  // The singular wording is used for one message, and nothing is said about leaving it in place,
  // since a copy does not remove its source.
  EXPECT_EQ(prompter.Prompts().back().Text, "One message could not be stored in the mailbox Work.");
}

TEST_F(ListCommands, CopyOfAnEncryptedMessageCopiesTheStoredText) {
  // Encrypted as the compose window stores it.
  prompter.ExpectModal([](ui::Form& form) {
    // A cast to a reference throws if some other form comes up, so a wrong dialog fails the test
    // at once.
    auto& d = dynamic_cast<frmEncrypt&>(form);
    d.txtPassword.SetText("correct horse");
    d.txtConfirm.SetText("correct horse");
    d.cmdOK.Press();
  });
  std::string entity = "Content-Type: text/plain\r\n\r\nThe eagle lands at dawn.\r\n";
  std::string crypt = OrvaneEncryption::EncryptMessage(entity);
  ASSERT_FALSE(crypt.empty());
  // The encrypted text is a header block, a blank line and a body. It is split at the first blank
  // line, and adding 4 skips the two line ends between the parts.
  std::size_t sep = crypt.find("\r\n\r\n");
  // The encryption's own header lines join the message's header, so that the stored message can be
  // recognised as encrypted when it is loaded.
  std::string header = "From: a@b\r\nSubject: secret\r\n" + crypt.substr(0, sep);
  MessageRecord m = ParseHeaderBlock(header);
  m.Body = crypt.substr(sep + 4);
  ASSERT_EQ(StoreMessage(1, 0, m), 1);
  frmMain& f = Showing(1);
  f.RefreshMessageList();
  // Encrypting used a prompt of its own; clearing the record lets the next check speak for the
  // copy alone.
  prompter.Clear();

  Select(f, {0});
  f.mnuSep2_Click(3);  // Actions menu: copy to account 2
  EXPECT_TRUE(prompter.Prompts().empty()) << "a copy asked for a password";
  std::string copied = Bytes(MailboxFilePath(2, 2));
  // The encrypted body must arrive unchanged, and the plain text must not appear in the target
  // file. A copy that went through decryption would fail both checks.
  EXPECT_NE(copied.find(m.Body), std::string::npos);
  EXPECT_EQ(copied.find("eagle"), std::string::npos);
  EXPECT_EQ(StoredSubjects(1), (std::vector<std::string>{"secret"}));  // a copy keeps the source

  // Only now is a password form expected: loading the copy asks for it, and the same password has
  // to open it.
  prompter.ExpectModal([](ui::Form& form) {
    auto& d = dynamic_cast<frmDecrypt&>(form);
    d.txtPassword.SetText("correct horse");
    d.cmdOK.Press();
  });
  MessageRecord opened;
  ASSERT_TRUE(LoadMessage(2, 0, opened, false));
  // The body comes back without the Content-Type line that was encrypted along with it.
  EXPECT_EQ(opened.Body, "The eagle lands at dawn.\r\n");
}

TEST_F(ListCommands, CopyIntoTheShownMailboxAddsRowsAtItsEnd) {
  frmMain& f = WithMessages(2, {"R", "R"});
  Select(f, {0, 1});
  // Source and target are the same mailbox here, so it grows while being copied from; exactly the
  // two selected messages may be added.
  f.mnuRgtSep1_Click(2);  // account 1, the one shown
  EXPECT_EQ(StoredSubjects(1), (std::vector<std::string>{"m0", "m1", "m0", "m1"}));
  EXPECT_EQ(SubjectsByKey(f), (std::vector<std::string>{"m0", "m1", "m0", "m1"}));
  // MSG3 is the copy of m1. Both originals are read and both copies arrive unread, hence two new
  // messages among four.
  EXPECT_EQ(f.lstEmails.ListItems()("MSG3").SubItems(1), "U");
  EXPECT_EQ(f.Caption(), "You have 4 messages. You have 2 new messages.");
}

TEST_F(ListCommands, Marks) {
  frmMain& f = WithMessages(4, {"R", "U", "Q", "R"});
  // The caption claims no new messages although row 1 is unread. Marking row 0 then gives 1 and
  // not 2, so a mark adjusts the count shown instead of counting the rows again.
  f.SetCaption("You have 4 messages. You have no new messages.");
  Select(f, {0});
  f.mnuRgtUnr_Click();
  EXPECT_EQ(f.Caption(), "You have 4 messages. You have 1 new messages.");
  EXPECT_EQ(f.lstEmails.ListItems()("MSG0").SubItems(1), "U");
  EXPECT_EQ(f.lstEmails.ListItems()("MSG0").SmallIcon(), "New");
  EXPECT_EQ(GetMessageStatus(0, 1), "U");
  EXPECT_EQ(TrayIconIndex, 12);

  // Read/Unqueued: a "U" row counts down, a "Q" row only changes its status and icon.
  Select(f, {1, 2, 3});
  f.mnuRgtMarkRead_Click();
  EXPECT_EQ(f.Caption(), "You have 4 messages. You have no new messages.");
  EXPECT_EQ(TrayIconIndex, 13);
  EXPECT_EQ(TrayIconData.Tip, "You have no unread messages.");
  for (int i : {1, 2}) {
    EXPECT_EQ(f.lstEmails.ListItems()("MSG" + std::to_string(i)).SubItems(1), "R");
    EXPECT_EQ(f.lstEmails.ListItems()("MSG" + std::to_string(i)).SmallIcon(), "Old");
    EXPECT_EQ(GetMessageStatus(i, 1), "R");
  }
  // Row 0 is still unread while the count already stands at zero; marking it read must not take
  // the count below that.
  Select(f, {0});
  f.mnuRgtMarkRead_Click();
  EXPECT_EQ(f.Caption(), "You have 4 messages. You have no new messages.");

  // Queued changes the status alone.
  Select(f, {0, 3});
  f.mnuRgtQueue_Click();
  EXPECT_EQ(GetMessageStatus(3, 1), "Q");
  EXPECT_EQ(f.lstEmails.ListItems()("MSG3").SubItems(1), "Q");
  EXPECT_EQ(f.lstEmails.ListItems()("MSG3").SmallIcon(), "Old");
  EXPECT_EQ(f.Caption(), "You have 4 messages. You have no new messages.");
  // A queued row marked unread becomes an unread one.
  Select(f, {3});
  f.mnuRgtUnr_Click();
  // Going from "Q" to "U" raises the count from 0 to 1, just as going from "R" does.
  EXPECT_EQ(GetMessageStatus(3, 1), "U");
  EXPECT_EQ(f.Caption(), "You have 4 messages. You have 1 new messages.");
}

// A mark the disk refuses is not shown as made: the row, the counts and the index keep what
// they had, and the user hears of it once.
TEST_F(ListCommands, AMarkThatCannotBeWrittenLeavesTheRowAsItWas) {
  frmMain& f = WithMessages(3, {"U", "R", "R"});
  f.SetCaption("You have 3 messages. You have 1 new messages.");
  struct Case {
    const char* what;
    std::vector<int> rows;
    void (frmMain::*command)();
  };
  // Every row listed has a status other than the one its command sets, so each command has
  // something to write and can fail.
  const Case cases[] = {
      {"read", {0}, &frmMain::mnuRgtMarkRead_Click},
      {"unread", {1, 2}, &frmMain::mnuRgtUnr_Click},
      {"queued", {1}, &frmMain::mnuRgtQueue_Click},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Select(f, c.rows);
    prompter.ExpectMsgBox(vbOK);
    {
      // The full disk lasts only for this block and ends before the checks below read the index.
      orvane::test::FullDisk full(16);
      (f.*c.command)();
    }
    // The same checks serve all cases, because a refused mark leaves the starting state for the
    // next one.
    EXPECT_EQ(f.Caption(), "You have 3 messages. You have 1 new messages.");
    EXPECT_EQ(GetMessageStatus(0, 1), "U");
    EXPECT_EQ(f.lstEmails.ListItems()("MSG0").SubItems(1), "U");
    for (int i : {1, 2}) {
      EXPECT_EQ(GetMessageStatus(i, 1), "R");
      EXPECT_EQ(f.lstEmails.ListItems()("MSG" + std::to_string(i)).SubItems(1), "R");
    }
  }
  // Three commands give three prompts, although the second fails for two rows. Prompt 1 belongs to
  // that command and therefore names two messages.
  ASSERT_EQ(prompter.Prompts().size(), 3u);
  EXPECT_EQ(prompter.Prompts()[1].Text,
            "2 messages' marks could not be written to the mailbox (the disk reported an error); they keep the "
            "marks they had.");
}

TEST_F(ListCommands, ViewHeaderAndMessageInfo) {
  frmMain& f = WithMessages(2);
  // Row 1 is selected before row 0, yet message 0 is shown: the position in the list decides, not
  // the order of selecting.
  Select(f, {1, 0});
  prompter.ExpectMsgBox(vbOK).ExpectMsgBox(vbOK);
  f.mnuRgtHead_Click();
  f.mnuRgtInfo_Click();
  ASSERT_EQ(prompter.Prompts().size(), 2u);
  // Searching backwards from position 0 can match only at the start, so this tests that the text
  // begins with the From line.
  EXPECT_EQ(prompter.Prompts()[0].Text.rfind("From: Ann <ann@example.com>\r\n", 0), 0u);
  EXPECT_NE(prompter.Prompts()[0].Text.find("Subject: m0"), std::string::npos);
  EXPECT_EQ(prompter.Prompts()[0].Style & 7, vbOKOnly);
  // Empty fields keep their lines. The length is that of the body: "Hello" and its line end make 7
  // bytes.
  EXPECT_EQ(prompter.Prompts()[1].Text,
            "To: bob@example.com\r\nFrom: Ann <ann@example.com>\r\nSubject: m0\r\nTime: Tue, 25 Dec 2001 10:15:00 "
            "-0500\r\nReply to: \r\nUIDL: \r\nLength: 7 bytes");
  EXPECT_EQ(GetMessageStatus(0, 1), "R");  // the first selected message became read
  EXPECT_EQ(GetMessageStatus(1, 1), "U");
  Select(f, {});
  f.mnuRgtHead_Click();  // nothing selected: nothing shown
  EXPECT_EQ(prompter.Prompts().size(), 2u);
}

TEST_F(ListCommands, OpeningByReleaseOrDoubleClick) {
  frmMain& f = WithMessages(3);
  // Two rows are selected in every case, so a gesture that opens messages opens two viewers and
  // any other opens none. With "1" a left release opens, with "0" a double click does.
  struct Case {
    const char* mlOC;
    int button;
    bool dbl;
    int opened;
  } cases[] = {{"missing", ui::vbLeftButton, false, 2}, {"1", ui::vbLeftButton, false, 2},
               {"1", ui::vbRightButton, false, 0}, {"1", ui::vbLeftButton, true, 0},
               {"0", ui::vbLeftButton, false, 0},  {"0", ui::vbLeftButton, true, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.mlOC) + " " + std::to_string(c.button) + (c.dbl ? " double" : ""));
    // The case without a setting has to come first, because a value stored by one case stays for
    // those after it. It behaves like "1".
    if (std::string(c.mlOC) != "missing") Store("mlOC", c.mlOC);
    Select(f, {0, 2});
    popups.clear();
    auto viewers = [] {
      int n = 0;
      for (ui::Form* w : ui::Form::LoadedForms()) n += dynamic_cast<frmDisp*>(w) != nullptr;
      return n;
    };
    // Viewers from earlier cases may still be loaded, so only the difference is compared.
    const int before = viewers();
    if (c.dbl) f.lstEmails_DblClick();
    else f.lstEmails_MouseUp(c.button, 0, 30, 45);
    EXPECT_EQ(viewers() - before, c.opened);
  }
  EXPECT_EQ(GetMessageStatus(0, 1), "R");
  // Row 1 was never selected, so opening its neighbours must leave it unread.
  EXPECT_EQ(GetMessageStatus(1, 1), "U");
}

TEST_F(ListCommands, PopupAndItsTargets) {
  frmMain& f = WithMessages(1);
  Select(f, {0});
  for (int account : {1, 0}) {
    SCOPED_TRACE(account);
    popups.clear();
    f.List1.SetListIndex(account);
    f.lstEmails_MouseUp(ui::vbRightButton, 0, 300, 150);
    ASSERT_EQ(popups.size(), 1u);
    EXPECT_EQ(popups[0].menu, &f.mnuMsgRght);
    // The popup's place is the sum of the window's, the list's and the pointer's positions plus a
    // fixed offset, all in twips, divided down to pixels.
    EXPECT_EQ(popups[0].x, (f.Left() + f.lstEmails.Left() + 300 + 100) / ui::TwipsPerPixelX());
    EXPECT_EQ(popups[0].y, (f.Top() + f.lstEmails.Top() + 150 + 600) / ui::TwipsPerPixelY());
    // Queueing is offered for account 0, the Outbox, and hidden for account 1.
    EXPECT_EQ(f.mnuQueue.Visible(), account == 0);
  }
  // Every account is a target, the selected one too; item 0 stays.
  for (ui::MenuArray* targets : {&f.mnuRgtSep1, &f.mnuRgtSep2}) {
    // Three accounts behind the permanent item 0 give indexes 0 to 3; item 3 is therefore account
    // 2.
    EXPECT_EQ(targets->Indexes(), (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ((*targets)[3].Caption(), " Work");
  }
  // An account fewer: the lists follow at the next release, and the Actions menu's when it opens.
  f.List1.RemoveItem(2);
  // Removing the account does not update the menus by itself. Each is rebuilt by its own event:
  // the popup's targets by a release over the list, the Actions menu's by opening that menu.
  f.lstEmails_MouseUp(ui::vbLeftButton, 0, 0, 0);
  EXPECT_EQ(f.mnuRgtSep1.Indexes(), (std::vector<int>{0, 1, 2}));
  f.mnuAct_Click();
  EXPECT_EQ(f.mnuSep2.Indexes(), (std::vector<int>{0, 1, 2}));
  EXPECT_EQ(f.mnuSep3[1].Caption(), " Outbox");
}

}  // namespace
