// The RTF reader and writer: round trips, what others write, and hostile input.
#include <string>
#include <vector>

#include <QStringDecoder>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <gtest/gtest.h>

#include "platform/richtext/RichText.h"
#include "platform/richtext/Rtf.h"
#include "platform/richtext/RunsOf.h"
#include "support/TestEnvironment.h"

using platform::richtext::ReadRtf;
using platform::richtext::WriteRtf;
using richtext_test::TextRun;
using richtext_test::RunsOf;

namespace {

struct Segment {
  // The defaults let a test name only what differs from plain text: {"bold", true} is enough.
  // Black is colour 0 and is set explicitly, so automatic needs the separate value -1.
  Segment(std::string t, bool b = false, bool i = false, bool u = false, std::string f = "", double s = 0, long c = -1)
      : text(std::move(t)), bold(b), italic(i), underline(u), font(std::move(f)), size(s), colour(c) {}
  std::string text;  // "\n" starts a new paragraph
  bool bold, italic, underline;
  std::string font;  // "" : the document's default
  double size;       // 0 : the default
  long colour;       // -1 : automatic
};

// Builds a document from segments; `aligns` gives each paragraph's alignment in order.
void Build(QTextDocument& doc, const std::vector<Segment>& segments, const std::vector<Qt::Alignment>& aligns = {}) {
  QTextCursor c(&doc);
  // Font, size and colour are set only when the segment asks for them. An unset property and one
  // set to the default value are different things in a QTextCharFormat.
  for (const Segment& s : segments) {
    QTextCharFormat f;
    f.setFontWeight(s.bold ? QFont::Bold : QFont::Normal);
    f.setFontItalic(s.italic);
    f.setFontUnderline(s.underline);
    if (!s.font.empty()) f.setFontFamilies({QString::fromStdString(s.font)});
    if (s.size > 0) f.setFontPointSize(s.size);
    // Red is the lowest byte and blue the third, so 255 gives red and 0xFF0000 blue.
    if (s.colour >= 0) f.setForeground(QColor(int(s.colour & 0xFF), int((s.colour >> 8) & 0xFF), int((s.colour >> 16) & 0xFF)));
    c.insertText(QString::fromStdString(s.text), f);
  }
  int i = 0;
  // Stops at whichever runs out first: paragraphs without an entry keep their alignment, and
  // surplus entries are ignored.
  for (QTextBlock b = doc.begin(); b.isValid() && i < int(aligns.size()); b = b.next(), ++i) {
    QTextCursor bc(b);
    // setBlockFormat replaces the whole format, so the change starts from a copy of the present
    // one to keep its other properties.
    QTextBlockFormat bf = b.blockFormat();
    bf.setAlignment(aligns[std::size_t(i)]);
    bc.setBlockFormat(bf);
  }
}

std::vector<Qt::Alignment> AlignmentsOf(const QTextDocument& doc) {
  std::vector<Qt::Alignment> out;
  for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
    Qt::Alignment a = b.blockFormat().alignment();
    // A paragraph that never had an alignment counts as left. Built documents may leave it unset,
    // and they have to compare equal to ones read back.
    out.push_back(a == Qt::Alignment() ? Qt::AlignLeft : a);
  }
  return out;
}

// Goes through the document class and not through ReadRtf, so line ends come back as CR LF and
// input that is not RTF comes back as plain text.
std::string TextOfRtf(const std::string& rtf) {
  platform::richtext::RichTextDocument d;
  d.SetTextRTF(rtf);
  return d.Text();
}

// The cast matters where char is signed: a byte from 0x80 up would be negative there and would
// pass the comparison.
bool IsSevenBit(const std::string& s) {
  for (char c : s)
    if (static_cast<unsigned char>(c) >= 0x80) return false;
  return true;
}

struct RoundTripCase {
  const char* name;
  std::vector<Segment> segments;
  std::vector<Qt::Alignment> aligns;
};

class RtfRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

// Two kinds of check are needed. Writing the reread document must give the same bytes, which shows
// that the output is stable. A property that the writer drops would pass that check, so text, runs
// and alignments are also compared with the original document.
TEST_P(RtfRoundTrip, WriteReadWriteGivesTheSameRtfAndEveryRunSurvives) {
  const RoundTripCase& tc = GetParam();
  QTextDocument original;
  Build(original, tc.segments, tc.aligns);
  std::string first = WriteRtf(original);
  EXPECT_TRUE(IsSevenBit(first)) << first;
  EXPECT_EQ(first.rfind("{\\rtf1\\ansi\\ansicpg1252", 0), 0u) << first;

  QTextDocument read;
  // An assertion, since after a failed read the remaining comparisons would say nothing.
  ASSERT_TRUE(ReadRtf(first, read));
  EXPECT_EQ(WriteRtf(read), first);
  EXPECT_EQ(read.toPlainText(), original.toPlainText()) << first;
  EXPECT_EQ(RunsOf(read), RunsOf(original)) << first;
  EXPECT_EQ(AlignmentsOf(read), AlignmentsOf(original)) << first;
}

// The cases aim at the writer's corners: 7.5 points needs the odd half-point value 15, an empty
// paragraph has an alignment of its own, a digit and an "x" stand next to a tab that is written as
// a control word, and a document may end in an empty paragraph or hold nothing at all.
INSTANTIATE_TEST_SUITE_P(
    Documents, RtfRoundTrip,
    ::testing::Values(
        RoundTripCase{"formatting",
                      {{"Plain "},
                       {"bold", true},
                       {" "},
                       {"italic", false, true},
                       {" and "},
                       {"underlined", false, false, true},
                       {" all", true, true, true},
                       {" red", false, false, false, "", 0, 255},
                       {" serif 18", false, false, false, "DejaVu Serif", 18},
                       {" blue small", true, false, false, "DejaVu Sans Mono", 7.5, 0xFF0000}},
                      {}},
        RoundTripCase{"paragraphs",
                      {{"left\ncentred\nright\n\njustified\nlast"}},
                      {Qt::AlignLeft, Qt::AlignHCenter, Qt::AlignRight, Qt::AlignRight, Qt::AlignJustify, Qt::AlignLeft}},
        RoundTripCase{"special characters",
                      {{"back\\slash {braces} tab\there\xE2\x80\xA8next line 1\tx"},
                       {"caf\xC3\xA9 \xE2\x82\xAC \xE2\x80\x9Cquoted\xE2\x80\x9D \xC2\xA0", true},
                       {"\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE2\x9C\x93 \xF0\x9F\x98\x80 \x01"}},
                      {}},
        RoundTripCase{"trailing empty paragraph", {{"text\n"}}, {}},
        RoundTripCase{"empty document", {}, {}}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) {
      // Test names may hold only letters, digits and underscores, so "empty document" becomes
      // "empty_document". Two case names must not become equal this way.
      std::string n = info.param.name;
      for (char& c : n)
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      return n;
    });

TEST(RtfWriter, EmitsTablesAndTheDocumentedControlWords) {
  QTextDocument doc;
  Build(doc, {{"a"}, {"b", true, true, true, "DejaVu Serif", 13, 0x0000FF}}, {Qt::AlignHCenter});
  std::string rtf = WriteRtf(doc);
  // The default font takes \f0 even though only "a" uses it, so the segment's own font is \f1. The
  // name is asked from the document because it depends on the machine.
  EXPECT_NE(rtf.find("{\\fonttbl{\\f0\\fnil\\fcharset0 " + doc.defaultFont().family().toStdString() + ";}"
                     "{\\f1\\fnil\\fcharset0 DejaVu Serif;}}"),
            std::string::npos)
      << rtf;
  // The empty first entry of the table stands for the automatic colour, which is why the first
  // real colour is \cf1.
  EXPECT_NE(rtf.find("{\\colortbl ;\\red255\\green0\\blue0;}"), std::string::npos) << rtf;
  EXPECT_NE(rtf.find("\\pard\\qc"), std::string::npos) << rtf;
  // 13 points are \fs26. The last paragraph is closed with \par as well, which is what makes a
  // whole document keep its own lines when it is inserted elsewhere.
  EXPECT_NE(rtf.find("\\f1\\fs26\\b\\i\\ul\\cf1 b\\par"), std::string::npos) << rtf;
}

TEST(RtfWriter, OddFontNamesWriteTheSameAfterReadingBack) {
  // Control characters, blanks at the ends and over-long names: the table keeps a clean name.
  for (const std::string& table : std::vector<std::string>{"{\\f0  Odd\\tab\\'09Name ;}", "{\\f0 " + std::string(300, 'n') + ";}", "{\\f0 \\'01;}"}) {
    // The first reading may change the name, so the input is not compared with the output. The
    // comparison starts with what the writer made of it: reading that and writing it again must
    // change nothing further.
    std::string rtf = "{\\rtf1{\\fonttbl" + table + "}\\f0 x}";
    QTextDocument first;
    ASSERT_TRUE(ReadRtf(rtf, first));
    std::string written = WriteRtf(first);
    QTextDocument second;
    ASSERT_TRUE(ReadRtf(written, second));
    EXPECT_EQ(WriteRtf(second), written) << table;
  }
}

TEST(RtfWriter, EscapeRtfTextEscapesForInsertionIntoRtf) {
  using platform::richtext::EscapeRtfText;
  EXPECT_EQ(EscapeRtfText("a{b}\\c"), "a\\{b\\}\\\\c");
  // The line end becomes a single \par, whose blank only ends the control word, and the control
  // character 0x01 is dropped.
  EXPECT_EQ(EscapeRtfText("line\r\nnext\x01"), "line\\par next");
  EXPECT_EQ(EscapeRtfText("caf\xC3\xA9 \xE2\x9C\x93"), "caf\\'e9 \\u10003?");
  // Inserted into a document it reads back as the same text.
  std::string rtf = "{\\rtf1 " + EscapeRtfText("Quote: {\\par} \xE2\x82\xAC\r\nend") + "}";
  // The quoted {\par} must come back as six visible characters. Unescaped, it would open a group
  // and break the line.
  EXPECT_EQ(TextOfRtf(rtf), "Quote: {\\par} \xE2\x82\xAC\r\nend");
}

struct TextCase {
  const char* name;
  std::string rtf;
  std::string text;
};

// googletest finds these by argument type, so they have to stand in the same namespace as the
// structs. Without them a failure would print the raw bytes of the parameter.
void PrintTo(const TextCase& c, std::ostream* os) { *os << c.name; }
void PrintTo(const RoundTripCase& c, std::ostream* os) { *os << c.name; }

// Kept apart from the round trips because these inputs need not be what the writer would produce:
// only the text that is shown counts.
class RtfReaderText : public ::testing::TestWithParam<TextCase> {};

// The expected text is UTF-8 with CR LF. The \par that closes the document adds no line, so
// "a\par" reads as "a" and only a second \par shows as an empty line.
TEST_P(RtfReaderText, ShowsTheDocumentsText) { EXPECT_EQ(TextOfRtf(GetParam().rtf), GetParam().text); }

INSTANTIATE_TEST_SUITE_P(
    Inputs, RtfReaderText,
    ::testing::Values(
        TextCase{"hex_escapes", "{\\rtf1\\ansi caf\\'e9 \\'80\\'93x\\'94}", "caf\xC3\xA9 \xE2\x82\xAC\xE2\x80\x9Cx\xE2\x80\x9D"},
        TextCase{"unicode_fallback", "{\\rtf1 a\\u8364?b}", "a\xE2\x82\xAC" "b"},
        TextCase{"unicode_uc2", "{\\rtf1\\uc2 a\\u8364\\'80\\'80b}", "a\xE2\x82\xAC" "b"},
        TextCase{"unicode_uc0", "{\\rtf1\\uc0 a\\u8364 b}", "a\xE2\x82\xAC" "b"},
        TextCase{"unicode_surrogates", "{\\rtf1 \\u-10179?\\u-8704?}", "\xF0\x9F\x98\x80"},
        TextCase{"unicode_positive_surrogates", "{\\rtf1 \\uc0 \\u55357\\uc1 \\u56832\\'3f!}", "\xF0\x9F\x98\x80!"},
        TextCase{"lone_surrogate", "{\\rtf1 a\\u-10179?b}", "a\xEF\xBF\xBD" "b"},
        TextCase{"frame_marks", "{\\rtf1 a\\u-560?\\u-559?b}", "a\xEF\xBF\xBD\xEF\xBF\xBD" "b"},
        TextCase{"field_result", "{\\rtf1 See {\\field{\\*\\fldinst HYPERLINK \"http://x/\"}{\\fldrslt the site}} now}", "See the site now"},
        TextCase{"field_instruction_never_used", "{\\rtf1 {\\field{\\fldinst INCLUDETEXT \"/etc/passwd\"}{\\fldrslt shown}}}", "shown"},
        TextCase{"picture", "{\\rtf1 a{\\pict\\pngblip 89504e470d0a}b}", "ab"},
        TextCase{"object", "{\\rtf1 a{\\object\\objemb{\\*\\objclass Package}{\\*\\objdata 0102}{\\result{\\pict 00}}}b}", "ab"},
        TextCase{"bin_skips_raw_bytes", "{\\rtf1 a{\\pict\\bin5 }{}{}b}c}", "ac"},
        TextCase{"stylesheet_and_info", "{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title T}{\\author A}}Body}", "Body"},
        TextCase{"starred_destination", "{\\rtf1 a{\\*\\unknowndest junk{nested}}b}", "ab"},
        TextCase{"unknown_words", "{\\rtf1 a\\foobar12 \\qwerty b}", "ab"},
        TextCase{"line_tab_par", "{\\rtf1 a\\line b\\tab c\\par d}", "a\r\nb\tc\r\nd"},
        TextCase{"final_par_ends_the_document", "{\\rtf1 a\\par}", "a"},
        TextCase{"second_final_par_is_an_empty_line", "{\\rtf1 a\\par\\par}", "a\r\n"},
        TextCase{"text_after_the_document", "{\\rtf1 one}{\\rtf1 two}", "one"},
        TextCase{"symbols", "{\\rtf1 \\emdash\\endash\\lquote\\rquote\\ldblquote\\rdblquote\\bullet\\~.}",
                 "\xE2\x80\x94\xE2\x80\x93\xE2\x80\x98\xE2\x80\x99\xE2\x80\x9C\xE2\x80\x9D\xE2\x80\xA2\xC2\xA0."},
        TextCase{"escaped_braces", "{\\rtf1 \\{x\\}\\\\}", "{x}\\"},
        TextCase{"tables_not_shown", "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1 Courier;}}{\\colortbl;\\red255\\green0\\blue0;}\\f0 x}", "x"},
        TextCase{"table_cells", "{\\rtf1 \\trowd\\cellx100\\cellx200 A\\cell B\\cell\\row C}", "A\tB\r\nC"},
        TextCase{"raw_line_ends_ignored", "{\\rtf1 a\r\nb\rc\nd}", "abcd"},
        TextCase{"escaped_line_end_is_par", "{\\rtf1 a\\\nb}", "a\r\nb"},
        TextCase{"document_codepage", "{\\rtf1\\ansi\\ansicpg1252 \\'e4\\'f6}", "\xC3\xA4\xC3\xB6"},
        TextCase{"not_rtf_is_plain_text", "plain {text}\r\nline", "plain {text}\r\nline"},
        TextCase{"hidden_text", "{\\rtf1 shown{\\v  hidden}\\v  also\\v0  again}", "shown again"},
        TextCase{"optional_hyphen_hidden", "{\\rtf1 hy\\-phen}", "hyphen"},
        TextCase{"editor_style_header",
                 "{\\rtf1\\ansi\\ansicpg1252\\deff0\\nouicompat\\deflang1033{\\fonttbl{\\f0\\fnil\\fcharset0 Calibri;}}\r\n"
                 "{\\*\\generator Editor 10.0}\\viewkind4\\uc1 \r\n\\pard\\sa200\\sl276\\slmult1\\f0\\fs22\\lang9 Hello\\par\r\nWorld\\par\r\n}\r\n",
                 "Hello\r\nWorld"},
        TextCase{"colour_table_without_auto_entry",
                 "{\\rtf1{\\colortbl\\red0\\green0\\blue0;\\red255\\green0\\blue0;}\\deflang1033\\pard\\plain\\f2\\fs17\\cf1 text\\par }",
                 "text"},
        TextCase{"list_text_shown", "{\\rtf1 {\\listtext \\u8226\\'95\\tab}item}", "\xE2\x80\xA2\titem"}),
    [](const ::testing::TestParamInfo<TextCase>& info) { return std::string(info.param.name); });

TEST(RtfReader, FontCharsetsSelectTheirCodePage) {
  // Not each Qt build brings this decoder, so the test is skipped there and not failed.
  if (!QStringDecoder("windows-1251").isValid()) GTEST_SKIP() << "no windows-1251 decoder in this Qt";
  // Character set 204 selects Windows-1251, so \'cf, \'f0 and \'e8 are Cyrillic letters. Switching
  // back to \f0 must restore Windows-1252, where \'e9 is e acute.
  EXPECT_EQ(TextOfRtf("{\\rtf1\\ansi{\\fonttbl{\\f0\\fcharset0 Arial;}{\\f1\\fcharset204 Arial Cyr;}}"
                      "\\f1 \\'cf\\'f0\\'e8\\f0 \\'e9}"),
            "\xD0\x9F\xD1\x80\xD0\xB8\xC3\xA9");
  // No font table here: the document's own code page decides.
  EXPECT_EQ(TextOfRtf("{\\rtf1\\ansi\\ansicpg1251 \\'cf}"), "\xD0\x9F");
}

TEST(RtfReader, ReadsCharacterAndParagraphFormatting) {
  QTextDocument doc;
  ASSERT_TRUE(ReadRtf("{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\fmodern Courier New;}}"
                      "{\\colortbl;\\red255\\green0\\blue0;\\red0\\green0\\blue255;}"
                      "\\pard\\qc\\f0\\fs20 a\\b b\\b0\\i i\\i0\\ul u\\ul0 x\\ulw w\\ulnone\\cf1 r\\cf0\\f1\\fs30 c"
                      "{\\b\\cf2 g}k\\par\\pard\\qr right\\par\\pard\\qj just\\par\\pard\\plain p}",
                      doc));
  // \fs20 is 10 points and \fs30 is 15. Bold and blue of "g" end with its group, so "k" is plain
  // again but keeps the font and size set outside. Runs are split by character format only, so
  // "k", "right" and "just" form one run with their paragraph ends in it.
  std::vector<TextRun> expected = {
      {"a", false, false, false, "Arial", 10, -1},
      {"b", true, false, false, "Arial", 10, -1},
      {"i", false, true, false, "Arial", 10, -1},
      {"u", false, false, true, "Arial", 10, -1},
      {"x", false, false, false, "Arial", 10, -1},
      {"w", false, false, true, "Arial", 10, -1},
      {"r", false, false, false, "Arial", 10, 255},
      {"c", false, false, false, "Courier New", 15, -1},
      {"g", true, false, false, "Courier New", 15, 0xFF0000},
      {"k\nright\njust\n", false, false, false, "Courier New", 15, -1},
  };
  std::vector<TextRun> runs = RunsOf(doc);
  // Only a lower bound at first, so that the loop can report which run differs before the exact
  // count is asserted.
  ASSERT_GE(runs.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(runs[i], expected[i]) << i;
  // \plain goes back to the default font (\deff0) at the default size.
  ASSERT_EQ(runs.size(), expected.size() + 1);
  EXPECT_EQ(runs.back().text, "p");
  EXPECT_EQ(runs.back().font, "Arial");
  EXPECT_FALSE(runs.back().bold);
  // \pard resets the alignment, so the last paragraph is left-aligned without saying so.
  EXPECT_EQ(AlignmentsOf(doc), (std::vector<Qt::Alignment>{Qt::AlignHCenter, Qt::AlignRight, Qt::AlignJustify, Qt::AlignLeft}));
}

TEST(RtfReader, DocumentsWrittenByLibreOfficeKeepTextAndFormatting) {
  QTextDocument doc;
  std::string rtf = orvane::test::ReadFileBytes(orvane::test::FixturePath("richtext/libreoffice-formatting.rtf"));
  // An empty string means the fixture was not found or not read, which would otherwise show up as
  // a puzzling text difference.
  ASSERT_FALSE(rtf.empty());
  ASSERT_TRUE(ReadRtf(rtf, doc));
  platform::richtext::RichTextDocument box;
  box.SetTextRTF(rtf);
  EXPECT_EQ(box.Text(),
            "Plain bold italic underlined red serif big.\r\n"
            "Centred line\r\n"
            "Right line\r\n"
            "Gr\xC3\xBC\xC3\x9F" "e \xE2\x80\x94 caf\xC3\xA9 \xE2\x82\xAC \xE2\x9C\x93 "
            "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xF0\x9F\x98\x80\r\n"
            "See the site now.\r\nSecond line after a break.\r\n"
            "Picture:  end.");
  std::vector<TextRun> runs = RunsOf(doc);
  // Finds the first run whose text matches exactly, so a word that was split or merged with its
  // neighbour counts as missing. It then reports the text and returns an empty run, which lets the
  // other words still be checked.
  auto find = [&](const std::string& text) {
    for (const TextRun& r : runs)
      if (r.text == text) return r;
    ADD_FAILURE() << "no run " << text;
    return TextRun{};
  };
  EXPECT_EQ(find("bold"), (TextRun{"bold", true, false, false, "DejaVu Sans", 12, -1}));
  EXPECT_EQ(find("italic"), (TextRun{"italic", false, true, false, "DejaVu Sans", 12, -1}));
  EXPECT_EQ(find("underlined"), (TextRun{"underlined", false, false, true, "DejaVu Sans", 12, -1}));
  EXPECT_EQ(find("red"), (TextRun{"red", false, false, false, "DejaVu Sans", 12, 255}));
  EXPECT_EQ(find("serif"), (TextRun{"serif", false, false, false, "DejaVu Serif", 12, -1}));
  EXPECT_EQ(find("big"), (TextRun{"big", false, false, false, "DejaVu Sans", 18, -1}));
  std::vector<Qt::Alignment> aligns = AlignmentsOf(doc);
  ASSERT_GE(aligns.size(), 3u);
  EXPECT_EQ(aligns[0], Qt::AlignLeft);
  EXPECT_EQ(aligns[1], Qt::AlignHCenter);
  EXPECT_EQ(aligns[2], Qt::AlignRight);
}

// Cells of a row are joined by tabs and each row is a line, without a tab after the last cell.
// List items show the bullet and tab stored in the file as ordinary text.
TEST(RtfReader, TablesAndListsWrittenByLibreOfficeReadAsLines) {
  std::string rtf = orvane::test::ReadFileBytes(orvane::test::FixturePath("richtext/libreoffice-structures.rtf"));
  EXPECT_EQ(TextOfRtf(rtf),
            "Before the table\r\n"
            "Cell one\tCell two\r\n"
            "Cell three\tCell four\r\n"
            "\xE2\x80\xA2\tFirst item\r\n"
            "\xE2\x80\xA2\tSecond item\r\n"
            "Tab here and <braces> {curly} back\\slash\r\n"
            "After the list");
}

// Hostile input: each must read quickly, without a crash, and keep what can be kept.
TEST(RtfReaderHostile, DeepNestingIsBoundedAndSkipped) {
  // The text at the bottom is given up, but the braces must still be counted while skipping.
  // Otherwise the reader would not find its way back to the outer group, and " y" would be lost.
  std::string rtf = "{\\rtf1 " + std::string(200000, '{') + "deep" + std::string(200000, '}') + " y}";
  EXPECT_EQ(TextOfRtf(rtf), " y");
  std::string unclosed = "{\\rtf1 x" + std::string(500000, '{') + "z";
  EXPECT_EQ(TextOfRtf(unclosed), "x");
}

TEST(RtfReaderHostile, UnterminatedGroupsKeepTheirText) {
  QTextDocument doc;
  ASSERT_TRUE(ReadRtf("{\\rtf1 {\\b abc", doc));
  // The end of the input closes the open groups, and the text read so far keeps its bold.
  EXPECT_EQ(RunsOf(doc), (std::vector<TextRun>{{"abc", true, false, false, doc.defaultFont().family().toStdString(),
                                             doc.defaultFont().pointSizeF(), -1}}));
  // Each input stops in the middle of a token or table, so a reader that looks ahead without
  // checking the length would run past the end.
  for (const char* cut : {"{\\rtf1 a\\'", "{\\rtf1 a\\'4", "{\\rtf1 a\\", "{\\rtf1 a\\u", "{\\rtf1 a\\u-", "{\\rtf1 a\\bin",
                          "{\\rtf1{\\fonttbl{\\f0 Ari", "{\\rtf1{\\colortbl;\\red255"})
    EXPECT_NO_FATAL_FAILURE(TextOfRtf(cut)) << cut;
  // A hex escape cut after one digit takes that digit as its value: 4 gives the character 0x04.
  EXPECT_EQ(TextOfRtf("{\\rtf1 a\\'4"), "a\x04");
}

TEST(RtfReaderHostile, HugeBinAndNumbersAreClamped) {
  // A count beyond the remaining input skips to its end, also when the number itself does not fit
  // an integer. A negative count skips nothing, so the "b" stays.
  EXPECT_EQ(TextOfRtf("{\\rtf1 a\\bin2147483647 xyz}"), "a");
  EXPECT_EQ(TextOfRtf("{\\rtf1 a\\bin99999999999999999999999 xyz}"), "a");
  EXPECT_EQ(TextOfRtf("{\\rtf1 a\\bin-5 b}"), "ab");
  QTextDocument doc;
  ASSERT_TRUE(ReadRtf("{\\rtf1 \\fs99999999999999999999 big\\fs-40 neg\\cf99999999 c\\f-7 f\\uc999999999 \\u65 xyz}", doc));
  EXPECT_EQ(doc.toPlainText(), "bignegcfA");
  for (const TextRun& r : RunsOf(doc)) EXPECT_LE(r.size, 1638.0);
}

// Name and number of an overlong word have to be consumed completely, along with the one blank
// that ends it. If the reader stopped early, the rest of the word would show up as text.
TEST(RtfReaderHostile, OverlongControlWordsAreIgnored) {
  EXPECT_EQ(TextOfRtf("{\\rtf1 \\" + std::string(100000, 'a') + " x\\" + std::string(100, 'b') + "123456789012345678901234567890 y}"),
            "xy");
}

TEST(RtfReaderHostile, OutputIsCapped) {
  QTextDocument doc;
  platform::richtext::RtfLimits limits;
  limits.maxOutputChars = 10;
  // Reaching the limit is no error: the call still succeeds, and the document holds the first ten
  // characters. The \par behind them must not add a paragraph either.
  ASSERT_TRUE(ReadRtf("{\\rtf1 " + std::string(1000, 'x') + "\\par " + std::string(1000, 'y') + "}", doc, limits));
  EXPECT_EQ(doc.toPlainText(), QString(10, QLatin1Char('x')));
}

TEST(RtfReaderHostile, EmbeddedObjectsAndPicturesLeaveOnlyText) {
  std::string payload(100000, 'f');
  // The eight bytes after \bin8 start with a zero byte, so the string needs its explicit length or
  // it would be empty. Their braces are data and must not be counted as groups, and no piece of
  // the payload may appear between "before" and "after".
  std::string rtf = "{\\rtf1 before{\\object\\objautlink{\\*\\objclass Package}{\\*\\objdata " + payload +
                    "}{\\result{\\pict\\bin8 " + std::string("\x00\x01{{{}}}", 8) + "\\emfblip " + payload + "}}}{\\*\\shppict{\\pict " + payload +
                    "}}{\\nonshppict{\\pict " + payload + "}}{\\field{\\*\\fldinst INCLUDEPICTURE \"file:///etc/passwd\" \\\\d}"
                    "{\\fldrslt }}after}";
  EXPECT_EQ(TextOfRtf(rtf), "beforeafter");
}

}  // namespace
