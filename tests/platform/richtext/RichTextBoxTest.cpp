// The rich-text control and the windowless document: positions, selection formatting,
// insertion, files, printing and the control's events.
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPrinter>
#include <QTextEdit>
#include <gtest/gtest.h>

#include "platform/richtext/RichText.h"
#include "platform/richtext/RunsOf.h"
#include "platform/ui/Units.h"
#include "support/TestEnvironment.h"

using platform::richtext::Alignment;
using platform::richtext::FileType;
using platform::richtext::RichText;
using platform::richtext::RichTextBox;
using platform::richtext::RichTextDocument;

namespace {

// The start is set first because setting it drops the old selection, and the length is then
// counted from the start as the control has rounded it, not from the number passed in.
void Select(RichText& r, long start, long length) {
  r.SetSelStart(start);
  r.SetSelLength(length);
}

// The character boundaries of UTF-8 text in which CR LF is one character.
std::vector<std::size_t> Boundaries(const std::string& s) {
  // The step comes from the lead byte alone, so the text must be valid UTF-8: below 0x80 one byte,
  // below 0xE0 two, below 0xF0 three, otherwise four. A CR without an LF counts as a single byte.
  std::vector<std::size_t> b;
  std::size_t i = 0;
  while (i < s.size()) {
    b.push_back(i);
    auto c = static_cast<unsigned char>(s[i]);
    if (c == '\r' && i + 1 < s.size() && s[i + 1] == '\n') i += 2;
    else if (c < 0x80) i += 1;
    else if (c < 0xE0) i += 2;
    else if (c < 0xF0) i += 3;
    else i += 4;
  }
  // The end of the text is a boundary too, so the list is never empty and an empty string gives
  // just {0}.
  b.push_back(s.size());
  return b;
}

// The byte offsets are a0 b1 CR2 LF3 c4 d5 CR6 LF7 x8, e acute 9-10, euro 11-13, emoji 14-17 and z
// 18, 19 bytes in all. Start and end each round down to a character boundary, and the length
// counts from the rounded start. For {16, 2} the start becomes 14, the end 14 + 2 = 16 rounds back
// to 14, and nothing is selected. Counted from 16, the end would be 18 and the emoji would be
// selected.
TEST(RichTextPositions, AreBytePositionsWithCrLfCountedAsTwo) {
  RichTextDocument d;
  const std::string text = "ab\r\ncd\r\nx\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";
  d.SetText(text);
  EXPECT_EQ(d.Text(), text);
  struct Case { long start, length; long wantStart, wantLength; std::string selected; };
  const Case cases[] = {
      {4, 2, 4, 2, "cd"},
      {0, 4, 0, 4, "ab\r\n"},
      {3, 0, 2, 0, ""},                       // inside CR LF: before it
      {2, 1, 2, 0, ""},                       // half a line end selects nothing
      {10, 1, 9, 0, ""},                      // inside the two bytes of e acute
      {9, 2, 9, 2, "\xC3\xA9"},
      {11, 3, 11, 3, "\xE2\x82\xAC"},
      {14, 4, 14, 4, "\xF0\x9F\x98\x80"},
      {16, 2, 14, 0, ""},                     // inside the emoji
      {14, 5, 14, 5, "\xF0\x9F\x98\x80z"},
      {100, 5, long(text.size()), 0, ""},     // past the end: the end
      {-5, 2, 0, 2, "ab"},
      {6, 1000, 6, long(text.size()) - 6, "\r\nx\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z"},
  };
  // The cases share one document, so each also shows that nothing of the previous selection leaks
  // into the next. The start is clamped before the length is applied: {-5, 2} selects bytes 0 and
  // 1, not an empty range.
  for (const Case& c : cases) {
    Select(d, c.start, c.length);
    EXPECT_EQ(d.SelStart(), c.wantStart) << c.start << "," << c.length;
    EXPECT_EQ(d.SelLength(), c.wantLength) << c.start << "," << c.length;
    EXPECT_EQ(d.SelText(), c.selected) << c.start << "," << c.length;
  }
}

TEST(RichTextPositions, EveryBytePositionOfALongTextRoundsDownToACharacter) {
  // Long enough to cross the map's checkpoints, with every kind of character around them.
  std::string text;
  const char* pieces[] = {"a", "\xC3\xA9", "\r\n", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\t", "bc"};
  // i * 7 is a multiple of 7, so the index is i / 5 modulo 7 and each piece comes five times in a
  // row. A full cycle takes 35 rounds and adds 75 bytes, so 700 rounds give 1500 bytes.
  for (int i = 0; i < 700; ++i) text += pieces[(i * 7 + i / 5) % 7];
  RichTextDocument d;
  d.SetText(text);
  ASSERT_EQ(d.Text(), text);
  std::vector<std::size_t> bounds = Boundaries(text);
  // k is the index of the last boundary at or before p. Since p only grows, k never has to go
  // back, and at p == text.size() it rests on the final entry.
  std::size_t k = 0;
  for (std::size_t p = 0; p <= text.size(); ++p) {
    while (k + 1 < bounds.size() && bounds[k + 1] <= p) ++k;
    d.SetSelStart(long(p));
    // An assertion and not an expectation, because one wrong offset would shift the positions
    // after it and repeat the same failure for hundreds of bytes.
    ASSERT_EQ(d.SelStart(), long(bounds[k])) << p;
  }
  Select(d, 0, long(text.size()));
  EXPECT_EQ(d.SelText(), text);
}

TEST(RichTextPositions, LineEndsOfEveryKindBecomeCrLf) {
  RichTextDocument d;
  d.SetText("one\ntwo\rthree\r\nfour");
  EXPECT_EQ(d.Text(), "one\r\ntwo\r\nthree\r\nfour");
  // Position 5 is the "t" of "two", since "one" and its converted line end take five bytes. The
  // inserted LF becomes CR LF as well, so "X\r\nY" adds four bytes and the caret ends at 9, behind
  // the insertion with nothing selected.
  d.SetSelStart(5);
  d.SetSelText("X\nY");
  EXPECT_EQ(d.Text(), "one\r\nX\r\nYtwo\r\nthree\r\nfour");
  EXPECT_EQ(d.SelStart(), 9);
  EXPECT_EQ(d.SelLength(), 0);
  // Bytes that are not UTF-8 come in as Windows-1252 and read back as UTF-8.
  d.SetText("caf\xE9 \x80");
  // 0xE9 followed by a blank is no valid UTF-8 sequence, so the bytes are taken as Windows-1252:
  // 0xE9 becomes e acute and 0x80 the euro sign, two and three bytes when read back.
  EXPECT_EQ(d.Text(), "caf\xC3\xA9 \xE2\x82\xAC");
}

// The insertion is four bytes, two for e acute and two for the line end, so "world" moves from 6
// to 10. A position map left over from before the edit would select the wrong bytes.
TEST(RichTextPositions, EditsKeepPositionsInStepWithTheText) {
  RichTextBox box;
  box.SetText("hello world");
  box.SetSelStart(5);
  box.SetSelText("\xC3\xA9\r\n");
  EXPECT_EQ(box.Text(), "hello\xC3\xA9\r\n world");
  Select(box, 10, 5);
  EXPECT_EQ(box.SelText(), "world");
  // Formatting changes leave the text and the positions alone.
  box.SetSelBold(true);
  EXPECT_EQ(box.SelStart(), 10);
  EXPECT_EQ(box.SelLength(), 5);
  EXPECT_EQ(box.Text(), "hello\xC3\xA9\r\n world");
}

// The selection's formatting, with the mixed state.
TEST(RichTextSelection, BoldItalicUnderlineReportMixedSelections) {
  // Member pointers into the base class let one test body cover the three properties. The getter
  // has three answers: true, false, or no value when the selection holds both.
  struct Prop {
    const char* name;
    void (RichText::*set)(bool);
    std::optional<bool> (RichText::*get)() const;
  };
  const Prop props[] = {{"bold", &RichText::SetSelBold, &RichText::SelBold},
                        {"italic", &RichText::SetSelItalic, &RichText::SelItalic},
                        {"underline", &RichText::SetSelUnderline, &RichText::SelUnderline}};
  for (const Prop& p : props) {
    RichTextDocument d;
    d.SetText("one two three");
    Select(d, 0, 3);
    (d.*p.set)(true);
    EXPECT_EQ((d.*p.get)(), std::optional<bool>(true)) << p.name;
    // "one two" is bold in its first three characters only, so there is no single answer.
    Select(d, 0, 7);
    EXPECT_EQ((d.*p.get)(), std::nullopt) << p.name;
    Select(d, 4, 3);
    EXPECT_EQ((d.*p.get)(), std::optional<bool>(false)) << p.name;
    // Setting a property over a mixed selection must reach all of it and not toggle character by
    // character. Clearing it afterwards has to remove it from the part that was set earlier too.
    Select(d, 0, 7);
    (d.*p.set)(true);
    EXPECT_EQ((d.*p.get)(), std::optional<bool>(true)) << p.name;
    (d.*p.set)(false);
    EXPECT_EQ((d.*p.get)(), std::optional<bool>(false)) << p.name;
  }
}

TEST(RichTextSelection, ColourFontAndSizeReportMixedSelections) {
  RichTextDocument d;
  d.SetText("red blue");
  Select(d, 0, 3);
  // Colours are numbers with red in the lowest byte, so 255 is pure red and 0xFF0000 is blue.
  d.SetSelColor(255);
  d.SetSelFontName("DejaVu Serif");
  d.SetSelFontSize(18);
  EXPECT_EQ(d.SelColor(), std::optional<long>(255));
  EXPECT_EQ(d.SelFontName(), std::optional<std::string>("DejaVu Serif"));
  EXPECT_EQ(d.SelFontSize(), std::optional<double>(18));
  Select(d, 4, 4);
  // Text without a colour of its own answers 0, and without a font the document's default family.
  // An empty optional is kept for mixed selections, so callers can tell "default" from "mixed".
  EXPECT_EQ(d.SelColor(), std::optional<long>(0));
  EXPECT_EQ(d.SelFontName(), d.Document()->defaultFont().family().toStdString());
  // Bytes 2 to 4 are "d b": one formatted character and two plain ones, which makes colour, font
  // and size mixed at once.
  Select(d, 2, 3);
  EXPECT_EQ(d.SelColor(), std::nullopt);
  EXPECT_EQ(d.SelFontName(), std::nullopt);
  EXPECT_EQ(d.SelFontSize(), std::nullopt);
  // Nonsense sizes change nothing.
  Select(d, 0, 3);
  d.SetSelFontSize(0);
  d.SetSelFontSize(-3);
  EXPECT_EQ(d.SelFontSize(), std::optional<double>(18));
}

TEST(RichTextSelection, RangeColoursLeaveTheSelectionAndEveryOtherCharacterAlone) {
  // Byte positions: "é" takes two bytes, the line end two.
  const std::string text = "caf\xC3\xA9 one\r\ntwo three";
  // The same expectations run against the widget and the windowless document through their common
  // base, so the two can't drift apart in how they colour ranges.
  for (bool inBox : {false, true}) {
    std::unique_ptr<RichText> r;
    if (inBox) r = std::make_unique<RichTextBox>();
    else r = std::make_unique<RichTextDocument>();
    r->SetText(text);
    Select(*r, 6, 3);
    // Each entry is start, length and colour. {9, 5} covers the line end at 9-10 and "two" at
    // 11-13, {20, 0} is an empty range at the very end of the text, and {15, 1, 0} gives one
    // letter an explicit black.
    r->SetRangeColours({{0, 5, 255}, {9, 5, 0xFF0000}, {20, 0, 255}, {15, 1, 0}});
    EXPECT_EQ(r->SelStart(), 6);
    EXPECT_EQ(r->SelLength(), 3);
    EXPECT_EQ(r->Text(), text);
    EXPECT_EQ(r->RangeColor(0, 5), std::optional<long>(255));
    EXPECT_EQ(r->RangeColor(6, 3), std::optional<long>(0));  // untouched: the default colour
    EXPECT_EQ(r->RangeColor(11, 3), std::optional<long>(0xFF0000));
    // Bytes 3 to 6 hold the red e acute, an uncoloured blank and the uncoloured "o", so no single
    // colour fits.
    EXPECT_EQ(r->RangeColor(3, 4), std::nullopt);
    auto runs = richtext_test::RunsOf(*r->Document());
    // An assertion, because the lines below index into the list and would read past its end if it
    // were empty.
    ASSERT_GE(runs.size(), 4u);
    EXPECT_EQ(runs[0].text, "caf\xC3\xA9");
    EXPECT_EQ(runs[0].colour, 255);
  }
}

// Paragraphs start at bytes 0, 7 and 15, and the text is 20 bytes long. Alignment belongs to whole
// paragraphs, so selecting the two letters "se" at 7 centres all of "second".
TEST(RichTextSelection, AlignmentCoversTheParagraphsTheSelectionTouches) {
  RichTextDocument d;
  d.SetText("first\r\nsecond\r\nthird");
  Select(d, 7, 2);
  d.SetSelAlignment(Alignment::Center);
  EXPECT_EQ(d.SelAlignment(), std::optional<Alignment>(Alignment::Center));
  // Bytes 0 to 8 reach two letters into the centred paragraph, so left and centre meet and the
  // answer is mixed.
  Select(d, 0, 9);
  EXPECT_EQ(d.SelAlignment(), std::nullopt);
  // A selection that ends where the next paragraph starts does not take that paragraph in.
  Select(d, 0, 7);
  EXPECT_EQ(d.SelAlignment(), std::optional<Alignment>(Alignment::Left));
  // A length of 21 is one more than the text has and is clamped to the end, so the three
  // paragraphs are covered. The caret set at 15 below then reads the alignment of "third" without
  // any selection.
  Select(d, 0, 21);
  d.SetSelAlignment(Alignment::Right);
  EXPECT_EQ(d.SelAlignment(), std::optional<Alignment>(Alignment::Right));
  d.SetSelStart(15);
  EXPECT_EQ(d.SelAlignment(), std::optional<Alignment>(Alignment::Right));
}

TEST(RichTextSelection, FormattingAtTheCaretAppliesToTextTypedThere) {
  RichTextDocument d;
  d.SetText("ab");
  d.SetSelStart(1);
  // With nothing selected there is no text to format, so the setting is held for the caret. It
  // must read back at once and go to the next insertion, while the neighbouring "a" stays as it
  // was.
  d.SetSelBold(true);
  EXPECT_EQ(d.SelBold(), std::optional<bool>(true));
  d.SetSelText("X");
  Select(d, 1, 1);
  EXPECT_EQ(d.SelText(), "X");
  EXPECT_EQ(d.SelBold(), std::optional<bool>(true));
  Select(d, 0, 1);
  EXPECT_EQ(d.SelBold(), std::optional<bool>(false));
}

TEST(RichTextSelection, TextInsertedAtTheStartTakesTheFormattingThere) {
  // The saved-message header is inserted as plain text at the start of a formatted message.
  RichTextDocument d;
  // \fs counts half points, so \fs28 is 14 points, the size expected of the message at the end.
  d.SetTextRTF("{\\rtf1{\\fonttbl{\\f0 DejaVu Serif;}}\\f0\\fs28\\b Message}");
  d.SetSelStart(0);
  d.SetSelText("Subject: x\r\n\r\n");
  EXPECT_EQ(d.Text(), "Subject: x\r\n\r\nMessage");
  // The nine bytes are "Subject: ". Nothing stands before position 0 to take a format from, so the
  // inserted text has that of the message it pushes along.
  Select(d, 0, 9);
  EXPECT_EQ(d.SelBold(), std::optional<bool>(true));
  EXPECT_EQ(d.SelFontName(), std::optional<std::string>("DejaVu Serif"));
  // Printing sets the header apart afterwards.
  Select(d, 0, 14);
  d.SetSelFontSize(12);
  d.SetSelBold(true);
  // The header is 14 bytes, ten for "Subject: x" and four for two line ends, so the message starts
  // at 14. Its 14 points show that resizing the header stopped exactly at the boundary.
  Select(d, 14, 7);
  EXPECT_EQ(d.SelFontSize(), std::optional<double>(14));
}

TEST(RichTextRtf, SelRtfCarriesTheSelectionsFormatting) {
  RichTextDocument d;
  d.SetTextRTF("{\\rtf1{\\fonttbl{\\f0 DejaVu Sans;}{\\f1 DejaVu Serif;}}{\\colortbl;\\red0\\green128\\blue0;}"
               "\\f0 plain \\f1\\cf1\\b green\\b0  tail\\par second}");
  // The blank that ends a control word is not text: "\f0 plain " yields "plain ", six bytes, and
  // "green" starts at 6.
  Select(d, 6, 5);
  std::string sel = d.SelRTF();
  EXPECT_EQ(sel.find("second"), std::string::npos) << sel;
  // A selection inside one paragraph must be written without a paragraph end. With one, putting it
  // back inline would split the line it goes into.
  EXPECT_EQ(sel.find("\\par\r\n"), std::string::npos) << sel;
  RichTextDocument other;
  other.SetTextRTF(sel);
  EXPECT_EQ(other.Text(), "green");
  Select(other, 0, 5);
  EXPECT_EQ(other.SelBold(), std::optional<bool>(true));
  // \green128 is 0x80 in the middle byte, hence 0x008000.
  EXPECT_EQ(other.SelColor(), std::optional<long>(0x008000));
  EXPECT_EQ(other.SelFontName(), std::optional<std::string>("DejaVu Serif"));
}

// Both documents use \f0 and \cf1, but for different fonts and colours. The merge has to map the
// inserted numbers to new table entries; keeping them would turn the inserted text red and sans
// serif.
TEST(RichTextRtf, InsertingADocumentMergesItsFontsAndColours) {
  RichTextDocument target;
  target.SetTextRTF("{\\rtf1{\\fonttbl{\\f0 DejaVu Sans;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0 Hello \\cf1 world}");
  RichTextDocument source;
  source.SetTextRTF("{\\rtf1{\\fonttbl{\\f0 DejaVu Serif;}}{\\colortbl;\\red0\\green0\\blue255;}\\f0\\cf1\\i INSERTED}");

  // A fragment (no paragraph end) goes in inline.
  Select(source, 0, 8);
  target.SetSelStart(6);
  target.InsertRTF(source.SelRTF());
  EXPECT_EQ(target.Text(), "Hello INSERTEDworld");
  // Inserted at 6 and eight bytes long, so the caret stands at 14, right behind the insertion.
  EXPECT_EQ(target.SelStart(), 14);

  std::string merged = target.TextRTF();
  EXPECT_NE(merged.find("DejaVu Sans;"), std::string::npos) << merged;
  EXPECT_NE(merged.find("DejaVu Serif;"), std::string::npos) << merged;
  EXPECT_NE(merged.find("\\red255\\green0\\blue0;"), std::string::npos) << merged;
  EXPECT_NE(merged.find("\\red0\\green0\\blue255;"), std::string::npos) << merged;

  RichTextDocument reread;
  reread.SetTextRTF(merged);
  // Checking the table text alone would miss wrong references from the body, so the written RTF is
  // read again and compared run by run.
  EXPECT_EQ(richtext_test::RunsOf(*reread.Document()), richtext_test::RunsOf(*target.Document()));
  Select(reread, 6, 8);
  EXPECT_EQ(reread.SelItalic(), std::optional<bool>(true));
  EXPECT_EQ(reread.SelColor(), std::optional<long>(0xFF0000));
  EXPECT_EQ(reread.SelFontName(), std::optional<std::string>("DejaVu Serif"));
  // "world" follows the insertion and must have kept its own red, and must not have caught the
  // italics.
  Select(reread, 14, 5);
  EXPECT_EQ(reread.SelColor(), std::optional<long>(255));
  EXPECT_EQ(reread.SelItalic(), std::optional<bool>(false));
}

// TextRTF writes a whole document, whose last paragraph is closed, so the signature starts on a
// line of its own. The SelRTF fragment of the test above has no such end and goes inline. The
// lines begin at 0, 11 and 21, and each keeps its own alignment.
TEST(RichTextRtf, AWholeDocumentInsertedBeforeASignatureKeepsItsOwnLines) {
  RichTextDocument message;
  message.SetTextRTF("{\\rtf1\\pard\\qc\\b Dear Bob,\\b0\\par\\pard See you.}");
  RichTextDocument printBox;
  printBox.SetTextRTF("{\\rtf1\\pard\\qr\\i -- Alice}");
  printBox.SetSelStart(0);
  printBox.InsertRTF(message.TextRTF());
  EXPECT_EQ(printBox.Text(), "Dear Bob,\r\nSee you.\r\n-- Alice");
  Select(printBox, 0, 9);
  EXPECT_EQ(printBox.SelBold(), std::optional<bool>(true));
  EXPECT_EQ(printBox.SelAlignment(), std::optional<Alignment>(Alignment::Center));
  Select(printBox, 21, 8);
  EXPECT_EQ(printBox.SelItalic(), std::optional<bool>(true));
  EXPECT_EQ(printBox.SelAlignment(), std::optional<Alignment>(Alignment::Right));
  Select(printBox, 11, 8);
  EXPECT_EQ(printBox.SelBold(), std::optional<bool>(false));
  EXPECT_EQ(printBox.SelAlignment(), std::optional<Alignment>(Alignment::Left));
}

TEST(RichTextRtf, TextThatIsNotRtfShowsUnformatted) {
  RichTextDocument d;
  d.SetTextRTF("Base64 File Attachment\r\n\r\nContent Name: \"x\"");
  EXPECT_EQ(d.Text(), "Base64 File Attachment\r\n\r\nContent Name: \"x\"");
  d.SetSelStart(long(d.Text().size()));
  // The same fallback applies to an insertion: the text does not start as RTF, so its braces stay
  // as characters and its line end is kept.
  d.SetSelRTF("\r\nmore {plain}");
  EXPECT_EQ(d.Text(), "Base64 File Attachment\r\n\r\nContent Name: \"x\"\r\nmore {plain}");
}

TEST(RichTextFiles, SaveAndLoadRtfAndPlainText) {
  std::string dir = orvane::test::MakeTempDir("richtext");
  RichTextDocument d;
  d.SetTextRTF("{\\rtf1 \\b bold\\b0  and \\u8364? \\par line}");
  ASSERT_TRUE(d.SaveFile(dir + "/a.rtf"));
  ASSERT_TRUE(d.SaveFile(dir + "/a.txt", FileType::Text));
  EXPECT_EQ(orvane::test::ReadFileBytes(dir + "/a.txt"), "bold and \xE2\x82\xAC \r\nline");
  EXPECT_EQ(orvane::test::ReadFileBytes(dir + "/a.rtf"), d.TextRTF());

  RichTextDocument r;
  ASSERT_TRUE(r.LoadFile(dir + "/a.rtf"));
  EXPECT_EQ(r.TextRTF(), d.TextRTF());
  // A file that is not RTF loads as plain text; a forced plain load shows RTF source.
  ASSERT_TRUE(r.LoadFile(dir + "/a.txt"));
  EXPECT_EQ(r.Text(), "bold and \xE2\x82\xAC \r\nline");
  ASSERT_TRUE(r.LoadFile(dir + "/a.rtf", FileType::Text));
  // Searching backwards from position 0 can only match at position 0, so this is a test for a
  // prefix.
  EXPECT_EQ(r.Text().rfind("{\\rtf1", 0), 0u);
  // A missing file changes nothing; an unwritable place is reported.
  r.SetText("kept");
  EXPECT_FALSE(r.LoadFile(dir + "/missing.rtf"));
  EXPECT_EQ(r.Text(), "kept");
  // The folders in the path do not exist. Saving must not create them, and has to answer false.
  EXPECT_FALSE(r.SaveFile(dir + "/no/such/folder/x.rtf"));
  // Saving over a longer file leaves nothing of it.
  orvane::test::WriteFileBytes(dir + "/b.txt", std::string(10000, 'x'));
  ASSERT_TRUE(r.SaveFile(dir + "/b.txt", FileType::Text));
  // Four bytes over ten thousand: without truncation the file would still end in the old filler.
  EXPECT_EQ(orvane::test::ReadFileBytes(dir + "/b.txt"), "kept");
}

int PdfPages(const std::string& path) {
  std::string pdf = orvane::test::ReadFileBytes(path);
  // Counts page objects in the raw file. The [^s] keeps out "/Type /Pages", the node that lists
  // the pages, and the count depends on the page dictionaries being stored uncompressed.
  std::regex page("/Type\\s*/Page[^s]");
  return int(std::distance(std::sregex_iterator(pdf.begin(), pdf.end(), page), std::sregex_iterator()));
}

TEST(RichTextPrinting, PrintsOneCopyAfterTheOtherToPdf) {
  std::string dir = orvane::test::MakeTempDir("print");
  RichTextDocument d;
  std::string longText;
  for (int i = 0; i < 120; ++i) longText += "Line " + std::to_string(i) + "\r\n";
  d.SetText(longText);

  // Each call gets a new printer and a file of its own, because a printer's output is finished
  // when the print job ends and its settings would carry over.
  auto print = [&](const std::string& name, bool selection, int copies) {
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(dir + "/" + name));
    // The count is given to the printer as well as to the print call. The pages must come to
    // copies times one pass, so the two must not multiply: three copies are 3 * onePass, not nine
    // passes.
    printer.setCopyCount(copies);
    bool ok = selection ? d.PrintSelection(printer, copies) : d.PrintAll(printer, copies);
    EXPECT_TRUE(ok) << name;
    return PdfPages(dir + "/" + name);
  };
  int onePass = print("all1.pdf", false, 1);
  ASSERT_GE(onePass, 2);  // long enough for more than one page
  EXPECT_EQ(print("all3.pdf", false, 3), 3 * onePass);

  Select(d, 0, 8);
  EXPECT_EQ(print("sel2.pdf", true, 2), 2);
  // With nothing selected the selection print takes everything.
  d.SetSelStart(0);
  EXPECT_EQ(print("sel-none.pdf", true, 1), onePass);
}

TEST(RichTextPrinting, TheBoxPrintsLikeTheDocument) {
  std::string dir = orvane::test::MakeTempDir("print");
  RichTextBox box;  // never shown, like a form's hidden PrintBox
  box.SetTextRTF("{\\rtf1 \\b Printed\\b0  text}");
  Select(box, 0, 7);
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString(dir + "/box.pdf"));
  // The printer's own copy count is left alone here, so the four pages come from the argument.
  ASSERT_TRUE(box.PrintSelection(printer, 4));
  EXPECT_EQ(PdfPages(dir + "/box.pdf"), 4);
}

// Events of the box.
struct Recorded {
  std::vector<std::string> log;
};

void Record(RichTextBox& box, Recorded& r) {
  // Builds a handler that logs its name and its four arguments. The handlers hold a reference to
  // the log, so the Recorded object has to live as long as the box can still raise events; the
  // name is a literal and needs no copy.
  auto mouse = [&r](const char* name) {
    return [&r, name](int b, int s, float x, float y) {
      r.log.push_back(std::string(name) + " " + std::to_string(b) + " " + std::to_string(s) + " " + std::to_string(int(x)) + " " +
                      std::to_string(int(y)));
    };
  };
  box.MouseDown = mouse("down");
  box.MouseUp = mouse("up");
  box.Click = [&r] { r.log.push_back("click"); };
  box.DblClick = [&r] { r.log.push_back("dblclick"); };
}

// The box font is not written into the characters, yet the selection reports it and the RTF
// carries it: it becomes table entry \f0, and 14 points are written as \fs28.
TEST(RichTextBoxFonts, TheBoxFontIsTheDefaultOfUnformattedText) {
  RichTextBox box;
  box.SetFontName("DejaVu Serif");
  box.SetFontSize(14);
  box.SetText("plain");
  Select(box, 0, 5);
  EXPECT_EQ(box.SelFontName(), std::optional<std::string>("DejaVu Serif"));
  EXPECT_EQ(box.SelFontSize(), std::optional<double>(14));
  std::string rtf = box.TextRTF();
  EXPECT_NE(rtf.find("{\\f0\\fnil\\fcharset0 DejaVu Serif;}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\f0\\fs28 plain"), std::string::npos) << rtf;
}

TEST(RichTextBoxEvents, SelChangeOncePerMoveAndChangeOnlyForText) {
  RichTextBox box;
  int sel = 0, change = 0;
  box.SelChange = [&] { ++sel; };
  box.Change = [&] { ++change; };
  box.SetText("some words here");
  EXPECT_EQ(change, 1);
  // How often setting the text raises SelChange is left open, so the counts below are relative to
  // this value.
  int selAfterText = sel;
  box.SetSelStart(5);
  EXPECT_EQ(sel, selAfterText + 1);
  // Setting the position that is already current must stay silent. A handler that sets the
  // selection itself could otherwise keep calling itself.
  box.SetSelStart(5);
  EXPECT_EQ(sel, selAfterText + 1);
  box.SetSelLength(5);
  EXPECT_EQ(sel, selAfterText + 2);
  // Formatting is no change of text, so Change stays at 1. Replacing "words" by "WORDS" removes
  // and inserts, but must still count as one change.
  box.SetSelBold(true);
  box.SetSelColor(255);
  EXPECT_EQ(change, 1);
  box.SetSelText("WORDS");
  EXPECT_EQ(change, 2);
  EXPECT_EQ(box.Text(), "some WORDS here");
  // A key that moves the caret raises SelChange too.
  int before = sel;
  QKeyEvent right(QEvent::KeyPress, Qt::Key_Right, Qt::NoModifier);
  // Sent directly to the inner edit widget, so the test needs neither a visible window nor the
  // focus.
  QApplication::sendEvent(box.Edit(), &right);
  EXPECT_EQ(sel, before + 1);
}

TEST(RichTextBoxEvents, MouseEventsReportButtonShiftAndTwips) {
  RichTextBox box;
  box.Move(0, 0, 4500, 3000);
  box.SetText("click here");
  Recorded r;
  Record(box, r);
  QWidget* vp = box.Edit()->viewport();
  QPoint at(10, 6);
  // The mouse event arrives at the viewport, but the handler gets coordinates relative to the
  // whole edit widget. Any frame around the viewport therefore has to be added before the
  // conversion to twips.
  QPoint inBox = vp->mapTo(box.Edit(), at);
  std::string xy = std::to_string(platform::ui::TwipsFromPixelsX(inBox.x())) + " " +
                   std::to_string(platform::ui::TwipsFromPixelsY(inBox.y()));
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), vp->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::LeftButton,
                    Qt::ControlModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), vp->mapToGlobal(QPointF(at)), Qt::LeftButton, Qt::NoButton,
                      Qt::ControlModifier);
  QApplication::sendEvent(vp, &press);
  QApplication::sendEvent(vp, &release);
  QMouseEvent rpress(QEvent::MouseButtonPress, QPointF(at), vp->mapToGlobal(QPointF(at)), Qt::RightButton, Qt::RightButton,
                     Qt::ShiftModifier);
  QMouseEvent rrelease(QEvent::MouseButtonRelease, QPointF(at), vp->mapToGlobal(QPointF(at)), Qt::RightButton, Qt::NoButton,
                       Qt::ShiftModifier);
  QApplication::sendEvent(vp, &rpress);
  QApplication::sendEvent(vp, &rrelease);
  // Left is button 1 and right is 2; in the modifier number Shift is 1 and Control is 2. Only the
  // left button's release is followed by a click.
  EXPECT_EQ(r.log, (std::vector<std::string>{"down 1 2 " + xy, "up 1 2 " + xy, "click", "down 2 1 " + xy, "up 2 1 " + xy}));
}

// The position a click at a point gives, in the byte positions of Text(): every character
// boundary of a line with a multi-byte character and of the line after a CR LF.
TEST(RichTextBoxEvents, PositionAtIsWhereAClickThereWouldPutTheCaret) {
  RichTextBox box;
  box.Move(0, 0, 6000, 3000);
  box.SetText("caf\xc3\xa9 au lait\r\nnext line");
  QTextEdit* edit = box.Edit();
  const std::string text = box.Text();
  // Qt counts a closing paragraph mark as a character, so the last caret position is
  // characterCount() - 1. Here that is 22, while the text has 24 bytes: e acute and the line end
  // each take one byte more than they take positions.
  for (int doc = 0; doc <= edit->document()->characterCount() - 1; ++doc) {
    QTextCursor c(edit->document());
    c.setPosition(doc);
    const QPoint inBox = edit->viewport()->mapTo(edit, edit->cursorRect(c).center());
    const long at = box.PositionAt(float(platform::ui::TwipsFromPixelsX(inBox.x())),
                                   float(platform::ui::TwipsFromPixelsY(inBox.y())));
    // The byte position is put back into the box and the caret compared with the document position
    // the point was taken from. That covers both directions of the mapping: position 4, behind the
    // e acute, is byte 5.
    box.SetSelStart(at);
    EXPECT_EQ(box.Edit()->textCursor().position(), doc) << doc;
  }
  EXPECT_EQ(box.PositionAt(0, 0), 0);
  EXPECT_EQ(box.PositionAt(5900, 2900), long(text.size()));  // below the last line: its end
}

// Both handlers take the key by reference. A changed value replaces the key and 0 swallows it: "a"
// arrives as "b", "x" vanishes, and "C" passes because only the small letters are matched.
TEST(RichTextBoxEvents, KeyHandlersCanSwallowOrReplaceKeys) {
  RichTextBox box;
  box.SetText("");
  int lastDown = 0, lastShift = -1;
  box.KeyDown = [&](int& code, int shift) {
    lastDown = code;
    lastShift = shift;
  };
  box.KeyPress = [&](int& ascii) {
    if (ascii == 'x') ascii = 0;
    if (ascii == 'a') ascii = 'b';
  };
  auto type = [&](Qt::Key key, const QString& text, Qt::KeyboardModifiers mods = Qt::NoModifier) {
    QKeyEvent e(QEvent::KeyPress, key, mods, text);
    QApplication::sendEvent(box.Edit(), &e);
  };
  type(Qt::Key_A, "a");
  // KeyDown sees the key, not the character, so a small "a" reports the code of the capital
  // letter.
  EXPECT_EQ(lastDown, 'A');
  type(Qt::Key_X, "x");
  type(Qt::Key_C, "C", Qt::ShiftModifier);
  EXPECT_EQ(lastShift, 1);
  EXPECT_EQ(box.Text(), "bC");
  // Clearing the code in KeyDown must be enough to stop the key: the KeyPress handler is still set
  // and lets 13 through, yet no line may be added.
  box.KeyDown = [](int& code, int) {
    if (code == 13) code = 0;
  };
  type(Qt::Key_Return, "\r");
  EXPECT_EQ(box.Text(), "bC");
}

TEST(RichTextBoxEvents, LockedStopsTheUserButNotTheCode) {
  RichTextBox box;
  box.SetText("fixed");
  box.SetLocked(true);
  box.SetSelStart(5);
  QKeyEvent e(QEvent::KeyPress, Qt::Key_Z, Qt::NoModifier, "z");
  QApplication::sendEvent(box.Edit(), &e);
  EXPECT_EQ(box.Text(), "fixed");
  // Locking blocks typing but not moving: Shift+Left still selects the final "d", and the
  // assignment from code then replaces it, which gives "fixe!".
  QKeyEvent left(QEvent::KeyPress, Qt::Key_Left, Qt::ShiftModifier);
  QApplication::sendEvent(box.Edit(), &left);
  EXPECT_EQ(box.SelLength(), 1);
  box.SetSelText("!");
  EXPECT_EQ(box.Text(), "fixe!");
  EXPECT_TRUE(box.Locked());
}

// A container of our own: its widget holds the box's widget, as a form's client area does.
struct TestContainer : platform::ui::Container {
  // The container owns the widget and hands out a plain pointer, which turns null once the widget
  // has been reset.
  std::unique_ptr<QWidget> widget = std::make_unique<QWidget>();
  QWidget* ContainerWidget() const override { return widget.get(); }
};

TEST(RichTextBoxEvents, TheBoxSurvivesItsWidgetGoingFirst) {
  TestContainer form;
  RichTextBox box(form);
  EXPECT_EQ(box.Edit()->parentWidget(), form.widget.get());
  box.SetText("text");
  box.SetSelStart(3);
  // Deleting a parent widget deletes its children in Qt, so the box loses its editor without being
  // asked. It has to notice this, answer null for the editor, and go on reading and editing its
  // text without it.
  form.widget.reset();  // the window deletes its children
  EXPECT_EQ(box.Edit(), nullptr);
  EXPECT_EQ(box.Text(), "text");
  box.SetSelStart(2);
  box.SetSelText("x");
  EXPECT_EQ(box.Text(), "texxt");
}

}  // namespace

// What a search through a large text takes for the box's text must be what the box holds.
TEST(RichTextPositions, TextAsSetIsTheTextTheDocumentHolds) {
  // The samples cover what setting a text can change: mixed line ends, bytes that are not UTF-8,
  // Unicode separators, and characters with a special meaning inside a Qt document. No results are
  // spelled out, because the function and the document are checked against each other.
  const std::vector<std::string> texts = {
      "",
      "plain",
      "a\r\nb\nc\rd\r\r\ne\n",
      "tab\there, nul \0 and more",
      "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80",
      "caf\xE9 \x80 Windows-1252",
      "line\xE2\x80\xA8separator and paragraph\xE2\x80\xA9separator",
      "object \xEF\xBF\xBC and frame \xEF\xB7\x90 marks",
      "\xED\xA0\x80 lone surrogate bytes",
      "ends with CR\r",
  };
  for (std::string t : texts) {
    if (t.find("nul") != std::string::npos) t[t.find("nul") + 4] = '\0';
    RichTextDocument doc;
    doc.SetText(t);
    EXPECT_EQ(platform::richtext::TextAsSet(t), doc.Text()) << t;
  }
}

TEST(RichTextBoxWrap, BreakingAnywhereKeepsTheText) {
  RichTextBox box;
  box.SetText("one\r\ntwo");
  box.SetBreaksAnywhere(true);
  EXPECT_TRUE(box.BreaksAnywhere());
  // Wrapping concerns only the display. The lines shown get no line ends of their own, so Text()
  // must stay the same in both modes.
  EXPECT_EQ(box.Edit()->wordWrapMode(), QTextOption::WrapAnywhere);
  EXPECT_EQ(box.Text(), "one\r\ntwo");
  box.SetBreaksAnywhere(false);
  // The default breaks between words and splits a word only when it is too long for a line by
  // itself.
  EXPECT_EQ(box.Edit()->wordWrapMode(), QTextOption::WrapAtWordBoundaryOrAnywhere);
}
