// Messages typed into a compose window, checked by a parser nobody here wrote: Python's email
// package reads the queue record as the server will receive it (the sending work's own header
// lines in front of it) and reports the parts, their decoded bytes, charsets, subject and
// addresses.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QListWidget>
#include <QProcess>

#include "ComposerFixture.h"
#include "composer/AddressBookFile.h"
#include "composer/MessageEntity.h"
#include "core/HeaderParser.h"
#include "core/TextRoutines.h"
#include "platform/files/Files.h"
#include "platform/random/Random.h"
#include "platform/richtext/RichText.h"

using orvane::test::ComposerTest;
using orvane::test::WriteFileBytes;
namespace ui = platform::ui;

namespace {

// Drives a compose window with real key, drop and click events and follows the result out of the
// program. Typed fills the window, Send leaves a record in SendQueue, AsReceived turns that record
// into a whole message, and Parse runs the script on it and returns its answer as a Parsed. The
// queued message takes a detour through its Outbox copy, from which the test builds the record
// itself; the quoted-printable test needs no window. Without the interpreter the tests are
// skipped.
const char* kPython = "/usr/bin/python3";

// Takes the message's path as its argument and prints one JSON object. walk() visits the parts in
// message order and the multipart containers are left out, so an index into "parts" counts real
// content only. Decoded bytes travel as Base64 because JSON strings cannot hold arbitrary bytes;
// "text" is present for text parts alone, decoded by their charset.
const char* kParser = R"(
import sys, json, base64
from email import policy
from email.parser import BytesParser
msg = BytesParser(policy=policy.default).parsebytes(open(sys.argv[1], 'rb').read())
def names(defects):
    return [type(d).__name__ for d in defects]
def info(part):
    d = {'type': part.get_content_type(), 'charset': part.get_content_charset(),
         'filename': part.get_filename(), 'defects': names(part.defects),
         'data': base64.b64encode(part.get_payload(decode=True) or b'').decode()}
    if part.get_content_maintype() == 'text':
        d['text'] = part.get_content()
    return d
print(json.dumps({'subject': str(msg['subject']), 'to': str(msg['to']), 'from': str(msg['from']),
                  'defects': names(msg.defects),
                  'parts': [info(p) for p in msg.walk() if not p.is_multipart()]}))
)";

// A charset or filename the parser does not report is an empty string here; data holds the decoded
// bytes of text parts too.
struct ParsedPart {
  std::string type, charset, filename, text, data;
  std::vector<std::string> defects;
};
// Tests assert ok first: after a failed run the defect list is empty, which would look like a
// flawless message.
struct Parsed {
  bool ok = false;
  std::string subject, to, from;
  std::vector<std::string> defects;
  std::vector<ParsedPart> parts;
};

std::string Str(const QJsonValue& v) { return v.isString() ? v.toString().toStdString() : std::string(); }
std::vector<std::string> Strings(const QJsonValue& v) {
  std::vector<std::string> out;
  for (const QJsonValue& x : v.toArray()) out.push_back(Str(x));
  return out;
}
// Expected texts are written with LF, so CR LF is folded before comparing. Attachments are
// compared by their bytes instead, where line ends count.
std::string Unix(std::string text) { return ReplaceNoCase(text, "\r\n", "\n"); }

class IndependentParserTest : public ComposerTest {
 protected:
  void SetUp() override {
    // The base set-up resets the program state and sets the data folders, so it must run before
    // the window and the address book entry are made.
    ComposerTest::SetUp();
    if (!platform::files::FileExists(kPython)) GTEST_SKIP() << "no " << kPython;
    MainWindow();
    SendingSettings();
    AddressBookEntry bob;
    bob.Nick = "Bob";
    bob.Email = "bob@example.org";
    WriteAddressBookEntry(0, bob);
  }

  // The message as the server receives it: the sending work's header lines, then the record's
  // header lines, the empty line and the body (the record read as the sending work reads it).
  std::string AsReceived(const std::string& record) {
    // The record's first three lines are recipients, account and subject. For "\x05"
    // "a@x\r\n1\r\nSubject: Hi\r\n", c1 is 4 and c2 is 7: the recipients are the 3 characters from
    // index 1, behind the 0x05, and the subject line starts at 9. The account is skipped, as it is
    // no part of the message.
    std::size_t c1 = record.find("\r\n");
    std::size_t c2 = record.find("\r\n", c1 + 2);
    std::size_t c3 = record.find("\r\n", c2 + 2);
    std::size_t end = record.find('\x06', c3);
    EXPECT_TRUE(c1 != std::string::npos && c2 != std::string::npos && c3 != std::string::npos &&
                end != std::string::npos);
    std::string recipients = record.substr(1, c1 - 1);
    std::string subjectLine = record.substr(c2 + 2, c3 - c2 - 2);
    std::string rest = record.substr(c3 + 2, end - c3 - 2);
    return "Message-Id: <0.9.9.32.01052003134510@mail.example.net>\r\n"
           "X-Mailer: Orvane Mail v0.99b2 [en] https://www.example.org/orvane/\r\n"
           "Date: " + OutgoingDateText(platform::clock::Now()) + "\r\n"
           "Reply-to: me@example.net\r\nMime-Version: 1.0\r\n"
           "To:\t" + recipients + "\r\n"
           "From:\tMe Myself <me@example.net>\r\n" + subjectLine + "\r\n" + rest + "\r\n";
  }

  Parsed Parse(const std::string& message) {
    Parsed out;
    std::string path = WriteFile("received.eml", message);
    QProcess python;
    python.start(kPython, {"-c", kParser, QString::fromStdString(path)});
    if (!python.waitForFinished(30000) || python.exitCode() != 0) {
      // Fatal assertions work only in functions returning void, so the failure is recorded here
      // and ok stays false for the caller to assert.
      ADD_FAILURE() << python.readAllStandardError().toStdString();
      return out;
    }
    QJsonObject o = QJsonDocument::fromJson(python.readAllStandardOutput()).object();
    out.subject = Str(o["subject"]);
    out.to = Str(o["to"]);
    out.from = Str(o["from"]);
    out.defects = Strings(o["defects"]);
    for (const QJsonValue& v : o["parts"].toArray()) {
      QJsonObject p = v.toObject();
      ParsedPart part;
      part.type = Str(p["type"]);
      part.charset = Str(p["charset"]);
      part.filename = Str(p["filename"]);
      part.text = Str(p["text"]);
      part.data = QByteArray::fromBase64(p["data"].toString().toLatin1()).toStdString();
      part.defects = Strings(p["defects"]);
      out.parts.push_back(part);
    }
    out.ok = true;
    return out;
  }

  struct File {
    std::string name, type, bytes;
  };
  // One file of every kind the content-type table knows, and the text files that cannot travel
  // as they are.
  std::vector<File> EveryKindOfFile() {
    // The sizes 1 to 5 cover every remainder of a division by three, where Base64 padding differs:
    // 1 byte ends in "==", 2 in "=", 3 in none.
    auto random = [](std::size_t n) { return platform::random::RandomBytes(n); };
    // Each entry pairs a file with the type its part must name. The awkward ones are an extension
    // in capitals, lines starting with dots (SMTP treats those specially), LF-only line ends, an
    // empty file and a name outside ASCII; all must come back byte for byte.
    return {
        {"photo.jpg", "image/jpeg", random(300)},
        {"PHOTO.JPEG", "image/jpeg", random(61)},
        {"anim.gif", "image/gif", random(60)},
        {"pic.bmp", "image/bmp", random(1)},
        {"pic.dib", "image/bmp", random(2)},
        {"icon.ico", "image/icon", random(3)},
        {"scan.tif", "image/tiff", random(4)},
        {"scan.tiff", "image/tiff", random(5)},
        {"page.htm", "text/html", "<html><body>Hi</body></html>\r\n"},
        {"page.html", "text/html", "<p>caf\xC3\xA9</p>"},
        {"notes.txt", "text/plain", "line one\r\n.\r\n..dots\r\n"},
        {"unix.txt", "text/plain", "lf only\nsecond\n"},
        {"doc.rtf", "application/rtf", "{\\rtf1 Hello}"},
        {"data.bin", "application/octet-stream", random(1000)},
        {"empty.dat", "application/octet-stream", ""},
        {"\xC3\x9C" "bersicht.pdf", "application/octet-stream", random(10)},
    };
  }

  std::string SignatureFiles() {
    WriteFileBytes(UserDataDir + "mlsnff.sig", "\"-- \r\nAnn %%QUOTE%%\"\r\n");
    WriteFileBytes(UserDataDir + "mlsig.rtf",
                   "\"{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0 Ann's signature %%QUOTE%%\\par}\"\r\n");
    SaveRegSetting("NSig", "1");
    SaveRegSetting("Sig0", "Standard");
    return "Ann's signature";
  }

  // Return is pressed between the lines and not after the last, so two lines give one line break.
  // The window is returned still open, ready for attachments.
  frmSend& Typed(const std::string& to, const std::string& cc, const std::string& subject,
                 const std::vector<std::string>& lines) {
    frmSend& f = NewCompose("1");
    EXPECT_TRUE(QTest::qWaitForWindowActive(f.Window(), 3000));  // activation fills the signatures
    Type(ToEdit(f), to);
    Type(f.txtCC.Widget(), cc);
    Type(f.txtSubject.Widget(), subject);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      if (i > 0) QTest::keyClick(f.txtRecv.Edit(), Qt::Key_Return);
      Type(f.txtRecv.Edit(), lines[i]);
    }
    return f;
  }

  static std::vector<std::string> NoDefects() { return {}; }
};

TEST_F(IndependentParserTest, ARichMessageWithASignatureAndEveryKindOfAttachment) {
  // The signature files must exist before Typed opens the window, because activation reads them
  // in.
  std::string signature = SignatureFiles();
  SaveRegSetting("Opt", "1000001011");  // signature and rich text on
  // Braces are control characters in RTF, so the rich part has to escape them. The closing \x07 is
  // absent from the plain text expected below.
  QuoteText = "Seize {the} day\x07";
  frmSend& f = Typed("ann@example.org", "Bob", "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln",
                     {"Hello %%QUOTE%%", "Zweite Zeile \xC3\xA9"});
  std::vector<File> files = EveryKindOfFile();
  std::vector<std::string> paths;
  for (const File& file : files) paths.push_back(WriteFile(file.name, file.bytes));
  // Qt delivers drops on a list to its viewport, not to the list widget itself.
  ASSERT_TRUE(DropFiles(static_cast<QListWidget*>(f.lstAttach.Widget())->viewport(), paths));
  ASSERT_EQ(f.lstAttach.ListCount(), int(files.size()));
  Click(f, "Send");
  ASSERT_FALSE(f.IsLoaded());

  Parsed m = Parse(AsReceived(SendQueue));
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.defects, NoDefects());
  EXPECT_EQ(m.subject, "Gr\xC3\xBC\xC3\x9F" "e aus K\xC3\xB6ln");
  EXPECT_EQ(m.to, "ann@example.org, bob@example.org");
  EXPECT_EQ(m.from, "Me Myself <me@example.net>");
  ASSERT_EQ(m.parts.size(), files.size() + 2);
  for (const ParsedPart& p : m.parts) EXPECT_EQ(p.defects, NoDefects()) << p.type << " " << p.filename;

  const ParsedPart& text = m.parts[0];
  EXPECT_EQ(text.type, "text/plain");
  EXPECT_EQ(text.charset, "utf-8");
  // The line end in front of the next delimiter belongs to the delimiter.
  EXPECT_EQ(Unix(text.text), "Hello Seize {the} day\nZweite Zeile \xC3\xA9\n-- \nAnn %%QUOTE%%");

  const ParsedPart& rich = m.parts[1];
  EXPECT_EQ(rich.type, "application/rtf");
  EXPECT_EQ(rich.filename, "EMail.rtf");
  platform::richtext::RichTextDocument doc;
  doc.SetTextRTF(rich.data);
  std::string shown = doc.Text();
  std::size_t hello = shown.find("Hello Seize {the} day");
  std::size_t second = shown.find("Zweite Zeile \xC3\xA9");
  std::size_t sig = shown.find(signature + " Seize {the} day");
  EXPECT_NE(hello, std::string::npos) << shown;
  EXPECT_NE(sig, std::string::npos) << shown;
  // This also catches a missing second line: npos is the largest value, so second < sig would
  // fail.
  EXPECT_TRUE(hello < second && second < sig) << shown;

  // The attachments, newest first: the reverse of the drop.
  for (std::size_t i = 0; i < files.size(); ++i) {
    // With 16 files, part 2 is the last one dropped, files[15], and part 17 is files[0].
    const File& want = files[files.size() - 1 - i];
    const ParsedPart& got = m.parts[2 + i];
    EXPECT_EQ(got.filename, want.name);
    EXPECT_EQ(got.type, want.type) << want.name;
    EXPECT_EQ(got.data, want.bytes) << want.name;
  }
}

TEST_F(IndependentParserTest, APlainMessageNamesItsCharset) {
  // The euro sign forces a charset beyond ASCII, and a line holding a single dot would end the
  // message in SMTP if it were not protected. With no rich text setting saved, one part is
  // expected.
  frmSend& f = Typed("ann@example.org", "", "\xE2\x82\xAC price", {"Only \xE2\x82\xAC" "5", ".", "end"});
  Click(f, "Send");
  Parsed m = Parse(AsReceived(SendQueue));
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(m.defects, NoDefects());
  EXPECT_EQ(m.subject, "\xE2\x82\xAC price");
  EXPECT_EQ(m.to, "ann@example.org");
  ASSERT_EQ(m.parts.size(), 1u);
  EXPECT_EQ(m.parts[0].type, "text/plain");
  EXPECT_EQ(m.parts[0].charset, "utf-8");
  EXPECT_EQ(Unix(m.parts[0].text), "Only \xE2\x82\xAC" "5\n.\nend\n");
}

TEST_F(IndependentParserTest, AQueuedMessageRebuiltFromItsOutboxCopyArrivesTheSame) {
  SaveRegSetting("Opt", "1000000011");  // rich text on
  frmSend& f = Typed("Bob", "", "Queued \xC3\xA9", {"Queued text"});
  std::string data = platform::random::RandomBytes(700);
  ASSERT_TRUE(DropFiles(static_cast<QListWidget*>(f.lstAttach.Widget())->viewport(), {WriteFile("x.png", data)}));
  Choose(f.mnuQueue);
  ASSERT_FALSE(f.IsLoaded());
  // Queuing stores the message in the Outbox only; nothing may wait in SendQueue yet.
  ASSERT_TRUE(SendQueue.empty());
  ASSERT_EQ(GetMessageStatus(0, 0), "Q");

  // What Send Queued takes from the copy: the account after "> ", To, Subject, the
  // Content-Type line and the body.
  MessageRecord copy;
  ASSERT_TRUE(LoadMessage(0, 0, copy, true));
  std::string fromLine = GetHeaderField(copy.HeaderBlock, "From");
  long account = std::stol(fromLine.substr(fromLine.find("> ") + 2));
  std::size_t ct = copy.HeaderBlock.find("Content-Type: ");
  // Only the text up to the first CR LF is taken, so the copy must keep the whole Content-Type,
  // boundary included, on one line.
  std::string contentType = copy.HeaderBlock.substr(ct, copy.HeaderBlock.find("\r\n", ct) - ct);
  std::string record = SendQueueRecord(copy.To, account, copy.Subject, contentType, copy.Body);

  Parsed m = Parse(AsReceived(record));
  ASSERT_TRUE(m.ok);
  EXPECT_EQ(account, 1);
  EXPECT_EQ(m.defects, NoDefects());
  EXPECT_EQ(m.subject, "Queued \xC3\xA9");
  EXPECT_EQ(m.to, "bob@example.org");
  ASSERT_EQ(m.parts.size(), 3u);
  EXPECT_EQ(Unix(m.parts[0].text), "Queued text\n");
  EXPECT_EQ(m.parts[1].type, "application/rtf");
  EXPECT_EQ(m.parts[2].filename, "x.png");
  EXPECT_EQ(m.parts[2].data, data);
}

TEST_F(IndependentParserTest, QuotedPrintableDecodesToTheSameBytes) {
  std::string bytes = platform::random::RandomBytes(4000);
  // The fixed tail adds cases random bytes may miss: a blank before a line end, a lone "=", a run
  // longer than the 76 characters a quoted-printable line may have, and white space at the very
  // end, which decoders strip unless it is encoded.
  bytes += "\r\nend with blank \r\n=\r\n" + std::string(200, 'x') + " \t";
  std::string path = WriteFile("qp.txt", QuotedPrintable(bytes));
  QProcess python;
  python.start(kPython, {"-c",
                         "import sys, quopri, base64; "
                         "print(base64.b64encode(quopri.decodestring(open(sys.argv[1], 'rb').read())).decode())",
                         QString::fromStdString(path)});
  ASSERT_TRUE(python.waitForFinished(30000));
  // trimmed() removes the line end that print adds. A script that fails prints no result, so this
  // comparison fails as well.
  EXPECT_EQ(QByteArray::fromBase64(python.readAllStandardOutput().trimmed()).toStdString(), bytes);
}

}  // namespace
