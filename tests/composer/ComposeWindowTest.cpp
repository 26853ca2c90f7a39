// The compose window driven through its controls' real events: load, activation, caption,
// resize, closing, the attachment list, dropped addresses and the rich-text controls.
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTextEdit>

#include "ComposerFixture.h"
#include "composer/AddressBookFile.h"
#include "composer/MessageEntity.h"
#include "platform/ui/Screen.h"

using orvane::test::ComposerTest;
using orvane::test::ReadFileBytes;
namespace ui = platform::ui;
namespace cc = platform::commctl;
using platform::dialogs::DialogAnswer;
using platform::dialogs::Prompter;
using platform::dialogs::vbCancel;
using platform::dialogs::vbNo;
using platform::dialogs::vbOK;
using platform::dialogs::vbYes;

namespace {

// Passed whole to ExpectMsgBox, so the closing tests state the wording as well as the answer.
const char* kCloseQuestion = "You haven't saved or sent this email, would you like to put it to your Outbox queue now?";

class ComposeWindowTest : public ComposerTest {
 protected:
  // Makes the window the active one, as a click on it would.
  static bool Activate(ui::Form& f) {
    f.SetFocus();
    // Gives the window up to three seconds to become active and returns false if it does not.
    // Callers assert the result, since the activation handling they test depends on it.
    return QTest::qWaitForWindowActive(f.Window(), 3000);
  }
  // Closes the window with its close box; true when it closed.
  static bool CloseBox(frmSend& f) {
    f.Window()->close();
    // Closing can be refused by an answer to the question, so the form's own loaded state decides,
    // not what close() returns.
    return !f.IsLoaded();
  }
  static bool Pressed(frmSend& f, const std::string& key) {
    return f.Toolbar1.Buttons()(key).Value() == cc::tbrPressed;
  }
  // Gives the Qt list behind lstAttach, whose viewport takes the drops and mouse clicks.
  static QListWidget* AttachList(frmSend& f) { return static_cast<QListWidget*>(f.lstAttach.Widget()); }
};

TEST_F(ComposeWindowTest, AWindowLeftEmptyClosesWithoutAQuestionAndKeepsItsPlace) {
  frmSend& f = NewCompose();
  // Moving the window is not a change to the message, so closing still asks nothing. The order is
  // left, top, width, height.
  f.Move(1200, 900, 7380, 6360);
  EXPECT_EQ(f.Attachments, "--=====================806638704==_0--");
  EXPECT_EQ(f.Caption(), "");
  EXPECT_TRUE(CloseBox(f));
  EXPECT_TRUE(prompter.Prompts().empty());
  // The place is stored when the window closes, and the next one reads it when it is created.
  EXPECT_EQ(GetRegSetting("SPosL"), "1200");
  EXPECT_EQ(GetRegSetting("SPosT"), "900");
  // The next window opens there.
  frmSend& g = NewCompose();
  EXPECT_EQ(g.Left(), 1200);
  EXPECT_EQ(g.Top(), 900);
}

TEST_F(ComposeWindowTest, TheOptionFlagsSwitchOnSignatureAndRichTextForNewWindows) {
  // The two option strings differ only in their seventh and tenth characters, so those two carry
  // the signature and rich-text switches tested here. They are set before the window is created.
  SaveRegSetting("Opt", "1000001011");
  frmSend& on = NewCompose();
  EXPECT_TRUE(Pressed(on, "Sig"));
  EXPECT_TRUE(on.mnuSig.Checked());
  EXPECT_TRUE(on.cboSig.Enabled());
  EXPECT_TRUE(Pressed(on, "RTF"));
  EXPECT_TRUE(on.mnuRTF.Checked());
  for (ui::Control* c : std::initializer_list<ui::Control*>{&on.cboFonts, &on.Text1, &on.lblFont, &on.lblSize})
    EXPECT_TRUE(c->Visible()) << c->Name;
  SaveRegSetting("Opt", "1000000010");
  frmSend& off = NewCompose();
  EXPECT_FALSE(Pressed(off, "Sig"));
  EXPECT_FALSE(Pressed(off, "RTF"));
  EXPECT_FALSE(off.mnuRTF.Checked());
  for (ui::Control* c : std::initializer_list<ui::Control*>{&off.cboFonts, &off.Text1, &off.lblFont, &off.lblSize})
    EXPECT_FALSE(c->Visible()) << c->Name;
}

TEST_F(ComposeWindowTest, TheFontBoxListsTheAppearanceFontFirst) {
  std::vector<std::string> fonts = ui::Screen.FontList();
  ASSERT_FALSE(fonts.empty());
  // Takes the last font, so on a system with several fonts it cannot be first merely through the
  // order of the list.
  std::string chosen = fonts.back();
  SaveRegSetting("FontName", chosen);
  frmSend& f = NewCompose();
  // The count equals the screen's fonts: the chosen one is moved to the front, not listed twice.
  ASSERT_EQ(f.cboFonts.ListCount(), int(fonts.size()));
  EXPECT_EQ(f.cboFonts.List(0), chosen);
  EXPECT_EQ(f.cboFonts.ListIndex(), 0);
  EXPECT_EQ(f.txtRecv.SelFontName(), chosen);
}

TEST_F(ComposeWindowTest, ActivationListsNicknamesAndSignaturesAndKeepsTheChoice) {
  AddressBookEntry ann;
  ann.Nick = "ann";
  ann.Email = "ann@example.org";
  WriteAddressBookEntry(0, ann);
  // "NSig" is the number of signatures, and "Sig0" upwards hold their names. "DefSig1" holds a row
  // counted from 0, so 1 means "Work".
  SaveRegSetting("NSig", "2");
  SaveRegSetting("Sig0", "Standard");
  SaveRegSetting("Sig1", "Work");
  SaveRegSetting("DefSig1", "1");
  frmSend& f = NewCompose();
  // Typed before activation, because filling the nickname list must not wipe the text of the box
  // above it.
  Type(ToEdit(f), "bob@example.org");
  ASSERT_TRUE(Activate(f));
  EXPECT_EQ(f.txtTo.ListCount(), 1);
  EXPECT_EQ(f.txtTo.List(0), "ann");
  EXPECT_EQ(f.txtTo.Text(), "bob@example.org");  // what was typed stays
  EXPECT_EQ(f.cboSig.ListCount(), 2);
  EXPECT_EQ(f.cboSig.ListIndex(), 1);  // "DefSig1"
  // The user picks the first; a later activation keeps it although the list grew.
  f.cboSig.SetListIndex(0);
  SaveRegSetting("NSig", "3");
  SaveRegSetting("Sig2", "Home");
  // A second window has to become active in between: only a change of the active window gives the
  // first one another activation.
  frmSend& other = NewCompose("0");
  ASSERT_TRUE(Activate(other));
  EXPECT_EQ(other.cboSig.ListIndex(), 0);  // "DefSig0" missing: the first
  ASSERT_TRUE(Activate(f));
  EXPECT_EQ(f.cboSig.ListCount(), 3);
  EXPECT_EQ(f.cboSig.ListIndex(), 0);
  // A choice beyond a list that has become shorter leaves nothing selected.
  f.cboSig.SetListIndex(2);
  SaveRegSetting("NSig", "1");
  // The first window is still the active one here, so it must lose that state before it can be
  // activated again.
  ASSERT_TRUE(Activate(other));
  ASSERT_TRUE(Activate(f));
  EXPECT_EQ(f.cboSig.ListCount(), 1);
  EXPECT_EQ(f.cboSig.ListIndex(), -1);
  EXPECT_FALSE(MainWindowActive);
}

// No signature is stored beforehand, so the first activation writes both the name and the count,
// then lists and selects the entry it made.
TEST_F(ComposeWindowTest, AFirstActivationWritesTheStandardSignature) {
  frmSend& f = NewCompose();
  ASSERT_TRUE(Activate(f));
  EXPECT_EQ(GetRegSetting("Sig0"), "Standard");
  EXPECT_EQ(GetRegSetting("NSig"), "1");
  EXPECT_EQ(f.cboSig.ListCount(), 1);
  EXPECT_EQ(f.cboSig.ListIndex(), 0);
}

// The caption is the subject, a comma and the recipients. An empty part is left out together with
// the comma, as the four steps show by filling and then clearing each box.
TEST_F(ComposeWindowTest, TheCaptionFollowsSubjectAndRecipients) {
  frmSend& f = NewCompose();
  Type(ToEdit(f), "ann@example.org");
  EXPECT_EQ(f.Caption(), "ann@example.org");
  Type(f.txtSubject.Widget(), "Hello");
  EXPECT_EQ(f.Caption(), "Hello, ann@example.org");
  Erase(ToEdit(f));
  EXPECT_EQ(f.Caption(), "Hello");
  Erase(static_cast<QLineEdit*>(f.txtSubject.Widget()));
  EXPECT_EQ(f.Caption(), "");
}

TEST_F(ComposeWindowTest, ResizingBelowTheMinimumSnapsBack) {
  frmSend& f = NewCompose();
  int tx = ui::TwipsPerPixelX(), ty = ui::TwipsPerPixelY();
  // Qt sizes are in pixels and the form's in twips, hence the division. Both values are below the
  // minimum of 6500 by 3000.
  f.Window()->resize(5000 / tx, 2000 / ty);
  QCoreApplication::processEvents();
  EXPECT_EQ(f.Width(), 6500);
  EXPECT_EQ(f.Height(), 3000);
  // The message box fills the form less fixed margins: 6500 - 105 = 6395 wide and 3000 - 2595 =
  // 405 high.
  EXPECT_EQ(f.txtRecv.Width(), 6500 - 105);
  EXPECT_EQ(f.txtRecv.Height(), 3000 - 2595);
  f.Window()->resize(9000 / tx, 8000 / ty);
  QCoreApplication::processEvents();
  // Compared with the form's real size, not 9000 and 8000, because whole pixels may not give those
  // values back. At 15 twips a pixel, 8000 / 15 is 533, and 533 * 15 is 7995.
  EXPECT_EQ(f.txtRecv.Width(), f.Width() - 105);
  EXPECT_EQ(f.txtRecv.Height(), f.Height() - 2595);
}

TEST_F(ComposeWindowTest, CancelAtTheClosingQuestionKeepsEverything) {
  frmSend& f = NewCompose();
  f.Move(700, 800, 7380, 6360);
  // A subject alone is enough for the window to count as unsaved and ask.
  Type(f.txtSubject.Widget(), "Draft");
  prompter.ExpectMsgBox(kCloseQuestion, vbCancel);
  EXPECT_FALSE(CloseBox(f));
  EXPECT_EQ(f.txtSubject.Text(), "Draft");
  // The place is stored whatever the answer, even though the window stays open.
  EXPECT_EQ(GetRegSetting("SPosL"), "700");  // written all the same
  // After Cancel the window works on and asks again at the next close. No closes it and queues
  // nothing.
  prompter.ExpectMsgBox(kCloseQuestion, vbNo);
  EXPECT_TRUE(CloseBox(f));
  EXPECT_TRUE(SendQueue.empty());
}

TEST_F(ComposeWindowTest, YesAtTheClosingQuestionQueuesTheMessageInTheOutbox) {
  // Opens the main window first, since this test stores a message through the program and not just
  // a draft in the box.
  MainWindow();
  SendingSettings();
  frmSend& f = NewCompose();
  Type(ToEdit(f), "ann@example.org");
  Type(f.txtRecv.Edit(), "Draft text");
  prompter.ExpectMsgBox(kCloseQuestion, vbYes);
  EXPECT_TRUE(CloseBox(f));
  // The message lands in mailbox 0 with status "Q". SendQueue stays empty and no exchange starts,
  // so Yes stores the message but does not send it.
  EXPECT_EQ(GetMessageCount(0), 1);
  EXPECT_EQ(GetMessageStatus(0, 0), "Q");
  EXPECT_TRUE(SendQueue.empty());
  EXPECT_EQ(StandInCallCount("StartSmtpExchange"), 0);
}

TEST_F(ComposeWindowTest, YesThatStoresNothingKeepsTheWindowOpen) {
  MainWindow();
  SendingSettings();
  frmSend& f = NewCompose();
  // Text without an address is looked up as a nickname. The book has no such entry, so nothing can
  // be queued.
  Type(ToEdit(f), "nobody-in-the-book");
  prompter.ExpectMsgBox(kCloseQuestion, vbYes);
  // Second in the queue: the question comes first, then this message while the answer is being
  // carried out.
  prompter.ExpectMsgBox("Invalid Address Book ID, please re-enter ID.", vbOK);
  // Because nothing was stored, closing is called off, and the typed text stays for correction.
  EXPECT_FALSE(CloseBox(f));
  EXPECT_EQ(f.txtTo.Text(), "nobody-in-the-book");
  EXPECT_EQ(GetMessageCount(0), 0);
  // The question set store-only mode, and it stays.
  EXPECT_EQ(f.SendButton().ToolTipText(), "Q");
}

TEST_F(ComposeWindowTest, DroppedFilesAreAttachedInOrderAndListedNewestLast) {
  frmSend& f = NewCompose();
  std::string a = WriteFile("a.txt", "first\r\n");
  std::string b = WriteFile("b.gif", "GIF89a");
  ASSERT_TRUE(DropFiles(AttachList(f)->viewport(), {a, b}));
  EXPECT_EQ(f.lstAttach.ListCount(), 2);
  EXPECT_EQ(f.lstAttach.List(0), "a.txt");
  EXPECT_EQ(f.lstAttach.List(1), "b.gif");
  // A new part is put in front of the earlier ones, so this string runs newest first while the
  // list runs newest last. The closing boundary stays at the end.
  EXPECT_EQ(f.Attachments, AttachmentPart("b.gif", "GIF89a") + AttachmentPart("a.txt", "first\r\n") +
                               "--=====================806638704==_0--");
  // The label above the list takes files too; a drop without files attaches nothing.
  ASSERT_TRUE(DropFiles(f.Label4.Widget(), {a}));
  // Attaching the same file again adds another entry; names are not made unique.
  EXPECT_EQ(f.lstAttach.ListCount(), 3);
  DropText(AttachList(f)->viewport(), "just text");
  EXPECT_EQ(f.lstAttach.ListCount(), 3);
}

TEST_F(ComposeWindowTest, AFileThatCannotBeReadIsReportedAndNotAttached) {
  frmSend& f = NewCompose();
  std::string missing = files + "gone.pdf";
  // The message names the full path, and the answer is queued before the drop because the file is
  // read during it.
  prompter.ExpectMsgBox("The file \"" + missing + "\" could not be read, so it was not attached.", vbOK);
  DropFiles(AttachList(f)->viewport(), {missing});
  EXPECT_EQ(f.lstAttach.ListCount(), 0);
  // A failed read leaves no half-built part behind: the string is still the closing boundary
  // alone.
  EXPECT_EQ(f.Attachments, "--=====================806638704==_0--");
}

TEST_F(ComposeWindowTest, BackspaceRemovesTheSelectedAttachment) {
  frmSend& f = NewCompose();
  std::string one = WriteFile("same.txt", "one\r\n");
  ASSERT_TRUE(DropFiles(AttachList(f)->viewport(), {one}));
  std::string two = WriteFile("other.bin", "\x01\x02");
  ASSERT_TRUE(DropFiles(AttachList(f)->viewport(), {two}));
  // Changes the file on disk after it was attached. The first part keeps "one", so contents are
  // read at the drop, not later.
  WriteFile("same.txt", "two\r\n");
  ASSERT_TRUE(DropFiles(AttachList(f)->viewport(), {one}));
  ASSERT_TRUE(Activate(f));
  // The key goes to the application's focus widget, so the window must be active and the list
  // focused before each key press.
  f.lstAttach.SetFocus();
  // Either entry of the same name removes the newer part, and the selected entry.
  f.lstAttach.SetListIndex(0);
  // Row 0 is the older "same.txt", but the part is found by name. The newest stands first in the
  // string, so "two" is removed there while row 0 leaves the list. The older "one" remains under
  // the later row.
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  EXPECT_EQ(f.lstAttach.ListCount(), 2);
  EXPECT_EQ(f.lstAttach.List(0), "other.bin");
  EXPECT_EQ(f.lstAttach.List(1), "same.txt");
  EXPECT_EQ(f.Attachments, AttachmentPart("other.bin", "\x01\x02") + AttachmentPart("same.txt", "one\r\n") +
                               "--=====================806638704==_0--");
  // Other keys do nothing.
  f.lstAttach.SetListIndex(0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_A);
  EXPECT_EQ(f.lstAttach.ListCount(), 2);
  // The letter key left row 0 selected, so this removes "other.bin".
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  // Selected anew, as the removal took away the row that was selected.
  f.lstAttach.SetListIndex(0);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  EXPECT_EQ(f.lstAttach.ListCount(), 0);
  EXPECT_EQ(f.Attachments, "--=====================806638704==_0--");
}

TEST_F(ComposeWindowTest, APartThatIsNotThereAnyMoreShowsError) {
  frmSend& f = NewCompose();
  ASSERT_TRUE(DropFiles(AttachList(f)->viewport(), {WriteFile("a.txt", "x")}));
  // Empties the parts while the list still has its entry, so the name cannot be found.
  f.Attachments = "--=====================806638704==_0--";  // as a send plug-in may leave it
  ASSERT_TRUE(Activate(f));
  f.lstAttach.SetFocus();
  f.lstAttach.SetListIndex(0);
  prompter.ExpectMsgBox("Error", vbOK);
  QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
  // When no part matches, the list entry stays.
  EXPECT_EQ(f.lstAttach.ListCount(), 1);
}

TEST_F(ComposeWindowTest, TheAttachToolAndFlush) {
  frmSend& f = NewCompose();
  std::string path = WriteFile("report.htm", "<p>x</p>");
  DialogAnswer chosen;
  chosen.FileName = path;
  prompter.ExpectDialog(Prompter::DialogKind::Open, chosen);
  Click(f, "Attach");
  ASSERT_EQ(f.lstAttach.ListCount(), 1);
  EXPECT_EQ(prompter.Prompts().back().Filter, "All Files (*.*)|*.*");
  prompter.ExpectDialogCancel(Prompter::DialogKind::Open);
  // The menu item opens the same dialog as the tool. After Cancel the file chosen before must not
  // be attached a second time.
  Choose(f.mnuAttach);
  EXPECT_EQ(f.lstAttach.ListCount(), 1);
  // A double click on an entry shows the raw attachment text. It is passed by its present value,
  // which still holds the part.
  prompter.ExpectMsgBox(f.Attachments, vbOK);
  QTest::mouseDClick(AttachList(f)->viewport(), Qt::LeftButton, Qt::NoModifier,
                     AttachList(f)->visualItemRect(AttachList(f)->item(0)).center());
  Click(f, "Flush");
  EXPECT_EQ(f.lstAttach.ListCount(), 0);
  EXPECT_EQ(f.Attachments, "--=====================806638704==_0--");
  // Flushing an empty list gives the same closing boundary, not a second one.
  Click(f, "Flush");
  EXPECT_EQ(f.Attachments, "--=====================806638704==_0--");
}

TEST_F(ComposeWindowTest, DroppedAddressesAreAppendedToToAndCc) {
  frmSend& f = NewCompose();
  ASSERT_TRUE(DropText(ToEdit(f), "ann@example.org"));
  EXPECT_EQ(f.txtTo.Text(), "ann@example.org");
  ASSERT_TRUE(DropText(ToEdit(f), "bob@example.org"));
  // A separator is put in because the box already had text. The first drops into the empty To and
  // Cc boxes got none.
  EXPECT_EQ(f.txtTo.Text(), "ann@example.org, bob@example.org");
  ASSERT_TRUE(DropText(f.txtCC.Widget(), "carl@example.org"));
  EXPECT_EQ(f.txtCC.Text(), "carl@example.org");
  // With no subject, the caption is the To text alone; the Cc address does not appear in it.
  EXPECT_EQ(f.Caption(), "ann@example.org, bob@example.org");
}

TEST_F(ComposeWindowTest, RichTextAndSignatureToolsAndTheirMenuItems) {
  frmSend& f = NewCompose();
  Click(f, "RTF");
  EXPECT_TRUE(f.mnuRTF.Checked());
  EXPECT_TRUE(f.cboFonts.Visible());
  EXPECT_TRUE(f.Text1.Visible());
  // Switches off by the menu what the tool switched on, so both act on one state.
  Choose(f.mnuRTF);
  EXPECT_FALSE(Pressed(f, "RTF"));
  EXPECT_FALSE(f.mnuRTF.Checked());
  EXPECT_FALSE(f.lblFont.Visible());
  Click(f, "Sig");
  EXPECT_TRUE(f.mnuSig.Checked());
  EXPECT_TRUE(f.cboSig.Enabled());
  Click(f, "Sig");
  EXPECT_FALSE(f.mnuSig.Checked());
  EXPECT_FALSE(f.cboSig.Enabled());
  // The other way round: the menu item presses the button and enables the list.
  Choose(f.mnuSig);
  EXPECT_TRUE(Pressed(f, "Sig"));
  EXPECT_TRUE(f.cboSig.Enabled());
  Choose(f.mnuEncrypt);
  EXPECT_TRUE(f.mnuEncrypt.Checked());
  Choose(f.mnuEncrypt);
  EXPECT_FALSE(f.mnuEncrypt.Checked());
}

TEST_F(ComposeWindowTest, FontControlsFormatTheSelectionAndShowIt) {
  frmSend& f = NewCompose();
  Click(f, "RTF");
  Type(f.txtRecv.Edit(), "Hello world");
  f.txtRecv.SetSelStart(0);
  f.txtRecv.SetSelLength(5);
  ASSERT_GE(f.cboFonts.ListCount(), 1);
  int last = f.cboFonts.ListCount() - 1;
  auto* fonts = static_cast<QComboBox*>(f.cboFonts.Widget());
  // QComboBox does not emit activated when the index is set by code, so the signal a user's choice
  // would send is emitted on the next line.
  fonts->setCurrentIndex(last);
  fonts->activated(last);
  EXPECT_EQ(f.txtRecv.SelFontName(), f.cboFonts.List(last));
  auto* size = static_cast<QLineEdit*>(f.Text1.Widget());
  // Selects the old size, so the typed digits replace it and do not add to it.
  size->selectAll();
  Type(size, "14");
  EXPECT_EQ(f.txtRecv.SelFontSize(), 14.0);
  // Typed at the end, this makes "14x". Text that is not a number leaves the selection's size as
  // it was.
  Type(size, "x");  // "14x" is no size
  EXPECT_EQ(f.txtRecv.SelFontSize(), 14.0);
  Click(f, "Bold");
  EXPECT_EQ(f.txtRecv.SelBold(), true);
  Click(f, "Center");
  EXPECT_EQ(f.txtRecv.SelAlignment(), platform::richtext::Alignment::Center);
  // Moving into plain text releases Bold and shows that text's size.
  f.txtRecv.SetSelStart(7);
  EXPECT_FALSE(Pressed(f, "Bold"));
  EXPECT_NE(f.Text1.Text(), "14");
  f.txtRecv.SetSelStart(0);
  // "Hel" has one format throughout, so button, size and font name all show it again.
  f.txtRecv.SetSelLength(3);
  EXPECT_TRUE(Pressed(f, "Bold"));
  EXPECT_EQ(f.Text1.Text(), "14");
  EXPECT_EQ(f.cboFonts.Text(), f.cboFonts.List(last));
}

TEST_F(ComposeWindowTest, TheToolbarHasItsButtonsInOrder) {
  frmSend& f = NewCompose();
  EXPECT_EQ(f.Toolbar1.Buttons().Count(), 23);
  // Buttons count from 1 and separators take numbers too, so one inserted earlier would shift
  // these keys.
  EXPECT_EQ(f.Toolbar1.Buttons()(3).Key(), "Send");
  EXPECT_EQ(f.Toolbar1.Buttons()(16).Key(), "RTF");
  EXPECT_EQ(f.Toolbar1.Buttons()(17).Key(), "Sig");
}

TEST_F(ComposeWindowTest, SendPluginsOfTheTableGetMenuItemsByNumber) {
  std::string table = ProgramDataDir + "ovtocplg.ini";
  // "len" covers Plug0 to Plug2. The table is written before the window is created, since the menu
  // is built from it then.
  WriteIniValue("TOC", "len", "3", table);
  WriteIniValue("Plug0", "sendproc", "1", table);
  WriteIniValue("Plug0", "name", "Zero", table);
  WriteIniValue("Plug0", "class", "Test.Zero", table);
  // Not a send plug-in, so it gets no menu item, yet it keeps its number.
  WriteIniValue("Plug1", "sendproc", "0", table);
  WriteIniValue("Plug2", "sendproc", "1", table);
  WriteIniValue("Plug2", "name", "Two", table);
  WriteIniValue("Plug2", "class", "Test.Two", table);
  frmSend& f = NewCompose();
  // Plug-in n gets menu index n + 1: Plug0 gives 1 and Plug2 gives 3. Index 2 stays free for the
  // skipped Plug1, and 0 is there besides.
  EXPECT_EQ(f.mnuPSep.Indexes(), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(f.mnuPSep[3].Caption(), "Two");
  // Classes stand at the plug-in's own number, with an empty string for Plug1. A table of 3 gives
  // four places, the last one empty.
  EXPECT_EQ(f.SendProcClasses, (std::vector<std::string>{"Test.Zero", "", "Test.Two", ""}));
}

}  // namespace
