// The viewer's reading of bodies without a window: quoted-printable, HTML reduction, the base64
// notice, part files, the multipart walk and the part chosen first, and how a part is shown.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/OrvaneEncryption.h"
#include "viewer/MimeParts.h"

namespace {

struct TextCase {
  std::string in, out;
};

class QuotedPrintable : public ::testing::TestWithParam<TextCase> {};

TEST_P(QuotedPrintable, Decodes) { EXPECT_EQ(DecodeQuotedPrintable(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(Cases, QuotedPrintable,
                         ::testing::Values(TextCase{"caf=E9", "caf\xE9"},       // an escape
                                           TextCase{"caf=e9", "caf\xE9"},       // hex digits in either case
                                           TextCase{"a=\r\nb", "ab"},           // a soft line break
                                           TextCase{"x=\r\n=3Dy", "x=y"},       // an escape after a soft break
                                           TextCase{"=3D41", "=41"},            // a decoded "=" is not decoded again
                                           TextCase{"a=", "a="},                // a final "=" stays
                                           TextCase{"a=4", "a=4"},              // among the last two characters
                                           TextCase{"a=b c", "a=b c"},          // no escape: kept, never a NUL
                                           TextCase{"=G1=1G", "=G1=1G"},        // one digit is not enough
                                           TextCase{"= \r\n", "= \r\n"},        // a blank is no digit
                                           TextCase{"a=\nb", "ab"},             // a bare LF ends a line too
                                           TextCase{"==41", "=A"},
                                           TextCase{"", ""}));

class HtmlReduction : public ::testing::TestWithParam<TextCase> {};

TEST_P(HtmlReduction, Reduces) { EXPECT_EQ(HtmlToText(GetParam().in), GetParam().out); }

INSTANTIATE_TEST_SUITE_P(Cases, HtmlReduction,
                         ::testing::Values(TextCase{"a > b <br>c", "a > b \r\nc"},
                                           TextCase{"x <b>y</b>", "x y"},
                                           TextCase{"a < b", "a "},              // cut before an unclosed "<"
                                           TextCase{"&AMP;lt;", "&lt;"},         // each entity once
                                           TextCase{"&nbsp;", "   "},
                                           // An "&" that "&amp;" leaves is taken by the entities
                                           // after it in turn, and by "&amp;" itself.
                                           TextCase{"&amp;nbsp;&Amp;QUOT;&amp;amp;", "   \"&"},
                                           TextCase{"&quot;q&QUOT; &lt;b&gt;", "\"q\" <b>"},
                                           TextCase{"&#65; &eacute;", "&#65; &eacute;"},  // no other entity
                                           TextCase{"\r\n\r\n<p>x</p>\r\n\r\n", "x"},     // outer line ends
                                           TextCase{"<a href=\"x\">link</a><img src=\"http://h/p.gif\">", "link"},
                                           TextCase{"<<b>>", ">"},
                                           TextCase{"", ""}));

// Where a block ends a line break; between table cells a blank; every other tag leaves nothing.
class HtmlTags : public ::testing::TestWithParam<TextCase> {};

TEST_P(HtmlTags, KeepWordsApart) { EXPECT_EQ(HtmlToText(GetParam().in), GetParam().out) << GetParam().in; }

INSTANTIATE_TEST_SUITE_P(
    Cases, HtmlTags,
    ::testing::Values(
        TextCase{"<h1>Title</h1>Text", "Title\r\nText"},
        TextCase{"<H3 class=\"x\">Three</H3 >after", "Three\r\nafter"},
        TextCase{"<h6>6</h6><h7>7</h7>8", "6\r\n78"},  // no such heading
        TextCase{"<p>one</p><p>two</p>", "one\r\ntwo"},
        TextCase{"<div>a</div><DIV>b</DIV>c", "a\r\nb\r\nc"},
        TextCase{"<ul><li>x</li><li>y</li></ul>z", "x\r\ny\r\nz"},
        TextCase{"a<br>b<BR/>c<br />d</br>e", "a\r\nb\r\nc\r\nd\r\ne"},
        TextCase{"<table><tr><td>A</td><td>B</td></tr><tr><th>C</th><th>D</th></tr></table>end",
                 "A B\r\nC D\r\nend"},
        TextCase{"<tr><td>A<td>B<td>C</tr>", "A B C"},  // cells without end tags
        TextCase{"<td>A</td></tr><td>B</td>", "A\r\nB"},  // a new row starts without a blank
        TextCase{"<span>a</span><b>b</b><pre>c</pre><tbody>d", "ab\r\nc\r\nd"},  // others leave nothing
        TextCase{"<p>x</p><!-- c --><pa>y</pa><param>z", "x\r\nyz"},  // names compared whole
        TextCase{"<div><p>deep</p></div>", "deep"},  // outer line breaks trimmed as before
        TextCase{"<p>&amp;lt;</p>&nbsp;<br>", "&lt;\r\n   "},  // entities as before
        TextCase{"<h1>Message 16</h1><p>This is HTML mail with a <a href=\"h\">link</a>.</p><p>Second<br>line<br>"
                 "third</p><table><tr><td>A</td><td>B</td></tr></table>",
                 "Message 16\r\nThis is HTML mail with a link.\r\nSecond\r\nline\r\nthird\r\nA B"},
        // A block breaks the line where it starts too, and once between two blocks.
        TextCase{"<p>starts<p>are no ends", "starts\r\nare no ends"},
        TextCase{"Hello Bob,<div>second line</div>", "Hello Bob,\r\nsecond line"},
        TextCase{"intro<p>para one<p>para two<ul><li>one<li>two</ul>end",
                 "intro\r\npara one\r\npara two\r\none\r\ntwo\r\nend"},
        TextCase{"Sum:<table><tr><td>1</td><td>2</td></tr></table>", "Sum:\r\n1 2"},
        TextCase{"a<blockquote>q</blockquote>b<ol><li>i</ol>c", "a\r\nq\r\nb\r\ni\r\nc"},
        TextCase{"<p>one</p>\r\n<p>two</p>", "one\r\ntwo"},  // the source's own line end is the break
        TextCase{"<p>x</p><br>y<br><br>z", "x\r\n\r\ny\r\n\r\nz"},  // a line break tag always breaks
        // Style sheets, scripts and the head show nothing, in any letter case, with attributes.
        TextCase{"<HEAD><Title>t</Title><STYLE type=\"text/css\">p { color: red }</STYLE></HEAD>body",
                 "body"},
        TextCase{"a<script>if (x < 1) { s = \"<p>\"; }</script >b<style>c</style>d", "abd"},
        TextCase{"a<script src=\"x.js\"/>b", "ab"},  // an empty element holds nothing
        TextCase{"a<style>p { color: red }", "a"},       // unclosed: the rest is the style sheet
        TextCase{"<head><title>t</title><body>text", "ttext"},  // an unclosed head ends nothing
        TextCase{"<header>top</header><scripts>x", "topx"}));   // names compared whole

TEST(Base64Notice, FiveLinesFromTheHeaderValues) {
  EXPECT_EQ(Base64Notice("application/pdf; name=\"report.pdf\"", "attachment; filename=\"r.pdf\""),
            "Base64 File Attachment\r\n\r\nContent Filename: \"r.pdf\"\r\nContent Name: \"report.pdf\"\r\n"
            "MIME Type: \"application/pdf\"");
  EXPECT_EQ(Base64Notice("", ""),
            "Base64 File Attachment\r\n\r\nContent Filename: \"\"\r\nContent Name: \"\"\r\nMIME Type: \"\"");
}

TEST(Base64Notice, LengthLines) {
  struct Case {
    std::size_t encoded;
    const char* line;
  };
  for (Case c : {Case{100, "Encoded length: 100 bytes, decoded length: 75 bytes."},
                 Case{101, "Encoded length: 101 bytes, decoded length: 78 bytes."},
                 Case{0, "Encoded length: 0 bytes, decoded length: 0 bytes."}})
    EXPECT_EQ(Base64LengthLine(c.encoded), c.line);
  EXPECT_EQ(MessageLengthLine(12), "Message Length: 12 bytes");
}

TEST(PartFile, HeadAndBody) {
  struct Case {
    std::string file, head, body;
  };
  for (const Case& c : {Case{"A: 1\r\nB: 2\r\n\r\nbody\r\nline\r\n\r\n", "A: 1\r\nB: 2", "body\r\nline\r\n"},
                        Case{"A: 1\r\nB: 2\r\n", "A: 1\r\nB: 2\r\n", ""},         // no empty line: all head
                        Case{"\r\nno head\r\n", "", "no head"},                     // an empty first line
                        Case{"A: 1\r\n\r\n\r\n", "A: 1", ""},
                        Case{"", "", ""}}) {
    PartText t = SplitPartFile(c.file);
    EXPECT_EQ(t.head, c.head) << c.file;
    EXPECT_EQ(t.body, c.body) << c.file;
  }
  PartText missing = ReadPartFile("/nonexistent/part.tmp");
  EXPECT_TRUE(missing.head.empty());
  EXPECT_TRUE(missing.body.empty());
}

// The listed items of a body walked with a boundary.
std::vector<std::string> ItemsOf(const std::string& body, const std::string& boundary,
                                 const MimeWalkLimits& limits = {}) {
  std::vector<std::string> items;
  for (const MimePart& p : WalkMultipart(body, boundary, limits)) items.push_back(p.item);
  return items;
}

std::string TextOf(const std::string& body, const MimePart& p) { return body.substr(p.start, p.length); }

TEST(MultipartWalk, TextHtmlAndAttachmentWithTheHtmlChosen) {
  std::string body =
      "preamble\r\n--XX\r\nContent-Type: text/plain\r\n\r\nplain\r\n--XX\r\nContent-Type: text/html; charset=x\r\n\r\n"
      "<b>html</b>\r\n--XX\r\nContent-Type: application/PDF; name=a.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\n"
      "QUJD\r\n--XX--\r\nepilogue\r\n";
  auto parts = WalkMultipart(body, "XX");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].item, "text/plain");
  EXPECT_EQ(parts[1].item, "text/html");
  EXPECT_EQ(parts[2].item, "application/PDF");  // as written
  EXPECT_EQ(parts[2].type, "application/pdf");
  EXPECT_EQ(TextOf(body, parts[0]), "Content-Type: text/plain\r\n\r\nplain");
  EXPECT_EQ(TextOf(body, parts[2]),
            "Content-Type: application/PDF; name=a.pdf\r\nContent-Transfer-Encoding: base64\r\n\r\nQUJD");
  EXPECT_EQ(DefaultPartIndex(parts), 1);
}

TEST(MultipartWalk, DefaultPartPrefersRichTextThenHtmlThenPlain) {
  auto part = [](const char* type) {
    MimePart p;
    p.type = type;
    return p;
  };
  EXPECT_EQ(DefaultPartIndex({part("text/plain"), part("application/rtf"), part("text/html")}), 1);
  EXPECT_EQ(DefaultPartIndex({part("text/plain"), part("text/html"), part("text/html")}), 1);
  EXPECT_EQ(DefaultPartIndex({part("image/gif"), part("text/plain")}), 1);
  EXPECT_EQ(DefaultPartIndex({part("image/gif"), part("")}), -1);
  EXPECT_EQ(DefaultPartIndex({}), -1);
}

TEST(MultipartWalk, NestedContainersAreOpenedNotListed) {
  std::string body =
      "--outer\r\nContent-Type: multipart/alternative;\r\n boundary=\"in-1\"\r\n\r\n--in-1\r\nContent-Type: text/plain\r\n\r\n"
      "p\r\n--in-1\r\nContent-Type: text/html\r\n\r\n<i>h</i>\r\n--in-1--\r\n\r\n--outer\r\nContent-Type: image/gif\r\n\r\n"
      "R0lG\r\n--outer--\r\n";
  auto parts = WalkMultipart(body, "outer");
  ASSERT_EQ(parts.size(), 3u);
  EXPECT_EQ(parts[0].item, "text/plain");
  EXPECT_EQ(TextOf(body, parts[0]), "Content-Type: text/plain\r\n\r\np");  // cut with the nested boundary
  EXPECT_EQ(parts[1].item, "text/html");
  EXPECT_EQ(parts[2].item, "image/gif");
}

TEST(MultipartWalk, EveryLevelOfNestingIsFollowed) {
  // mixed > related > alternative: the related part's picture comes after the inner pair ends.
  std::string body =
      "--a\r\nContent-Type: multipart/related; boundary=b\r\n\r\n--b\r\nContent-Type: multipart/alternative; "
      "boundary=c\r\n\r\n--c\r\nContent-Type: text/plain\r\n\r\nt\r\n--c--\r\n--b\r\nContent-Type: image/png\r\n\r\n"
      "iVBO\r\n--b--\r\n--a\r\nContent-Type: application/zip\r\n\r\nUEsD\r\n--a--\r\n";
  EXPECT_EQ(ItemsOf(body, "a"), (std::vector<std::string>{"text/plain", "image/png", "application/zip"}));
}

TEST(MultipartWalk, DelimiterLines) {
  struct Case {
    std::string body;
    std::vector<std::string> items;
  };
  const Case cases[] = {
      // A part head without a Content-Type.
      {"--B\r\nContent-Disposition: inline\r\n\r\nx\r\n--B\r\n\r\ny\r\n--B--\r\n", {"MIME Part 1", "MIME Part 2"}},
      // The boundary in the middle of a line is no delimiter.
      {"--B\r\nContent-Type: text/plain\r\n\r\nsee --B here\r\n--B--\r\n", {"text/plain"}},
      // A longer boundary that begins with this one is another boundary.
      {"--B\r\nContent-Type: a/a\r\n\r\n--B2\r\n--B-x\r\n--B--\r\n", {"a/a"}},
      // Blanks after a delimiter; LF line ends.
      {"--B  \r\nContent-Type: a/a\r\n\r\nx\r\n--B-- \t\r\n", {"a/a"}},
      {"--B\nContent-Type: a/a\n\nx\n--B\nContent-Type: b/b\n\ny\n--B--\n", {"a/a", "b/b"}},
      // Two delimiters in a row: no empty part.
      {"--B\r\n--B\r\nContent-Type: a/a\r\n\r\nx\r\n--B\r\n--B--\r\n", {"a/a"}},
      // No closing delimiter: the last part runs to the end.
      {"--B\r\nContent-Type: a/a\r\n\r\nx\r\n--B\r\nContent-Type: b/b\r\n\r\nnever ends", {"a/a", "b/b"}},
      // A nested boundary that repeats an outer one is not opened.
      {"--B\r\nContent-Type: multipart/mixed; boundary=B\r\n\r\n--B\r\nContent-Type: a/a\r\n\r\nx\r\n--B--\r\n",
       {"multipart/mixed", "a/a"}},
      // A nested container whose own delimiter never comes is shown as a part.
      {"--B\r\nContent-Type: multipart/mixed; boundary=C\r\n\r\nno parts\r\n--B\r\nContent-Type: a/a\r\n\r\nx\r\n--B--",
       {"multipart/mixed", "a/a"}},
      // A nested container without a boundary is a part.
      {"--B\r\nContent-Type: multipart/mixed\r\n\r\nx\r\n--B--\r\n", {"multipart/mixed"}},
      // A nested container that is not closed ends at the next outer delimiter.
      {"--B\r\nContent-Type: multipart/mixed; boundary=C\r\n\r\n--C\r\nContent-Type: a/a\r\n\r\nx\r\n--B\r\n"
       "Content-Type: b/b\r\n\r\ny\r\n--B--\r\n",
       {"a/a", "b/b"}},
      // Nothing after the closing delimiter counts.
      {"--B\r\nContent-Type: a/a\r\n\r\nx\r\n--B--\r\n--B\r\nContent-Type: b/b\r\n\r\ny\r\n", {"a/a"}},
      // No delimiter at all, and an empty body.
      {"text without parts\r\n", {}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(ItemsOf(c.body, "B"), c.items) << c.body;
  EXPECT_TRUE(ItemsOf("--\r\nx\r\n--\r\n", "").empty());  // an empty boundary lists nothing
}

TEST(MultipartWalk, DelimiterLineTest) {
  EXPECT_TRUE(HasDelimiterLine("x\r\n--B\r\n", "B"));
  EXPECT_TRUE(HasDelimiterLine("--B--", "B"));
  EXPECT_FALSE(HasDelimiterLine("x --B\r\n", "B"));
  EXPECT_FALSE(HasDelimiterLine("--BB\r\n", "B"));
  EXPECT_FALSE(HasDelimiterLine("--\r\n-- \r\n", ""));
}

TEST(MultipartWalk, CapsPartsDepthAndItems) {
  MimeWalkLimits limits;
  limits.maxParts = 5;
  std::string many;
  for (int i = 0; i < 50; ++i) many += "--B\r\nContent-Type: a/" + std::to_string(i) + "\r\n\r\nx\r\n";
  auto items = ItemsOf(many, "B", limits);
  ASSERT_EQ(items.size(), 5u);
  EXPECT_EQ(items[4], "a/4");

  limits = {};
  limits.maxDepth = 3;
  std::string deep;
  for (int i = 0; i < 10; ++i)
    deep += "--b" + std::to_string(i) + "\r\nContent-Type: multipart/mixed; boundary=b" + std::to_string(i + 1) + "\r\n\r\n";
  deep += "--b10\r\nContent-Type: text/plain\r\n\r\nleaf\r\n";
  auto nested = ItemsOf(deep, "b0", limits);
  ASSERT_EQ(nested.size(), 1u);  // the third container is a part of its own, holding the rest
  EXPECT_EQ(nested[0], "multipart/mixed");

  std::string longType = "--B\r\nContent-Type: " + std::string(5000, 'x') + "\r\n\r\ny\r\n--B--";
  EXPECT_EQ(ItemsOf(longType, "B")[0].size(), MimeWalkLimits{}.maxItemLength);
}

struct ViewCase {
  std::string ct, cte, body;
  bool base64;
  ShownAs as;
  std::string text, status;
};

class SinglePart : public ::testing::TestWithParam<ViewCase> {};

TEST_P(SinglePart, IsShownByItsTypeAndEncoding) {
  const ViewCase& c = GetParam();
  SinglePartView v = ViewOfSinglePart(c.ct, c.cte, "attachment; filename=\"f.bin\"", c.body);
  EXPECT_EQ(v.base64, c.base64);
  EXPECT_EQ(v.as, c.as);
  EXPECT_EQ(v.bodyAsIs ? c.body : v.text, c.text);
  EXPECT_EQ(v.status, c.status);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SinglePart,
    ::testing::Values(
        ViewCase{"text/plain", "", "plain =41 text", false, ShownAs::PlainText, "plain =41 text", "Message Length: 14 bytes"},
        ViewCase{"", "", "no type", false, ShownAs::PlainText, "no type", "Message Length: 7 bytes"},
        // Quoted-printable in any letter case is decoded.
        ViewCase{"text/plain", "Quoted-Printable", "caf=E9", false, ShownAs::PlainText, "caf\xE9", "Message Length: 4 bytes"},
        ViewCase{"text/plain", "QUOTED-PRINTABLE; x=y", "a=3Db", false, ShownAs::PlainText, "a=b", "Message Length: 3 bytes"},
        // HTML with a charset parameter is reduced like bare HTML.
        ViewCase{"text/html; charset=utf-8", "", "<p>a &amp; b</p>", false, ShownAs::PlainText, "a & b", "Message Length: 5 bytes"},
        ViewCase{"Text/HTML", "quoted-printable", "<b>=3D</b>", false, ShownAs::PlainText, "=", "Message Length: 1 bytes"},
        ViewCase{"application/rtf", "", "{\\rtf1 x}", false, ShownAs::RichText, "{\\rtf1 x}", "Message Length: 9 bytes"},
        ViewCase{"application/pdf; name=\"n.pdf\"", "BASE64", "QUJD\r\nREVG", true, ShownAs::RichText,
                 "Base64 File Attachment\r\n\r\nContent Filename: \"f.bin\"\r\nContent Name: \"n.pdf\"\r\nMIME Type: "
                 "\"application/pdf\"",
                 "Encoded length: 10 bytes, decoded length: 9 bytes."}),
    [](const ::testing::TestParamInfo<ViewCase>& info) { return "Case" + std::to_string(info.index); });

TEST(PartView, BySelectedPart) {
  PartView b64 = ViewOfPart(SplitPartFile("Content-Type: image/gif\r\nContent-Transfer-Encoding: Base64\r\n\r\n"
                                          + std::string(100, 'A') + "\r\n"));
  EXPECT_EQ(b64.kind, PartView::Base64);
  EXPECT_EQ(b64.status, "Encoded length: 100 bytes, decoded length: 75 bytes.");
  EXPECT_NE(b64.text.find("MIME Type: \"image/gif\""), std::string::npos);

  PartView html = ViewOfPart(SplitPartFile("Content-Type: TEXT/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                                           "<p>caf=E9</p>\r\n"));
  EXPECT_EQ(html.kind, PartView::Html);
  EXPECT_EQ(html.as, ShownAs::PlainText);
  EXPECT_EQ(html.text, "caf\xE9");
  EXPECT_EQ(html.status, "Message Length: 4 bytes");

  PartView rtf = ViewOfPart(SplitPartFile("Content-Type: application/rtf\r\n\r\n{\\rtf1 hi}\r\n"));
  EXPECT_EQ(rtf.kind, PartView::Other);
  EXPECT_EQ(rtf.as, ShownAs::RichText);
  EXPECT_EQ(rtf.status, "Message Length: 10 bytes");  // the RTF source

  // A part file without an empty line shows an empty text, unless its head says it is a base64
  // file; a base64 text (no type is plain text) shows decoded.
  EXPECT_EQ(ViewOfPart(SplitPartFile("Content-Type: text/plain\r\n")).text, "");
  EXPECT_EQ(ViewOfPart(SplitPartFile("Content-Transfer-Encoding: base64\r\n")).text, "");
  PartView headOnly =
      ViewOfPart(SplitPartFile("Content-Type: application/octet-stream\r\nContent-Transfer-Encoding: base64\r\n"));
  EXPECT_EQ(headOnly.kind, PartView::Base64);
  EXPECT_EQ(headOnly.status, "Encoded length: 0 bytes, decoded length: 0 bytes.");

  SettledView settled = SettledViewOfPart(
      SplitPartFile("Content-Type: application/pdf\r\nContent-Transfer-Encoding:base64\r\n\r\nQUJD\r\n"));
  EXPECT_TRUE(settled.base64);
  EXPECT_EQ(settled.text, "Base64 MIME File Attachment");
  settled = SettledViewOfPart(SplitPartFile("Content-Transfer-Encoding:base64\r\n\r\nQUJD\r\n"));
  EXPECT_FALSE(settled.base64);
  EXPECT_EQ(settled.text, "ABC");
  EXPECT_EQ(settled.status, "Message Length: 3 bytes");
}

// A base64 body is a text to read, shown decoded, when it is plain text or HTML, names no file
// and is not an attachment; any other base64 body is a file, shown as the notice. The part list,
// the part shown first and a body not cut into parts decide alike.
TEST(Base64Text, IsShownDecodedUnlessItIsAFile) {
  struct Case {
    const char* ct;
    const char* cd;
    bool notice;
    const char* text;  // what a text shows
  };
  const std::string body = EncodeBase64Text("<p>caf\xC3\xA9 &amp; tea</p>\r\n");
  const Case cases[] = {
      {"text/plain; charset=utf-8", "", false, "<p>caf\xC3\xA9 &amp; tea</p>\r\n"},
      {"", "", false, "<p>caf\xC3\xA9 &amp; tea</p>\r\n"},
      {"TEXT/HTML; charset=\"utf-8\"", "inline", false, "caf\xC3\xA9 & tea"},
      {"text/plain", "attachment", true, nullptr},
      {"text/plain; name=\"a.txt\"", "", true, nullptr},
      {"text/plain; name=\"\"", "", true, nullptr},
      {"text/plain; charset=utf-8", "inline; filename=\"a.txt\"", true, nullptr},
      {"text/plain", "inline; FILENAME*=utf-8''a%20b.txt", true, nullptr},
      {"text/plain; name*0=\"a\"; name*1=\"b.txt\"", "", true, nullptr},
      {"text/calendar", "", true, nullptr},
      {"image/png", "inline", true, nullptr},
      {"multipart/mixed; boundary=x", "", true, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.ct) + " | " + c.cd);
    EXPECT_EQ(ShowsBase64Notice(c.ct, "base64", c.cd), c.notice);
    std::string head = std::string("Content-Transfer-Encoding: Base64\r\n") + (*c.ct ? "Content-Type: " : "") + c.ct +
                       (*c.ct ? "\r\n" : "") + (*c.cd ? "Content-Disposition: " : "") + c.cd;
    PartView part = ViewOfPart(SplitPartFile(head + "\r\n\r\n" + body + "\r\n"));
    SettledView first = SettledViewOfPart(SplitPartFile(head + "\r\n\r\n" + body + "\r\n"));
    SinglePartView single = ViewOfSinglePart(c.ct, "base64", c.cd, body);
    EXPECT_EQ(part.kind == PartView::Base64, c.notice);
    EXPECT_EQ(first.base64, c.notice);
    EXPECT_EQ(single.base64, c.notice);
    if (c.notice) continue;
    EXPECT_EQ(part.text, c.text);
    EXPECT_EQ(first.text, c.text);
    EXPECT_FALSE(single.bodyAsIs);
    EXPECT_EQ(single.text, c.text);
    EXPECT_EQ(single.status, MessageLengthLine(std::strlen(c.text)));
  }
  // Only base64 is decoded: any other encoding is shown as it stands.
  EXPECT_FALSE(ShowsBase64Notice("image/png", "7bit", ""));
  EXPECT_EQ(ViewOfSinglePart("text/plain", "8bit", "", "QUJD").bodyAsIs, true);
}

}  // namespace

namespace {
TEST(SinglePart, ReadInItsDeclaredCharacters) {
  SinglePartView qp = ViewOfSinglePart("text/plain; charset=ISO-8859-2", "quoted-printable", "", "Za=BF");
  EXPECT_EQ(qp.text, "Za\xC5\xBC");
  SinglePartView b64 = ViewOfSinglePart("text/plain; charset=koi8-r", "base64", "", "8NLJ");
  EXPECT_EQ(b64.text, "\xD0\x9F\xD1\x80\xD0\xB8");
  EXPECT_TRUE(b64.base64Text);
}
}  // namespace
