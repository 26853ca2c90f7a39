// The spelling commands of a real compose window: the colours are read from the message box's
// own document, the popup and the suggestions go through the window's menus.
#include <gtest/gtest.h>

#include <QMenu>
#include <QTextBlock>
#include <QTextDocument>
#include <QTest>
#include <QTimer>

#include "ComposerFixture.h"
#include "DictionaryLine.h"
#include "FullDisk.h"
#include "composer/SpellingDictionary.h"
#include "platform/richtext/RichText.h"
#include "viewer/MimeParts.h"
#include "platform/files/Files.h"
#include "platform/sound/Sound.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Menu.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Units.h"

using orvane::test::ComposerTest;
using orvane::test::Dictionary;
using orvane::test::FullDisk;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;
namespace ui = platform::ui;
using platform::dialogs::vbOK;

namespace {

const char* kNotFound = "Spell checker database not found, aborting...";



class SpellCheckWindowTest : public ComposerTest {
 protected:
  void SetUp() override {
    ComposerTest::SetUp();
    platform::sound::SetBeeper([this] { ++beeps; });
  }
  void TearDown() override {
    ui::SetPopupExecutor(nullptr);
    ui::SetShiftStateQuery(nullptr);
    platform::sound::SetBeeper(nullptr);
    ComposerTest::TearDown();
  }
  void WriteDictionary(const std::string& contents) { WriteFileBytes(spelling::DictionaryPath(), contents); }
  static frmSend& Composing(const std::string& text) {
    frmSend& f = NewCompose();
    f.txtRecv.SetText(text);
    return f;
  }
  static void Select(frmSend& f, long start, long length) {
    f.txtRecv.SetSelStart(start);
    f.txtRecv.SetSelLength(length);
  }
  // The runs of characters whose colour is `colour` in the box's document (a line break ends a run).
  static std::vector<std::string> Runs(frmSend& f, QColor colour = QColor(255, 0, 0)) {
    std::vector<std::string> runs;
    std::string run;
    auto end = [&] {
      if (!run.empty()) runs.push_back(run);
      run.clear();
    };
    const QTextDocument* doc = f.txtRecv.Document();
    for (QTextBlock b = doc->begin(); b.isValid(); b = b.next()) {
      for (auto it = b.begin(); !it.atEnd(); ++it) {
        QTextFragment frag = it.fragment();
        const QTextCharFormat fmt = frag.charFormat();
        const bool match = fmt.hasProperty(QTextFormat::ForegroundBrush) && fmt.foreground().color() == colour;
        if (match) run += frag.text().toStdString();
        else end();
      }
      end();
    }
    return runs;
  }
  int beeps = 0;
};

TEST_F(SpellCheckWindowTest, CheckSpellingColoursExactlyTheMisspelledWordsRed) {
  WriteDictionary(Dictionary({{7, "example"}, {5, "hello"}, {4, "book"}, {3, "and"}}));
  frmSend& f = Composing("Hello wrold. NASA, CDs and teh book\r\nexem-\r\nple helo 1999 $5 \"Hello\" co-book");
  Select(f, 3, 0);
  Choose(f.mnuCheckSpell);
  EXPECT_EQ(Runs(f), (std::vector<std::string>{"wrold", "teh", "exem-", "helo"}));
  EXPECT_EQ(f.txtRecv.SelStart(), 3);
  EXPECT_EQ(f.txtRecv.SelLength(), 0);
  EXPECT_TRUE(prompter.Prompts().empty());
  // The word made right and checked again turns black; Reset makes everything black.
  Select(f, 6, 5);
  f.txtRecv.SetSelText("hello");
  Choose(f.mnuCheckSpell);
  EXPECT_EQ(Runs(f), (std::vector<std::string>{"teh", "exem-", "helo"}));
  Select(f, 20, 0);
  Choose(f.mnuReset);
  EXPECT_TRUE(Runs(f).empty());
  EXPECT_EQ(f.txtRecv.SelStart(), 0);
}

TEST_F(SpellCheckWindowTest, ATokenOfTwentyCharactersTurnsBlackOnlyWhenItIsRed) {
  WriteDictionary(Dictionary({{5, "hello"}}));
  frmSend& f = Composing("abcdefghijklmnopqrst uvwxyzabcdefghijklmn");
  Select(f, 0, 20);
  f.txtRecv.SetSelColor(255);
  Select(f, 21, 20);
  f.txtRecv.SetSelColor(0xFF0000);  // blue
  Choose(f.mnuCheckSpell);
  EXPECT_TRUE(Runs(f).empty());
  EXPECT_EQ(Runs(f, QColor(0, 0, 255)), (std::vector<std::string>{"uvwxyzabcdefghijklmn"}));
}

TEST_F(SpellCheckWindowTest, AMissingDictionaryOrAnEmptyMessageChangesNothing) {
  frmSend& f = Composing("wrold");
  prompter.ExpectMsgBox(kNotFound, vbOK);
  Choose(f.mnuCheckSpell);
  prompter.ExpectMsgBox(kNotFound, vbOK);
  Select(f, 0, 5);
  Choose(f.mnuRemove);
  prompter.ExpectMsgBox(kNotFound, vbOK);
  f.mnuSpell.QtMenu()->aboutToShow();
  EXPECT_EQ(f.mnuSep2[0].Caption(), "(No Suggestions)");
  EXPECT_TRUE(Runs(f).empty());
  EXPECT_FALSE(platform::files::FileExists(spelling::DictionaryPath()));

  WriteDictionary(Dictionary({}));
  frmSend& empty = Composing("  \r\n \t ");
  Select(empty, 2, 0);
  Choose(empty.mnuCheckSpell);
  EXPECT_EQ(empty.txtRecv.SelStart(), 2);
  EXPECT_TRUE(Runs(empty).empty());
}

TEST_F(SpellCheckWindowTest, TheCheckRunsInOnePassSoAWindowClosedMeanwhileIsClosedAfterIt) {
  WriteDictionary(Dictionary({{5, "hello"}}));
  frmSend& f = Composing("hello wrold");
  f.Sent = true;  // closes without a question
  // A close that waits in the event loop while the check runs.
  QTimer::singleShot(0, [&] { ui::Unload(f); });
  Choose(f.mnuCheckSpell);
  ASSERT_TRUE(f.IsLoaded());
  EXPECT_EQ(Runs(f), (std::vector<std::string>{"wrold"}));
  QCoreApplication::processEvents();
  EXPECT_FALSE(f.IsLoaded());
}

TEST_F(SpellCheckWindowTest, AddSelectedWord) {
  WriteDictionary(Dictionary({{5, "hello"}}));
  frmSend& f = Composing("wrold exam\r\nple");
  Choose(f.mnuCheckSpell);
  Select(f, 0, 5);
  Choose(f.mnuAdd);
  EXPECT_EQ(ReadFileBytes(spelling::DictionaryPath()), Dictionary({{5, "hellowrold"}}));
  EXPECT_EQ(Runs(f), (std::vector<std::string>{"exam", "ple"}));
  Select(f, 6, 9);
  Choose(f.mnuAdd);
  EXPECT_EQ(ReadFileBytes(spelling::DictionaryPath()), Dictionary({{7, "example"}, {5, "hellowrold"}}));
  // Not a word: a beep and nothing written.
  f.txtRecv.SetText("to be abcdefghijklmnopqrst");
  Select(f, 0, 5);
  Choose(f.mnuAdd);
  Select(f, 6, 20);
  Choose(f.mnuAdd);
  EXPECT_EQ(beeps, 2);
  EXPECT_EQ(ReadFileBytes(spelling::DictionaryPath()), Dictionary({{7, "example"}, {5, "hellowrold"}}));
}

TEST_F(SpellCheckWindowTest, AddOnAMissingDictionaryCreatesItWithTheWord) {
  frmSend& f = Composing("owl");
  Select(f, 0, 3);
  f.txtRecv.SetSelColor(255);
  prompter.ExpectMsgBox("Spell checker database not found, creating...", vbOK);
  Choose(f.mnuAdd);
  EXPECT_EQ(ReadFileBytes(spelling::DictionaryPath()), Dictionary({{3, "owl"}}));
  EXPECT_TRUE(Runs(f).empty());
}

TEST_F(SpellCheckWindowTest, AFailedDictionaryWriteIsReportedAndTheSelectionStaysRed) {
  const std::string before = Dictionary({{5, "hello"}}) ;
  WriteDictionary(before);
  frmSend& f = Composing("wrold");
  Choose(f.mnuCheckSpell);
  Select(f, 0, 5);
  prompter.ExpectMsgBox(vbOK);
  {
    FullDisk full(10);
    Choose(f.mnuAdd);
  }
  EXPECT_NE(prompter.Prompts().back().Text.find("could not be written"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(spelling::DictionaryPath()), before);
  EXPECT_EQ(Runs(f), (std::vector<std::string>{"wrold"}));
}

TEST_F(SpellCheckWindowTest, RemoveSelectedWordKeepsTheColour) {
  WriteDictionary(Dictionary({{5, "helloWorld"}, {4, "book"}}));
  frmSend& f = Composing("book Hello");
  Select(f, 0, 4);
  f.txtRecv.SetSelColor(255);
  Choose(f.mnuRemove);
  EXPECT_EQ(ReadFileBytes(spelling::DictionaryPath()), Dictionary({{5, "helloWorld"}}));
  EXPECT_EQ(Runs(f), (std::vector<std::string>{"book"}));
  Select(f, 5, 5);
  Choose(f.mnuRemove);  // capitals are never found
  EXPECT_EQ(ReadFileBytes(spelling::DictionaryPath()), Dictionary({{5, "helloWorld"}}));
  Select(f, 0, 10);
  Choose(f.mnuRemove);
  EXPECT_EQ(beeps, 1);
}

TEST_F(SpellCheckWindowTest, ARightClickSelectsTheWordAndItsSuggestionReplacesIt) {
  WriteDictionary(Dictionary({{5, "hellohumid"}, {4, "helphellhalo"}, {3, "hex"}}));
  frmSend& f = Composing("say helo now");
  Select(f, 6, 0);
  float gotX = -1, gotY = -1;
  auto handler = f.txtRecv.MouseUp;
  f.txtRecv.MouseUp = [&](int button, int shift, float x, float y) {
    gotX = x;
    gotY = y;
    handler(button, shift, x, y);
  };
  std::vector<std::string> offered;
  int popupX = -1, popupY = -1;
  ui::SetPopupExecutor([&](ui::Menu& menu, int x, int y) {
    EXPECT_EQ(&menu, &f.mnuSpell);
    popupX = x;
    popupY = y;
    for (int i : f.mnuSep2.Indexes())
      if (f.mnuSep2[i].Visible()) offered.push_back(f.mnuSep2[i].Caption());
    ui::ChooseMenuItem(f.mnuSep2[1]);
  });
  QTextEdit* edit = f.txtRecv.Edit();
  const QPoint at = edit->cursorRect().center();
  QTest::mouseClick(edit->viewport(), Qt::RightButton, {}, at);
  EXPECT_EQ(offered, (std::vector<std::string>{"79%\thelp", "75%\thello", "62%\thell", "50%\thex"}));
  EXPECT_EQ(f.txtRecv.Text(), "say help now");
  EXPECT_TRUE(Runs(f).empty());
  EXPECT_FALSE(f.mnuSep2[0].Visible());
  const int tx = ui::Screen.TwipsPerPixelX(), ty = ui::Screen.TwipsPerPixelY();
  ASSERT_GE(gotX, 0);
  EXPECT_EQ(popupX, (f.Left() + f.txtRecv.Left() + long(gotX + 0.5f) + 100) / tx);
  EXPECT_EQ(popupY, (f.Top() + f.txtRecv.Top() + long(gotY + 0.5f) + 690) / ty);
}

// The point of the box (twips from its corner, as the mouse events give them) at which a click
// puts the caret at byte position `pos` of the text.
QPointF PointAt(frmSend& f, long pos) {
  QTextEdit* edit = f.txtRecv.Edit();
  QTextCursor c(edit->document());
  c.setPosition(int(pos));  // the texts here are ASCII on one line: bytes are document positions
  const QPoint inBox = edit->viewport()->mapTo(edit, edit->cursorRect(c).center());
  return {double(ui::TwipsFromPixelsX(inBox.x())), double(ui::TwipsFromPixelsY(inBox.y()))};
}

TEST_F(SpellCheckWindowTest, TheWordClicked) {
  WriteDictionary(Dictionary({{5, "world"}}));
  struct Case { long clicked; long selStart, selLength; int button; int shift; std::string selected; bool popup; };
  // "a wrold here": a 0, blank 1, wrold 2 to 6, blank 7, here 8 to 11.
  const Case cases[] = {
      {4, 11, 0, ui::vbRightButton, 0, "wrold", true},   // inside the word, without the blank after it
      {2, 11, 0, ui::vbRightButton, 0, "wrold", true},   // at its first letter: that word
      {7, 0, 0, ui::vbRightButton, 0, "wrold", true},    // just after its last letter
      {8, 4, 0, ui::vbRightButton, 0, "here", true},     // right after the blank: the word after it
      {12, 0, 0, ui::vbRightButton, 0, "here", true},    // past the end of the text
      {0, 8, 0, ui::vbRightButton, 0, "a", true},        // the first word runs from the start of the text
      {1, 8, 0, ui::vbRightButton, 0, "a", true},
      {4, 0, 1, ui::vbRightButton, 0, "wrold", true},    // a selection elsewhere gives way
      {3, 2, 3, ui::vbRightButton, 0, "wro", true},      // a click inside the selection keeps it
      {3, 11, 0, ui::vbLeftButton, ui::vbCtrlMask, "wrold", true},  // a Control click
      {4, 11, 0, ui::vbLeftButton, 0, "", false},        // a plain left click: nothing at all
  };
  for (const Case& c : cases) {
    frmSend& f = Composing("a wrold here");
    int popups = 0;
    ui::SetPopupExecutor([&](ui::Menu&, int, int) { ++popups; });
    ui::SetShiftStateQuery([&] { return c.shift; });
    Select(f, c.selStart, c.selLength);
    const QPointF at = PointAt(f, c.clicked);
    f.txtRecv_MouseUp(c.button, c.shift, float(at.x()), float(at.y()));
    EXPECT_EQ(f.txtRecv.SelText(), c.selected) << c.clicked;
    EXPECT_EQ(popups, c.popup ? 1 : 0) << c.clicked;
  }
}

// A right click on a misspelled word away from the caret, with a comma selected elsewhere: the
// suggestions are the clicked word's, and the one chosen replaces exactly that word.
TEST_F(SpellCheckWindowTest, ARightClickAwayFromTheCaretActsOnTheWordClicked) {
  WriteDictionary(Dictionary({{4, "help"}, {5, "helloitems"}}));
  frmSend& f = Composing("Yes, helo and items.");
  Choose(f.mnuCheckSpell);
  ASSERT_EQ(Runs(f), (std::vector<std::string>{"helo"}));
  Select(f, 3, 1);  // the comma
  std::vector<std::string> offered;
  ui::SetPopupExecutor([&](ui::Menu&, int, int) {
    for (int i : f.mnuSep2.Indexes())
      if (f.mnuSep2[i].Visible()) offered.push_back(f.mnuSep2[i].Caption());
    if (f.mnuSep2.Exists(1)) ui::ChooseMenuItem(f.mnuSep2[1]);
  });
  QTextEdit* edit = f.txtRecv.Edit();
  QTextCursor c(edit->document());
  c.setPosition(7);  // inside "helo"
  QTest::mouseClick(edit->viewport(), Qt::RightButton, {}, edit->cursorRect(c).center());
  EXPECT_EQ(offered, (std::vector<std::string>{"79%\thelp", "75%\thello"}));
  EXPECT_EQ(f.txtRecv.Text(), "Yes, help and items.");
  EXPECT_TRUE(Runs(f).empty());
}

TEST_F(SpellCheckWindowTest, TheSuggestionMenuWithoutASelectionAndTheCapAt99) {
  WriteDictionary(Dictionary({{4, "help"}}));
  frmSend& f = Composing("help");
  f.mnuSpell.QtMenu()->aboutToShow();
  EXPECT_EQ(f.mnuSep2[0].Caption(), "(No Text Selected)");
  EXPECT_TRUE(f.mnuSep2[0].Visible());
  EXPECT_FALSE(f.mnuSep2[0].Enabled());
  f.mnuSuggest.QtMenu()->aboutToShow();
  EXPECT_EQ(beeps, 1);
  Select(f, 0, 4);
  f.mnuSpell.QtMenu()->aboutToShow();
  EXPECT_EQ(f.mnuSep2.Indexes(), (std::vector<int>{0, 1}));
  EXPECT_EQ(f.mnuSep2[1].Caption(), "99%\thelp");
  EXPECT_TRUE(f.mnuSep2[1].Enabled());
  // The next opening starts afresh.
  Select(f, 0, 0);
  f.mnuSpell.QtMenu()->aboutToShow();
  EXPECT_EQ(f.mnuSep2.Indexes(), (std::vector<int>{0}));
}

}  // namespace

namespace {

TEST_F(SpellCheckWindowTest, TheSpellToolAndItsDropDownRunTheCommands) {
  WriteDictionary(Dictionary({{5, "hello"}}));
  frmSend& f = Composing("hello wrold");
  Click(f, "Spell");
  EXPECT_EQ(Runs(f), (std::vector<std::string>{"wrold"}));
  auto& entries = f.Toolbar1.Buttons()("Spell").ButtonMenus();
  f.Toolbar1_ButtonMenuClick(entries("Reset"));
  EXPECT_TRUE(Runs(f).empty());
  f.Toolbar1_ButtonMenuClick(entries("Check"));
  Select(f, 6, 5);
  f.Toolbar1_ButtonMenuClick(entries("Add"));
  EXPECT_TRUE(Runs(f).empty());
  f.Toolbar1_ButtonMenuClick(entries("Remove"));
  EXPECT_EQ(ReadFileBytes(spelling::DictionaryPath()), Dictionary({{5, "hello"}}));
}

}  // namespace

namespace {

// The runs of characters shown in `colour` in a document.
std::vector<std::string> ColourRuns(const QTextDocument& doc, QColor colour) {
  std::vector<std::string> runs;
  std::string run;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat fmt = it.fragment().charFormat();
      if (fmt.hasProperty(QTextFormat::ForegroundBrush) && fmt.foreground().color() == colour) {
        run += it.fragment().text().toStdString();
      } else if (!run.empty()) {
        runs.push_back(run);
        run.clear();
      }
    }
    if (!run.empty()) runs.push_back(run);
    run.clear();
  }
  return runs;
}

}  // namespace

// The check's red marks are the program's, not the writer's: they stay in the window but are
// left out of the message sent or queued. A word the writer coloured goes out in the writer's
// colour, also when the check marked it, and the writer's own red goes out red.
TEST_F(SpellCheckWindowTest, TheMarksStayInTheWindowAndAreNotSent) {
  WriteDictionary(Dictionary({{5, "hello"}, {4, "mine"}}));
  MainWindow();
  SendingSettings();
  frmSend& f = Composing("hello wrold bleu mine");
  f.txtTo.SetText("ann@example.org");
  Choose(f.mnuRTF);
  Select(f, 12, 4);
  f.txtRecv.SetSelColor(0xFF0000);  // blue
  Choose(f.mnuCheckSpell);
  EXPECT_EQ(Runs(f), (std::vector<std::string>{"wrold", "bleu"}));
  Select(f, 17, 4);
  f.txtRecv.SetSelColor(255);
  Select(f, 0, 0);
  EXPECT_EQ(Runs(f), (std::vector<std::string>{"wrold", "bleu", "mine"}));

  Choose(f.mnuQueue);
  ASSERT_EQ(GetMessageCount(0), 1);
  MessageRecord copy;
  ASSERT_TRUE(LoadMessage(0, 0, copy, false));
  const std::string mark = "filename=\"EMail.rtf\"\r\n\r\n";
  const std::size_t at = copy.Body.find(mark);
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = copy.Body.find("--=====================806638704==_0", at);
  platform::richtext::RichTextDocument sent;
  sent.SetTextRTF(DecodeQuotedPrintable(copy.Body.substr(at + mark.size(), end - at - mark.size())));
  EXPECT_EQ(sent.Text().substr(0, 21), "hello wrold bleu mine");
  EXPECT_EQ(ColourRuns(*sent.Document(), QColor(255, 0, 0)), std::vector<std::string>{"mine"});
  EXPECT_EQ(ColourRuns(*sent.Document(), QColor(0, 0, 255)), std::vector<std::string>{"bleu"});
}
