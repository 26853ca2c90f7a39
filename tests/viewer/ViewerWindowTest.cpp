// The viewer window: what ShowMessage fills in, the single-part and multipart display, the part
// list, the window's own handlers, and its part files.
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <QApplication>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>

#include <string>
#include <vector>

#include "core/OrvaneEncryption.h"
#include "core/StringTable.h"
#include "platform/files/Files.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using namespace orvane::test;

// Opens messages through ShowMessage and checks the window that results: header labels, shown
// text, part list, toolbar, layout, stored placement and the part files on disk. A message is
// built from the header block here plus extra header lines and a body, and multipart ones also get
// their boundary and closing line from a helper. For a multipart message the window picks a part
// to show, and setting the index of cboMIME shows another. Part files belong to one window and
// must vanish with it, so tests note the folder name while the window still exists.
const char* kHeader =
    "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: Lunch\r\nDate: Tue, 25 Dec 2001 10:15:00 -0500";

// Wraps ready-made parts into a raw message. Each part must bring its own "--XX" line and end in
// CR LF, because only the closing line is added here. The result has its headers and blank line
// already, so it goes to MessageFromRaw and not to Message.
std::string Multipart(const std::string& parts) {
  return std::string(kHeader) + "\r\nContent-Type: multipart/mixed; boundary=\"XX\"\r\n\r\n" + parts + "--XX--\r\n";
}

// One part of each kind the viewer tells apart: plain text, quoted-printable HTML, and a base64
// file of 100 characters. The file's name climbs out of its folder with "../../", so a test can
// see that such a name is shown but not used on disk.
const std::string kThreeParts =
    "--XX\r\nContent-Type: text/plain\r\n\r\nplain text\r\n"
    "--XX\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n<p>caf=E9 &amp; tea</p>\r\n"
    "--XX\r\nContent-Type: application/pdf; name=\"r.pdf\"\r\nContent-Transfer-Encoding: base64\r\n"
    "Content-Disposition: attachment; filename=\"../../r.pdf\"\r\n\r\n" + std::string(100, 'Q') + "\r\n";

using Viewer = ViewerTest;

struct PlaceholderCase {
  std::string body;
  // False means ShowMessage must open no window at all.
  bool opens;
};

class WebMailPlaceholder : public ViewerTest, public ::testing::WithParamInterface<PlaceholderCase> {};

TEST_P(WebMailPlaceholder, OnlyABodyOfHmIsOne) {
  MessageRecord m = Message(kHeader, "");
  // Set after parsing, so the text reaches ShowMessage exactly as the case gives it, without the
  // line end conversion of MessageFromRaw.
  m.Body = GetParam().body;
  EXPECT_EQ(Open(m) != nullptr, GetParam().opens) << GetParam().body;
}

// The body has to be "HM" as a whole: spaces around it are ignored, but lower case, a longer word
// or a second line make it an ordinary message. An empty body opens too.
INSTANTIATE_TEST_SUITE_P(Cases, WebMailPlaceholder,
                         ::testing::Values(PlaceholderCase{"HM", false}, PlaceholderCase{"  HM  ", false},
                                           PlaceholderCase{"HMRC wrote to you", true},
                                           PlaceholderCase{"HM\r\nsecond line", true}, PlaceholderCase{"hm", true},
                                           PlaceholderCase{"", true}),
                         CaseNumber());

TEST_F(Viewer, FillsTheHeaderLinesAndTheWindowState) {
  MessageRecord m = Message(std::string(kHeader) + "\r\nReply-To: r@example.org", "Hello\r\nthere");
  // The header lines hold no received date, so the test supplies one.
  m.DateReceived = *platform::clock::DateTime::FromParts(2026, 3, 1, 9, 30, 0);
  frmDisp* f = Open(m, 7, 3);
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->Visible());
  EXPECT_EQ(f->lblTo.Caption(), "To: bob@example.org");
  EXPECT_EQ(f->lblFrom.Caption(), "From: Ann <ann@example.org>");
  EXPECT_EQ(f->lblSubject.Caption(), "Subject: Lunch");
  // The time is shown as the header writes it; the -0500 is not applied.
  EXPECT_EQ(f->lblTime.Caption(), "Date Sent: 2001-12-25 10:15:00");
  EXPECT_EQ(f->lblDateReceived.Caption(), "Date Received: 2026-03-01 09:30:00");
  EXPECT_EQ(f->Caption(), "Lunch");
  EXPECT_EQ(f->lblHead.Caption(), m.HeaderBlock);
  EXPECT_EQ(f->lblReply.Caption(), "r@example.org");
  // The message number and the account are kept on the window itself, in this label and in Tag.
  EXPECT_EQ(f->lblMsgNumb.Caption(), "7");
  EXPECT_EQ(f->Tag, "3");
  EXPECT_EQ(f->txtRecv.Text(), "Hello\r\nthere");
  // 5 + 2 + 5 = 12: the CR LF between the lines counts.
  EXPECT_EQ(f->StatusLine(), "Message Length: 12 bytes");
  EXPECT_FALSE(f->cboMIME.Visible());
  EXPECT_FALSE(f->cmdExtract.Visible());
  EXPECT_FALSE(f->Picture1.Visible());
  EXPECT_TRUE(f->BrowserGroupVisible());
  EXPECT_TRUE(PartFileNames(*f).empty());
  EXPECT_EQ(f->Toolbar1.Buttons()(3).ToolTipText(), "&Forward");
  // Button 2 is "Redo", the reply command; it is disabled for an outbox copy.
  EXPECT_TRUE(f->Toolbar1.Buttons()(2).Enabled());
}

TEST_F(Viewer, EveryOpenMakesAWindowOfItsOwn) {
  MessageRecord m = Message(kHeader, "x");
  frmDisp* a = Open(m);
  frmDisp* b = Open(m);
  ASSERT_TRUE(a && b);
  EXPECT_NE(a, b);
  EXPECT_EQ(Viewers().size(), 2u);
}

TEST_F(Viewer, AnEmptyBodyShowsNothingAndNoLengthLine) {
  frmDisp* f = Open(Message(kHeader, ""));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->txtRecv.Text(), "");
  // An empty single body leaves the status line blank, unlike a multipart message without parts,
  // which reports 0 bytes.
  EXPECT_EQ(f->StatusLine(), "");
  EXPECT_EQ(f->lblSubject.Caption(), "Subject: Lunch");
}

TEST_F(Viewer, AnOutboxCopyOpensForResending) {
  // This Reply-To value turns the window into one for sending again: button 3 changes from
  // forwarding to resending, reply is disabled and the text can be edited.
  MessageRecord m = Message(std::string(kHeader) + "\r\nReply-To: OUTBOX1990", "queued text");
  frmDisp* f = Open(m);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Toolbar1.Buttons()(3).Tag, "Resend");
  EXPECT_EQ(f->Toolbar1.Buttons()(3).ToolTipText(), "Resend Message");
  EXPECT_FALSE(f->Toolbar1.Buttons()(2).Enabled());
  EXPECT_FALSE(f->txtRecv.Locked());
  // Opened while the outbox copy is still there, to show that those changes belong to one window
  // and do not carry over to the next.
  frmDisp* plain = Open(Message(kHeader, "x"));
  EXPECT_TRUE(plain->txtRecv.Locked());
  EXPECT_EQ(plain->Toolbar1.Buttons()(3).Tag, "");
}

TEST_F(Viewer, ToolbarHasTheViewerCommands) {
  frmDisp* f = Open(Message(kHeader, "x"));
  ASSERT_NE(f, nullptr);
  auto& b = f->Toolbar1.Buttons();
  ASSERT_EQ(b.Count(), 17);
  // Buttons are numbered from 1 and this array from 0, so button i goes with keys[i - 1]. Adding
  // or moving a button shifts the numbers that other tests use, such as 2 for reply and 3 for
  // forward.
  const char* keys[] = {"Save", "Redo", "Forward", "Print", "Headers", "Add", "bar", "", "Prev", "Next", "", "Delete",
                        "", "GoBack", "GoForward", "", "Go Home"};
  for (int i = 1; i <= 17; ++i) EXPECT_EQ(b(i).Key(), keys[i - 1]) << i;
  EXPECT_EQ(b(1).ToolTipText(), "Save Email as File");
  EXPECT_EQ(b(12).ToolTipText(), "Delete Current Email");
  EXPECT_EQ(b(12).Image(), "Delete");
  // A click on a button runs its command: Delete asks first, and No keeps the window.
  prompter.ExpectMsgBox("Delete current message?", platform::dialogs::vbNo);
  // Clicks the real tool button instead of calling the command, which proves that the two are
  // connected.
  b(12).Button()->click();
  EXPECT_EQ(prompter.Prompts().size(), 1u);
  EXPECT_TRUE(f->Visible());
}

struct PriorityCase {
  int priority;
  std::string setting, value;
  long colour;  // -1: the window's background colour; -2: unchanged
};

class PriorityBar : public ViewerTest, public ::testing::WithParamInterface<PriorityCase> {};

TEST_P(PriorityBar, TakesTheColourOfThePriority) {
  const PriorityCase& c = GetParam();
  if (!c.setting.empty()) SaveRegSetting(c.setting, c.value);
  MessageRecord m = Message(kHeader, "x");
  m.Priority = std::uint8_t(c.priority);
  // A window that has shown no message gives the bar's starting colour, against which the
  // "unchanged" cases are compared.
  frmDisp probe;
  long untouched = probe.cmdPriority.BackColor();
  frmDisp* f = Open(m);
  ASSERT_NE(f, nullptr);
  // Worked out after opening, because -1 stands for the background colour of the very window under
  // test.
  long expected = c.colour == -1 ? f->BackColor() : c.colour == -2 ? untouched : c.colour;
  EXPECT_EQ(f->cmdPriority.BackColor(), expected);
}

// Priorities 1, 2 and 3 have default colours that pri_low, pri_med and pri_high replace. A setting
// that is no number leaves the bar unchanged and does not bring back the default 65535. Priority 0
// takes the window's background colour, while the unknown 7 changes nothing.
INSTANTIATE_TEST_SUITE_P(Cases, PriorityBar,
                         ::testing::Values(PriorityCase{1, "", "", 65280}, PriorityCase{2, "", "", 65535},
                                           PriorityCase{3, "", "", 255}, PriorityCase{3, "pri_high", "128", 128},
                                           PriorityCase{1, "pri_low", "16711680", 16711680},
                                           PriorityCase{2, "pri_med", "yellow", -2},  // not a number: unchanged
                                           PriorityCase{0, "", "", -1}, PriorityCase{7, "", "", -2}),
                         CaseNumber());

TEST_F(Viewer, SingleBase64MessageShowsTheNoticeAndWritesOnePartFile) {
  std::string body = std::string(76, 'A') + "\r\n" + std::string(24, 'B');
  MessageRecord m = Message(std::string(kHeader) +
                                "\r\nContent-Type: application/zip; name=\"a.zip\"\r\nContent-Transfer-Encoding: BASE64"
                                "\r\nContent-Disposition: attachment; filename=\"../a.zip\"",
                            body);
  frmDisp* f = Open(m);
  ASSERT_NE(f, nullptr);
  // The notice quotes the names just as the headers give them, "../" included.
  EXPECT_EQ(f->txtRecv.Text(),
            "Base64 File Attachment\r\n\r\nContent Filename: \"../a.zip\"\r\nContent Name: \"a.zip\"\r\nMIME Type: "
            "\"application/zip\"");
  // The encoded length counts the line end as well: 76 + 2 + 24 = 102.
  EXPECT_EQ(f->StatusLine(), "Encoded length: 102 bytes, decoded length: 78 bytes.");
  EXPECT_TRUE(f->Picture1.Visible());
  EXPECT_TRUE(f->cmdView.Visible());
  EXPECT_TRUE(f->cmdExtract.Visible());
  EXPECT_FALSE(f->BrowserGroupVisible());
  EXPECT_EQ(f->Picture1.Width(), 2340);
  EXPECT_EQ(f->Picture1.Height(), 1140);
  // The placeholder list stays hidden; part file 1 holds the body and CR LF.
  EXPECT_FALSE(f->cboMIME.Visible());
  EXPECT_EQ(Items(*f), (std::vector<std::string>{"1a", "1b"}));
  EXPECT_EQ(f->cboMIME.ListIndex(), 0);
  auto names = PartFileNames(*f);
  ASSERT_EQ(names.size(), 1u);
  // lblFile holds the common start of the part file paths; the part number and ".tmp" complete it.
  EXPECT_EQ(f->lblFile.Caption() + "1.tmp", f->PartFolder() + "/" + names[0]);
  // The file holds the base64 text as stored, not the decoded bytes.
  EXPECT_EQ(ReadFileBytes(f->PartFilePath(1)), body + "\r\n");
}

// A base64 body that is a text (plain or HTML, no file name, not an attachment) shows exactly as
// the same text sent unencoded does, a single body or a part; a base64 file keeps the notice,
// the attachment symbol and both buttons.
TEST_F(Viewer, Base64TextsShowAsTextsAndFilesAsTheNotice) {
  // The literal is split after \x9F because a hex escape takes in every hex digit that follows,
  // and the "e" of "Grüße" is one.
  const std::string plain = "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln,\r\nthe second line = two";
  const std::string html = "<p>Caf\xC3\xA9 &amp; tea</p><div>two</div>";
  // The message with its text base64-encoded, or sent as it stands.
  auto single = [](const std::string& type, const std::string& text) {
    // Copies type and text, since the returned function is called long after the strings passed to
    // single are gone.
    return [=](bool base64) {
      // An empty type leaves the Content-Type line out altogether; such a body must still be
      // treated as text.
      return Message(std::string(kHeader) + (type.empty() ? "" : "\r\nContent-Type: " + type) +
                         "\r\nContent-Transfer-Encoding: " + (base64 ? "base64" : "8bit"),
                     base64 ? EncodeBase64Text(text) : text);
    };
  };
  // The same two texts as alternatives, in one encoding for both. plain and html may be captured
  // by reference because they last until the end of the test.
  auto pair = [&](bool base64) {
    const std::string cte = base64 ? "base64" : "8bit";
    return Message(std::string(kHeader) + "\r\nContent-Type: multipart/alternative; boundary=\"XX\"",
                   "--XX\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: " + cte + "\r\n\r\n" +
                       (base64 ? EncodeBase64Text(plain) : plain) +
                       "\r\n--XX\r\nContent-Type: text/html; charset=utf-8\r\nContent-Transfer-Encoding: " + cte +
                       "\r\n\r\n" + (base64 ? EncodeBase64Text(html) : html) + "\r\n--XX--\r\n");
  };
  struct TextCase {
    const char* name;
    std::function<MessageRecord(bool)> message;
    std::string shown;
  };
  // Two paragraphs of HTML come out as two lines. For the pair the HTML part is expected to show,
  // so its text equals that of the HTML row.
  const TextCase texts[] = {
      {"plain text", single("text/plain; charset=utf-8", plain), plain},
      {"no type", single("", plain), plain},
      {"HTML", single("text/html; charset=utf-8", html), "Caf\xC3\xA9 & tea\r\ntwo"},
      {"plain and HTML parts", pair, "Caf\xC3\xA9 & tea\r\ntwo"},
  };
  for (const TextCase& c : texts) {
    SCOPED_TRACE(c.name);
    // The unencoded twin is the yardstick: whatever it shows, the base64 message must show too,
    // apart from the Extract and View buttons.
    frmDisp* unencoded = Open(c.message(false));
    frmDisp* f = Open(c.message(true));
    ASSERT_TRUE(f && unencoded);
    EXPECT_EQ(f->txtRecv.Text(), c.shown);
    EXPECT_EQ(f->txtRecv.Text(), unencoded->txtRecv.Text());
    EXPECT_EQ(f->StatusLine(), unencoded->StatusLine());
    EXPECT_EQ(f->BrowserGroupVisible(), unencoded->BrowserGroupVisible());
    EXPECT_EQ(f->Caption(), unencoded->Caption());
    EXPECT_EQ(f->cboMIME.Visible(), unencoded->cboMIME.Visible());
    EXPECT_EQ(f->cboMIME.ListIndex(), unencoded->cboMIME.ListIndex());
    // Extract and View stay offered for the text sent in base64, beside it.
    EXPECT_TRUE(f->Picture1.Visible());
    EXPECT_TRUE(f->cmdView.Visible());
    EXPECT_TRUE(f->cmdExtract.Visible());
    EXPECT_FALSE(unencoded->cmdExtract.Visible());
    // Every base64 body still has its part file, as it is stored.
    EXPECT_FALSE(PartFileNames(*f).empty());
    // Holds for single bodies alone, where the file is the whole body. The file of a part in a
    // multipart message begins with that part's own header lines.
    if (!f->cboMIME.Visible()) EXPECT_EQ(ReadFileBytes(f->PartFilePath(1)), c.message(true).Body + "\r\n");
    // For the pair this moves from the HTML part to the plain one, so the second text is compared
    // as well.
    f->cboMIME.SetListIndex(0);
    unencoded->cboMIME.SetListIndex(0);
    EXPECT_EQ(f->txtRecv.Text(), unencoded->txtRecv.Text());
    EXPECT_EQ(f->StatusLine(), unencoded->StatusLine());
    f->Unload();
    unencoded->Unload();
  }

  // A text with a file name beside a base64 text part: the text shows, the file is the notice.
  frmDisp* f = Open(Message(std::string(kHeader) + "\r\nContent-Type: multipart/mixed; boundary=\"XX\"",
                            "--XX\r\nContent-Type: text/plain\r\nContent-Transfer-Encoding: base64\r\n\r\n" +
                                EncodeBase64Text(plain) +
                                "\r\n--XX\r\nContent-Type: text/plain; name=\"notes.txt\"\r\nContent-Transfer-Encoding: "
                                "base64\r\n\r\nbm90ZXM=\r\n--XX--\r\n"));
  ASSERT_NE(f, nullptr);
  // Both parts are text/plain, but the second has a name and counts as a file, so the first is the
  // one shown.
  EXPECT_EQ(f->cboMIME.ListIndex(), 0);
  EXPECT_EQ(f->txtRecv.Text(), plain);
  EXPECT_TRUE(f->cmdExtract.Visible());
  f->cboMIME.SetListIndex(1);
  // The part has a name but no disposition, so the file name line shows an empty pair of quotes.
  EXPECT_EQ(f->txtRecv.Text(),
            "Base64 File Attachment\r\n\r\nContent Filename: \"\"\r\nContent Name: \"notes.txt\"\r\nMIME Type: \"text/plain\"");
  EXPECT_EQ(f->StatusLine(), "Encoded length: 8 bytes, decoded length: 6 bytes.");
  EXPECT_TRUE(f->Picture1.Visible());
  EXPECT_TRUE(f->cmdView.Visible());
  EXPECT_TRUE(f->cmdExtract.Visible());
  f->Unload();

  // Files sent whole: a text named as a file, a picture.
  struct FileCase {
    std::string headers, notice;
  };
  // A file name makes a text a file even when it is marked inline, and a picture is a file without
  // having any name.
  const FileCase fileCases[] = {
      {"Content-Type: text/plain; charset=utf-8\r\nContent-Disposition: inline; filename=\"notes.txt\"",
       "Base64 File Attachment\r\n\r\nContent Filename: \"notes.txt\"\r\nContent Name: \"\"\r\nMIME Type: \"text/plain\""},
      {"Content-Type: image/png",
       "Base64 File Attachment\r\n\r\nContent Filename: \"\"\r\nContent Name: \"\"\r\nMIME Type: \"image/png\""},
  };
  for (const FileCase& c : fileCases) {
    SCOPED_TRACE(c.headers);
    frmDisp* w = Open(Message(std::string(kHeader) + "\r\n" + c.headers + "\r\nContent-Transfer-Encoding: base64",
                              "bm90ZXM="));
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->txtRecv.Text(), c.notice);
    EXPECT_EQ(w->StatusLine(), "Encoded length: 8 bytes, decoded length: 6 bytes.");
    EXPECT_TRUE(w->Picture1.Visible());
    EXPECT_TRUE(w->cmdView.Visible());
    EXPECT_TRUE(w->cmdExtract.Visible());
    EXPECT_FALSE(w->BrowserGroupVisible());
    EXPECT_EQ(Items(*w), (std::vector<std::string>{"1a", "1b"}));
    w->Unload();
  }
}

TEST_F(Viewer, SinglePartTextByTypeAndEncoding) {
  struct Case {
    std::string headers, body, shown;
  };
  // The quoted-printable row works out as follows: "=3D" becomes "=", and the "=" at the end of
  // the line joins it to the next, so "a=3Db=", CR LF, "c" gives "a=bc". The encoding's name is
  // accepted in mixed case. A multipart type whose boundary is absent or does not occur in the
  // body falls back to a single text.
  const Case cases[] = {
      {"Content-Type: text/html; charset=utf-8", "<p>Fish &amp; chips</p>", "Fish & chips"},
      {"Content-Type: text/plain\r\nContent-Transfer-Encoding: Quoted-Printable", "a=3Db=\r\nc", "a=bc"},
      {"Content-Type: application/rtf", "{\\rtf1\\ansi Hello {\\b bold}\\par}", "Hello bold"},
      // The boundary is not in the body: shown as one text.
      {"Content-Type: multipart/mixed; boundary=nothere", "just --text", "just --text"},
      // No boundary parameter: one text too.
      {"Content-Type: multipart/mixed", "a\r\n--\r\nb", "a\r\n--\r\nb"},
  };
  for (const Case& c : cases) {
    frmDisp* f = Open(Message(std::string(kHeader) + "\r\n" + c.headers, c.body));
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->txtRecv.Text(), c.shown) << c.headers;
    EXPECT_FALSE(f->cboMIME.Visible()) << c.headers;
    // None of these bodies is base64 and none is split into parts, so no part file may be written.
    EXPECT_TRUE(PartFileNames(*f).empty()) << c.headers;
  }
}

TEST_F(Viewer, MultipartListsItsPartsAndShowsTheHtmlOne) {
  frmDisp* f = Open(MessageFromRaw(Multipart(kThreeParts)));
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->cboMIME.Visible());
  EXPECT_EQ(Items(*f), (std::vector<std::string>{"text/plain", "text/html", "application/pdf"}));
  // The HTML part is chosen although the plain text comes before it.
  EXPECT_EQ(f->cboMIME.ListIndex(), 1);
  EXPECT_EQ(f->txtRecv.Text(), "caf\xC3\xA9 & tea");  // shown as the platform shows that byte
  // The length counts characters of the shown text: "café & tea" is 10, with the é counted once
  // although it takes two bytes in UTF-8.
  EXPECT_EQ(f->StatusLine(), "Message Length: 10 bytes");
  EXPECT_TRUE(f->BrowserGroupVisible());  // an HTML part leaves the toolbar as it is
  EXPECT_EQ(f->Caption(), "Lunch");
  // One file per part: its text as cut, and CR LF; names of the window's own.
  auto names = PartFileNames(*f);
  EXPECT_EQ(names.size(), 3u);
  // The PDF part asks for "../../r.pdf"; had that name been used, ".." would turn up here.
  for (const std::string& name : names) EXPECT_EQ(name.find(".."), std::string::npos);
  // A part's file begins with the part's own header lines, and the CR LF that ends the text is
  // there once.
  EXPECT_EQ(ReadFileBytes(f->PartFilePath(1)), "Content-Type: text/plain\r\n\r\nplain text\r\n");
  // 39 characters reach just past "r." in the name, enough to see that file 3 belongs to the third
  // part.
  EXPECT_EQ(ReadFileBytes(f->PartFilePath(3)).substr(0, 39), "Content-Type: application/pdf; name=\"r.");
}

TEST_F(Viewer, SelectingPartsShowsThemByTheirHeads) {
  frmDisp* f = Open(MessageFromRaw(Multipart(kThreeParts)));
  ASSERT_NE(f, nullptr);
  f->cboMIME.SetListIndex(2);
  EXPECT_EQ(f->txtRecv.Text(),
            "Base64 File Attachment\r\n\r\nContent Filename: \"../../r.pdf\"\r\nContent Name: \"r.pdf\"\r\nMIME Type: "
            "\"application/pdf\"");
  // Four base64 characters make three bytes: 100 / 4 * 3 = 75.
  EXPECT_EQ(f->StatusLine(), "Encoded length: 100 bytes, decoded length: 75 bytes.");
  EXPECT_TRUE(f->Picture1.Visible());
  EXPECT_TRUE(f->cmdView.Visible());
  EXPECT_TRUE(f->cmdExtract.Visible());
  EXPECT_FALSE(f->BrowserGroupVisible());

  // Changed on purpose, so the check below can tell that selecting a part sets the caption anew.
  f->SetCaption("changed");
  f->cboMIME.SetListIndex(0);
  EXPECT_EQ(f->txtRecv.Text(), "plain text");
  EXPECT_EQ(f->StatusLine(), "Message Length: 10 bytes");
  EXPECT_FALSE(f->Picture1.Visible());
  EXPECT_FALSE(f->cmdExtract.Visible());
  EXPECT_EQ(f->Caption(), "Lunch");  // the subject again
  // Selecting the file hid the browser buttons, and going back to a plain text part does not bring
  // them back.
  EXPECT_FALSE(f->BrowserGroupVisible());
}

TEST_F(Viewer, MultipartWithOnlyAttachmentsShowsTheFirst) {
  std::string parts =
      "--XX\r\nContent-Type: image/gif\r\nContent-Transfer-Encoding: base64\r\n\r\nR0lGODlh\r\n"
      "--XX\r\nContent-Type: image/png\r\nContent-Transfer-Encoding: base64\r\n\r\niVBO\r\n";
  frmDisp* f = Open(MessageFromRaw(Multipart(parts)));
  ASSERT_NE(f, nullptr);
  // With no text among the parts, the first in the list is shown.
  EXPECT_EQ(f->cboMIME.ListIndex(), 0);
  // Neither a name nor a file name is given in these parts, and the notice is then this one line
  // without the list of names.
  EXPECT_EQ(f->txtRecv.Text(), "Base64 MIME File Attachment");
  EXPECT_TRUE(f->cmdExtract.Visible());
  EXPECT_TRUE(f->Picture1.Visible());
  // Taken from the first part, "R0lGODlh": 8 characters make two groups of four, and so 6 bytes.
  EXPECT_EQ(f->StatusLine(), "Encoded length: 8 bytes, decoded length: 6 bytes.");
}

TEST_F(Viewer, MultipartWithNoPartListsNothing) {
  // Two boundary lines with nothing between them, followed by the closing line. The list is still
  // shown because the message is multipart, but it stays empty, and the status line reports a
  // length of 0.
  frmDisp* f = Open(MessageFromRaw(Multipart("--XX\r\n--XX\r\n")));
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->cboMIME.Visible());
  EXPECT_EQ(f->cboMIME.ListCount(), 0);
  EXPECT_EQ(f->txtRecv.Text(), "");
  EXPECT_EQ(f->StatusLine(), "Message Length: 0 bytes");
}

TEST_F(Viewer, SearchHitIsSelectedOnce) {
  // The search window hands its hit over in these globals. Start 6, counted from 0, and length 5
  // pick "world" out of the text.
  SearchHitPending = true;
  SearchHitStart = 6;
  SearchHitLength = 5;
  frmDisp* f = Open(Message(kHeader, "Hello world, hello"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->txtRecv.SelText(), "world");
  EXPECT_FALSE(SearchHitPending);
  // The first window used up the hit, so the same text opened again must have nothing selected.
  frmDisp* g = Open(Message(kHeader, "Hello world, hello"));
  EXPECT_EQ(g->txtRecv.SelLength(), 0);
}

TEST_F(Viewer, ResizeKeepsTheMinimumAndLaysOut) {
  frmDisp* f = Open(Message(kHeader, "x"));
  ASSERT_NE(f, nullptr);
  // Too narrow but tall enough: the width is raised to 3000 and the height stays. The second move
  // tests the reverse, with the height raised from 1500.
  f->Move(f->Left(), f->Top(), 2000, 9000);
  // Lets the pending resize events run, as the minimum and the layout are applied when they are
  // handled.
  QApplication::processEvents();
  EXPECT_EQ(f->Width(), 3000);
  EXPECT_EQ(f->Height(), 9000);
  f->Move(f->Left(), f->Top(), 9000, 1500);
  QApplication::processEvents();
  EXPECT_EQ(f->Width(), 9000);
  EXPECT_EQ(f->Height(), 3000);
  f->Move(f->Left(), f->Top(), 9000, 7200);
  QApplication::processEvents();
  EXPECT_EQ(f->cmdPriority.Width(), 9000);
  // Below the tool bar, and above the header lines, which our taller tool bar would reach.
  EXPECT_EQ(f->cmdPriority.Top(), std::min(f->Toolbar1.Height() + 65, f->lblFrom.Top() - f->cmdPriority.Height()));
  EXPECT_LE(f->cmdPriority.Top() + f->cmdPriority.Height(), f->lblFrom.Top());
  // For a window of 9000 by 7200 the text box becomes 8895 wide and 5000 high.
  EXPECT_EQ(f->txtRecv.Width(), 9000 - 105);
  EXPECT_EQ(f->txtRecv.Height(), 7200 - 2200);
  EXPECT_EQ(f->Image1.Width(), 9000);
  // Centred in the window. The halves are divided separately, as integers, so a rewritten formula
  // can differ by one when a width is odd.
  EXPECT_EQ(f->Picture1.Left(), 9000 / 2 - f->Picture1.Width() / 2);
  EXPECT_EQ(f->Picture1.Top(), f->txtRecv.Top() + (f->txtRecv.Height() + 800) / 2 - f->Picture1.Height() / 2);
  EXPECT_EQ(f->cmdView.Left(), f->Picture1.Width() / 2 - f->cmdView.Width() / 2);
}

TEST_F(Viewer, PlacementIsRestoredAndStored) {
  // Placement is kept as text settings, read when a viewer opens and written when it is unloaded.
  SaveRegSetting("DPosL", "1500");
  SaveRegSetting("DPosT", "1200");
  SaveRegSetting("DPosW", "7000");
  SaveRegSetting("DPosH", "5000");
  frmDisp* f = Open(Message(kHeader, "x"));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->Left(), 1500);
  EXPECT_EQ(f->Top(), 1200);
  EXPECT_EQ(f->Width(), 7000);
  EXPECT_EQ(f->Height(), 5000);
  // Values unlike the restored ones, so the settings below can come only from the unload that
  // follows.
  f->Move(900, 600, 6000, 4500);
  f->Unload();
  EXPECT_EQ(GetRegSetting("DPosL"), "900");
  EXPECT_EQ(GetRegSetting("DPosT"), "600");
  EXPECT_EQ(GetRegSetting("DPosW"), "6000");
  EXPECT_EQ(GetRegSetting("DPosH"), "4500");

  // Without a program data folder the placement is not stored, but the part files still go.
  ProgramDataDir.clear();
  frmDisp* g = Open(MessageFromRaw(Multipart(kThreeParts)));
  // Read while the window still exists, as the folder can't be asked for after the unload.
  std::string folder = g->PartFolder();
  g->Move(100, 100, 5000, 4000);
  g->Unload();
  // Still the value from the first window: the move to 100 was not stored.
  EXPECT_EQ(GetRegSetting("DPosL"), "900");
  EXPECT_FALSE(platform::files::FolderExists(folder));
}

TEST_F(Viewer, ActivationClearsTheMainWindowFlag) {
  frmDisp* f = Open(Message(kHeader, "x"));
  ASSERT_NE(f, nullptr);
  // The window system activates windows in its own time, so each change is awaited for up to 3
  // seconds before the next step.
  ASSERT_TRUE(QTest::qWaitForWindowActive(f->Window(), 3000));
  // Another window takes the focus, then the viewer again.
  frmDisp* other = Open(Message(kHeader, "y"));
  ASSERT_TRUE(QTest::qWaitForWindowActive(other->Window(), 3000));
  // Set once the other window is active. Earlier, one of the first two activations could have
  // cleared it, and the test would show nothing about the return to f.
  MainWindowActive = true;
  f->SetFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f->Window(), 3000));
  EXPECT_FALSE(MainWindowActive);
}

// ---------------------------------------------------------------- part files

TEST_F(Viewer, PartFilesArePrivate) {
  frmDisp* f = Open(MessageFromRaw(Multipart(kThreeParts)));
  ASSERT_NE(f, nullptr);
  std::string folder = f->PartFolder();
  ASSERT_FALSE(folder.empty());
  // The folder must lie under the user's runtime folder; rfind with position 0 compares the start
  // of the path.
  EXPECT_EQ(folder.rfind(std::string(getenv("XDG_RUNTIME_DIR")) + "/orvane/", 0), 0u) << folder;
  struct stat st;
  ASSERT_EQ(stat(folder.c_str(), &st), 0);
  // The mask keeps the permission bits and drops the file type. The folder is open to its owner
  // alone, and so is the file checked below.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  ASSERT_EQ(stat(f->PartFilePath(1).c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(f->lblFile.Caption().rfind(folder + "/~", 0), 0u);
}

TEST_F(Viewer, PartFilesGoToTheCacheWhenTheRuntimeFolderIsNotPrivate) {
  // XDG_RUNTIME_DIR must be set for this test, since a std::string can't be made from a null
  // pointer.
  std::string runtime = getenv("XDG_RUNTIME_DIR");
  // Lets others read the runtime folder, which is enough for the viewer to turn it down and use
  // the cache folder.
  ASSERT_EQ(chmod(runtime.c_str(), 0755), 0);
  frmDisp* f = Open(MessageFromRaw(Multipart(kThreeParts)));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->PartFolder().rfind(std::string(getenv("XDG_CACHE_HOME")) + "/orvane/", 0), 0u) << f->PartFolder();
  EXPECT_EQ(PartFileNames(*f).size(), 3u);
}

TEST_F(Viewer, ClosingOneOfTwoViewersRemovesOnlyItsOwnFiles) {
  frmDisp* a = Open(MessageFromRaw(Multipart(kThreeParts)));
  frmDisp* b = Open(MessageFromRaw(Multipart(kThreeParts)));
  ASSERT_TRUE(a && b);
  std::string folderA = a->PartFolder(), folderB = b->PartFolder();
  // Both windows show the same message, so the folder can't be derived from the message alone;
  // sharing one would let the first close take the other's files away.
  ASSERT_NE(folderA, folderB);
  a->Unload();
  EXPECT_FALSE(platform::files::FolderExists(folderA));
  EXPECT_TRUE(platform::files::FolderExists(folderB));
  EXPECT_EQ(platform::files::ListFiles(folderB + "/*").size(), 3u);
  // Counts the folders over the whole program: one is left, that of the window still open.
  EXPECT_EQ(PartFolders().size(), 1u);
}

TEST_F(Viewer, QuittingRemovesEveryPartFolder) {
  SaveRegSetting("E0", " Outbox");  // no first run
  int ends = 0;
  // Quitting would end the test program, so a counter takes the place of the real end and the
  // checks after the quit can run.
  SetProgramEnder([&] { ++ends; });
  frmMain& main = platform::ui::SingleInstance<frmMain>();
  // Stops the main window's timer, so nothing it starts gets in between the steps of the test.
  main.Timer1.SetEnabled(false);
  frmDisp* a = Open(MessageFromRaw(Multipart(kThreeParts)));
  // A single base64 body has a part file as well, so its folder must be cleared like the one of a
  // multipart message.
  frmDisp* b = Open(Message(std::string(kHeader) + "\r\nContent-Transfer-Encoding: base64", "QUJD"));
  ASSERT_TRUE(a && b);
  // Noted before quitting, because the windows may not be used afterwards.
  std::vector<std::string> folders = {a->PartFolder(), b->PartFolder()};
  main.mnuQuit_Click();
  EXPECT_EQ(ends, 1);
  for (const std::string& folder : folders) EXPECT_FALSE(platform::files::FolderExists(folder)) << folder;
  EXPECT_TRUE(PartFolders().empty());
  // The counter function refers to a local variable of this test, so it must not stay installed
  // after the test returns.
  SetProgramEnder(nullptr);
}

TEST_F(Viewer, AWindowEndedWithoutItsCloseStepsLeavesNoFiles) {
  frmDisp* f = Open(MessageFromRaw(Multipart(kThreeParts)));
  ASSERT_NE(f, nullptr);
  std::string folder = f->PartFolder();
  // Drops the windows without calling Unload, as happens when the program ends abruptly; the part
  // folder must go all the same.
  platform::ui::Form::DiscardAll();
  EXPECT_FALSE(platform::files::FolderExists(folder));
}

}  // namespace
