// Sticky notes: the ".stk" file, the window's commands, its settings and several notes at once.
#include <gtest/gtest.h>

#include "accessories/StickyFile.h"
#include "accessories/frmStickies.h"
#include "mainwindow/MainWindowFixture.h"
#include "platform/files/Files.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Screen.h"
#include "support/TestEnvironment.h"

using orvane::test::MainWindowTest;
namespace ui = platform::ui;
using platform::ui::Raise;
namespace cc = platform::commctl;
using platform::dialogs::DialogAnswer;
using Kind = platform::dialogs::Prompter::DialogKind;

// Covers sticky notes at two levels: the bytes that StickyFile parses and composes, and the
// frmStickies window that loads and saves them. A file holds the title, a \x05 marker, the body, a
// \x06 marker and the colour as a decimal number. Window tests call the event handlers directly
// and queue the answer to each dialog in the prompter beforehand. Notes affect one another through
// the stored settings: a note writes its place and on-top state when it closes, and the next one
// opened reads them.
struct ParseCase {
  std::string bytes;
  bool valid;
  std::string title, body;
  // Empty when the number is missing or unusable; the title and body still count as valid then.
  std::optional<long> colour;
};

class StickyFileParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(StickyFileParse, ReadsTitleBodyAndColour) {
  const ParseCase& c = GetParam();
  auto parsed = StickyFile::Parse(c.bytes);
  ASSERT_EQ(parsed.has_value(), c.valid);
  // A rejected file has no fields to compare, and reading them from the empty optional would be
  // undefined.
  if (!parsed) return;
  EXPECT_EQ(parsed->Title, c.title);
  EXPECT_EQ(parsed->Body, c.body);
  EXPECT_EQ(parsed->BackColour, c.colour);
}

// The \x05 marker alone decides validity: without \x06 the body runs to the end of the file.
// Literals are split after a marker because a hex escape swallows every hex digit that follows it,
// so "\x05body" would take the b into the escape.
INSTANTIATE_TEST_SUITE_P(
    Cases, StickyFileParse,
    ::testing::Values(ParseCase{"Shop\x05milk\r\neggs\x06" "8454143\r\n", true, "Shop", "milk\r\neggs", 8454143},
                      ParseCase{"T\x05" "body to the end", true, "T", "body to the end", std::nullopt},
                      ParseCase{"T\x05" "b\x06not a colour\r\n", true, "T", "b", std::nullopt},
                      ParseCase{"T\x05" "b\x06 255 \r\n", true, "T", "b", 255},
                      ParseCase{"T\x05" "b\x06-1\r\n", true, "T", "b", std::nullopt},  // no screen colour
                      ParseCase{"\x05\x06", true, "", "", std::nullopt},
                      ParseCase{"no marker at all", false, "", "", std::nullopt},
                      ParseCase{"", false, "", "", std::nullopt}),
    orvane::test::CaseNumber());

TEST(StickyFileCompose, DefaultNoteAndHostileBytes) {
  EXPECT_EQ(StickyFile::Compose("Title", "line 1\r\nline 2", 8454143),
            std::string("Title\x05line 1\r\nline 2\x06" "8454143\r\n"));
  // The markers cannot be escaped: they are taken out, so the file reads back as written.
  std::string bytes = StickyFile::Compose("a\x05z\x06", "b\x06o\x05" "dy", 255);
  // Had the markers stayed in, the title would end at its first \x05 and read back as "a" instead
  // of "az".
  auto back = StickyFile::Parse(bytes);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->Title, "az");
  EXPECT_EQ(back->Body, "body");
  EXPECT_EQ(back->BackColour, 255);
}

class StickyNotes : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    StoreAccounts({"Outbox", "MyEmails"});
    dir = orvane::test::MakeTempDir("stickies");
  }
  static int Count() {
    int n = 0;
    // The main window is among the loaded forms too; the cast gives null for it, and the
    // comparison then adds 0.
    for (ui::Form* f : ui::Form::LoadedForms()) n += dynamic_cast<frmStickies*>(f) != nullptr;
    return n;
  }
  // Answers the file dialog with `path`; `box`, when given, is the message expected after it.
  void SaveAs(frmStickies& note, const std::string& path, const char* box = nullptr) {
    DialogAnswer a;
    a.FileName = path;
    // The answer must be queued before the click, because the handler runs the dialog before it
    // returns.
    prompter.ExpectDialog(Kind::Save, a);
    if (box) prompter.ExpectMsgBox(box, platform::dialogs::vbOK);
    note.tlbFormat_ButtonClick(note.tlbFormat.Buttons()("Save"));
  }
  // Counterpart of SaveAs for the Open button; `box` is again the message expected once the dialog
  // has been answered.
  void OpenFrom(frmStickies& note, const std::string& path, const char* box = nullptr) {
    DialogAnswer a;
    a.FileName = path;
    prompter.ExpectDialog(Kind::Open, a);
    if (box) prompter.ExpectMsgBox(box, platform::dialogs::vbOK);
    note.tlbFormat_ButtonClick(note.tlbFormat.Buttons()("Open"));
  }
  std::string dir;
};

TEST_F(StickyNotes, NewStickyCommandOpensANoteEachTime) {
  frmMain& f = Main();
  f.mnuSticky_Click();
  f.mnuSticky_Click();
  EXPECT_EQ(Count(), 2);
  for (ui::Form* form : ui::Form::LoadedForms()) {
    auto* note = dynamic_cast<frmStickies*>(form);
    if (!note) continue;
    EXPECT_EQ(note->lblTitle.Caption(), "New Sticky");
    EXPECT_TRUE(note->Visible());
    EXPECT_EQ(note->BorderStyle(), ui::vbBSNone);
    EXPECT_FALSE(note->ShowInTaskbar());
    // The toolbar stays hidden until the mouse moves over lblTrap.
    EXPECT_FALSE(note->tlbFormat.Visible());
  }
}

TEST_F(StickyNotes, SaveAndOpenRoundTripPlainTextAndColour) {
  frmStickies& a = NewSticky();
  a.lblTitle.SetCaption("Groceries");
  a.txtStick.SetText("milk\r\neggs");
  a.txtStick.SetSelStart(0);
  a.txtStick.SetSelLength(4);
  a.txtStick.SetSelBold(true);  // formatting is not kept
  std::string path = dir + "/groceries.stk";
  SaveAs(a, path);
  // The exact bytes show that the bold run left no trace in the file and that an untouched note is
  // saved with colour 8454143.
  EXPECT_EQ(*platform::files::ReadWholeFile(path), std::string("Groceries\x05milk\r\neggs\x06" "8454143\r\n"));

  DialogAnswer pink;
  pink.Color = 0xC0C0FF;
  prompter.ExpectDialog(Kind::Color, pink);
  a.tlbFormat_ButtonClick(a.tlbFormat.Buttons()("BColour"));
  EXPECT_EQ(a.NoteColour(), 0xC0C0FF);
  EXPECT_EQ(a.BackColor(), 0xC0C0FF);
  // Saving again to the same path replaces the first version, so the second note can only get the
  // new colour from this write.
  SaveAs(a, path);

  frmStickies& b = NewSticky();
  OpenFrom(b, path);
  EXPECT_EQ(b.lblTitle.Caption(), "Groceries");
  EXPECT_EQ(b.txtStick.Text(), "milk\r\neggs");
  EXPECT_EQ(b.NoteColour(), 0xC0C0FF);
  b.txtStick.SetSelStart(0);
  b.txtStick.SetSelLength(4);
  EXPECT_EQ(b.txtStick.SelBold(), false);
}

TEST_F(StickyNotes, AnRtfBodyOpensFormattedAndHostileBytesAreRemovedOnSave) {
  std::string path = dir + "/rich.stk";
  // A body that begins with an RTF header is loaded as rich text, so its control words become
  // formatting and do not show up in the text.
  orvane::test::WriteFileBytes(path, std::string("Rich\x05{\\rtf1\\ansi {\\b bold} plain}\x06" "65535\r\n"));
  frmStickies& note = NewSticky();
  OpenFrom(note, path);
  EXPECT_EQ(note.txtStick.Text(), "bold plain");
  note.txtStick.SetSelStart(0);
  note.txtStick.SetSelLength(4);
  EXPECT_EQ(note.txtStick.SelBold(), true);
  EXPECT_EQ(note.NoteColour(), 65535);

  note.lblTitle.SetCaption(std::string("Ti\x05tle"));
  note.txtStick.SetText(std::string("one\x06two"));
  std::string out = dir + "/hostile.stk";
  SaveAs(note, out);
  frmStickies& again = NewSticky();
  OpenFrom(again, out);
  EXPECT_EQ(again.lblTitle.Caption(), "Title");
  EXPECT_EQ(again.txtStick.Text(), "onetwo");
  // The colour read from the first file has passed through the note and a second save unchanged.
  EXPECT_EQ(again.NoteColour(), 65535);
}

TEST_F(StickyNotes, AFileThatIsNoStickyChangesNothingAndAFailedSaveIsReported) {
  frmStickies& note = NewSticky();
  note.txtStick.SetText("keep me");
  std::string path = dir + "/plain.txt";
  orvane::test::WriteFileBytes(path, "no marker");
  // A file without the marker and a file that does not exist give the same message, and both leave
  // the title and text as they were.
  OpenFrom(note, path, "Invalid sticky file");
  OpenFrom(note, dir + "/missing.stk", "Invalid sticky file");
  EXPECT_EQ(note.lblTitle.Caption(), "New Sticky");
  EXPECT_EQ(note.txtStick.Text(), "keep me");

  // Cancelled dialogs do nothing.
  prompter.ExpectDialogCancel(Kind::Open);
  note.tlbFormat_ButtonClick(note.tlbFormat.Buttons()("Open"));
  prompter.ExpectDialogCancel(Kind::Save);
  note.tlbFormat_ButtonClick(note.tlbFormat.Buttons()("Save"));

  // A folder that does not exist: the save says so; an existing file is replaced whole.
  const std::string unwritable = dir + "/no/such/folder/note.stk";
  // The temporary message string lives until SaveAs returns, so the pointer from c_str() stays
  // valid for the whole call.
  SaveAs(note, unwritable, ("The sticky could not be saved to " + unwritable + ".").c_str());
  ASSERT_EQ(prompter.Prompts().back().Kind, platform::dialogs::PromptKind::MsgBox);
  EXPECT_NE(prompter.Prompts().back().Text.find("could not be saved"), std::string::npos);
  std::string existing = dir + "/existing.stk";
  // The old content is far longer than the note, so any bytes left over from it would show in the
  // comparison.
  orvane::test::WriteFileBytes(existing, std::string(5000, 'x'));
  SaveAs(note, existing);
  EXPECT_EQ(*platform::files::ReadWholeFile(existing), std::string("New Sticky\x05keep me\x06" "8454143\r\n"));
}

TEST_F(StickyNotes, GeometryAndOnTopOfTheLastNoteClosedOpenTheNext) {
  frmStickies& first = NewSticky();
  EXPECT_TRUE(first.OnTop);  // "SAOT" missing: always on top
  EXPECT_TRUE(first.AlwaysOnTop());
  frmStickies& second = NewSticky();
  first.Move(1500, 1200, 3000, 2400);
  second.Move(2250, 1800, 4500, 3000);
  // On Image1 the right button switches always-on-top and the left button closes the note.
  second.Image1_MouseUp(ui::vbRightButton, 0, 10, 10);  // off top
  EXPECT_FALSE(second.AlwaysOnTop());
  first.Image1_MouseUp(ui::vbLeftButton, 0, 10, 10);
  // The second note was moved later, yet the first one's place is stored: the settings are written
  // on closing, not on moving.
  EXPECT_EQ(Setting("SLeft"), "1500");
  // SAOT holds the opposite of the on-top state. The first note closes while on top and stores
  // "False"; the second, switched off, stores "True", and the third then opens with OnTop false. A
  // missing value therefore means on top.
  EXPECT_EQ(Setting("SAOT"), "False");
  second.Image1_MouseUp(ui::vbLeftButton, 0, 10, 10);
  EXPECT_EQ(Count(), 0);
  EXPECT_EQ(Setting("SLeft"), "2250");
  EXPECT_EQ(Setting("STop"), "1800");
  EXPECT_EQ(Setting("SWidth"), "4500");
  EXPECT_EQ(Setting("SHeight"), "3000");
  EXPECT_EQ(Setting("SAOT"), "True");

  frmStickies& third = NewSticky();
  EXPECT_FALSE(third.OnTop);
  EXPECT_EQ(third.Left(), 2250);
  EXPECT_EQ(third.Top(), 1800);
  EXPECT_EQ(third.Width(), 4500);
  EXPECT_EQ(third.Height(), 3000);
}

TEST_F(StickyNotes, AStoredPlaceOffEveryScreenComesBackAndNonNumbersAreIgnored) {
  Store("SLeft", std::to_string(ui::Screen.Width() + 30000));
  Store("STop", "-90000");
  Store("SWidth", "wide");
  Store("SHeight", "2000");
  frmStickies& note = NewSticky();
  // The corrected position depends on the screens of the machine, so the test only asks that the
  // note meets one of them.
  EXPECT_TRUE(ui::Screen.MeetsAnyScreen(note.Left(), note.Top(), note.Width(), note.Height(), 300));
  // Each setting is judged on its own: the unusable width gives way to the default 4230 while the
  // stored height of 2000 is still used.
  EXPECT_EQ(note.Width(), 4230);
  EXPECT_EQ(note.Height(), 2000);
}

TEST_F(StickyNotes, DragTitleEditResizeGripAndToolbar) {
  frmStickies& note = NewSticky();
  note.Move(1500, 1500, 4230, 2955);
  note.lblTitle_MouseDown(ui::vbLeftButton, 0, 300, 60);
  note.lblTitle_MouseMove(ui::vbLeftButton, 0, 450, 150);
  note.lblTitle_MouseUp(ui::vbLeftButton, 0, 450, 150);
  // The note moves by the distance from the press point: 450 - 300 = 150 to the right and 150 - 60
  // = 90 down, from 1500 each.
  EXPECT_EQ(note.Left(), 1650);
  EXPECT_EQ(note.Top(), 1590);
  note.lblTitle_MouseMove(0, 0, 900, 900);  // released: no move
  EXPECT_EQ(note.Left(), 1650);

  Raise(note.lblTitle.DblClick);
  EXPECT_TRUE(note.txtTitle.Visible());
  EXPECT_EQ(note.txtTitle.Text(), "New Sticky");
  note.txtTitle.SetText("Call Ann");
  int enter = ui::vbKeyReturn;
  // Return commits the edit: the box hides again and its text becomes the caption.
  Raise(note.txtTitle.KeyPress, enter);
  EXPECT_FALSE(note.txtTitle.Visible());
  EXPECT_EQ(note.lblTitle.Caption(), "Call Ann");

  Raise(note.lblTrap.MouseMove, 0, 0, 10.f, 10.f);
  EXPECT_TRUE(note.tlbFormat.Visible());
  EXPECT_TRUE(note.pctNW.Visible());
  note.pctNW_MouseDown(ui::vbLeftButton, 0, 0, 0);
  note.pctNW_MouseMove(ui::vbLeftButton, 0, 300, 150);
  // The grip adds the mouse travel to the size: 4230 + 300 = 4530 and 2955 + 150 = 3105. The
  // contents follow, with the text box 40 narrower than the note and Image1 kept 175 from the
  // right edge.
  EXPECT_EQ(note.Width(), 4530);
  EXPECT_EQ(note.Height(), 3105);
  EXPECT_EQ(note.txtStick.Width(), 4490);
  EXPECT_EQ(note.Image1.Left(), 4530 - 175);
  // Below the least size neither dimension changes.
  note.pctNW_MouseMove(ui::vbLeftButton, 0, -3100, 0);
  EXPECT_EQ(note.Width(), 4530);
  EXPECT_EQ(note.Height(), 3105);
  note.pctNW_MouseUp(ui::vbLeftButton, 0, 0, 0);
  // The left button is still passed here, so what stops the resize is that the release ended the
  // drag, not the button argument.
  note.pctNW_MouseMove(ui::vbLeftButton, 0, 300, 300);
  EXPECT_EQ(note.Width(), 4530);
  Raise(note.txtStick.MouseMove, 0, 0, 10.f, 10.f);
  EXPECT_FALSE(note.tlbFormat.Visible());
}

TEST_F(StickyNotes, FormatButtonsFollowTheSelection) {
  frmStickies& note = NewSticky();
  note.txtStick.SetText("bold plain");
  note.txtStick.SetSelStart(0);
  note.txtStick.SetSelLength(4);
  auto& buttons = note.tlbFormat.Buttons();
  // Calling the handler directly does not press the button, so the test sets its state first.
  // Center is given no such state and still takes effect.
  buttons("Bold").SetValue(cc::tbrPressed);
  note.tlbFormat_ButtonClick(buttons("Bold"));
  note.tlbFormat_ButtonClick(buttons("Center"));
  EXPECT_EQ(note.txtStick.SelBold(), true);
  note.txtStick.SetSelStart(6);
  note.txtStick.SetSelLength(3);
  note.txtStick_SelChange();
  // Characters 6 to 8, "lai", lie outside the bold word, but centring applies to the whole
  // paragraph, so Center stays pressed.
  EXPECT_EQ(buttons("Bold").Value(), cc::tbrUnpressed);
  EXPECT_EQ(buttons("Center").Value(), cc::tbrPressed);
  note.txtStick.SetSelStart(0);
  note.txtStick.SetSelLength(10);  // mixed: up
  note.txtStick_SelChange();
  EXPECT_EQ(buttons("Bold").Value(), cc::tbrUnpressed);
}

TEST_F(StickyNotes, PrintStartsWithTheHeaderAndCancelPrintsNothing) {
  // The time is passed in as text, which lets the header be compared exactly, including the two
  // spaces before "at".
  EXPECT_EQ(frmStickies::PrintHeader("Ideas", "2026-03-01 09:00:00"),
            "Printed from Orvane Mail  at 2026-03-01 09:00:00\r\nTitle: Ideas\r\n\r\n");
  frmStickies& note = NewSticky();
  note.txtStick.SetText("print me");
  prompter.ExpectDialogCancel(Kind::Printer);
  note.tlbFormat_ButtonClick(note.tlbFormat.Buttons()("Print"));
  std::string pdf = dir + "/note.pdf";
  DialogAnswer a;
  a.PrintToFile = pdf;
  prompter.ExpectDialog(Kind::Printer, a);
  note.tlbFormat_ButtonClick(note.tlbFormat.Buttons()("Print"));
  auto bytes = platform::files::ReadWholeFile(pdf);
  ASSERT_TRUE(bytes);
  // PDF files begin with these five characters; the printed content itself is not compared.
  EXPECT_EQ(bytes->compare(0, 5, "%PDF-"), 0);
  EXPECT_EQ(note.txtStick.Text(), "print me");  // the note itself is untouched
}
