// The compose window's toolbar tools driven through the real toolbar's click events: the
// formatting and mode tools, Attach and Flush, Save and Open of the saved-message file, and the
// printout read back from a PDF.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <functional>

#include <QListWidget>
#include <QToolBar>
#include <QToolButton>

#include "ComposerFixture.h"
#include "composer/MessageEntity.h"
#include "composer/frmAddressBook.h"

using orvane::test::ComposerTest;
using orvane::test::PdfText;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;
namespace ui = platform::ui;
namespace cc = platform::commctl;
namespace dlg = platform::dialogs;
using platform::dialogs::DialogAnswer;
using platform::dialogs::Prompter;

namespace {

// Returns the path so that a file can be created in the middle of an expression, such as an
// argument to AddAttachment.
std::string Written(const std::string& path, const std::string& bytes) {
  WriteFileBytes(path, bytes);
  return path;
}

// Its Expect helpers queue the answer to one dialog, so they must run before the click that opens
// it. Several answers are used in the order in which they were queued.
class ComposeToolsTest : public ComposerTest {
 protected:
  static bool Pressed(frmSend& f, const std::string& key) {
    return f.Toolbar1.Buttons()(key).Value() == cc::tbrPressed;
  }
  // A window with "Hello world" typed and "world" selected.
  frmSend& WithSelection() {
    frmSend& f = NewCompose();
    f.txtRecv.SetText("Hello world");
    // Positions count from 0: "Hello " takes 0 to 5, so start 6 and length 5 cover "world".
    f.txtRecv.SetSelStart(6);
    f.txtRecv.SetSelLength(5);
    return f;
  }
  void ExpectSave(const std::string& path) {
    DialogAnswer a;
    a.FileName = path;
    prompter.ExpectDialog(Prompter::DialogKind::Save, a);
  }
  void ExpectOpen(const std::string& path) {
    DialogAnswer a;
    a.FileName = path;
    prompter.ExpectDialog(Prompter::DialogKind::Open, a);
  }
  void ExpectPrintTo(const std::string& pdf) {
    DialogAnswer a;
    // Directs the print job into a PDF, which lets a test read back what was printed.
    a.PrintToFile = pdf;
    prompter.ExpectDialog(Prompter::DialogKind::Printer, a);
  }
};

// ------------------------------------------------------------------------------ the toolbar

TEST_F(ComposeToolsTest, EveryButtonShowsAtTheWindowsOwnSize) {
  frmSend& f = NewCompose();
  QToolBar* bar = f.Toolbar1.ToolBarWidget();
  // Button positions are final only after the window is exposed and its pending layout events have
  // run. Measured earlier, the geometry below could belong to an unfinished layout.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(f.Window()));
  QCoreApplication::processEvents();
  // Stops the test if the count differs, because the loop below asks for numbers 1 to 23. The
  // collection counts from 1 and includes the separators.
  ASSERT_EQ(f.Toolbar1.Buttons().Count(), 23);
  for (int i = 1; i <= 23; ++i) {
    cc::ToolbarButton& b = f.Toolbar1.Buttons()(i);
    // Separators are passed over before Button() is asked for, as the checks below apply to real
    // tool buttons.
    if (b.Style() == cc::tbrSeparator) continue;
    QToolButton* button = b.Button();
    ASSERT_NE(button, nullptr) << b.Key();
    EXPECT_TRUE(button->isVisible()) << b.Key();
    // The geometry is relative to the toolbar, so the right edge can be compared with the bar's
    // width: a button reaching past it would be cut off.
    EXPECT_LE(button->geometry().right(), bar->width()) << b.Key();
  }
  // No overflow chevron.
  for (QToolButton* tb : bar->findChildren<QToolButton*>())
    if (tb->objectName() == "qt_toolbar_ext_button") {
      // Qt gives its overflow button this object name and shows it when the buttons do not fit. It
      // may exist as a hidden child, so visibility is tested and not absence.
      EXPECT_FALSE(tb->isVisible());
    }
}

// One row of the tool table: the button's key, what to prepare, and what must hold after the
// click. The same key may have several rows, one for each outcome.
struct ToolCase {
  const char* key;
  // May be null when the tool needs no dialog answer and no earlier state. Otherwise it gets the
  // prompter, the window and the test's file folder.
  std::function<void(dlg::ScriptedPrompter&, frmSend&, const std::string& folder)> arrange;  // before the click
  std::function<void(frmSend&)> check;                       // after it
};

// Joins the parameter to the compose fixture, so each row runs with its own fixture, prompter and
// window.
class ToolTableTest : public ComposeToolsTest, public ::testing::WithParamInterface<ToolCase> {};

TEST_P(ToolTableTest, EachKeyActsThroughTheToolbarsClick) {
  frmSend& f = WithSelection();
  // Releases the signature button first, so the later click in the "Sig" row switches it on
  // whatever the options had set. It also gives the other rows the same start.
  f.Toolbar1.Buttons()("Sig").SetValue(cc::tbrUnpressed);
  // A ToolCase made with nullptr holds an empty std::function. Calling that would throw, so it is
  // tested first.
  if (GetParam().arrange) GetParam().arrange(prompter, f, files);
  Click(f, GetParam().key);
  GetParam().check(f);
}

// What Attachments holds when there are no parts: the closing boundary alone. Flush must return to
// exactly this text.
const std::string kClosing = "--=====================806638704==_0--";

// Colour and Attach have two rows each, one with a choice made and one with the dialog cancelled.
// A check may click again itself to test the way back.
INSTANTIATE_TEST_SUITE_P(
    Keys, ToolTableTest,
    ::testing::Values(
        ToolCase{"Bold", nullptr,
                 [](frmSend& f) {
                   EXPECT_TRUE(f.Toolbar1.Buttons()("Bold").Value() == cc::tbrPressed);
                   EXPECT_EQ(f.txtRecv.SelBold(), true);
                   f.Toolbar1.Buttons()("Bold").Button()->click();  // up again
                   // Bold is a switch: the second click takes the format off the same selection,
                   // which is still in place.
                   EXPECT_EQ(f.txtRecv.SelBold(), false);
                 }},
        ToolCase{"Italic", nullptr, [](frmSend& f) { EXPECT_EQ(f.txtRecv.SelItalic(), true); }},
        ToolCase{"Underline", nullptr, [](frmSend& f) { EXPECT_EQ(f.txtRecv.SelUnderline(), true); }},
        ToolCase{"Center", nullptr,
                 [](frmSend& f) { EXPECT_EQ(f.txtRecv.SelAlignment(), platform::richtext::Alignment::Center); }},
        ToolCase{"Right", nullptr,
                 [](frmSend& f) {
                   EXPECT_EQ(f.txtRecv.SelAlignment(), platform::richtext::Alignment::Right);
                   // Whatever the button's state: a second click (button up) keeps the alignment.
                   f.Toolbar1.Buttons()("Right").Button()->click();
                   EXPECT_EQ(f.txtRecv.SelAlignment(), platform::richtext::Alignment::Right);
                 }},
        ToolCase{"Colour",
                 [](dlg::ScriptedPrompter& p, frmSend&, const std::string& folder) {
                   DialogAnswer a;
                   a.Color = 255;
                   p.ExpectDialog(Prompter::DialogKind::Color, a);
                 },
                 [](frmSend& f) { EXPECT_EQ(f.txtRecv.SelColor(), 255); }},
        ToolCase{"Colour",
                 [](dlg::ScriptedPrompter& p, frmSend& f, const std::string& folder) {
                   // Gives the selection a colour before the cancelled dialog. Left at the
                   // default, a handler that reset the colour would look the same as one that kept
                   // it.
                   f.txtRecv.SetSelColor(65280);
                   p.ExpectDialogCancel(Prompter::DialogKind::Color);
                 },
                 [](frmSend& f) { EXPECT_EQ(f.txtRecv.SelColor(), 65280); }},
        ToolCase{"RTF", nullptr,
                 [](frmSend& f) {
                   // The tool, the menu check and the four font controls change together, in both
                   // directions.
                   EXPECT_TRUE(f.mnuRTF.Checked());
                   for (ui::Control* c : std::initializer_list<ui::Control*>{&f.cboFonts, &f.Text1, &f.lblFont, &f.lblSize})
                     EXPECT_TRUE(c->Visible()) << c->Name;
                   f.Toolbar1.Buttons()("RTF").Button()->click();
                   EXPECT_FALSE(f.mnuRTF.Checked());
                   for (ui::Control* c : std::initializer_list<ui::Control*>{&f.cboFonts, &f.Text1, &f.lblFont, &f.lblSize})
                     EXPECT_FALSE(c->Visible()) << c->Name;
                   // The formatting stays in the box.
                   EXPECT_NE(f.txtRecv.TextRTF().find("Hello"), std::string::npos);
                 }},
        ToolCase{"Sig", nullptr,
                 [](frmSend& f) {
                   EXPECT_TRUE(f.mnuSig.Checked());
                   EXPECT_TRUE(f.cboSig.Enabled());
                   // The signature list follows the button: usable while it is down, disabled once
                   // it is up.
                   f.Toolbar1.Buttons()("Sig").Button()->click();
                   EXPECT_FALSE(f.mnuSig.Checked());
                   EXPECT_FALSE(f.cboSig.Enabled());
                 }},
        ToolCase{"Attach",
                 [](dlg::ScriptedPrompter& p, frmSend& f, const std::string& folder) {
                   // Attaches a file first, so that a handler taking up an old file name after
                   // Cancel would show as a second part.
                   f.AddAttachment(Written(folder + "first.txt", "one\r\n"));
                   p.ExpectDialogCancel(Prompter::DialogKind::Open);
                 },
                 [](frmSend& f) {
                   // A cancelled dialog after an earlier file attaches nothing more.
                   EXPECT_EQ(f.lstAttach.ListCount(), 1);
                   // The first and the last match are at the same place, so the header does not
                   // occur twice.
                   EXPECT_EQ(f.Attachments.find("Content-Disposition"), f.Attachments.rfind("Content-Disposition"));
                 }},
        ToolCase{"Attach",
                 [](dlg::ScriptedPrompter& p, frmSend&, const std::string& folder) {
                   DialogAnswer a;
                   // The extension is in capitals on purpose: it must still give text/plain, while
                   // the list and the name parameter keep the spelling.
                   a.FileName = Written(folder + "notes.TXT", "n\r\n");
                   p.ExpectDialog(Prompter::DialogKind::Open, a);
                 },
                 [](frmSend& f) {
                   ASSERT_EQ(f.lstAttach.ListCount(), 1);
                   // The list shows the bare file name, without the folder it was chosen from.
                   EXPECT_EQ(f.lstAttach.List(0), "notes.TXT");
                   EXPECT_NE(f.Attachments.find("Content-Type: text/plain; name=\"notes.TXT\""), std::string::npos);
                 }},
        ToolCase{"Flush",
                 [](dlg::ScriptedPrompter& p, frmSend& f, const std::string& folder) { f.AddAttachment(Written(folder + "a.bin", "x")); },
                 [](frmSend& f) {
                   EXPECT_EQ(f.Attachments, kClosing);
                   EXPECT_EQ(f.lstAttach.ListCount(), 0);
                   // With none left, the same.
                   f.Toolbar1.Buttons()("Flush").Button()->click();
                   EXPECT_EQ(f.Attachments, kClosing);
                 }},
        ToolCase{"AB", nullptr,
                 [](frmSend&) {
                   // The loaded test comes first and ends the expression if it fails, so the
                   // instance is not asked for when no window is loaded.
                   EXPECT_TRUE(ui::IsSingleInstanceLoaded<frmAddressBook>() &&
                               ui::SingleInstance<frmAddressBook>().Visible());
                 }},
        // With no dictionary in this test's data folder, the check says so: it was reached.
        ToolCase{"Spell", [](dlg::ScriptedPrompter& p, frmSend&, const std::string&) { p.ExpectMsgBox(dlg::vbOK); },
                 [](frmSend&) {}}));

// ------------------------------------------------------------------------------ Save and Open

const char* kSavedAt = "Saved from Orvane Mail at 2003-01-05 13:45:10\r\n";

// Runs the full circle: fill a window, save it, compare the file byte for byte, then open it in a
// second window. The time in the header is part of the comparison, so the clock the program reads
// must stand still.
TEST_F(ComposeToolsTest, SaveThenOpenRestoresTheBoxesAndTheWrappedText) {
  // 50 letters, a blank and 40 letters make 91 characters, too long for one line, and the blank is
  // the one place to break.
  const std::string longLine = std::string(50, 'a') + " " + std::string(40, 'b');
  struct Case {
    const char* what;
    std::string subject, name;
  } cases[] = {{"subject Hello", "Hello", "m.txt"}, {"an empty subject", "", "empty.txt"},
               {"a name ending in RTF in capitals is plain text", "Caps", "caps.RTF"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frmSend& f = NewCompose();
    f.txtSubject.SetText(c.subject);
    f.txtTo.SetText("ann@example.org");
    f.txtCC.SetText("bob@example.org, carl@example.org");
    f.txtRecv.SetText(longLine + "\r\nsecond");
    const std::string path = files + c.name;
    ExpectSave(path);
    Click(f, "Save");
    // The break takes the blank's place: 50 letters, CR LF, 40 letters. Two typed lines thus
    // become three in the file, and opening it shows three, as the wrap is not undone.
    const std::string wrapped = std::string(50, 'a') + "\r\n" + std::string(40, 'b') + "\r\nsecond";
    // An empty subject still gets its "Subject: " line, so the header has the same lines in each
    // case.
    EXPECT_EQ(ReadFileBytes(path), std::string(kSavedAt) + "Subject: " + c.subject +
                                       "\r\nTo: ann@example.org\r\nCc: bob@example.org, carl@example.org\r\n\r\n" +
                                       wrapped);
    // Saving and opening treat the ending differently: in capitals it saves as plain text but
    // opens as rich text, so this file cannot make the way back.
    if (std::string(c.name).find("RTF") != std::string::npos) continue;  // opened as rich text: below
    frmSend& g = NewCompose();
    // Old text in the box must give way even to an empty subject, as in the second case.
    g.txtSubject.SetText("was here");
    ExpectOpen(path);
    Click(g, "Open");
    EXPECT_EQ(g.txtSubject.Text(), c.subject);
    EXPECT_EQ(g.txtTo.Text(), "ann@example.org");
    EXPECT_EQ(g.txtCC.Text(), "bob@example.org, carl@example.org");
    EXPECT_EQ(g.txtRecv.Text(), wrapped);
  }
}

TEST_F(ComposeToolsTest, ARichSaveKeepsTheFormattingAndOpensWithIt) {
  frmSend& f = NewCompose();
  f.txtSubject.SetText("Rich");
  f.txtTo.SetText("ann@example.org");
  f.txtRecv.SetText("plain BOLD");
  // "plain " takes positions 0 to 5, so start 6 and length 4 make just "BOLD" bold.
  f.txtRecv.SetSelStart(6);
  f.txtRecv.SetSelLength(4);
  f.txtRecv.SetSelBold(true);
  ExpectSave(files + "m.rtf");
  Click(f, "Save");
  const std::string rtf = ReadFileBytes(files + "m.rtf");
  // The lower-case ending selects the rich format; the first five characters of the file prove it.
  ASSERT_EQ(rtf.compare(0, 5, "{\\rtf"), 0);
  platform::richtext::RichTextDocument doc;
  doc.SetTextRTF(rtf);
  // The header lines stand inside the rich text as ordinary text, before the message. Parsing with
  // a separate document checks the file without relying on Open.
  EXPECT_EQ(doc.Text(), std::string(kSavedAt) + "Subject: Rich\r\nTo: ann@example.org\r\nCc: \r\n\r\nplain BOLD");
  // Opened under an upper-case name: read as rich text.
  WriteFileBytes(files + "M2.RTF", rtf);
  frmSend& g = NewCompose();
  ExpectOpen(files + "M2.RTF");
  Click(g, "Open");
  EXPECT_EQ(g.txtSubject.Text(), "Rich");
  EXPECT_EQ(g.txtTo.Text(), "ann@example.org");
  EXPECT_EQ(g.txtCC.Text(), "");
  EXPECT_EQ(g.txtRecv.Text(), "plain BOLD");
  // Position 6 counts from the start of the message, as Open has taken the header out of the box.
  // The bold run must have kept its place on "BOLD".
  g.txtRecv.SetSelStart(6);
  g.txtRecv.SetSelLength(4);
  EXPECT_EQ(g.txtRecv.SelBold(), true);
}

TEST_F(ComposeToolsTest, SavingOverALongerFileLeavesNothingOfIt) {
  // The old file is far longer than the new text. Were it written over from the start without
  // being cut, a tail of "z" would remain, and the comparison of the whole file would fail.
  const std::string path = WriteFile("over.txt", std::string(5000, 'z'));
  frmSend& f = NewCompose();
  f.txtRecv.SetText("short");
  ExpectSave(path);
  Click(f, "Save");
  EXPECT_EQ(ReadFileBytes(path), std::string(kSavedAt) + "Subject: \r\nTo: \r\nCc: \r\n\r\nshort");
}

TEST_F(ComposeToolsTest, OpenTakesFilesNotSavedByTheProgramWholeAndRefusesWhatItCannotRead) {
  struct Case {
    const char* what;
    std::string name, content, box;  // box: the message box afterwards
    // "kept" here means that Open left the Subject box alone.
    std::string subject;             // the Subject box afterwards
    const char* message = nullptr;   // a message box, when one comes
  } cases[] = {
      {"a text file of its own", "notes.txt", "Dear all,\r\nhello", "Dear all,\r\nhello", "kept"},
      {"a header cut short", "cut.txt", "Saved from Orvane Mail at x\r\nSubject: Half\r\nTo: a",
       "Saved from Orvane Mail at x\r\nSubject: Half\r\nTo: a", "Half"},
      {"rich text that is no saved message", "doc.rtf", "{\\rtf1\\ansi Just {\\b this}.}", "Just this.", "kept"},
      {"an embedded object is not shown", "obj.rtf",
       "{\\rtf1\\ansi Before {\\object\\objemb{\\*\\objdata 0102}{\\result hidden}} after}", "Before  after", "kept"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    frmSend& f = NewCompose();
    // Set before opening, so an untouched box can be told from one that was emptied.
    f.txtSubject.SetText("kept");
    ExpectOpen(WriteFile(c.name, c.content));
    Click(f, "Open");
    EXPECT_EQ(f.txtRecv.Text().find("hidden"), std::string::npos);
    // For the embedded object, only the absence of its result text is required. The others must
    // match exactly. The name is turned into a std::string because comparing two char pointers
    // would compare addresses.
    if (std::string(c.what) != "an embedded object is not shown") EXPECT_EQ(f.txtRecv.Text(), c.box);
    // In the cut header the Subject line is complete and is taken over as "Half", although the
    // file as a whole goes into the message box.
    EXPECT_EQ(f.txtSubject.Text(), c.subject);
  }
  // Missing, and larger than 16 MB: a message, the message box keeps its text.
  const std::string big = files + "big.txt";
  WriteFileBytes(big, "x");
  // truncate lengthens the one-byte file to 17 * 1024 * 1024 = 17825792 bytes without writing
  // them; 16 MB is 16777216. The file has to exist already, as truncate does not create it.
  ASSERT_EQ(::truncate(big.c_str(), 17LL * 1024 * 1024), 0);
  // The big file comes last, so the latest prompt after the loop is the one about size.
  for (const std::string& path : {files + "missing.txt", big}) {
    frmSend& f = NewCompose();
    f.txtRecv.SetText("my draft");
    ExpectOpen(path);
    // Queued after the dialog's answer, in the order in which the two appear.
    prompter.ExpectMsgBox(dlg::vbOK);
    Click(f, "Open");
    EXPECT_EQ(f.txtRecv.Text(), "my draft");
  }
  EXPECT_NE(prompter.Prompts().back().Text.find("larger than 16 MB"), std::string::npos);
}

TEST_F(ComposeToolsTest, ASaveThatFailsIsReportedAndTheOldFileStays) {
  // The folder cannot take the new file beside the old one: a file stands where it should be.
  const std::string blocked = files + "blocked";
  // A plain file takes the place of the folder, so nothing can be created below that path. This
  // holds whatever rights the test runs with, unlike a write-protected folder.
  WriteFileBytes(blocked, "not a folder");
  frmSend& f = NewCompose();
  f.txtRecv.SetText("text");
  ExpectSave(blocked + "/m.txt");
  prompter.ExpectMsgBox(dlg::vbOK);
  Click(f, "Save");
  EXPECT_EQ(prompter.Prompts().back().Text, "The message could not be saved as \"" + blocked + "/m.txt\".");
  EXPECT_EQ(ReadFileBytes(blocked), "not a folder");
  // Cancelling the dialog writes nothing and asks nothing more.
  prompter.ExpectDialogCancel(Prompter::DialogKind::Save);
  // No message box is queued this time: a cancelled Save ends without one.
  Click(f, "Save");
}

// ------------------------------------------------------------------------------ Print

TEST_F(ComposeToolsTest, ThePrintoutStartsWithItsHeaderAndHoldsTheMessage) {
  frmSend& f = NewCompose();
  f.txtTo.SetText("ann@example.org");
  f.txtCC.SetText("bob@example.org");
  f.txtSubject.SetText("Minutes");
  f.txtRecv.SetText("The meeting is at noon.");
  const std::string pdf = files + "out.pdf";
  ExpectPrintTo(pdf);
  Click(f, "Print");
  // The document printed: the header exactly, in 12-point bold, then the message.
  const std::string printed = f.PrintBox.Text();
  const std::string head = "Printed from Orvane Mail  at 2003-01-05 13:45:10\r\nTo: ann@example.org\r\n"
                           "Cc: bob@example.org\r\nSubject: Minutes\r\n\r\n\r\n";
  EXPECT_EQ(printed, head + "The meeting is at noon.");
  f.PrintBox.SetSelStart(0);
  // The header ends in three line breaks of two characters each. Taking off 6 leaves the selection
  // on the lines that hold text, and all of it must have one format.
  f.PrintBox.SetSelLength(long(head.size()) - 6);
  EXPECT_EQ(f.PrintBox.SelBold(), true);
  EXPECT_EQ(f.PrintBox.SelFontSize(), 12);
  // And what reached the paper (pdftotext reads runs of blanks as one).
  const std::string text = PdfText(pdf);
  std::size_t header = text.find("Printed from Orvane Mail at 2003-01-05 13:45:10");
  EXPECT_NE(header, std::string::npos) << text;
  std::size_t to = text.find("To: ann@example.org"), cc = text.find("Cc: bob@example.org");
  std::size_t subject = text.find("Subject: Minutes"), body = text.find("The meeting is at noon.");
  // The positions must rise in the order of the printed lines: the title, To, Cc, Subject, and
  // then the message.
  EXPECT_TRUE(header < to && to < cc && cc < subject && subject < body) << text;
  // The print dialog offered no Selection range (nothing was selected).
  EXPECT_TRUE(prompter.Prompts().back().Flags & dlg::cdlPDNoSelection);
}

TEST_F(ComposeToolsTest, APrintThatFailsIsReportedACancelledOneIsQuiet) {
  frmSend& f = NewCompose();
  f.txtRecv.SetText("x");
  // The folders in this path do not exist, so the PDF cannot be created and the job fails.
  ExpectPrintTo(files + "no/such/folder/out.pdf");
  prompter.ExpectMsgBox(dlg::vbOK);
  Click(f, "Print");
  // rfind with start 0 returns 0 only when the text begins with this sentence. What follows it is
  // left open.
  EXPECT_EQ(prompter.Prompts().back().Text.rfind("The message could not be printed.", 0), 0u);
  prompter.ExpectDialogCancel(Prompter::DialogKind::Printer);
  Click(f, "Print");
}

}  // namespace
