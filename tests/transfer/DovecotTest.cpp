// Checks against a real POP3 server, Dovecot, started on a free loopback port by
// tests/peers/dovecot-pop3 with a maildir of its own: real messages arrive whole, are deleted
// on the server only once stored, and a second check stores nothing twice.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <sstream>

#include "TransferTestSupport.h"
#include "platform/files/Files.h"

using orvane::test::MakeTempDir;
using orvane::test::WriteFileBytes;

namespace {

// Runs a command and gives its standard output; `ok` tells whether it ended well.
std::string RunCommand(const std::string& command, bool& ok) {
  std::string out;
  // The shell runs the command, so arguments that come from a path have to be quoted by the
  // caller. Only standard output passes through this pipe; what the script writes to standard
  // error doesn't reach `out`.
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ok = false;
    return out;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  // pclose() gives the command's wait status, which is 0 only when it ended by itself with exit
  // code 0. It also has to come after the read loop, which empties the pipe until the command
  // closes its end.
  ok = pclose(pipe) == 0;
  return out;
}

// Single quotes keep the shell from splitting or expanding a path. The text must hold no single
// quote of its own, since that would end the quoting early.
std::string Quoted(const std::string& s) { return "'" + s + "'"; }

// Twenty messages as a mail system writes them into a maildir (LF line ends).
std::vector<std::string> RealMessages() {
  std::vector<std::string> m;
  auto header = [](const std::string& subject, const std::string& extra = "") {
    return "Return-Path: <ann@example.com>\nFrom: Ann Example <ann@example.com>\nTo: Bob <bob@example.org>\n"
           "Subject: " + subject + "\nDate: Mon, 2 Mar 2026 09:15:00 +0100\nMessage-ID: <" + subject.substr(0, 8) +
           "@example.com>\n" + extra;
  };
  m.push_back(header("plain") + "\nA short plain message.\n");
  // POP3 doubles a dot at the start of a line: "." travels as ".." and "..two dots" as "...two
  // dots". A reader that doesn't undo this stores a dot too many, and one that takes the first dot
  // line for the end of the reply loses the rest.
  m.push_back(header("dot lines") + "\n.\n..\n...\n.hidden line\n..two dots\nend\n");
  m.push_back(header("utf-8", "MIME-Version: 1.0\nContent-Type: text/plain; charset=utf-8\nContent-Transfer-Encoding: 8bit\n") +
              "\nGr\xc3\xbc\xc3\x9f""e aus K\xc3\xb6ln, caf\xc3\xa9, \xe2\x82\xac 5, \xf0\x9f\x93\xa7\n");
  // These bytes are not valid UTF-8, so a conversion of the text anywhere on the way would change
  // them. The literal is split before the "e" because a hex escape takes in every hex digit that
  // follows it.
  m.push_back(header("latin-1", "Content-Type: text/plain; charset=iso-8859-1\n") + "\nGr\xfc\xdf" "e, \xe9t\xe9\n");
  // A multipart message with a large base64 attachment.
  {
    // A fixed seed gives the same attachment in each run, so a failure can be repeated.
    std::mt19937 random(7);
    std::string data(400 * 1024, '\0');
    for (char& c : data) c = char(random() & 0xff);
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string b64;
    // Three bytes make 24 bits, written as four groups of six. The data is 409600 bytes, one more
    // than a multiple of three, so the last round has a single byte and ends in "==". The result
    // is 546136 characters, or 7186 full lines of 76.
    for (std::size_t i = 0; i < data.size(); i += 3) {
      unsigned v = unsigned((unsigned char)data[i]) << 16;
      if (i + 1 < data.size()) v |= unsigned((unsigned char)data[i + 1]) << 8;
      if (i + 2 < data.size()) v |= unsigned((unsigned char)data[i + 2]);
      b64 += alphabet[(v >> 18) & 63];
      b64 += alphabet[(v >> 12) & 63];
      b64 += i + 1 < data.size() ? alphabet[(v >> 6) & 63] : '=';
      b64 += i + 2 < data.size() ? alphabet[v & 63] : '=';
    }
    std::string lines;
    for (std::size_t i = 0; i < b64.size(); i += 76) lines += b64.substr(i, 76) + "\n";
    m.push_back(header("multipart with attachment",
                       "MIME-Version: 1.0\nContent-Type: multipart/mixed;\n\tboundary=\"=_outer_7\"\n") +
                "\nThis is a multi-part message.\n\n--=_outer_7\nContent-Type: text/plain; charset=us-ascii\n\n"
                "See the attachment.\n\n--=_outer_7\nContent-Type: application/octet-stream; name=\"data.bin\"\n"
                "Content-Transfer-Encoding: base64\nContent-Disposition: attachment; filename=\"data.bin\"\n\n" +
                lines + "\n--=_outer_7--\n");
  }
  // Written out in full because the folds are in the header itself: four blanks, a TAB and single
  // blanks each continue a field.
  m.push_back("From: Ann <ann@example.com>\nTo: Bob <bob@example.org>,\n    Carol <carol@example.org>\n"
              "Subject: a subject that is folded\n\tover two lines\nX-Long: one\n two\n three\n"
              "Date: Mon, 2 Mar 2026 09:16:00 +0100\n\nFolded headers.\n");
  m.push_back(header("no body") + "\n");
  // The first line is far longer than the 998 characters the mail standard allows and the second
  // is exactly that long, so a fixed line buffer would show up as a cut or an added line end.
  m.push_back(header("long lines") + "\n" + std::string(12000, 'L') + "\nshort\n" + std::string(998, 'x') + "\n");
  m.push_back(header("quoted-printable", "Content-Transfer-Encoding: quoted-printable\n") +
              "\nSoft=\nbreak and =3D sign and =E9.\n");
  m.push_back(header("trailing empty lines") + "\nbody\n\n\n");
  m.push_back(header("blanks and tabs") + "\n  indented\n\ttabbed\t\nline with trailing blanks   \n");
  m.push_back(header("from line") + "\nFrom the start of a line.\n>From quoted.\n");
  m.push_back(header("html", "Content-Type: text/html\n") + "\n<html><body><p>Hi &amp; bye</p></body></html>\n");
  // Thirteen messages stand above, so numbers 14 to 20 bring the list to twenty.
  for (int i = 14; i <= 20; ++i)
    m.push_back(header("ordinary " + std::to_string(i)) + "\nMessage number " + std::to_string(i) + ".\n");
  return m;
}

// Turns the LF text of the maildir into what POP3 sends, and so into what should be stored. The
// input must have bare LF only: a "\r\n" in it would become "\r\r\n".
std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

class DovecotTest : public orvane::test::TransferTest {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    bool ok = false;
    std::string out = RunCommand(std::string(DOVECOT_PEER_SCRIPT) + " start bob secret-pop", ok);
    ASSERT_TRUE(ok) << "Dovecot did not start (scripts/install-deps installs dovecot-pop3d): " << out;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      // rfind() with position 0 looks at the start of the line only, so "DIR=/tmp/x" gives
      // "/tmp/x" and other lines of the script's output are passed over.
      if (line.rfind("DIR=", 0) == 0) dir = line.substr(4);
      if (line.rfind("PORT=", 0) == 0) port = line.substr(5);
    }
    ASSERT_FALSE(dir.empty());
    ASSERT_FALSE(port.empty());
    f->Text2.SetText("127.0.0.1:" + port);
    f->txtUser.SetText("bob");
    f->txtPass.SetText("secret-pop");
  }
  void TearDown() override {
    // googletest runs TearDown even after a failed assertion in SetUp. An empty `dir` then means
    // that no server was reported, and there is nothing to stop.
    if (!dir.empty()) {
      bool ok = false;
      RunCommand(std::string(DOVECOT_PEER_SCRIPT) + " stop " + Quoted(dir), ok);
      EXPECT_TRUE(ok);
    }
    TransferTest::TearDown();
  }
  void Deliver(const std::vector<std::string>& messages) {
    std::string folder = MakeTempDir("outgoing");
    std::string command = std::string(DOVECOT_PEER_SCRIPT) + " deliver " + Quoted(dir);
    // Each message goes to a file of its own, and all the paths go into one command, so a single
    // run of the script delivers the whole batch.
    for (std::size_t i = 0; i < messages.size(); ++i) {
      std::string path = folder + "/" + std::to_string(i) + ".eml";
      WriteFileBytes(path, messages[i]);
      command += " " + Quoted(path);
    }
    bool ok = false;
    std::string out = RunCommand(command, ok);
    ASSERT_TRUE(ok) << out;
  }
  // The messages the server holds now.
  std::size_t OnServer() {
    // A maildir holds fresh mail in "new" and mail a reader has already seen in "cur". A session
    // can move a message from one to the other without deleting it, so only the sum tells what is
    // left.
    std::string maildir = dir + "/mail/bob/";
    return platform::files::ListFiles(maildir + "new/*").size() + platform::files::ListFiles(maildir + "cur/*").size();
  }
  std::string dir, port;
};

TEST_F(DovecotTest, RealMessagesArriveWholeAndAreDeletedOnlyOnceStored) {
  const auto messages = RealMessages();
  ASSERT_EQ(messages.size(), 20u);
  Deliver(messages);
  ASSERT_EQ(OnServer(), 20u);
  // The one with the large attachment asks first.
  prompter.ExpectMsgBox("Message is larger than 50000 bytes, continue loading?", platform::dialogs::vbOK);
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(Status(), "Task Completed");
  // Only the attachment message is over 50000 bytes; the one with long lines stays near 13000.
  EXPECT_EQ(PromptTexts().size(), 1u);
  auto stored = StoredTexts();
  std::vector<std::string> expected;
  for (const auto& m : messages) expected.push_back(WithCrLf(m));
  // The server may list the messages in another order than they were delivered, so both sides are
  // sorted. With twenty stored and each of the twenty different texts found, nothing is missing or
  // doubled.
  std::sort(stored.begin(), stored.end());
  std::sort(expected.begin(), expected.end());
  ASSERT_EQ(stored.size(), 20u);
  for (const auto& e : expected)
    if (std::find(stored.begin(), stored.end(), e) == stored.end())
      ADD_FAILURE() << "not stored as the server holds it (" << e.size() << " bytes): " << e.substr(0, 300);
  for (const auto& uidl : StoredUidls()) EXPECT_EQ(uidl.size(), 16u) << uidl;
  EXPECT_EQ(OnServer(), 0u);
  // The folded subject reads as one line.
  bool foundFolded = false;
  // The line end and the TAB of the fold have to become one blank in the subject, while the stored
  // text checked above keeps them.
  for (long i = 0; i < GetMessageCount(1); ++i) {
    MessageRecord r;
    ASSERT_TRUE(LoadMessage(1, i, r, false));
    if (r.Subject == "a subject that is folded over two lines") foundFolded = true;
  }
  EXPECT_TRUE(foundFolded);

  // Three new ones: the next check stores exactly those.
  std::vector<std::string> more = {messages[0] + "one more\n", messages[1] + "two more\n", messages[6] + "three\n"};
  // The added line makes each text new while its Message-ID stays that of a message already
  // stored, so a check that compared Message-IDs would wrongly skip all three.
  Deliver(more);
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(GetMessageCount(1), 23);
  auto all = StoredTexts();
  for (const auto& m : more) EXPECT_EQ(std::count(all.begin(), all.end(), WithCrLf(m)), 1);
  EXPECT_EQ(OnServer(), 0u);
}

TEST_F(DovecotTest, LeavingMailOnTheServerStoresNothingTwice) {
  SaveRegSetting("Opt", "00000001");
  // The fifth message is over half a million bytes and would bring up the size question at the
  // limit of 50000; this limit lets it through without a box.
  SaveRegSetting("MaxSize", "10000000");
  const auto messages = RealMessages();
  Deliver({messages[0], messages[1], messages[2], messages[3], messages[4]});
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(GetMessageCount(1), 5);
  EXPECT_EQ(OnServer(), 5u);
  // All five are still on the server, so only what the first check remembered can keep them from
  // being stored again.
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(GetMessageCount(1), 5);
  EXPECT_EQ(OnServer(), 5u);
  Deliver({messages[7]});
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(GetMessageCount(1), 6);
  // A new message is stored behind the older ones, so the last text has to be the one just
  // delivered.
  EXPECT_EQ(StoredTexts().back(), WithCrLf(messages[7]));
  EXPECT_EQ(OnServer(), 6u);
}

// Messages that are all header, with folds and TABs: stored as the server sent them, not as the
// header reader sees them (folds joined, TABs made blanks), then deleted on the server.
TEST_F(DovecotTest, AMessageThatIsAllHeaderIsStoredByteForByte) {
  // Neither message has the blank line that ends a header, so the header runs to the end of the
  // text.
  const std::vector<std::string> messages = {
      "From: Ann <ann@example.com>\nTo: Bob <bob@example.org>\nSubject: only a header,\n\tfolded with a TAB\n"
      "X-Tabs:\ta\t\tb\nDate: Mon, 2 Mar 2026 09:17:00 +0100\n",
      "Subject: short\n    folded with blanks\nX-Empty:\n",
  };
  Deliver(messages);
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(Status(), "Task Completed");
  auto stored = StoredTexts();
  ASSERT_EQ(stored.size(), 2u);
  std::sort(stored.begin(), stored.end());
  std::vector<std::string> expected = {WithCrLf(messages[0]), WithCrLf(messages[1])};
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(stored, expected);
  EXPECT_EQ(OnServer(), 0u);
  std::vector<std::string> subjects;
  for (long i = 0; i < GetMessageCount(1); ++i) {
    MessageRecord r;
    ASSERT_TRUE(LoadMessage(1, i, r, false));
    subjects.push_back(r.Subject);
    EXPECT_EQ(r.Body, "");
  }
  std::sort(subjects.begin(), subjects.end());
  // Each fold, whether a TAB or four blanks, has become a single blank here, although the stored
  // bytes compared above still hold it.
  EXPECT_EQ(subjects, (std::vector<std::string>{"only a header, folded with a TAB", "short folded with blanks"}));
}

}  // namespace

