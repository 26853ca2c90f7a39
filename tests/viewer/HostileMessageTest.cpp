// Messages built to hurt: deep nesting, a boundary that never ends, a part head of 10 MB without
// an empty line, NUL bytes in the header, far too many parts. The window opens within the walk's
// bounds and shows what it can.
#include <gtest/gtest.h>

#include <string>

#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>

#include "viewer/MimeParts.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using namespace orvane::test;

// Messages are built as strings, opened in a viewer window and checked by what the window then
// lists and shows. Nearly all tests share this header, which has no final line end, so that a test
// can append its own Content-Type line with the boundary its body uses. The nesting test also
// calls the multipart walk directly, before a window exists, to tell the walk's result from the
// window's. The last test must run the event loop, or a load the viewer had queued would go
// unnoticed.
const char* kHeader = "From: x@example.org\r\nTo: y@example.org\r\nSubject: hostile";

// A literal with its NUL bytes.
template <std::size_t N>
std::string Bytes(const char (&text)[N]) {
  // The length is passed because a plain conversion would stop at the first NUL; N - 1 leaves out
  // only the literal's own terminator, so "a\0b" (N = 4) gives 3 bytes.
  return std::string(text, N - 1);
}

using HostileMessage = ViewerTest;

TEST_F(HostileMessage, TenThousandNestedBoundaries) {
  std::string body;
  // Level i opens with its own delimiter and names the next one: "--b0" declares b1, and the last
  // pass declares b10000, which the text part below uses.
  for (int i = 0; i < 10000; ++i)
    body += "--b" + std::to_string(i) + "\r\nContent-Type: multipart/mixed; boundary=\"b" + std::to_string(i + 1) +
            "\"\r\n\r\n";
  body += "--b10000\r\nContent-Type: text/plain\r\n\r\ndeep inside\r\n";
  for (int i = 10000; i >= 0; --i) body += "--b" + std::to_string(i) + "--\r\n";
  MessageRecord m = Message(std::string(kHeader) + "\r\nContent-Type: multipart/mixed; boundary=b0", body);

  auto parts = WalkMultipart(m.Body, "b0");
  ASSERT_EQ(parts.size(), 1u);  // the container past the depth bound holds the rest as one part
  EXPECT_EQ(parts[0].item, "multipart/mixed");

  frmDisp* f = Open(m);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->cboMIME.ListCount(), 1);
  // The single part keeps the unopened levels as raw text, so the innermost line can still be
  // found in it.
  EXPECT_NE(f->txtRecv.Text().find("deep inside"), std::string::npos);
}

TEST_F(HostileMessage, ABoundaryThatNeverEnds) {
  std::string body = "--never\r\nContent-Type: text/plain\r\n\r\nstart\r\n";
  // The boundary stands in mid-line here, and a delimiter counts only at the start of a line, so
  // the one part runs to the end of the body.
  for (int i = 0; i < 20000; ++i) body += "line " + std::to_string(i) + " --never not a delimiter\r\n";
  frmDisp* f = Open(Message(std::string(kHeader) + "\r\nContent-Type: multipart/mixed; boundary=never", body));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->cboMIME.ListCount(), 1);
  EXPECT_EQ(f->cboMIME.ListIndex(), 0);
  std::string shown = f->txtRecv.Text();
  EXPECT_EQ(shown.substr(0, 7), "start\r\n");
  EXPECT_NE(shown.find("line 19999"), std::string::npos);
}

TEST_F(HostileMessage, APartHeadOfTenMegabytesWithoutAnEmptyLine) {
  std::string head = "--h\r\nContent-Type: text/plain\r\n";
  std::string filler(10 << 20, 'x');
  // Puts a CR LF at offsets 999/1000, 1999/2000 and so on, with 998 letters between pairs, so no
  // two line ends meet and the head never closes. The filler ends in letters, so the line end
  // appended after it makes no empty line either.
  for (std::size_t i = 1000; i < filler.size(); i += 1000) filler[i - 1] = '\r', filler[i] = '\n';
  std::string body = head + "X-Filler: " + filler + "\r\n--h\r\nContent-Type: text/html\r\n\r\n<b>after</b>\r\n--h--\r\n";
  frmDisp* f = Open(Message(std::string(kHeader) + "\r\nContent-Type: multipart/mixed; boundary=h", body));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(Items(*f), (std::vector<std::string>{"text/plain", "text/html"}));
  // HTML is preferred to plain text when a message opens, so the second part is shown first,
  // without its tags.
  EXPECT_EQ(f->txtRecv.Text(), "after");
  f->cboMIME.SetListIndex(0);  // all head, no body: an empty text
  EXPECT_EQ(f->txtRecv.Text(), "");
  EXPECT_EQ(f->StatusLine(), "Message Length: 0 bytes");
}

TEST_F(HostileMessage, NulBytesInTheHeader) {
  // Adjacent literals are joined before Bytes sees them, so the NULs of both lines count. A digit
  // from 0 to 7 right after \0 would be read as part of the escape; letters follow it here.
  std::string header = Bytes("From: a\0b@example.org\r\nTo: c\0d\r\nSubject: s\0ub\0ject\r\n"
                              "Content-Type: multipart/mixed; bound\0ary=z; boundary=\"z\0z\"");
  std::string body = Bytes("--z\0z\r\nContent-Type: text/pl\0ain\r\n\r\nnul \0 inside\r\n--z\0z--\r\n");
  MessageRecord m = Message(header, body);
  frmDisp* f = Open(m);
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->cboMIME.ListCount(), 1);
  EXPECT_EQ(f->lblSubject.Caption(), Bytes("Subject: s\0ub\0ject"));
  EXPECT_EQ(PartFileNames(*f).size(), 1u);
}

TEST_F(HostileMessage, FarTooManyParts) {
  std::string body;
  // A type of its own for each part lets the check on index 999 prove that the first 1000 are
  // kept, in order.
  for (int i = 0; i < 5000; ++i) body += "--p\r\nContent-Type: text/x-" + std::to_string(i) + "\r\n\r\nx\r\n";
  body += "--p--\r\n";
  frmDisp* f = Open(Message(std::string(kHeader) + "\r\nContent-Type: multipart/mixed; boundary=p", body));
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->cboMIME.ListCount(), 1000);
  EXPECT_EQ(PartFileNames(*f).size(), 1000u);
  EXPECT_EQ(f->cboMIME.List(999), "text/x-999");
}

TEST_F(HostileMessage, EmptyBoundaryAndBareDashes) {
  std::string body;
  // Each pass adds 4 + 5 + 6 = 15 bytes of lines that would be delimiters if an empty boundary
  // were accepted; all 15000 must reach the text box.
  for (int i = 0; i < 1000; ++i) body += "--\r\n-- \r\n----\r\n";
  frmDisp* f = Open(Message(std::string(kHeader) + "\r\nContent-Type: multipart/mixed; boundary=\"\"", body));
  ASSERT_NE(f, nullptr);
  EXPECT_FALSE(f->cboMIME.Visible());  // no boundary: one text
  EXPECT_EQ(f->txtRecv.Text().size(), body.size());
}

// Pictures, frames, objects and includes that point at a server of the test's own: opening the
// message never reaches it, and the text holds no embedded object.
TEST_F(HostileMessage, NothingTheMessageNamesIsLoaded) {
  QTcpServer server;
  // Port 0 lets the system pick a free port, which the address below then reads back.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  std::string url = "http://127.0.0.1:" + std::to_string(server.serverPort()) + "/x.gif";
  std::string picture = ProgramDataDir + "local.gif";
  WriteFileBytes(picture, "GIF89a");
  std::string parts =
      "--o\r\nContent-Type: text/html\r\n\r\n<img src=\"" + url + "\"><iframe src=\"" + url + "\"></iframe>"
      "<img src=\"file://" + picture + "\"><link rel=stylesheet href=\"" + url + "\">seen\r\n"
      "--o\r\nContent-Type: application/rtf\r\n\r\n{\\rtf1 a{\\field{\\*\\fldinst INCLUDEPICTURE \"" + url +
      "\" \\\\d}{\\fldrslt x}}{\\object\\objemb{\\*\\objdata 0102}}{\\pict\\pngblip 89504e47}"
      "{\\field{\\*\\fldinst INCLUDETEXT \"" + picture + "\"}{\\fldrslt y}} b}\r\n--o--\r\n";
  frmDisp* f = Open(Message(std::string(kHeader) + "\r\nContent-Type: multipart/alternative; boundary=o", parts));
  ASSERT_NE(f, nullptr);
  for (int part : {0, 1}) {
    f->cboMIME.SetListIndex(part);
    // A connection attempt would need the event loop to go out, so it is run for each part before
    // the server is asked.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
    // These bytes are U+FFFC in UTF-8, the character Qt keeps in a text where an embedded object
    // stands.
    EXPECT_EQ(f->txtRecv.Text().find("\xEF\xBF\xBC"), std::string::npos) << part;  // no object in the text
    EXPECT_EQ(f->txtRecv.Text().find("GIF89a"), std::string::npos) << part;
  }
  EXPECT_FALSE(server.hasPendingConnections());
}

}  // namespace
