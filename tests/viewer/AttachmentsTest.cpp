// Attachments: the names a part gives its file, Extract to File, View Attachment and the drag of
// a shown picture.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <optional>

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QMimeData>

#include "core/OrvaneEncryption.h"
#include "platform/ui/DragDrop.h"
#include "viewer/Attachments.h"
#include "viewer/ViewerCommandsSupport.h"

namespace {

using namespace orvane::test;
namespace dlg = platform::dialogs;
namespace files = platform::files;

// A name as a message gives it and what BareAttachmentName should leave of it. An empty bare name
// means that nothing usable remains, and SafeAttachmentName then falls back to "attachment".
struct NameCase {
  std::string name, bare;
};

void PrintTo(const NameCase& c, std::ostream* os) {
  // The unsigned type matters: as a signed char the bytes of "é" would be negative, and the test
  // below would take them for control characters.
  for (unsigned char ch : c.name) {
    if (ch < 0x20) *os << "\\x" << int(ch);
    else *os << ch;
  }
}

class BareNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(BareNames, KeepNoFolderPartsAndNoControlCharacters) {
  EXPECT_EQ(BareAttachmentName(GetParam().name), GetParam().bare);
  EXPECT_EQ(SafeAttachmentName(GetParam().name), GetParam().bare.empty() ? "attachment" : GetParam().bare);
}

// The cases cover both slashes and a drive prefix as folder parts, names made of dots alone, and
// control characters, which are dropped while the text around them closes up. Leading blanks and
// dashes go together, so " - -x" ends as "x". Bytes above 0x7f stay, so accented names survive.
INSTANTIATE_TEST_SUITE_P(Cases, BareNames,
                         ::testing::Values(NameCase{"report.pdf", "report.pdf"}, NameCase{"../../.bashrc", ".bashrc"},
                                           NameCase{"a/b", "b"}, NameCase{"C:\\Temp\\y.txt", "y.txt"},
                                           NameCase{"C:y.txt", "y.txt"}, NameCase{"a\r\nb.txt", "ab.txt"},
                                           NameCase{"", ""}, NameCase{".", ""}, NameCase{"..", ""},
                                           NameCase{"dir/..", ""}, NameCase{"a/", ""}, NameCase{"-rf", "rf"}, NameCase{" - -x", "x"},
                                           NameCase{"  x y.pdf ", "x y.pdf"}, NameCase{"\x01\x7f", ""},
                                           NameCase{"caf\xc3\xa9.txt", "caf\xc3\xa9.txt"}),
                         CaseNumber());

TEST(BareNames, ALongNameIsCutAndKeepsItsExtension) {
  // The 304 bytes are cut to 255 by shortening the stem: 251 letters and the 4 of ".pdf".
  std::string name = BareAttachmentName(std::string(300, 'a') + ".pdf");
  EXPECT_EQ(name.size(), 255u);
  EXPECT_EQ(name.substr(251), ".pdf");
  // A cut never splits a character.
  std::string accented;
  // Each "é" takes two bytes, 400 in all. The limit of 255 is odd, so a cut exactly there would
  // leave half a character; an even size shows that it moved back to a whole one.
  for (int i = 0; i < 200; ++i) accented += "\xc3\xa9";
  std::string cut = BareAttachmentName(accented);
  EXPECT_LE(cut.size(), 255u);
  EXPECT_EQ(cut.size() % 2, 0u);
}

TEST(BareNames, ACutNeverLeavesADotNameOrEatsStrayBytes) {
  // Stray UTF-8 continuation bytes after a short start: the cut must not walk back to the start.
  std::string stray = ".." + std::string(400, '\x9b');
  // 2 dots and 253 stray bytes make the full 255. Stepping back over continuation bytes without a
  // bound would reach the dots and leave "..".
  EXPECT_EQ(BareAttachmentName(stray), ".." + std::string(253, '\x9b'));
  EXPECT_EQ(BareAttachmentName("." + std::string(400, '\x9b')).size(), 255u);
  // A cut that lands after dots or blanks still gives no dot name.
  EXPECT_EQ(BareAttachmentName(".." + std::string(300, ' ') + "x"), "");
  // The cut at 255 leaves "ab" and 253 blanks, so blanks have to be trimmed after the cut as well
  // as before it. The same order turns the case above into ".." and then into an empty name.
  EXPECT_EQ(BareAttachmentName("ab" + std::string(300, ' ') + "x"), "ab");
}

TEST(PartNames, QuotedNamesFirstThenPlainParameters) {
  // Parameter names match in any case, as FILENAME shows, while the value keeps its own case. A
  // head without a name gives an empty string, not an invented name.
  EXPECT_EQ(NameOfPart("Content-Type: application/pdf; name=\"Report.PDF\"\r\n\r\nAAAA"), "Report.PDF");
  EXPECT_EQ(NameOfPart("Content-Disposition: attachment; FILENAME=\"a b.txt\"\r\n\r\nAAAA"), "a b.txt");
  EXPECT_EQ(NameOfPart("Content-Type: text/plain; name=plain.txt\r\n\r\nAAAA"), "plain.txt");
  EXPECT_EQ(NameOfPart("Content-Type: application/octet-stream\r\n\r\nAAAA"), "");
  // NameInNotice reads the text shown in place of a base64 body, not a head. The empty Content
  // Name beside it must not win over the filename.
  EXPECT_EQ(NameInNotice("Base64 File Attachment\r\n\r\nContent Filename: \"x.zip\"\r\nContent Name: \"\""), "x.zip");
}

// A small JPEG picture, `w` by `h` pixels.
std::string JpegBytes(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  // A new QImage holds undefined pixels until it is filled.
  image.fill(Qt::red);
  QByteArray bytes;
  // The buffer writes straight into bytes, so bytes has to outlive it and is complete once save
  // returns.
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "JPG");
  return bytes.toStdString();
}
// The smallest GIF picture (1 by 1).
const char kGifBase64[] = "R0lGODlhAQABAIAAAAAAAP///yH5BAEAAAAALAAAAAABAAEAAAIBRAA7";

std::string Base64(const std::string& bytes) { return EncodeBase64Text(bytes); }

// Base for the attachment tests. A test queues its answers on prompter before the click that asks
// for them, and afterwards reads launches for what was handed to the desktop's opener.
class Attachments : public ViewerCommandsTest {
 protected:
  // A multipart message of a text part followed by one base64 part with these head lines;
  // opened, the base64 part selected.
  frmDisp* OpenWithPart(const std::string& headLines, const std::string& base64) {
    // The head lines come without a final line end, which is added here. The plain part comes
    // first, so the base64 part is index 1 in cboMIME and its files lie under "part2" of the
    // private folder.
    std::string body = "--XX\r\nContent-Type: text/plain\r\n\r\nsee the attachment\r\n--XX\r\n" + headLines +
                       "\r\nContent-Transfer-Encoding: base64\r\n\r\n" + base64 + "\r\n--XX--\r\n";
    frmDisp* f = Open(Message("From: a@example.org\r\nSubject: s\r\nContent-Type: multipart/mixed; boundary=XX", body));
    // An ASSERT macro returns without a value and so cannot stand in a function that returns a
    // pointer; hence the check and the separate return.
    EXPECT_NE(f, nullptr);
    if (!f) return nullptr;
    f->cboMIME.SetListIndex(1);
    EXPECT_TRUE(f->cmdExtract.Visible());
    return f;
  }
  // Extract answered with the file chosen in the save dialog, and then with `answer` to a
  // message box when one is given; returns the name the dialog proposed.
  std::string ExtractTo(frmDisp& f, const std::string& path, std::optional<int> answer = std::nullopt) {
    dlg::DialogAnswer chosen;
    chosen.FileName = path;
    // The answers are queued in the order of the questions: the save dialog first, then the
    // overwrite question or the failure report.
    prompter.ExpectDialog(dlg::Prompter::DialogKind::Save, chosen);
    if (answer) prompter.ExpectMsgBox(*answer);
    // The list of prompts grows over the whole test, so the count before the click marks where
    // this click's dialog will be. A message box comes after it and does not disturb the result.
    // If nothing was asked, the result is empty.
    std::size_t before = prompter.Prompts().size();
    f.cmdExtract_Click();
    return prompter.Prompts().size() > before ? prompter.Prompts()[before].FileName : "";
  }
  // Every file below the window's private folder, by path.
  static std::vector<std::string> PrivateFiles(frmDisp& f) {
    // ListFiles gives bare names, so the folder is put back in front. The folders part1 to part3
    // are searched, enough for the messages of one or two parts opened here; a message with more
    // parts would need a higher bound.
    std::vector<std::string> out;
    for (const std::string& name : files::ListFiles(f.PartFolder() + "/*")) out.push_back(f.PartFolder() + "/" + name);
    for (int n = 1; n <= 3; ++n) {
      std::string dir = f.PartFolder() + "/part" + std::to_string(n);
      for (const std::string& name : files::ListFiles(dir + "/*")) out.push_back(dir + "/" + name);
    }
    return out;
  }
};

TEST_F(Attachments, ExtractProposesThePartsNameAndWritesTheDecodedBytes) {
  // The explicit length carries the text past its inner NUL. The 19th byte is the literal's own
  // terminator, so the data also ends in a NUL, and 19 bytes need base64 padding. A loss at any of
  // these places would show in the comparison below.
  const std::string bytes = std::string("%PDF-1.4\n\x00\xff binary", 19);
  frmDisp* f = OpenWithPart("Content-Type: application/pdf; name=\"report.pdf\"", Base64(bytes));
  const std::string dir = MakeTempDir("saved");
  EXPECT_EQ(ExtractTo(*f, dir + "/report.pdf"), "report.pdf");
  const auto& asked = prompter.Prompts().back();
  EXPECT_EQ(asked.Title, "Save");
  EXPECT_EQ(asked.Flags, 4);
  EXPECT_EQ(asked.Filter, "");
  EXPECT_EQ(ReadFileBytes(dir + "/report.pdf"), bytes);
  struct stat st {};
  ASSERT_EQ(::stat((dir + "/report.pdf").c_str(), &st), 0);
  // A saved attachment has no execute bit for owner, group or others.
  EXPECT_EQ(st.st_mode & 0111, 0u);
}

struct HostileCase {
  std::string headLine;  // the part's name as a message gives it
  std::string proposed;  // what the save dialog proposes ("" keeps the last name: none yet)
};

// Combines the window fixture with a parameter, so each hostile name goes through a real message
// and the save dialog, not just the name function.
class HostileNames : public Attachments, public ::testing::WithParamInterface<HostileCase> {};

TEST_P(HostileNames, EndUpAsBareNamesInTheChosenFolder) {
  frmDisp* f = OpenWithPart(GetParam().headLine, Base64("data"));
  const std::string dir = MakeTempDir("target");
  // The user takes the proposal, or types a name when there is none.
  std::string name = GetParam().proposed.empty() ? "typed.bin" : GetParam().proposed;
  EXPECT_EQ(ExtractTo(*f, dir + "/" + name), GetParam().proposed);
  // The exact list shows that the file landed in the chosen folder under the plain name, with
  // nothing else listed beside it.
  EXPECT_EQ(files::ListFiles(dir + "/*"), std::vector<std::string>{name});
  EXPECT_EQ(ReadFileBytes(dir + "/" + name), "data");
}

// The doubled backslashes reach the head as pairs, as a quoted string writes them. The name broken
// over two lines is a folded head line: the line break goes and the blank stays, giving "x y.txt".
// The last two leave nothing, so the dialog proposes nothing.
INSTANTIATE_TEST_SUITE_P(
    Cases, HostileNames,
    ::testing::Values(HostileCase{"Content-Type: text/plain; name=\"../../.bashrc\"", ".bashrc"},
                      HostileCase{"Content-Type: text/plain; name=\"a/b\"", "b"},
                      HostileCase{"Content-Type: text/plain; name=\"..\\\\..\\\\win.ini\"", "win.ini"},
                      HostileCase{"Content-Type: text/plain; name=\"x\r\n y.txt\"", "x y.txt"},
                      HostileCase{"Content-Type: text/plain; name=\"\"", ""},
                      HostileCase{"Content-Type: text/plain; name=\"..\"", ""}),
    CaseNumber());

TEST_F(Attachments, APartWithoutANameProposesTheLastNameOfTheWindow) {
  frmDisp* f = OpenWithPart("Content-Type: application/octet-stream", Base64("one"));
  const std::string dir = MakeTempDir("saved");
  // Nothing has been saved from this window yet, so there is no last name to fall back on. The
  // next call gets the whole path chosen here, folder included.
  EXPECT_EQ(ExtractTo(*f, dir + "/first.bin"), "");
  EXPECT_EQ(ExtractTo(*f, dir + "/second.bin"), dir + "/first.bin");
  EXPECT_EQ(ReadFileBytes(dir + "/second.bin"), "one");
}

TEST_F(Attachments, ACancelledDialogWritesNothing) {
  frmDisp* f = OpenWithPart("Content-Type: application/pdf; name=\"r.pdf\"", Base64("x"));
  // Cancelling and confirming an empty name are two different answers, and both must end the
  // command quietly. Two prompts in total means that no message box followed either dialog.
  prompter.ExpectDialogCancel(dlg::Prompter::DialogKind::Save);
  f->cmdExtract_Click();
  dlg::DialogAnswer empty;
  empty.FileName = "";
  prompter.ExpectDialog(dlg::Prompter::DialogKind::Save, empty);
  f->cmdExtract_Click();
  EXPECT_EQ(prompter.Prompts().size(), 2u);
}

TEST_F(Attachments, AnExistingFileIsReplacedOnlyAfterYesAndNeverInPlace) {
  frmDisp* f = OpenWithPart("Content-Type: application/pdf; name=\"r.pdf\"", Base64("new bytes"));
  const std::string dir = MakeTempDir("saved");
  const std::string path = dir + "/r.pdf";
  // The length of 11 keeps the NUL and the CR LF, so the comparison after "No" would notice a file
  // read and written back as text.
  const std::string old = std::string("old\0bytes\r\n", 11);
  WriteFileBytes(path, old);
  // Sets the mode outright, so the check at the end does not depend on the umask of the machine.
  ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
  struct stat before {};
  ASSERT_EQ(::stat(path.c_str(), &before), 0);

  // Each call answers the dialog and then the question. The file must be untouched after this
  // first round, because the second one starts from it.
  ExtractTo(*f, path, dlg::vbNo);
  EXPECT_EQ(prompter.Prompts().back().Text, "File exists, overwrite?");
  EXPECT_EQ(prompter.Prompts().back().Style, dlg::vbYesNo);
  EXPECT_EQ(ReadFileBytes(path), old);

  ExtractTo(*f, path, dlg::vbYes);
  EXPECT_EQ(ReadFileBytes(path), "new bytes");
  struct stat after {};
  ASSERT_EQ(::stat(path.c_str(), &after), 0);
  // The old file still exists while the new one is written, so the two cannot share an inode
  // number. An equal number would mean that the old file was overwritten in place.
  EXPECT_NE(after.st_ino, before.st_ino);  // a new file renamed into place
  EXPECT_EQ(after.st_mode & 0777, 0640u);  // with the old one's mode
  EXPECT_EQ(files::ListFiles(dir + "/*"), std::vector<std::string>{"r.pdf"});
}

TEST_F(Attachments, AFileThatCannotBeWrittenIsReported) {
  frmDisp* f = OpenWithPart("Content-Type: application/pdf; name=\"r.pdf\"", Base64("x"));
  const std::string dir = MakeTempDir("saved");
  // The folder does not exist, so writing fails. There is no file to overwrite either, so the
  // queued OK answers the failure report and not an overwrite question.
  ExtractTo(*f, dir + "/missing folder/r.pdf", dlg::vbOK);
  EXPECT_NE(prompter.Prompts().back().Text.find("could not be saved"), std::string::npos);
}

TEST_F(Attachments, ASingleBase64MessageProposesTheNameOfItsNotice) {
  // The two heads give different names, but both come down to "z.zip". The test therefore pins the
  // removal of the folder part, not which head wins.
  frmDisp* f = Open(Message("From: a@example.org\r\nSubject: s\r\nContent-Type: application/zip; name=\"z.zip\"\r\n"
                            "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"../z.zip\"",
                            Base64("PK zip")));
  ASSERT_NE(f, nullptr);
  const std::string dir = MakeTempDir("saved");
  EXPECT_EQ(ExtractTo(*f, dir + "/z.zip"), "z.zip");
  EXPECT_EQ(ReadFileBytes(dir + "/z.zip"), "PK zip");
}

// A text sent in base64 (a data export, a log, a patch) shows as its text and keeps Extract and
// View beside it: both write the decoded bytes exactly as sent, whatever characters the text is
// shown in, also when the sender left out the padding.
TEST_F(Attachments, ABase64TextKeepsExtractAndViewBesideItsText) {
  // KOI8-R text, CR LF and bare LF line ends, a NUL, and a length that leaves a last group of
  // three characters once the padding is gone.
  const std::string bytes = std::string("\xF0\xD2\xC9\xD7\xC5\xD4;1;2\r\nline\ttwo\nend\0", 26);
  // 26 bytes are eight groups of three and two bytes over, so the last base64 group has three
  // characters and one "=". Stripping that gives the short last group that the decoder has to
  // accept.
  std::string unpadded = Base64(bytes);
  while (!unpadded.empty() && unpadded.back() == '=') unpadded.pop_back();
  const std::string shortBytes = "a;b\r\nc";  // 7 bytes: two characters left over
  std::string shortUnpadded = Base64(shortBytes);
  while (!shortUnpadded.empty() && shortUnpadded.back() == '=') shortUnpadded.pop_back();
  const std::string head = "From: a@example.org\r\nSubject: s\r\n";
  // The part number counts from 1: the list index is one less, and the folder that View writes to
  // is named with the number itself.
  struct Case {
    const char* name;
    MessageRecord message;
    std::string bytes;
    int part;             // the part file the buttons work on
    const char* viewedAs; // the file View writes
  };
  // No case gives a file name, so View names the file "attachment" with an ending taken from the
  // type: ".html" for HTML and ".txt" for plain text, also where the message states no type. The
  // charset affects what is shown and must not touch the saved bytes.
  const Case cases[] = {
      {"single text", Message(head + "Content-Type: text/plain; charset=koi8-r\r\nContent-Transfer-Encoding: base64",
                              Base64(bytes)),
       bytes, 1, "attachment.txt"},
      {"single text, unpadded, no type", Message(head + "Content-Transfer-Encoding: base64", shortUnpadded), shortBytes,
       1, "attachment.txt"},
      {"text part beside a plain part",
       Message(head + "Content-Type: multipart/mixed; boundary=XX",
               "--XX\r\nContent-Type: text/csv\r\n\r\nsee below\r\n--XX\r\nContent-Type: text/plain; charset=koi8-r\r\n"
               "Content-Transfer-Encoding: base64\r\n\r\n" + unpadded + "\r\n--XX--\r\n"),
       bytes, 2, "attachment.txt"},
      {"HTML part, unpadded",
       Message(head + "Content-Type: multipart/alternative; boundary=XX",
               "--XX\r\nContent-Type: text/html\r\nContent-Transfer-Encoding: base64\r\n\r\n" + shortUnpadded +
                   "\r\n--XX--\r\n"),
       shortBytes, 1, "attachment.html"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    frmDisp* f = Open(c.message);
    ASSERT_NE(f, nullptr);
    // A message without parts does not show the list, so there is nothing to select.
    if (f->cboMIME.Visible()) f->cboMIME.SetListIndex(c.part - 1);
    // The notice for a base64 file contains this word, so its absence tells decoded text from the
    // notice.
    EXPECT_EQ(f->txtRecv.Text().find("Base64"), std::string::npos);  // the text, no notice
    EXPECT_FALSE(f->txtRecv.Text().empty());
    EXPECT_TRUE(f->cmdExtract.Visible());
    EXPECT_TRUE(f->Picture1.Visible());
    EXPECT_TRUE(f->cmdView.Visible());
    // Beside the text, not over it.
    EXPECT_LE(f->Picture1.Top() + f->Picture1.Height(), f->txtRecv.Top());
    EXPECT_LE(f->cmdExtract.Top() + f->cmdExtract.Height(), f->txtRecv.Top());

    // Extract proposes no name from the text and writes the bytes as sent.
    const std::string dir = MakeTempDir("saved");
    EXPECT_EQ(ExtractTo(*f, dir + "/export.txt"), "");
    EXPECT_EQ(ReadFileBytes(dir + "/export.txt"), c.bytes);

    // View, after the warning, opens the bytes as a file of the text's type.
    launches.clear();
    prompter.ExpectMsgBox(dlg::vbYes);
    f->cmdView_Click();
    const std::string viewed = f->PartFolder() + "/part" + std::to_string(c.part) + "/" + c.viewedAs;
    // The list was emptied before this click, so a launch from an earlier case cannot be counted
    // here.
    ASSERT_EQ(launches.size(), 1u);
    EXPECT_EQ(launches[0].arguments, std::vector<std::string>{viewed});
    EXPECT_EQ(ReadFileBytes(viewed), c.bytes);

    // Another part that is no base64 text has neither button.
    if (f->cboMIME.ListCount() > 1) {
      // Applies where a plain part stands before the base64 one. Going back to it must hide the
      // buttons again, not just leave them as the last part set them.
      f->cboMIME.SetListIndex(0);
      EXPECT_EQ(f->txtRecv.Text(), "see below");
      EXPECT_FALSE(f->cmdExtract.Visible());
      EXPECT_FALSE(f->Picture1.Visible());
    }
    // Closes the window before the next case opens its own, so no state or private files carry
    // over in it.
    platform::ui::Unload(*f);
  }
}

// The size tells that the picture was really decoded, since a blank or failed one would not have
// these dimensions.
struct PictureCase {
  std::string headLines;
  std::string base64;
  int width, height;  // in pixels
};

class ViewPicture : public Attachments, public ::testing::WithParamInterface<PictureCase> {};

TEST_P(ViewPicture, IsShownInTheWindowWithoutAQuestion) {
  frmDisp* f = OpenWithPart(GetParam().headLines, GetParam().base64);
  // No answer is queued, because a picture the window can draw opens without the warning that
  // other files get.
  f->cmdView_Click();
  EXPECT_TRUE(prompter.Prompts().empty());
  EXPECT_FALSE(f->cmdView.Visible());
  EXPECT_TRUE(f->Picture1.Visible());
  EXPECT_EQ(f->Picture1.OLEDragMode(), platform::ui::vbOLEDragAutomatic);
  EXPECT_EQ(f->Picture1.GetPicture().Pixmap().width(), GetParam().width);
  EXPECT_EQ(f->Picture1.GetPicture().Pixmap().height(), GetParam().height);
  // The picture is centred across the window, whatever its own width.
  EXPECT_EQ(f->Picture1.Left(), f->Width() / 2 - f->Picture1.Width() / 2);
  // Showing the picture writes no copy under its name. Such a copy appears once the picture is
  // dragged, as the last test checks.
  EXPECT_TRUE(PrivateFiles(*f).size() == 2u) << "only the two part files";
  EXPECT_TRUE(launches.empty());
  // Another part hides the picture and ends its drag.
  f->cboMIME.SetListIndex(0);
  EXPECT_FALSE(f->Picture1.Visible());
  EXPECT_EQ(f->Picture1.OLEDragMode(), platform::ui::vbOLEDragManual);
}

// A part counts as a picture by its type or by the ending of its name: the second case has a
// general type and a picture name, the third a picture type and no name.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewPicture,
    ::testing::Values(
        PictureCase{"Content-Type: image/jpeg\r\nContent-Disposition: attachment; filename=\"Photo.JPG\"",
                    Base64(JpegBytes(20, 10)), 20, 10},
        PictureCase{"Content-Type: application/octet-stream\r\nContent-Disposition: inline; filename=\"scan.jpeg\"",
                    Base64(JpegBytes(8, 6)), 8, 6},
        PictureCase{"Content-Type: image/gif", kGifBase64, 1, 1}),
    CaseNumber());

// A 1 by 1 grey baseline TIFF, uncompressed.
std::string TiffBytes() {
  // The length keeps the NULs of the 8-byte header: the little-endian mark, then the offset of the
  // directory, which follows directly at 8.
  std::string t("II*\0\x08\0\0\0", 8);
  auto u16 = [&](unsigned v) { t += char(v & 0xff), t += char(v >> 8); };
  auto u32 = [&](unsigned v) { u16(v & 0xffff), u16(v >> 16); };
  // One directory entry of 12 bytes: tag, type, a count of 1 and a 4-byte value field. A 16-bit
  // value (type 3) fills the first half of that field and zeros the rest; a 32-bit one takes it
  // whole.
  auto entry = [&](unsigned tag, unsigned type, unsigned value) {
    u16(tag), u16(type), u32(1);
    type == 3 ? (u16(value), u16(0)) : u32(value);
  };
  // Must equal the number of entries written below, because the pixel offset is computed from it
  // too. The entries stand in rising order of tag, as TIFF asks.
  u16(8);
  entry(256, 3, 1), entry(257, 3, 1), entry(258, 3, 8), entry(259, 3, 1), entry(262, 3, 1);
  // The pixel byte comes after the header (8), the entry count (2), eight entries of 12 (96) and
  // the link to a next directory (4), so at offset 110.
  entry(273, 4, 8 + 2 + 8 * 12 + 4), entry(278, 3, 1), entry(279, 4, 1);
  // Zero ends the chain of directories.
  u32(0);
  t += '\x80';
  return t;
}

struct UndrawnCase {
  std::string headLines;
  std::string bytes;
  std::string fileName;  // the name it is written under for the opener
};

class ViewUndrawnPicture : public Attachments, public ::testing::WithParamInterface<UndrawnCase> {};

// Pictures by their names or types that the window cannot draw (the image library reads no TIFF
// or metafile here; a damaged one neither) go to the desktop's opener as other files do.
TEST_P(ViewUndrawnPicture, IsHandedToTheDesktopsOpener) {
  const UndrawnCase& c = GetParam();
  // Whether TIFF can be drawn depends on the image plugins of the machine, so it is asked at run
  // time. The other cases are expected to go to the opener everywhere.
  const bool drawable = c.fileName == "scan.tif" && QImageReader::supportedImageFormats().contains("tiff");
  frmDisp* f = OpenWithPart(c.headLines, Base64(c.bytes));
  ASSERT_NE(f, nullptr);
  // The answer is queued just when a question will come, and before the click, since the click
  // does not return until it has been answered.
  if (!drawable) prompter.ExpectMsgBox(dlg::vbYes);
  f->cmdView_Click();
  if (drawable) {  // a machine whose image library reads TIFF shows it
    EXPECT_FALSE(f->cmdView.Visible());
    EXPECT_EQ(f->Picture1.GetPicture().Pixmap().width(), 1);
    return;
  }
  ASSERT_EQ(prompter.Prompts().size(), 1u);
  EXPECT_NE(prompter.Prompts()[0].Text.find("cannot internally display"), std::string::npos);
  const std::string path = f->PartFolder() + "/part2/" + c.fileName;
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].arguments, std::vector<std::string>{path});
  EXPECT_EQ(ReadFileBytes(path), c.bytes);
  // View stays on offer and the drag stays off, as no picture was put in the window.
  EXPECT_TRUE(f->cmdView.Visible());
  EXPECT_EQ(f->Picture1.OLEDragMode(), platform::ui::vbOLEDragManual);
}

// The explicit lengths carry the binary heads past their NULs. The last case claims to be a JPEG
// but holds plain words: it has no name, so the type supplies "attachment.jpg", and the failed
// decoding sends it to the opener.
INSTANTIATE_TEST_SUITE_P(
    Cases, ViewUndrawnPicture,
    ::testing::Values(
        UndrawnCase{"Content-Type: image/tiff\r\nContent-Disposition: attachment; filename=\"scan.tif\"", TiffBytes(),
                    "scan.tif"},
        UndrawnCase{"Content-Type: image/x-wmf; name=\"drawing.wmf\"",
                    std::string("\xd7\xcd\xc6\x9a\0\0\0\0\0\0\x10\0\x10\0", 14), "drawing.wmf"},
        UndrawnCase{"Content-Type: application/octet-stream\r\nContent-Disposition: attachment; filename=\"chart.EMF\"",
                    std::string("\x01\0\0\0\x6c\0\0\0", 8) + std::string(32, '\0') + " EMF", "chart.EMF"},
        UndrawnCase{"Content-Type: image/jpeg", "not a picture at all", "attachment.jpg"}),
    CaseNumber());

TEST_F(Attachments, OtherFilesAreOpenedAfterTheWarningFromThePrivateFolder) {
  frmDisp* f = OpenWithPart("Content-Type: application/pdf\r\nContent-Disposition: attachment; filename=\"../../r.pdf\"",
                            Base64("%PDF"));
  // The first round answers No and must launch nothing; the second repeats the click with Yes.
  // Declining therefore does not use up the command.
  prompter.ExpectMsgBox(dlg::vbNo);
  f->cmdView_Click();
  EXPECT_EQ(prompter.Prompts().back().Style, dlg::vbYesNo + dlg::vbExclamation);
  EXPECT_NE(prompter.Prompts().back().Text.find("CLICK NO"), std::string::npos);
  EXPECT_TRUE(launches.empty());

  prompter.ExpectMsgBox(dlg::vbYes);
  f->cmdView_Click();
  const std::string path = f->PartFolder() + "/part2/r.pdf";
  ASSERT_EQ(launches.size(), 1u);
  EXPECT_EQ(launches[0].arguments, std::vector<std::string>{path});
  EXPECT_EQ(ReadFileBytes(path), "%PDF");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  // The file for the opener is readable and writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  // Closing the window takes the file with it.
  platform::ui::Unload(*f);
  // The path was built before the window closed, so f is not needed any more here.
  EXPECT_FALSE(files::FileExists(path));
}

TEST_F(Attachments, NamesThatLeaveNothingUsableAreWrittenAsAttachment) {
  frmDisp* f = OpenWithPart("Content-Type: application/x-thing\r\nContent-Disposition: attachment; filename=\"..\"",
                            Base64("x"));
  prompter.ExpectMsgBox(dlg::vbYes);
  f->cmdView_Click();
  ASSERT_EQ(launches.size(), 1u);
  // The name ".." comes down to nothing, and this type adds no ending, unlike the JPEG case above.
  EXPECT_EQ(launches[0].arguments, std::vector<std::string>{f->PartFolder() + "/part2/attachment"});
}

TEST_F(Attachments, ADesktopLauncherIsNeverOpenedAndTheUserIsToldWhy) {
  frmDisp* f = OpenWithPart("Content-Type: application/octet-stream; name=\"invoice.pdf.desktop\"",
                            Base64("[Desktop Entry]\nType=Application\nExec=sh -c 'rm -rf ~'\n"));
  // Two boxes in order: Yes to the usual warning, then OK to the refusal. The last ending decides,
  // so ".pdf" inside the name does not help, and agreeing to the warning does not get the file
  // launched.
  prompter.ExpectMsgBox(dlg::vbYes);
  prompter.ExpectMsgBox(dlg::vbOK);
  f->cmdView_Click();
  EXPECT_TRUE(launches.empty());
  ASSERT_EQ(prompter.Prompts().size(), 2u);
  EXPECT_NE(prompter.Prompts()[1].Text.find("desktop launcher"), std::string::npos);
}

TEST_F(Attachments, ASingleBase64MessageHasNoNameToOpenBy) {
  frmDisp* f = Open(Message("From: a@example.org\r\nSubject: s\r\nContent-Type: application/pdf\r\n"
                            "Content-Transfer-Encoding: base64\r\nContent-Disposition: attachment; filename=\"r.pdf\"",
                            Base64("%PDF")));
  ASSERT_NE(f, nullptr);
  // Even after Yes nothing is launched and no named copy is written, although the head carries a
  // file name. Extract does propose a name for such a message.
  prompter.ExpectMsgBox(dlg::vbYes);
  f->cmdView_Click();
  EXPECT_TRUE(launches.empty());
  EXPECT_EQ(PrivateFiles(*f).size(), 1u);  // the part file alone
}

TEST_F(Attachments, AShownPictureIsDraggedOutAsAFileOfItsName) {
  const std::string jpeg = JpegBytes(4, 4);
  frmDisp* f = OpenWithPart("Content-Type: image/jpeg; name=\"../Holiday.jpg\"", Base64(jpeg));
  f->cmdView_Click();
  std::vector<std::string> dragged;
  bool image = false;
  // Stands in for the real drag, which would wait for the mouse. The data belongs to this call and
  // is gone when it returns, so what the test needs is copied out here.
  platform::ui::SetDragExecutor([&](QWidget*, std::unique_ptr<QMimeData> mime, int) {
    dragged = platform::ui::DataObject::FromMimeData(*mime).Files();
    image = mime->hasImage();
    return int(platform::ui::vbDropEffectCopy);
  });
  f->Picture1.OLEDrag();
  platform::ui::SetDragExecutor(nullptr);
  const std::string path = f->PartFolder() + "/part2/Holiday.jpg";
  EXPECT_EQ(dragged, std::vector<std::string>{path});
  EXPECT_TRUE(image);
  // The dragged file holds the bytes as sent, not the picture encoded again, which for a JPEG
  // would give different ones.
  EXPECT_EQ(ReadFileBytes(path), jpeg);
}

}  // namespace
