// Find in messages: the search window's lists, each Find opening the next message that holds
// the text, and statuses left as they were.
#include <gtest/gtest.h>

#include "accessories/frmPassword.h"
#include "core/Mailbox.h"
#include "core/OrvaneEncryption.h"
#include "core/TextRoutines.h"
#include "platform/richtext/RichText.h"
#include "support/app/GeneratedMailbox.h"
#include "viewer/ShownText.h"
#include "viewer/ViewerCommandsSupport.h"

namespace {

using namespace orvane::test;
namespace dlg = platform::dialogs;
namespace ui = platform::ui;

class Find : public ViewerCommandsTest {
 protected:
  // Mailbox 1 holding these bodies, all unread; the search window opened on it.
  frmSearch& Searching(const std::vector<std::string>& bodies) {
    frmMain& main = Main(1);
    for (std::size_t i = 0; i < bodies.size(); ++i) AddMessage(1, "subject " + std::to_string(i), "U", bodies[i]);
    main.mnuSearch_Click();
    return ui::SingleInstance<frmSearch>();
  }
  // Presses Find with this text; returns the viewer it opened (nullptr when none).
  frmDisp* FindNext(frmSearch& s, const std::string& text, bool ignoreCase = false) {
    s.txtToFind.SetText(text);
    s.chkCase.SetValue(ignoreCase ? ui::vbChecked : ui::vbUnchecked);
    std::size_t before = Viewers().size();
    s.cmdFind.Press();
    auto now = Viewers();
    return now.size() > before ? now.back() : nullptr;
  }
};

TEST_F(Find, TheWindowListsTheMailboxesAndTheSubjects) {
  frmMain& main = Main(2, {" Outbox", " Home", " Work"});
  AddMessage(2, "first");
  AddMessage(2, "");
  AddMessage(1, "elsewhere");
  main.mnuSearch_Click();
  frmSearch& s = ui::SingleInstance<frmSearch>();
  EXPECT_EQ(s.Caption(), "Search");
  EXPECT_FALSE(s.ShowInTaskbar());
  ASSERT_EQ(s.cboUser.ListCount(), 3);
  EXPECT_EQ(s.cboUser.List(1), " Home");
  EXPECT_EQ(s.cboUser.ListIndex(), 2);
  ASSERT_EQ(s.cboMsg.ListCount(), 2);
  EXPECT_EQ(s.cboMsg.List(0), "first");
  EXPECT_EQ(s.cboMsg.List(1), "(No Subject)");
  EXPECT_EQ(s.cboMsg.ListIndex(), 0);
  s.cboUser.SetListIndex(1);
  ASSERT_EQ(s.cboMsg.ListCount(), 1);
  EXPECT_EQ(s.cboMsg.List(0), "elsewhere");
}

TEST_F(Find, EachFindOpensTheNextHitAndMovesTheStartOn) {
  frmSearch& s = Searching({"a", "b", "one needle here", "c", "d", "needle again", "e"});
  frmDisp* v = FindNext(s, "needle");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "2");
  EXPECT_EQ(v->Tag, "1");
  EXPECT_EQ(v->txtRecv.SelStart(), 4);
  EXPECT_EQ(v->txtRecv.SelLength(), 6);
  EXPECT_EQ(s.cboMsg.ListIndex(), 3);
  v = FindNext(s, "needle");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "5");
  EXPECT_EQ(v->txtRecv.SelStart(), 0);
  EXPECT_EQ(s.cboMsg.ListIndex(), 6);
  EXPECT_FALSE(SearchHitPending);
  // Only the two messages opened were marked read.
  EXPECT_EQ(Statuses(1), (std::vector<std::string>{"U", "U", "R", "U", "U", "R", "U"}));
  // No wrap-around from the start.
  prompter.ExpectMsgBox("String not found in current scope", dlg::vbOK);
  EXPECT_EQ(FindNext(s, "needle"), nullptr);
  EXPECT_EQ(prompter.Prompts().back().Title, "Orvane Mail");
}

TEST_F(Find, AHitInTheLastMessageLeavesTheStartWhereItWas) {
  frmSearch& s = Searching({"a", "b", "the end"});
  s.cboMsg.SetListIndex(1);
  frmDisp* v = FindNext(s, "end");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "2");
  EXPECT_EQ(s.cboMsg.ListIndex(), 1);
  v = FindNext(s, "end");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "2");
}

TEST_F(Find, CaseCountsUnlessIgnored) {
  frmSearch& s = Searching({"lower case word", "Mixed Case Word"});
  s.cboMsg.SetListIndex(0);
  frmDisp* v = FindNext(s, "Word");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "1");
  s.cboMsg.SetListIndex(0);
  v = FindNext(s, "WORD", true);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "0");
  EXPECT_EQ(v->txtRecv.SelText(), "word");
  s.cboMsg.SetListIndex(1);
  v = FindNext(s, "mixed case", true);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->txtRecv.SelText(), "Mixed Case");
}

TEST_F(Find, AnEmptyTextOpensTheFirstMessageWithNothingSelected) {
  frmSearch& s = Searching({"first body", "second"});
  frmDisp* v = FindNext(s, "");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "0");
  EXPECT_EQ(v->txtRecv.SelLength(), 0);
}

TEST_F(Find, OnlyBodiesAreSearched) {
  frmSearch& s = Searching({"nothing here"});
  prompter.ExpectMsgBox("String not found in current scope", dlg::vbOK);
  EXPECT_EQ(FindNext(s, "subject 0"), nullptr);
  prompter.ExpectMsgBox("String not found in current scope", dlg::vbOK);
  EXPECT_EQ(FindNext(s, "bob@example.com"), nullptr);
}

TEST_F(Find, AnEmptyMailboxHasNothingToFind) {
  frmSearch& s = Searching({});
  EXPECT_EQ(s.cboMsg.ListIndex(), -1);
  prompter.ExpectMsgBox("String not found in current scope", dlg::vbOK);
  EXPECT_EQ(FindNext(s, "x"), nullptr);
}

TEST_F(Find, ALockedMailboxAsksForItsPasswordOnce) {
  frmSearch& s = Searching({"a", "b", "c"});
  const std::string box = OrvaneMsgIO::MailboxFilePath(1, 2);
  WriteFileBytes(box, "\x11secret\x11" + ReadFileBytes(box));
  prompter.ExpectModal([](ui::Form& f) { dynamic_cast<frmPassword&>(f).cmdCancel.Press(); });
  EXPECT_EQ(FindNext(s, "b"), nullptr);
  EXPECT_EQ(prompter.Prompts().size(), 1u);  // no further password boxes, no "not found"

  prompter.ExpectModal([](ui::Form& f) {
    auto& p = dynamic_cast<frmPassword&>(f);
    p.txtPass.SetText("secret");
    p.cmdOK.Press();
  });
  frmDisp* v = FindNext(s, "b");
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "1");
}

TEST_F(Find, TenThousandMessagesFindTheLastAndKeepEveryStatus) {
  frmMain& main = Main(1);
  const int count = 10000;
  GeneratedMailbox g = GenerateMailbox(count, [&](int i) {
    GeneratedMessage m = OrdinaryMessage(i);
    if (i == count - 1) m.body += "the one line with a rare word: zanzibar\r\n";
    return m;
  });
  WriteFileBytes(OrvaneMsgIO::MailboxFilePath(1, 1), g.index);
  WriteFileBytes(OrvaneMsgIO::MailboxFilePath(1, 2), g.mailbox);
  main.mnuSearch_Click();
  frmSearch& s = ui::SingleInstance<frmSearch>();
  ASSERT_EQ(s.cboMsg.ListCount(), count);
  frmDisp* v = FindNext(s, "ZANZIBAR", true);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), std::to_string(count - 1));
  EXPECT_EQ(v->txtRecv.SelText(), "zanzibar");
  EXPECT_EQ(s.cboMsg.ListIndex(), 0);
  // The last message was read already: the index is byte for byte what it was.
  EXPECT_EQ(ReadFileBytes(OrvaneMsgIO::MailboxFilePath(1, 1)), g.index);
}

// A mailbox larger than the piece the mailbox file is read in (16 MB), with a record head that
// begins 8 bytes before a piece ends and words that run across the ends of the reads: each Find
// opens exactly the messages that searching the file read whole finds, in the same order.
TEST_F(Find, AMailboxReadInPiecesFindsWhatTheWholeFileFinds) {
  frmMain& main = Main(1);
  constexpr std::size_t kPiece = std::size_t(16) << 20;
  const int count = 90;
  std::string lines;
  for (int line = 0; lines.size() < 8192; ++line)
    lines += "Line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog\r\n";
  std::vector<std::string> bodies(count);
  for (int i = 0; i < count; ++i) {
    std::string& b = bodies[std::size_t(i)];
    while (b.size() < std::size_t(200 * 1024 + i * 537)) b += lines;
  }
  auto generate = [&] {
    return GenerateMailbox(count, [&](int i) {
      GeneratedMessage m = OrdinaryMessage(i);
      m.body = bodies[std::size_t(i)];
      return m;
    });
  };
  auto headOf = [](const std::string& box, int i) { return box.find("\x05" + GeneratedStoreId(i) + "\x06"); };
  auto bodyOf = [&](const std::string& box, int i) {
    return box.find("\r\n\r\n", headOf(box, i)) + 4;
  };
  GeneratedMailbox g = generate();
  // The head of message j across the end of the first piece.
  int j = 0;
  while (headOf(g.mailbox, j) < kPiece) ++j;
  bodies[std::size_t(j - 1)].resize(bodies[std::size_t(j - 1)].size() - (headOf(g.mailbox, j) - (kPiece - 8)));
  g = generate();
  ASSERT_EQ(headOf(g.mailbox, j), kPiece - 8);
  // Words that run across the end of a read: at 18 MB, at 1 MB, and at the end of the first
  // piece in the text of the message before j.
  auto plant = [&](std::size_t fileOffset, const std::string& word) {
    int m = 0;
    while (m + 1 < count && headOf(g.mailbox, m + 1) < fileOffset) ++m;
    const std::size_t at = fileOffset - 3 - bodyOf(g.mailbox, m);
    bodies[std::size_t(m)].replace(at, word.size(), word);
    return m;
  };
  const int at18 = plant(std::size_t(18) << 20, "zanzibar");
  const int at1 = plant(std::size_t(1) << 20, "Zanzibar");
  plant(kPiece - 8 - 40, "kestrel");
  bodies[std::size_t(j)].replace(0, 7, "kestrel");
  bodies[std::size_t(count - 1)] += "the last kestrel\r\n";
  g = generate();
  ASSERT_GT(g.mailbox.size(), (std::size_t(18) << 20) + (1 << 20));
  ASSERT_NE(at1, at18);
  WriteFileBytes(OrvaneMsgIO::MailboxFilePath(1, 1), g.index);
  WriteFileBytes(OrvaneMsgIO::MailboxFilePath(1, 2), g.mailbox);

  // Searching the file read whole: the first text of each store id, its body after the header.
  const auto places = OrvaneMsgIO::TextPlaces(g.mailbox);
  const OrvaneMsgIO::MailboxIndex index = OrvaneMsgIO::ReadAllEmailInfo(1);
  ASSERT_EQ(index.Records.size(), std::size_t(count));
  auto wholeFileHits = [&](const std::string& word, bool ignoreCase) {
    std::vector<std::string> hits;
    for (int i = 0; i < count; ++i) {
      const auto& r = index.Records[std::size_t(i)];
      std::string text = g.mailbox.substr(places.at(r.StoreId) + 18, std::size_t(r.Length));
      std::string body = text.substr(text.find("\r\n\r\n") + 4);
      const std::size_t at = ignoreCase ? FindNoCase(body, word) : body.find(word);
      if (at != std::string::npos) hits.push_back(std::to_string(i) + ":" + body.substr(at, word.size()));
    }
    return hits;
  };
  main.mnuSearch_Click();
  frmSearch& s = ui::SingleInstance<frmSearch>();
  struct Case {
    const char* word;
    bool ignoreCase;
  };
  for (const Case& c : {Case{"zanzibar", false}, Case{"ZANZIBAR", true}, Case{"kestrel", false}, Case{"platypus", true}}) {
    SCOPED_TRACE(c.word);
    const std::vector<std::string> expected = wholeFileHits(c.word, c.ignoreCase);
    std::vector<std::string> found;
    s.cboMsg.SetListIndex(0);
    for (;;) {
      if (!found.empty() && found.back().rfind(std::to_string(count - 1) + ":", 0) == 0) break;  // the last one
      if (found.size() == expected.size()) prompter.ExpectMsgBox("String not found in current scope", dlg::vbOK);
      frmDisp* v = FindNext(s, c.word, c.ignoreCase);
      if (!v) break;
      found.push_back(v->lblMsgNumb.Caption() + ":" + v->txtRecv.SelText());
      v->Unload();
      ASSERT_LE(found.size(), expected.size());
    }
    EXPECT_EQ(found, expected);
  }
  EXPECT_EQ(wholeFileHits("zanzibar", false), std::vector<std::string>{std::to_string(at18) + ":zanzibar"});
  EXPECT_EQ(wholeFileHits("kestrel", false).size(), 3u);
}

// ---- Find in the text the viewer shows

const char kWords[] = "quoted line";

// Quoted-printable as a sender writes it, every byte from 0x80, every "=" and every "q" as =XX
// (so that the stored body never holds the words as they read), a soft line break after about
// 30 characters, the text's own line ends kept.
std::string Qp(const std::string& text) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  std::size_t line = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      out += "\r\n";
      ++i;
      line = 0;
      continue;
    }
    std::string unit = c >= 0x80 || c == '=' || c == 'q' ? std::string{'=', hex[c >> 4], hex[c & 15]}
                                                         : std::string(1, char(c));
    if (line + unit.size() > 30) {
      out += "=\r\n";
      line = 0;
    }
    out += unit;
    line += unit.size();
  }
  return out;
}

// A message with these extra header lines and this body, stored unread in mailbox 1.
void AddTyped(const std::string& headerLines, const std::string& body, const std::string& subject = "typed") {
  std::string header = "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nSubject: " + subject +
                       "\r\nDate: Tue, 25 Dec 2001 10:15:00 -0500\r\nMIME-Version: 1.0\r\n" + headerLines;
  MessageRecord m = ParseHeaderBlock(header);
  m.Body = body;
  ASSERT_EQ(StoreMessage(1, GetMessageCount(1), m), 1);
}

std::string TwoParts(const std::string& plain, const std::string& html) {
  return "--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
         Qp(plain) + "\r\n--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + html + "\r\n--b1--\r\n";
}
const char kTwoPartsHeader[] = "Content-Type: multipart/alternative; boundary=\"b1\"";

// A plain and HTML pair with both parts in base64, as common mail services send UTF-8 text.
std::string TwoBase64Parts(const std::string& plain, const std::string& html) {
  return "--b1\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
         EncodeBase64Text(plain) + "\r\n--b1\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: "
         "base64\r\n\r\n" + EncodeBase64Text(html) + "\r\n--b1--\r\n";
}

std::string RightTrimmed(std::string s) {
  while (!s.empty() && (s.back() == '\r' || s.back() == '\n')) s.pop_back();
  return s;
}

enum Where { Start, Middle, End };

// The text a plain part shows, the words where asked.
std::string Shown(Where w) {
  const std::string before = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln,\r\nthe second line = two;\r\n";
  if (w == Start) return std::string(kWords) + " comes first\r\nthen " + before + "the end";
  if (w == Middle) return before + "the " + kWords + " comes here\r\nthe end";
  return before + "and last the " + kWords;
}
// An HTML text that shows the words where asked, with tags inside them.
std::string Html(Where w) {
  const std::string before = "<p>Gr&uuml;&szlig;e, <b>five &amp; six</b></p><div>a&nbsp;b</div>";
  if (w == Start) return "<p>quoted <i>line</i> comes first</p>" + before;
  if (w == Middle) return before + "<p>the <span class=\"q\">quoted</span> line comes here</p><br>the end";
  return "<html><body>" + before + "<p>and last the quoted <b>line</b></p></body></html>";
}

// Each encoding with the words at the start, in the middle and at the end of the text shown: the
// viewer opens on the message with exactly the words selected. Non-ASCII text and line ends
// before them move them in the shown text against the stored body.
TEST_F(Find, MarksTheWordsInTheTextAsTheViewerShowsIt) {
  Main(1);
  struct Case {
    const char* name;
    const char* header;
    std::string (*body)(Where);
  };
  const Case cases[] = {
      {"quoted-printable", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable",
       +[](Where w) { return Qp(Shown(w)); }},
      {"8bit", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit",
       +[](Where w) { return Shown(w); }},
      {"8bit, bare LF line ends", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit",
       +[](Where w) {
         std::string s = Shown(w);
         for (std::size_t p; (p = s.find("\r\n")) != std::string::npos;) s.erase(p, 1);
         return s;
       }},
      {"8bit, Latin-1", "Content-Type: text/plain; charset=iso-8859-1\r\nContent-Transfer-Encoding: 8bit",
       +[](Where w) {
         std::string s = Shown(w);
         for (auto [utf8, latin1] : {std::pair{"\xC3\xBC", "\xFC"}, {"\xC3\x9F", "\xDF"}, {"\xC3\xB6", "\xF6"}})
           for (std::size_t p; (p = s.find(utf8)) != std::string::npos;) s.replace(p, 2, latin1);
         return s;
       }},
      {"two parts, plain and HTML", kTwoPartsHeader, +[](Where w) { return TwoParts(Shown(w), Html(w)); }},
      {"HTML only", "Content-Type: text/html", Html},
      {"HTML only, quoted-printable", "Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable",
       +[](Where w) { return Qp(Html(w)); }},
      {"base64", "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64",
       +[](Where w) { return EncodeBase64Text(Shown(w)); }},
      {"HTML only, base64", "Content-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: Base64",
       +[](Where w) { return EncodeBase64Text(Html(w)); }},
      // The plain part holds the words, the HTML part the viewer opens on does not.
      {"base64 plain part beside HTML", kTwoPartsHeader,
       +[](Where w) { return TwoBase64Parts(Shown(w), "<p>Caf&eacute; menu</p>"); }},
      // The words in a text part beside a base64 attachment that holds them too.
      {"text beside a base64 part",
       "Content-Type: multipart/mixed; boundary=\"m\"",
       +[](Where w) {
         return "--m\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
                Qp(Shown(w)) +
                "\r\n--m\r\nContent-Type: text/plain; name=\"a.txt\"\r\nContent-Transfer-Encoding: base64\r\n\r\n"
                "SW5zaWRlIHRoZSBhdHRhY2htZW50OiB0aGUgcXVvdGVkIGxpbmUuDQo=\r\n--m--\r\n";
       }},
  };
  std::vector<std::string> names;
  for (const Case& c : cases)
    for (Where w : {Start, Middle, End}) {
      AddTyped(c.header, c.body(w));
      names.push_back(std::string(c.name) + (w == Start ? ", at the start" : w == Middle ? ", in the middle" : ", at the end"));
    }
  ui::SingleInstance<frmMain>().mnuSearch_Click();
  frmSearch& s = ui::SingleInstance<frmSearch>();
  for (std::size_t i = 0; i < names.size(); ++i) {
    SCOPED_TRACE(names[i]);
    for (bool ignoreCase : {false, true}) {
      s.cboMsg.SetListIndex(int(i));
      frmDisp* v = FindNext(s, ignoreCase ? "QUOTED Line" : kWords, ignoreCase);
      ASSERT_NE(v, nullptr);
      EXPECT_EQ(v->lblMsgNumb.Caption(), std::to_string(i));
      EXPECT_EQ(v->txtRecv.SelText(), kWords);
      const std::string box = v->txtRecv.Text();
      EXPECT_EQ(v->txtRecv.SelStart(), long(box.find(kWords)));
      if (i % 3 == Start) EXPECT_EQ(v->txtRecv.SelStart(), 0);
      if (i % 3 == End) EXPECT_EQ(std::size_t(v->txtRecv.SelStart()) + 11, RightTrimmed(box).size());
      v->Unload();
    }
  }
  EXPECT_FALSE(SearchHitPending);
}

// The words only in the plain part of a plain and HTML pair: the viewer opens on the HTML part
// as always and goes over to the plain part, where they are marked.
TEST_F(Find, WordsOnlyInAnotherPartAreMarkedInThatPart) {
  Main(1);
  AddTyped(kTwoPartsHeader, TwoParts("Caf\xC3\xA9 menu\r\nthe quoted line is in the plain part", "<p>Caf&eacute;</p>"));
  ui::SingleInstance<frmMain>().mnuSearch_Click();
  frmSearch& s = ui::SingleInstance<frmSearch>();
  frmDisp* v = FindNext(s, kWords);
  ASSERT_NE(v, nullptr);
  ASSERT_TRUE(v->cboMIME.Visible());
  EXPECT_EQ(v->cboMIME.ListIndex(), 0);
  EXPECT_EQ(v->cboMIME.List(0), "text/plain");
  EXPECT_EQ(v->txtRecv.SelText(), kWords);
  EXPECT_EQ(v->txtRecv.SelStart(), long(v->txtRecv.Text().find(kWords)));
  EXPECT_EQ(SearchHitPart, -1);
  // Opened again as the main window opens it, the window shows the HTML part.
  v->Unload();
  frmDisp* again = OpenStored(1, 0);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(again->cboMIME.ListIndex(), 1);
  EXPECT_EQ(again->txtRecv.SelLength(), 0);
}

// A message whose stored body holds the words where the viewer does not show them is no hit: in
// a base64 text file (a text with a file name, shown as an attachment notice), in a part's head,
// inside an HTML tag. Find goes on to the message that shows them.
TEST_F(Find, WordsTheViewerDoesNotShowAreNoHit) {
  Main(1);
  AddTyped("Content-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\nContent-Disposition: inline; "
           "filename=\"notes.txt\"",
           "SW5zaWRlIHRoZSBhdHRhY2htZW50OiB0aGUgcXVvdGVkIGxpbmUuDQo=\r\n");
  AddTyped("Content-Type: multipart/mixed; boundary=\"m\"",
           "--m\r\nContent-Type: text/plain\r\n\r\nsee the file\r\n--m\r\nContent-Type: application/octet-stream; "
           "name=\"quoted line.bin\"\r\nContent-Transfer-Encoding: base64\r\n\r\nAAAA\r\n--m--\r\n");
  AddTyped("Content-Type: text/html", "<p title=\"quoted line\">a title</p><!-- quoted line -->");
  AddTyped("Content-Type: text/plain", "here: the quoted line\r\n");
  ui::SingleInstance<frmMain>().mnuSearch_Click();
  frmSearch& s = ui::SingleInstance<frmSearch>();
  frmDisp* v = FindNext(s, kWords);
  ASSERT_NE(v, nullptr);
  EXPECT_EQ(v->lblMsgNumb.Caption(), "3");
  EXPECT_EQ(v->txtRecv.SelStart(), 10);
  EXPECT_EQ(v->txtRecv.SelText(), kWords);
  EXPECT_EQ(Statuses(1), (std::vector<std::string>{"U", "U", "U", "R"}));
  s.cboMsg.SetListIndex(0);
  prompter.ExpectMsgBox("String not found in current scope", dlg::vbOK);
  EXPECT_EQ(FindNext(s, "attachment", true), nullptr);
}

// What Find looks at is what the viewer shows: the first text of each message is the text its
// window opens on, byte for byte as the message box holds it.
TEST_F(Find, TheTextsLookedAtAreTheViewersOwn) {
  const std::vector<MessageRecord> messages = {
      Message("Content-Type: text/plain\r\nContent-Transfer-Encoding: quoted-printable", Qp("caf\xC3\xA9 = ok")),
      Message("Content-Type: text/html", "<h1>Head</h1><p>one &lt;two&gt;</p><ul><li>a</li><li>b</li></ul>"),
      Message(kTwoPartsHeader, TwoParts("plain\r\ntext", "<p>the html</p><p>part</p>")),
      Message("Content-Type: application/rtf", "{\\rtf1\\ansi quoted {\\b line} here\\par next}"),
      Message("Content-Type: text/plain", "lines\nwith\rbare\r\nends"),
      Message("Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: base64",
              EncodeBase64Text("caf\xC3\xA9 = ok\r\nline two\nbare")),
      Message("Content-Transfer-Encoding: base64", EncodeBase64Text("no type: plain text")),
      Message("Content-Type: text/html\r\nContent-Transfer-Encoding: BASE64",
              EncodeBase64Text("<h1>Head</h1><p>one &lt;two&gt;</p>")),
      Message(kTwoPartsHeader, TwoBase64Parts("plain\r\ntext", "<p>the html</p><p>part</p>")),
  };
  for (std::size_t i = 0; i < messages.size(); ++i) {
    SCOPED_TRACE(i);
    std::string first;
    bool seen = false;
    VisitShownTexts(messages[i], [&](const ShownText& t) {
      platform::richtext::RichTextDocument box;
      if (t.as == ShownAs::PlainText) box.SetText(std::string(t.text));
      else box.SetTextRTF(std::string(t.text));
      first = box.Text();
      seen = true;
      return true;
    });
    ASSERT_TRUE(seen);
    frmDisp* v = Open(messages[i], long(i), 1);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(first, v->txtRecv.Text());
    v->Unload();
  }
  // The RTF is searched as rendered.
  ShownHit hit;
  ASSERT_TRUE(FindInShownText(messages[3], kWords, false, hit));
  EXPECT_EQ(hit.start, 0);
}

}  // namespace
