// The preview of the clicked message, and the preview and raw-header windows themselves: what
// is shown for each kind of body, what is never done (marking read, loading twice), and where
// the windows open.
#include <gtest/gtest.h>

#include "MessageListFixture.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Units.h"
#include "viewer/MimeParts.h"
#include "viewer/frmHeader.h"
#include "viewer/frmPreview.h"

namespace ui = platform::ui;

namespace {

// Each test here works through one mailbox and one preview window. Rows, keys such as MSG0 and
// labels such as 1MSG0 depend on how many messages the test has already added.
class Preview : public orvane::test::MessageListTest {
 protected:
  void SetUp() override {
    MessageListTest::SetUp();
    Store("PreviewWindow", "1");
    Store("mlOC", "0");
  }
  // One message in mailbox 1, previewed by a left release over its row.
  frmPreview& PreviewOf(const std::string& headerLines, const std::string& body) {
    AddMessage(1, "sample", "U", body, headerLines);
    frmMain& f = Showing(1);
    f.RefreshMessageList();
    // The message just added is taken to be the last row: with three messages stored, row 2 is
    // selected. A list sorted another way would make this helper preview the wrong message.
    Select(f, {int(GetMessageCount(1)) - 1});
    f.lstEmails_MouseUp(ui::vbLeftButton, 0, 0, 0);
    // Repeated calls in one test return the same window, so a reference from an earlier call keeps
    // showing what later clicks load.
    return ui::SingleInstance<frmPreview>();
  }
  // The shown text after the five header lines and the empty line.
  static std::string Shown(frmPreview& p) {
    std::string t = p.txtRecv.Text();
    // Only the first empty line counts, the one that ends the header lines. Empty lines inside the
    // body stay in the result.
    std::size_t at = t.find("\r\n\r\n");
    return at == std::string::npos ? t : t.substr(at + 4);
  }
};

TEST_F(Preview, HeaderLinesAndPlainText) {
  frmPreview& p = PreviewOf("", "Hello there\r\n");
  EXPECT_EQ(p.txtRecv.Text(),
            "To: bob@example.com\r\nFrom: Ann <ann@example.com>\r\nSubject: sample\r\nDate Sent: 2001-12-25 10:15:00\r\n"
            "Date Received: 2026-03-01 09:00:00\r\n\r\nHello there\r\n");
  // The label joins the mailbox number and the list key, so mailbox 1 and key MSG0 give 1MSG0.
  EXPECT_EQ(p.lblSEL.Caption(), "1MSG0");
  // Previewing never marks read.
  EXPECT_EQ(GetMessageStatus(0, 1), "U");
  // The status and the list have to agree: the stored status is still U, the row keeps its New
  // icon and the caption still counts one new message.
  auto& f = Main();
  EXPECT_EQ(f.lstEmails.ListItems()("MSG0").SmallIcon(), "New");
  EXPECT_EQ(f.Caption(), "You have 1 messages. You have 1 new message.");
}

TEST_F(Preview, TheMessageOnShowIsNotLoadedAgain) {
  frmPreview& p = PreviewOf("", "first text");
  // The stored text changes; a second release over the same row leaves the preview alone.
  SetMessageStatus(0, 1, "R");
  // This text exists only in the box, not in the mailbox, so any reload would replace it and the
  // check below would fail.
  p.txtRecv.SetText("kept");
  auto& f = Main();
  f.lstEmails_MouseUp(ui::vbLeftButton, 0, 0, 0);
  EXPECT_EQ(p.txtRecv.Text(), "kept");
  // Another account with the same key is another message.
  AddMessage(2, "other", "U", "second text");
  // The first message of account 2 also gets the key MSG0. Only the mailbox number in front tells
  // the two apart, so comparing keys alone would leave the first account's text on show.
  f.List1.SetListIndex(2);
  f.RefreshMessageList();
  Select(f, {0});
  f.lstEmails_MouseUp(ui::vbLeftButton, 0, 0, 0);
  EXPECT_EQ(p.lblSEL.Caption(), "2MSG0");
  EXPECT_EQ(Shown(p), "second text");
}

// One body and the text expected for it. The header is either empty or starts with a line break
// and ends without one, because it is added to a header block that already has lines.
struct BodyCase {
  const char* name;
  std::string header;
  std::string body;
  std::string shown;
};

// Joins the fixture's helpers with a case parameter, so each case gets its own SetUp and an empty
// preview to start from.
class PreviewBodies : public Preview, public ::testing::WithParamInterface<BodyCase> {};

TEST_P(PreviewBodies, Shows) {
  const BodyCase& c = GetParam();
  frmPreview& p = PreviewOf(c.header, c.body);
  // The case's name is printed on failure. It holds spaces, which gtest does not allow in a test
  // name, so it cannot name the test itself.
  EXPECT_EQ(Shown(p), c.shown) << c.name;
}

// The line break before a boundary line belongs to the boundary, which is why the expected text is
// "plain part" without a break at its end.
const std::string kAlternative =
    "--b1\r\nContent-Type: text/plain\r\n\r\nplain part\r\n--b1\r\nContent-Type: text/html\r\n\r\n<b>html</b>\r\n--b1--\r\n";
// The text lies two levels down, so the search has to enter the inner multipart. The base64 part
// beside it adds nothing to what is expected.
const std::string kMixed =
    "--outer\r\nContent-Type: multipart/alternative; boundary=\"in\"\r\n\r\n--in\r\nContent-Type: text/plain\r\n\r\n"
    "inner text\r\n--in\r\nContent-Type: text/html\r\n\r\n<p>x</p>\r\n--in--\r\n\r\n--outer\r\nContent-Type: "
    "application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n\r\nAAAA\r\n--outer--\r\n";
// The outer boundary has 1 character and the inner one 28. Cutting the inner parts with the outer
// boundary's length would leave pieces of the boundary line in the text.
const std::string kLongNested =
    "--o\r\nContent-Type: multipart/related; boundary=a-much-longer-inner-boundary\r\n\r\n"
    "--a-much-longer-inner-boundary\r\nContent-Type: text/plain\r\n\r\nHello\r\n--a-much-longer-inner-boundary--\r\n"
    "--o--\r\n";

// Some cases by their numbers: the unpadded SGVsbG8gV29ybGQ has 15 characters, so its last group
// of three gives two bytes and the text has 11. In ISO-8859-2 the byte BF is a z with a dot, which
// becomes C5 BC in UTF-8. The UTF-16 text opens with the bytes FF FE, which set the byte order and
// do not appear in the result. With an unknown set the byte E9 becomes C3 A9, as it would from
// ISO-8859-1.
INSTANTIATE_TEST_SUITE_P(
    Kinds, PreviewBodies,
    ::testing::Values(
        BodyCase{"alternative shows its text part", "\r\nContent-Type: multipart/alternative; boundary=b1", kAlternative,
                 "plain part"},
        BodyCase{"mixed holding alternative shows the inner text", "\r\nContent-Type: multipart/mixed; boundary=outer",
                 kMixed, "inner text"},
        BodyCase{"a nested part is cut by its own boundary", "\r\nContent-Type: multipart/mixed; boundary=o",
                 kLongNested, "Hello"},
        BodyCase{"a multipart body without its boundary shows whole",
                 "\r\nContent-Type: multipart/mixed; boundary=zzz", "no parts here", "no parts here"},
        BodyCase{"html reduced", "\r\nContent-Type: text/html", "<p>a &amp; b</p>\r\n", "a & b"},
        BodyCase{"html with a charset is reduced too", "\r\nContent-Type: text/html; charset=us-ascii",
                 "<b>bold</b> text", "bold text"},
        BodyCase{"quoted-printable decoded", "\r\nContent-Transfer-Encoding: quoted-printable",
                 "caf=C3=A9 =\r\nau lait", "caf\xC3\xA9 au lait"},
        BodyCase{"quoted-printable in capitals decoded too", "\r\nContent-Transfer-Encoding: Quoted-Printable",
                 "x=3Dy", "x=y"},
        // A base64 text is shown as its text; a base64 file as the line.
        BodyCase{"base64 message", "\r\nContent-Transfer-Encoding: base64", "SGVsbG8=", "Hello"},
        BodyCase{"base64 text, HTML", "\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: base64",
                 "PHA+Q2Fmw6kgJmFtcDsgdGVhPC9wPg==\r\n", "Caf\xC3\xA9 & tea"},
        BodyCase{"base64 text part", "\r\nContent-Type: multipart/alternative; boundary=b1",
                 "--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                 "Q2Fmw6kgbWVudQ0KbGluZSB0d28=\r\n--b1\r\nContent-Type: text/html\r\n\r\n<b>html</b>\r\n--b1--\r\n",
                 "Caf\xC3\xA9 menu\r\nline two"},
        BodyCase{"base64 text with a file name", "\r\nContent-Type: multipart/mixed; boundary=b1",
                 "--b1\r\nContent-Type: text/plain; name=\"notes.txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                 "SGVsbG8=\r\n--b1--\r\n",
                 "Base64 Attachment\r\n"},
        BodyCase{"base64 attachment message",
                 "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: attachment",
                 "SGVsbG8=", "Base64 Attachment\r\n"},
        BodyCase{"base64 part", "\r\nContent-Type: multipart/mixed; boundary=b1",
                 "--b1\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\nAAAA\r\n--b1--\r\n",
                 "Base64 Attachment\r\n"},
        // Base64 without its padding, the characters a text declares, HTML blocks on lines of
        // their own, as the viewer shows them.
        BodyCase{"unpadded base64", "\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64",
                 "SGVsbG8gV29ybGQ", "Hello World"},
        BodyCase{"unpadded base64 part", "\r\nContent-Type: multipart/alternative; boundary=b1",
                 "--b1\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\nSGVsbG8gV29ybA\r\n--b1--\r\n",
                 "Hello Worl"},
        BodyCase{"quoted-printable ISO-8859-2",
                 "\r\nContent-Type: text/plain; charset=iso-8859-2\r\nContent-Transfer-Encoding: quoted-printable",
                 "Za=BF=F3=B3=E6", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"},
        BodyCase{"base64 KOI8-R part", "\r\nContent-Type: multipart/mixed; boundary=b1",
                 "--b1\r\nContent-Type: text/plain; charset=KOI8-R\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                 "8NLJ18XULCDNydI=\r\n--b1--\r\n",
                 "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80"},
        BodyCase{"UTF-16", "\r\nContent-Type: text/plain; charset=utf-16\r\nContent-Transfer-Encoding: base64",
                 "//5HAHIA/ADfAGUAIABhAHUAcwAgAEsA9gBsAG4A", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln"},
        BodyCase{"an unknown set as before", "\r\nContent-Type: text/plain; charset=x-no-such-set", "caf\xE9",
                 "caf\xC3\xA9"},
        BodyCase{"HTML blocks", "\r\nContent-Type: text/html",
                 "<style>p{color:red}</style>intro<p>para one<p>para two<ul><li>one<li>two</ul>end",
                 "intro\r\npara one\r\npara two\r\none\r\ntwo\r\nend"},
        BodyCase{"an empty body shows nothing more", "", "", ""}),
    orvane::test::CaseNumber());

TEST_F(Preview, RichTextGoesIntoTheDocument) {
  frmPreview& p = PreviewOf("\r\nContent-Type: application/rtf", "{\\rtf1\\ansi {\\b bold} words\\par}");
  // Finding the words at position 0 means that the text starts with them. What follows is left
  // open, since the paragraph mark may add a line break.
  EXPECT_EQ(Shown(p).rfind("bold words", 0), 0u);
  EXPECT_EQ(p.txtRecv.Text().rfind("To: bob@example.com\r\n", 0), 0u);  // the header lines stay
  // One document: a single rtf group, not a second one appended as text.
  std::string rtf = p.txtRecv.TextRTF();
  // The group must open the document, and the search from position 1 must find no second one.
  // Appending the message's RTF to the header lines as it stands would break one or the other.
  EXPECT_EQ(rtf.find("{\\rtf"), 0u);
  EXPECT_EQ(rtf.find("{\\rtf", 1), std::string::npos);
  EXPECT_EQ(p.txtRecv.Text().find("\\rtf"), std::string::npos);
}

TEST_F(Preview, PriorityColours) {
  // Only the high priority gets a stored colour. The other two cases expect the colours used when
  // the test has stored none.
  Store("pri_high", "12345");
  struct Case {
    const char* header;
    long colour;
  } cases[] = {{"\r\nX-Priority: 1", 12345}, {"\r\nX-Priority: 5", 65280}, {"\r\nX-Priority: 3", 65535}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.header);
    // Every call adds a message with a new key. With the same key again, the preview would count
    // the message as already on show and keep the previous colour.
    frmPreview& p = PreviewOf(c.header, "x");
    EXPECT_EQ(p.cmdPriority.BackColor(), c.colour);
  }
  frmPreview& p = PreviewOf("", "x");  // priority 0: the main window's background colour
  EXPECT_EQ(p.cmdPriority.BackColor(), Main().BackColor());
}

TEST_F(Preview, WebMailPlaceholderShowsNothingAndBringsNoPopup) {
  frmPreview& p = PreviewOf("", "first");
  auto& f = Main();
  AddMessage(1, "placeholder", "U", " HM ");
  f.RefreshMessageList();
  Select(f, {1});
  popups.clear();
  f.lstEmails_MouseUp(ui::vbRightButton, 0, 0, 0);
  EXPECT_TRUE(popups.empty());
  EXPECT_EQ(Shown(p), "first");
  // The label moves on to the new message although the text on show is still the old one, so the
  // label alone does not prove that a body was displayed.
  EXPECT_EQ(p.lblSEL.Caption(), "1MSG1");
  // A message that does not load brings no popup either.
  popups.clear();
  // The entry is left at its defaults and gives the list a third row, row 2, which can be selected
  // but has no message behind it.
  Entry broken;
  AddEntry(1, broken);  // an index entry whose text is not in the mailbox file
  f.RefreshMessageList();
  Select(f, {2});
  f.lstEmails_MouseUp(ui::vbRightButton, 0, 0, 0);
  EXPECT_TRUE(popups.empty());
  // The preview switched off: the popup comes.
  Store("PreviewWindow", "0");
  // The row and the button are the same as before and only the setting differs, so a failed load
  // holds back the popup only while the preview is on.
  f.lstEmails_MouseUp(ui::vbRightButton, 0, 0, 0);
  EXPECT_EQ(popups.size(), 1u);
}

TEST(MimeText, QuotedPrintableAndHtml) {
  struct Case {
    std::string in, out;
  } qp[] = {{"caf=E9", "caf\xE9"}, {"a=\r\nb", "ab"}, {"x=\r\n=3Dy", "x=y"}, {"end=", "end="},
            {"=G1 and =", "=G1 and ="}, {"=3d", "="}, {"a==41", "a=A"}};
  // An equals sign without two hex digits after it stays, and reading goes on with the very next
  // character. In a==41 the first sign is kept and =41 becomes A, giving a=A. An equals sign
  // before a line break vanishes together with the break.
  for (const Case& c : qp) EXPECT_EQ(DecodeQuotedPrintable(c.in), c.out) << c.in;
  Case html[] = {{"a > b <br>c", "a > b \r\nc"}, {"x <b>y</b>", "x y"}, {"a < b", "a "},
                 {"&AMP;lt;", "&lt;"},       {"&nbsp;", "   "},      {"\r\n\r\n<p>t</p>\r\n", "t"},
                 {"&quot;q&quot; &#65;", "\"q\" &#65;"}};
  // A lone > is text, but a < that is never closed takes the rest with it. Entity names match in
  // any case and are decoded once, so &AMP;lt; ends as &lt; and not as <. Numeric entities stay as
  // they are, and line breaks at the ends are dropped.
  for (const Case& c : html) EXPECT_EQ(HtmlToText(c.in), c.out) << c.in;
}

// --- the windows

class PreviewWindows : public orvane::test::MessageListTest {};

TEST_F(PreviewWindows, PreviewPlacementFromTheSettings) {
  Store("PrPosL", "1500");
  Store("PrPosT", "0");  // 0 is not applied
  Store("PrPosH", "3000");
  Store("PrPosW", "1508");
  Store("PreviewAOT", "1");
  frmPreview& p = ui::SingleInstance<frmPreview>();
  EXPECT_EQ(p.Caption(), "Preview Window");
  EXPECT_EQ(p.Left(), 1500);
  // With 15 twips to a pixel, 1508 is 100.53 pixels and is rounded up to 101, while 1500 is
  // exactly 100. The width read back is therefore 1515, not the stored 1508.
  EXPECT_EQ(p.Width(), 101 * ui::TwipsPerPixelX());  // 1508 twips are placed 101 pixels wide
  EXPECT_TRUE(p.AlwaysOnTop());
  EXPECT_EQ(frmPreview::PlacementPixels(1500), 100);
  EXPECT_EQ(frmPreview::PlacementPixels(1508), 101);
  p.SetWindowState(ui::vbMaximized);
  // Closing saves the window state and also switches the preview setting off. The stored left edge
  // must still be 1500 and not that of the maximized window.
  ui::Unload(p);
  EXPECT_EQ(Setting("PrWND"), "2");
  EXPECT_EQ(Setting("PreviewWindow"), "0");
  EXPECT_EQ(Setting("PrPosL"), "1500");

  Store("PreviewAOT", "");
  // The first window is gone, so this one reads the settings afresh: maximized from the saved
  // state, and no longer on top because that setting was emptied.
  frmPreview& again = ui::SingleInstance<frmPreview>();
  EXPECT_EQ(again.WindowState(), ui::vbMaximized);
  EXPECT_FALSE(again.AlwaysOnTop());
}

TEST_F(PreviewWindows, RawHeaderWindowOpensWhereTheLastOneClosed) {
  frmHeader& first = ui::NewForm<frmHeader>();
  EXPECT_EQ(first.Caption(), "Message Header");
  EXPECT_EQ(first.Width(), 7050);
  EXPECT_EQ(first.Height(), 3915);
  frmHeader& second = ui::NewForm<frmHeader>();
  // The left edge is 0 on purpose. The preview ignores a stored 0, but this window has to save it
  // and open there again.
  first.Move(0, 600, 5000, 3000);
  // The text box follows the window's size, 120 twips narrower and 420 lower: 4880 by 2580 here.
  EXPECT_EQ(first.txtRTF.Width(), 5000 - 120);
  EXPECT_EQ(first.txtRTF.Height(), 3000 - 420);
  second.Move(2000, 900, 6000, 4000);
  ui::Unload(second);
  // The second window has just saved 2000 and 900. These values must be overwritten, or the third
  // window would open there.
  ui::Unload(first);  // closed last: it decides
  EXPECT_EQ(Setting("HLeft"), "0");
  frmHeader& third = ui::NewForm<frmHeader>();
  EXPECT_EQ(third.Left(), 0);
  EXPECT_EQ(third.Top(), 600);
  EXPECT_EQ(third.Width(), 5000);
  EXPECT_EQ(third.Height(), 3000);
}

}  // namespace

// Lines of words, `bytes` long, the last one naming `word`.
std::string WordLines(std::size_t bytes, const std::string& word) {
  std::string text;
  text.reserve(bytes + 64);
  // The loop stops within 80 bytes of the wanted length, so the result is near that length and not
  // exactly it. Below 80 bytes only the last line is written. The running number makes each line
  // different, so a part shown from the wrong place does not compare equal.
  for (unsigned n = 0; text.size() + 80 < bytes; ++n)
    text += "line " + std::to_string(n) + " of a long report with words enough for a paragraph\r\n";
  return text + "the end names " + word + "\r\n";
}

std::string Base64Of(const std::string& bytes) {
  static const char abc[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    // Three bytes are packed into 24 bits and read back as four groups of six. The cast to
    // unsigned char keeps bytes from 80 hex upwards from spreading their sign over the other bits.
    unsigned v = unsigned((unsigned char)bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= unsigned((unsigned char)bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= unsigned((unsigned char)bytes[i + 2]);
    out += abc[v >> 18 & 63];
    out += abc[v >> 12 & 63];
    // A missing byte is written as padding: the last two bytes of "Hello" give bG8=.
    out += i + 1 < bytes.size() ? abc[v >> 6 & 63] : '=';
    out += i + 2 < bytes.size() ? abc[v & 63] : '=';
    // This holds after every 19th group, when 57 bytes have become 76 characters, the usual line
    // length in mail.
    if (i % 57 == 54) out += "\r\n";
  }
  return out + "\r\n";
}

TEST_F(Preview, ALargeTextIsPreviewedInPartWithTheRestAClickAway) {
  const std::string text = WordLines(18u << 20, "zanzibar");
  const std::string body = Base64Of(text);
  // 18 MiB grow by a third to 24 MiB, and the line breaks lift the body clearly above that. The
  // assertion makes sure that the message is as large as the test needs.
  ASSERT_GT(body.size(), 24u << 20);
  frmPreview& p = PreviewOf("\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64", body);
  const std::string header = p.txtRecv.Text().substr(0, p.txtRecv.Text().find("\r\n\r\n") + 4);
  // What goes into the box is bounded, whatever the message's size.
  std::string shown = Shown(p);
  EXPECT_LE(shown.size(), 2u << 20);
  EXPECT_EQ(text.compare(0, 1000, shown, 0, 1000), 0);
  // Everything before this position must be message text. The offer line has its own line break in
  // front and is the last thing in the box.
  const std::size_t offer = shown.rfind("\r\n[The text goes on for ");
  ASSERT_NE(offer, std::string::npos);
  const std::string tail = "Click this line to show more of it.]";
  EXPECT_EQ(shown.compare(shown.size() - tail.size(), tail.size(), tail), 0);
  // Nothing is lost: the whole text is there for what takes it whole.
  EXPECT_EQ(p.bodyText.WholeText(p.txtRecv), header + text);

  // A click on that line shows the next part after the one shown.
  p.txtRecv.SetSelStart(long(header.size() + offer + 5));
  // The caret stands for the place clicked, as both clicks in this test pass the same coordinates.
  // It was set five characters past the shown text: over the line break and into the bracketed
  // line.
  p.txtRecv.MouseUp(ui::vbLeftButton, 0, 0, 0);
  std::string more = Shown(p);
  // One click adds more than 512 KiB, yet the box stays within 3 MiB, so the rest is not loaded at
  // once.
  EXPECT_GT(more.size(), shown.size() + (512u << 10));
  EXPECT_LE(more.size(), 3u << 20);
  EXPECT_EQ(more.compare(0, offer, text, 0, offer), 0);
  EXPECT_EQ(p.bodyText.WholeText(p.txtRecv), header + text);
  // A click elsewhere shows nothing more.
  p.txtRecv.SetSelStart(10);
  // The caret at 10 lies in the header lines, so the size must stay the same even though more text
  // is still to come.
  p.txtRecv.MouseUp(ui::vbLeftButton, 0, 0, 0);
  EXPECT_EQ(Shown(p).size(), more.size());
}
