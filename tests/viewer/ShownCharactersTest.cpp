// Mail as the viewer and Find read it: base64 without its padding, texts in the characters they
// declare, HTML as text with its blocks on lines of their own, and Find's ignoring of letter
// case for every letter. Each message of one table is opened in the viewer and found by Find.
#include <gtest/gtest.h>

#include "core/OrvaneEncryption.h"
#include "viewer/ViewerCommandsSupport.h"

namespace {

using namespace orvane::test;
namespace dlg = platform::dialogs;
namespace ui = platform::ui;

// One message and one search in it. The body holds the bytes as they are sent, in the declared
// charset and transfer encoding, while shown, find and marked are UTF-8.
struct TextCase {
  const char* name;
  // Has no line end after its last line, since StoreText puts it at the very end of the header
  // block.
  std::string header;  // the header lines about the body
  std::string body;
  std::string shown;  // what the message box holds
  std::string find;   // looked for with "Ignore case" ticked...
  // Must occur in shown, and its first occurrence is the one the selection is compared with.
  std::string marked; // ... and marked as it stands in the text
};

// The order matters: a row's index is also its message number in the first test, and the two later
// tests pick their rows by counting from the end, so a row added among the last ones shifts their
// choice. In the first row the 15 base64 characters make three full groups and "bGQ", whose 18
// bits hold the two bytes "ld" and two spare bits.
const TextCase kTexts[] = {
    // Base64 without its padding: the last group is decoded whole.
    {"unpadded base64, two bytes left", "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64",
     "SGVsbG8gV29ybGQ", "Hello World", "WORLD", "World"},
    {"unpadded base64, one byte left", "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64",
     "SGVsbG8g\r\nV29ybA\r\n", "Hello Worl", "worl", "Worl"},
    {"padded base64 as before", "Content-Type: text/plain\r\nContent-Transfer-Encoding: base64", "SGVsbG8gV29ybGQ=",
     "Hello World", "hello", "Hello"},
    {"unpadded base64 part", "Content-Type: multipart/mixed; boundary=\"m\"",
     "--m\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\nSGVsbG8gV29ybGQ\r\n--m--\r\n",
     "Hello World", "WORLD", "World"},
    // The characters the text declares.
    {"quoted-printable ISO-8859-2",
     "Content-Type: text/plain; charset=ISO-8859-2\r\nContent-Transfer-Encoding: quoted-printable",
     "Za=BF=F3=B3=E6 g=EA=B6l=B1 ja=BC=F1",
     "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87 g\xC4\x99\xC5\x9Bl\xC4\x85 ja\xC5\xBA\xC5\x84",
     "ZA\xC5\xBB\xC3\x93\xC5\x81\xC4\x86", "Za\xC5\xBC\xC3\xB3\xC5\x82\xC4\x87"},
    {"base64 KOI8-R", "Content-Type: text/plain; charset=\"koi8-r\"\r\nContent-Transfer-Encoding: base64",
     "8NLJ18XULCDNydI=", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82, \xD0\xBC\xD0\xB8\xD1\x80",
     "\xD0\x9F\xD0\xA0\xD0\x98\xD0\x92\xD0\x95\xD0\xA2", "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82"},
    {"base64 UTF-16 part", "Content-Type: multipart/alternative; boundary=\"b\"",
     "--b\r\nContent-Type: text/plain; charset=utf-16\r\nContent-Transfer-Encoding: base64\r\n\r\n"
     "//5HAHIA/ADfAGUAIABhAHUAcwAgAEsA9gBsAG4A\r\n--b--\r\n",
     "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln", "K\xC3\x96LN", "K\xC3\xB6ln"},
    {"8bit ISO-8859-1 as before", "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit",
     "caf\xE9 cr\xE8me", "caf\xC3\xA9 cr\xC3\xA8me", "CR\xC3\x88ME", "cr\xC3\xA8me"},
    {"an unknown set as before", "Content-Type: text/plain; charset=x-no-such-set", "caf\xE9 au lait",
     "caf\xC3\xA9 au lait", "CAF\xC3\x89", "caf\xC3\xA9"},
    // HTML as text.
    {"HTML, text before a division", "Content-Type: text/html", "Hello Bob,<div>second line</div>",
     "Hello Bob,\r\nsecond line", "SECOND", "second"},
    {"HTML, paragraphs and a list without end tags", "Content-Type: text/html",
     "intro<p>para one<p>para two<ul><li>one<li>two</ul>end",
     "intro\r\npara one\r\npara two\r\none\r\ntwo\r\nend", "PARA TWO", "para two"},
    {"HTML, text before a table", "Content-Type: text/html; charset=utf-8",
     "Totals:<table><tr><td>A</td><td>B</td></tr><tr><td>C</td><td>D</td></tr></table>done",
     "Totals:\r\nA B\r\nC D\r\ndone", "c d", "C D"},
    {"HTML, style, script and head show nothing",
     "Content-Type: text/html; charset=windows-1250\r\nContent-Transfer-Encoding: quoted-printable",
     "<html><head><title>Tit</title><style type=3D\"text/css\">p { color: red }</style></head><body>"
     "<script>var s =3D \"<p>no</p>\";</script><h1>Dzie=F1 dobry</h1><pre>a  b</pre><blockquote>quoted</blockquote>"
     "</body></html>",
     "Dzie\xC5\x84 dobry\r\na  b\r\nquoted", "DZIE\xC5\x83", "Dzie\xC5\x84"},
    // Ignore case folds every letter.
    {"every letter folds", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit",
     "Merci, Fran\xC3\xA7ois! \xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "Merci, Fran\xC3\xA7ois! "
     "\xCE\xA3\xCE\xBF\xCF\x86\xCE\xAF\xCE\xB1", "FRAN\xC3\x87OIS", "Fran\xC3\xA7ois"},
    {"a Windows-1252 text folds too", "Content-Type: text/plain", "\xC9tienne et \xC8ve",
     "\xC3\x89tienne et \xC3\x88ve", "\xC3\xA8VE", "\xC3\x88ve"},
};

class ShownCharacters : public ViewerCommandsTest {
 protected:
  // Appends the case to mailbox 1, using the current message count as the number, so the first
  // stored message is 0. A failed ASSERT in here leaves only this helper; the calling test runs
  // on.
  static void StoreText(const TextCase& c) {
    std::string header = "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nSubject: " + std::string(c.name) +
                         "\r\nMIME-Version: 1.0\r\n" + c.header;
    // Only the header block is parsed. The body is set untouched afterwards, so its raw bytes and
    // encoding reach the store as the table has them.
    MessageRecord m = ParseHeaderBlock(header);
    m.Body = c.body;
    ASSERT_EQ(StoreMessage(1, GetMessageCount(1), m), 1);
  }
};

TEST_F(ShownCharacters, TheViewerShowsAndFindMarksEachText) {
  // Selects index 1, the same number as the mailbox StoreText writes to.
  Main(1);
  // All texts are stored before the first search, so row i of the table is message i.
  for (const TextCase& c : kTexts) StoreText(c);
  for (std::size_t i = 0; i < std::size(kTexts); ++i) {
    const TextCase& c = kTexts[i];
    SCOPED_TRACE(c.name);
    ui::SingleInstance<frmMain>().mnuSearch_Click();
    frmSearch& s = ui::SingleInstance<frmSearch>();
    // Limits the search to message i. Several rows hold "Hello World", and a wider search could
    // stop at another of them.
    s.cboMsg.SetListIndex(int(i));
    s.txtToFind.SetText(c.find);
    s.chkCase.SetValue(ui::vbChecked);
    const std::size_t before = Viewers().size();
    s.cmdFind.Press();
    // Has to hold before back() is used, or v would be a viewer from elsewhere or none at all.
    ASSERT_EQ(Viewers().size(), before + 1);
    frmDisp* v = Viewers().back();
    EXPECT_EQ(v->lblMsgNumb.Caption(), std::to_string(i));
    EXPECT_EQ(v->txtRecv.Text(), c.shown);
    // The selection keeps the spelling of the text, not that of the search word: "WORLD" marks
    // "World".
    EXPECT_EQ(v->txtRecv.SelText(), c.marked);
    // find counts bytes of UTF-8, and SelStart is expected to agree. In "café crème" the word
    // "crème" starts at 6, although only five characters stand before it, because é takes two
    // bytes.
    EXPECT_EQ(v->txtRecv.SelStart(), long(c.shown.find(c.marked)));
    v->Unload();
  }
}

// What a style sheet, a script or the head holds is no hit.
TEST_F(ShownCharacters, WhatHtmlDoesNotShowIsNotFound) {
  Main(1);
  // Third from the end is the HTML row with a title, a style sheet and a script. It is the only
  // message stored, hence list index 0 below.
  StoreText(kTexts[std::size(kTexts) - 3]);
  ui::SingleInstance<frmMain>().mnuSearch_Click();
  frmSearch& s = ui::SingleInstance<frmSearch>();
  // One word each from the style sheet, the script and the title; none of them occurs in the shown
  // text.
  for (const char* hidden : {"color", "var s", "Tit"}) {
    SCOPED_TRACE(hidden);
    s.cboMsg.SetListIndex(0);
    s.txtToFind.SetText(hidden);
    // Ticked so that a miss cannot be put down to letter case.
    s.chkCase.SetValue(ui::vbChecked);
    // Announced before the press, because the box comes up while Press is still running.
    prompter.ExpectMsgBox("String not found in current scope", dlg::vbOK);
    const std::size_t before = Viewers().size();
    s.cmdFind.Press();
    // A miss must not open a viewer.
    EXPECT_EQ(Viewers().size(), before);
  }
}

// Without the tick, letter case counts beyond A to Z too.
TEST_F(ShownCharacters, WithoutIgnoreCaseEveryLetterCounts) {
  Main(1);
  // Second from the end is the UTF-8 row that holds "François".
  StoreText(kTexts[std::size(kTexts) - 2]);
  ui::SingleInstance<frmMain>().mnuSearch_Click();
  frmSearch& s = ui::SingleInstance<frmSearch>();
  // The first word differs from "François" in several letters, the second only in the F, the third
  // only in the ç. The third would be found if case were compared for A to Z alone.
  for (const char* words : {"FRAN\xC3\x87OIS", "fran\xC3\xA7ois", "Fran\xC3\x87ois"}) {
    SCOPED_TRACE(words);
    s.cboMsg.SetListIndex(0);
    s.txtToFind.SetText(words);
    // Set in each round, as this is the one setting that parts these misses from the hit on the
    // same row in the first test.
    s.chkCase.SetValue(ui::vbUnchecked);
    prompter.ExpectMsgBox("String not found in current scope", dlg::vbOK);
    const std::size_t before = Viewers().size();
    s.cmdFind.Press();
    EXPECT_EQ(Viewers().size(), before);
  }
}

}  // namespace
