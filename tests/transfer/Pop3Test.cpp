// POP3 retrieval against a POP3 server in the test process: the exchange, the reply test, the
// duplicate test, the message step, the delete rule and the end of a check.
#include <gtest/gtest.h>

#include <QTimer>

#include "TransferTestSupport.h"
#include "core/HeaderParser.h"
#include "platform/files/Files.h"
#include "storelib/src/IndexFile.h"
#include "transfer/Pop3Reply.h"

using orvane::test::MessageText;
using orvane::test::Messages;
using orvane::test::Pop3TestServer;
using orvane::test::WaitUntil;
namespace dialogs = platform::dialogs;

namespace {

// Fixture for whole checks against the scripted server. Its helpers set up what a check finds
// (stored messages, a bare index, settings, sound files) and turn the server's message list into
// the texts and unique ids that the mailbox should hold afterwards, in the same order.
class Pop3Test : public orvane::test::TransferTest {
 protected:
  // Stores messages as an earlier check would have (unique id and text).
  void AlreadyStored(const std::vector<Pop3TestServer::Message>& messages, long mailbox = 1) {
    for (const auto& m : messages) {
      // Each text passed in must contain an empty line: the header ends at `sep`, and the body
      // starts four bytes later, past CR LF CR LF.
      std::size_t sep = m.Text.find("\r\n\r\n");
      std::string header = m.Text.substr(0, sep);
      MessageRecord r = ParseHeaderBlock(header);
      // Set from the text itself, so that the stored block has the message's own bytes whatever
      // the parser made of them.
      r.HeaderBlock = m.Text.substr(0, sep);
      r.Body = m.Text.substr(sep + 4);
      r.Uidl = m.Uid;
      // Positions count from 0, so the current count is the place just after the last message. A
      // failed ASSERT leaves this helper, not the test that called it.
      ASSERT_EQ(StoreMessage(mailbox, GetMessageCount(mailbox), r), 1);
    }
  }
  // An index of `uidls.size()` records (no texts behind them), written at once.
  static void WriteIndex(long mailbox, const std::vector<std::string>& uidls) {
    // The file starts with a four-byte record count, and the encoded records follow it without a
    // gap.
    std::string file(4, '\0');
    orvane::storelib::WriteLittleEndian32(file, 0, std::uint32_t(uidls.size()));
    for (std::size_t i = 0; i < uidls.size(); ++i) {
      // Adding the index to a 16-digit base gives every record a different store id of the same
      // length.
      std::string id = std::to_string(1000000000000000ULL + i);
      orvane::storelib::EmailInfoFields fields;
      fields.subject = "old";
      fields.from = "old@example.com";
      fields.date = "2001-12-25 10:15:00";
      fields.received = "2001-12-25 10:15:00";
      fields.status = "R";
      fields.uidl = uidls[i].c_str();
      fields.storeId = id.c_str();
      fields.length = 0;
      file += *orvane::storelib::EncodeEmailInfo(fields);
    }
    orvane::test::WriteFileBytes(MailboxFilePath(mailbox, 1), file);
  }
  static std::vector<std::string> Texts(const std::vector<Pop3TestServer::Message>& messages) {
    std::vector<std::string> t;
    for (const auto& m : messages) t.push_back(m.Text);
    return t;
  }
  static std::vector<std::string> Uids(const std::vector<Pop3TestServer::Message>& messages) {
    std::vector<std::string> u;
    for (const auto& m : messages) u.push_back(m.Uid);
    return u;
  }
  // With the setting on, a check sends no DELE even when every message was new; the last row of
  // the delete rule's table shows it.
  void LeaveMailOnServer(bool leave) { SaveRegSetting("Opt", leave ? "00000001" : "00000000"); }
  // The wave files that speak a count.
  void ProvideSpokenCount() {
    std::string sounds = ProgramDataDir + "sounds/";
    platform::files::CreateFolderPath(sounds);
    // Four bytes are enough, because the tests compare the paths of the sounds asked for and not
    // what the files hold.
    orvane::test::WriteFileBytes(sounds + "youhave.wav", "RIFF");
  }
};

TEST_F(Pop3Test, ACheckStoresEveryMessageWholeThenDeletesThemOnTheServer) {
  auto messages = Messages(3);
  Pop3TestServer server(messages);
  UseServer(server);
  AccountSoundFile = "/sounds/ding.wav";
  ASSERT_TRUE(RunCheck());
  // Each UIDL is settled, with its RETR if the message is new, before the next one is asked. The
  // DELEs wait until the last message is stored, and QUIT comes after them because a POP3 server
  // removes marked messages only then.
  EXPECT_EQ(server.CommandLines(0),
            (std::vector<std::string>{"USER bob", "PASS secret", "STAT", "UIDL 1", "RETR 1", "UIDL 2", "RETR 2",
                                      "UIDL 3", "RETR 3", "DELE 1", "DELE 2", "DELE 3", "QUIT"}));
  EXPECT_EQ(StoredTexts(), Texts(messages));
  EXPECT_EQ(StoredUidls(), Uids(messages));
  EXPECT_TRUE(server.Maildrop().empty());
  EXPECT_EQ(Status(), "Task Completed");
  EXPECT_EQ(f->cmdCheckMail.Caption(), "&Check Mail");
  EXPECT_EQ(f->MousePointer(), 0);
  EXPECT_EQ(f->IdleMinutes, 0);
  EXPECT_EQ(sounds, std::vector<std::string>{"/sounds/ding.wav"});
  // The shown mailbox got its rows and the caption its counts.
  EXPECT_EQ(f->lstEmails.ListItems().Count(), 3);
  EXPECT_EQ(f->Caption(), "You have 3 messages. You have 3 new messages.");
  EXPECT_EQ(f->Winsock1.State(), platform::net::WinsockState::Closed);
  EXPECT_TRUE(PromptTexts().empty());
  // Each stored message carries its server number.
  MessageRecord loaded;
  // Stored positions count from 0 and server numbers from 1, so position 2 is the server's message
  // 3.
  ASSERT_TRUE(LoadMessage(1, 2, loaded, false));
  EXPECT_EQ(loaded.Subject, "message 3");
  EXPECT_EQ(loaded.Body, "Body 3\r\n");
}

TEST_F(Pop3Test, AServerWithNoMessagesIsAskedForNothingAndTheSpokenCountIsZero) {
  ProvideSpokenCount();
  SaveRegSetting("SayMsgs", "1");
  // Set here because the expected count is zero; the next test has new messages and leaves this
  // setting out.
  SaveRegSetting("EvenNone", "1");
  Pop3TestServer server;
  UseServer(server);
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(server.CommandLines(0), (std::vector<std::string>{"USER bob", "PASS secret", "STAT", "QUIT"}));
  EXPECT_EQ(Status(), "Task Completed");
  std::string folder = ProgramDataDir + "sounds/";
  EXPECT_EQ(sounds, (std::vector<std::string>{folder + "youhave.wav", folder + "0.wav", folder + "newmessages.wav"}));
  // This is the path WriteIndex writes to, so a check that finds no messages must not even create
  // the mailbox's index.
  EXPECT_FALSE(platform::files::FileExists(MailboxFilePath(1, 1)));
}

TEST_F(Pop3Test, TheSignalsCountTheMessagesStoredInThisCheck) {
  ProvideSpokenCount();
  SaveRegSetting("SayMsgs", "1");
  auto messages = Messages(3);
  // The middle message is already known, so the check stores two of the three: the spoken count
  // must be 2, neither the server's 3 nor the mailbox's total. The account's sound follows once,
  // not once for each message.
  AlreadyStored({messages[1]});
  Pop3TestServer server(messages);
  UseServer(server);
  AccountSoundFile = "/sounds/new.wav";
  ASSERT_TRUE(RunCheck());
  std::string folder = ProgramDataDir + "sounds/";
  EXPECT_EQ(sounds, (std::vector<std::string>{folder + "youhave.wav", folder + "2.wav", folder + "newmessages.wav",
                                              "/sounds/new.wav"}));
}

TEST_F(Pop3Test, WhichMessagesAreFetchedAndWhetherAnyIsDeleted) {
  // The delete rule: only when the server's last message was new and has just been stored are
  // the messages deleted, then every one from 1 on (the known ones too).
  struct Case {
    const char* name;
    std::vector<int> known;  // 1-based server numbers stored before the check
    bool leaveOnServer;
    std::vector<std::string> commands;  // after USER, PASS and STAT
    bool deleted;
  } cases[] = {
      {"all known", {1, 2, 3}, false, {"UIDL 1", "UIDL 2", "UIDL 3", "QUIT"}, false},
      {"only the last new", {1, 2}, false, {"UIDL 1", "UIDL 2", "UIDL 3", "RETR 3", "DELE 1", "DELE 2", "DELE 3", "QUIT"}, true},
      {"only the first new", {2, 3}, false, {"UIDL 1", "RETR 1", "UIDL 2", "UIDL 3", "QUIT"}, false},
      {"leave mail on the server", {}, true, {"UIDL 1", "RETR 1", "UIDL 2", "RETR 2", "UIDL 3", "RETR 3", "QUIT"}, false},
  };
  // In "only the first new", message 1 is fetched, but message 3 is known, so no DELE is sent. In
  // "only the last new", storing message 3 is enough to delete 1 and 2 as well, although they were
  // not fetched in this check.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A fresh data folder for each case; otherwise the messages stored by the case before would
    // count as known.
    UserDataDir = orvane::test::MakeTempDir("user") + "/";
    auto messages = Messages(3);
    std::vector<Pop3TestServer::Message> before;
    for (int n : c.known) before.push_back(messages[std::size_t(n) - 1]);
    AlreadyStored(before);
    LeaveMailOnServer(c.leaveOnServer);
    Pop3TestServer server(messages);
    UseServer(server);
    ASSERT_TRUE(RunCheck());
    std::vector<std::string> expected = {"USER bob", "PASS secret", "STAT"};
    expected.insert(expected.end(), c.commands.begin(), c.commands.end());
    EXPECT_EQ(server.CommandLines(0), expected);
    // It is all or nothing: the maildrop ends up empty or keeps its three messages.
    EXPECT_EQ(server.Maildrop().size(), c.deleted ? 0u : 3u);
    // Every message is in the mailbox exactly once.
    auto stored = StoredUidls();
    // Known messages were stored before the fetched ones, so with 2 and 3 known the order is 2, 3,
    // 1. Sorting undoes that, and relies on Messages giving its ids in ascending order.
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, Uids(messages));
  }
}

TEST_F(Pop3Test, AGreetingThatRefusesIsShownWithItsStateAndEndsTheCheck) {
  Pop3TestServer server(Messages(1));
  // The greeting passes through the same hook as the command replies, under the verb "GREETING";
  // Normal leaves the other replies as they are.
  server.OnReply([](const Pop3TestServer::Command& c) {
    return c.Verb == "GREETING" ? Pop3TestServer::Bytes("-ERR go away\r\n") : Pop3TestServer::Normal();
  });
  UseServer(server);
  // The number is the step at which the server refused: 1 for the greeting, and 3 for the password
  // in the next test.
  prompter.ExpectMsgBox("Error: Server said  1 -ERR go away", dialogs::vbOK);
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(Status(), "Error: Server said  1 -ERR go away");
  // After a refused greeting the client sends nothing, not even QUIT, and just ends the session.
  EXPECT_TRUE(server.CommandLines(0).empty());
  EXPECT_TRUE(server.WaitForSessionEnd(0));
  EXPECT_EQ(f->IdleMinutes, 0);
}

TEST_F(Pop3Test, AWrongPasswordIsTheServersRefusal) {
  Pop3TestServer server(Messages(1));
  UseServer(server, "bob", "wrong");
  prompter.ExpectMsgBox("Error: Server said  3 -ERR invalid login", dialogs::vbOK);
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(server.Maildrop().size(), 1u);
  // A refused login must leave no trace on either side: the message stays on the server and no
  // index is created.
  EXPECT_FALSE(platform::files::FileExists(MailboxFilePath(1, 1)));
}

TEST_F(Pop3Test, AServerWithoutUniqueIdsStillGivesItsMessages) {
  auto messages = Messages(2);
  Pop3TestServer server(messages);
  server.SetUidlSupported(false);
  UseServer(server);
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(StoredTexts(), Texts(messages));
  // Both ids are empty, yet both messages are stored: the first must not make the second look like
  // a duplicate. The last one was new and stored, so the delete rule holds here too.
  EXPECT_EQ(StoredUidls(), (std::vector<std::string>{"", ""}));
  EXPECT_TRUE(server.Maildrop().empty());
}

TEST_F(Pop3Test, TextIsStoredByteForByteWhateverItsLinesHold) {
  // Lines that begin with a dot travel with an extra one, and a line of a single dot would
  // otherwise end the text. Each kind must come back exactly as it was.
  const std::string dots = MessageText("dots", ".\r\n..\r\n...\r\n.x\r\n..y\r\nend\r\n");
  const std::string folded = "Subject: a long\r\n\tsubject line\r\nX-Tab:\tkept\r\n\r\nbody\r\n";
  // The length is given because the bytes include a NUL, at which a plain literal would end: five
  // bytes for the word, one blank, four control or high bytes, then z, CR and LF make 13.
  const std::string eightBit = MessageText("8bit", std::string("caf\xc3\xa9 \xff\x01\x7f\x00z\r\n", 13));
  const std::string lone = MessageText("lone ends", "a\rb\nc\r\n");
  const std::string noBody = "Subject: no body\r\n\r\n";
  // Longer than the 8192 bytes allowed for a reply line; that bound must not apply to the lines
  // inside a message text.
  const std::string longLine = MessageText("long", std::string(20000, 'x') + "\r\n");
  const std::string noEnd = MessageText("no line end", "last line");
  std::vector<Pop3TestServer::Message> messages = {{"a", dots},     {"b", folded}, {"c", eightBit}, {"d", lone},
                                                   {"e", noBody},   {"f", longLine}};
  Pop3TestServer server(messages);
  // Added apart from `messages`, because the loop below expects equal bytes and this text gains a
  // line end on the way.
  server.AddMessages({{"g", noEnd}});
  UseServer(server);
  ASSERT_TRUE(RunCheck());
  auto stored = StoredTexts();
  // An ASSERT, since the lines below index up to stored[6].
  ASSERT_EQ(stored.size(), 7u);
  for (std::size_t i = 0; i < messages.size(); ++i) EXPECT_EQ(stored[i], messages[i].Text) << i;
  // A message without a final line end arrives with the one the server adds.
  EXPECT_EQ(stored[6], noEnd + "\r\n");
  MessageRecord loaded;
  ASSERT_TRUE(LoadMessage(1, 1, loaded, false));
  // The fold, a line end and a TAB, reads as a single blank in the subject, while the stored text
  // above keeps it as it came.
  EXPECT_EQ(loaded.Subject, "a long subject line");
  ASSERT_TRUE(LoadMessage(1, 4, loaded, false));
  EXPECT_EQ(loaded.Subject, "no body");
  EXPECT_EQ(loaded.Body, "");
}

// Text after the first empty line is body, later empty lines included. A split at LF LF is stored
// with CR LF CR LF in its place, so that case differs from what the server holds. Without an empty
// line the whole text is header, gets no separator added, and the body is empty.
TEST_F(Pop3Test, HeaderAndBodySplitAtTheFirstEmptyLine) {
  struct Case {
    const char* name;
    std::string text;   // as the server holds it
    std::string stored; // as the mailbox keeps it
    std::string subject, body;
  } cases[] = {
      {"CR LF", "Subject: one\r\n\r\nbody\r\n\r\nmore\r\n", "Subject: one\r\n\r\nbody\r\n\r\nmore\r\n", "one",
       "body\r\n\r\nmore\r\n"},
      {"LF LF", "Subject: two\n\nbody\r\n", "Subject: two\r\n\r\nbody\r\n", "two", "body\r\n"},
      {"no empty line", "Subject: three\r\n", "Subject: three\r\n", "three", ""},
      // Stored as it came, not as the header reader sees it (folds joined, TABs made blanks).
      {"folded, no empty line", "Subject: four\r\n\tand more\r\nX-Tab:\ta\tb\r\n",
       "Subject: four\r\n\tand more\r\nX-Tab:\ta\tb\r\n", "four and more", ""},
  };
  std::vector<Pop3TestServer::Message> messages;
  for (const auto& c : cases) messages.push_back({c.name, c.text});
  Pop3TestServer server(messages);
  UseServer(server);
  ASSERT_TRUE(RunCheck());
  auto stored = StoredTexts();
  ASSERT_EQ(stored.size(), std::size(cases));
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].name);
    EXPECT_EQ(stored[i], cases[i].stored);
    MessageRecord loaded;
    ASSERT_TRUE(LoadMessage(1, long(i), loaded, false));
    EXPECT_EQ(loaded.Subject, cases[i].subject);
    EXPECT_EQ(loaded.Body, cases[i].body);
  }
}

TEST_F(Pop3Test, RetrStatusLinesWithAndWithoutASize) {
  // The status line never reaches the stored text, whatever it says of the size.
  const char* lines[] = {"+OK", "+OK 0 octets", "+OK message follows", "+OK 12", "+OK  99999999999999 octets"};
  for (const char* line : lines) {
    SCOPED_TRACE(line);
    UserDataDir = orvane::test::MakeTempDir("user") + "/";
    auto messages = Messages(1);
    Pop3TestServer server(messages);
    server.SetRetrStatusLine([line](int, std::size_t) { return std::string(line); });
    UseServer(server);
    // Larger than the biggest size claimed above, so the question about large messages does not
    // come up and stop the check.
    SaveRegSetting("MaxSize", "999999999999999");
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(StoredTexts(), Texts(messages));
    EXPECT_TRUE(server.Maildrop().empty());
  }
}

TEST_F(Pop3Test, ALargeMessageAsksFirstAndCancelEndsTheCheckWithNothingDeleted) {
  auto messages = Messages(2);
  // Over the 50000 bytes named in the prompt, while message 1 is well under it and is stored
  // without a question.
  messages[1].Text = MessageText("big", std::string(60000, 'b') + "\r\n");
  Pop3TestServer server(messages);
  UseServer(server);
  prompter.ExpectMsgBox("Message is larger than 50000 bytes, continue loading?", dialogs::vbCancel);
  ASSERT_TRUE(RunCheck());
  // The low three bits of a message box style hold its set of buttons; the mask drops the icon and
  // other flags.
  EXPECT_EQ(prompter.Prompts().back().Style & 7, dialogs::vbOKCancel);
  // Cancel gives up the rest of the check but does not undo it: message 1, stored before the
  // question, stays.
  EXPECT_EQ(StoredTexts(), std::vector<std::string>{messages[0].Text});
  EXPECT_TRUE(server.WaitForSessionEnd(0));
  EXPECT_EQ(server.CommandLines(0).back(), "RETR 2");  // no QUIT: the server deletes nothing
  EXPECT_EQ(server.Maildrop().size(), 2u);
  EXPECT_EQ(Status(), "Cancelled");

  // The limit is the stored setting, as it is written; OK loads the message.
  SaveRegSetting("MaxSize", "1000");
  prompter.ExpectMsgBox("Message is larger than 1000 bytes, continue loading?", dialogs::vbOK);
  ASSERT_TRUE(RunCheck());
  // In this second check message 1 is already known, so message 2 alone is fetched. It is the
  // server's last and new, so both are deleted.
  EXPECT_EQ(StoredTexts(), Texts(messages));
  EXPECT_TRUE(server.Maildrop().empty());
}

// Answers the size question only after the loop has run for a while, as a user would; meanwhile
// the rest of the message and the server's close have arrived.
class SlowAnswer : public dialogs::ScriptedPrompter {
 public:
  explicit SlowAnswer(std::function<void()> whileOpen) : whileOpen_(std::move(whileOpen)) {}
  // Runs the callback before it returns, so the callback sees the client while it is still waiting
  // inside the question.
  int MsgBox(const std::string& prompt, int style, const std::string& title) override {
    ++asked;
    whileOpen_();
    return dialogs::vbOK;
  }
  int asked = 0;

 private:
  std::function<void()> whileOpen_;
};

TEST_F(Pop3Test, NothingMoreIsReadWhileTheSizeQuestionIsOpen) {
  auto messages = Messages(2);
  messages[0].Text = MessageText("big", std::string(70000, 'b') + "\r\n");
  Pop3TestServer server(messages);
  // The status line comes on its own, the text a little later.
  server.SetPieces([](const std::string& reply) {
    std::size_t lf = reply.find('\n');
    // Cuts right after the first line end when more follows: in "+OK 5\r\nab" the LF is at 6, so
    // the cut is at 7. A one-line reply ends there and stays in one piece.
    return reply.compare(0, 4, "+OK ") == 0 && lf + 1 < reply.size() ? std::vector<std::size_t>{lf + 1}
                                                                       : std::vector<std::size_t>{};
  });
  UseServer(server);
  std::size_t atOpen = 0, atAnswer = 0;
  SlowAnswer slow([&] {
    atOpen = f->Transfer.Pop3Replies().BytesFed();
    // The server sends the rest of the message and more meanwhile.
    WaitUntil([] { return false; }, 200);
    atAnswer = f->Transfer.Pop3Replies().BytesFed();
    EXPECT_EQ(GetMessageCount(1), 0);
    EXPECT_EQ(ProtocolState, Protocol::Pop3Retr);
  });
  dialogs::SetPrompter(&slow);
  bool ok = RunCheck();
  // Put back before the ASSERT, which may leave the test: `slow` is a local, and the prompter must
  // not point to it afterwards.
  dialogs::SetPrompter(&prompter);
  ASSERT_TRUE(ok);
  EXPECT_EQ(slow.asked, 1);
  // Equal counts mean that no byte reached the reply reader while the question was open.
  EXPECT_EQ(atAnswer, atOpen);
  EXPECT_EQ(StoredTexts(), Texts(messages));
  EXPECT_TRUE(server.Maildrop().empty());
}

TEST_F(Pop3Test, ServerCountsAboveAByteAndMailboxesAboveSixteenBits) {
  // 300 messages on the server, all but the last already known; the mailbox already holds
  // 40,000 messages.
  std::vector<Pop3TestServer::Message> messages;
  std::vector<std::string> known;
  for (int i = 1; i <= 300; ++i) {
    messages.push_back({"u" + std::to_string(i), MessageText("m" + std::to_string(i))});
    if (i < 300) known.push_back("u" + std::to_string(i));
  }
  // The 299 known server ids and 39,701 older ones make 40,000, past the 32,767 of a signed 16-bit
  // number; the 300 server messages are past the 255 of a byte.
  for (int i = 0; i < 40000 - 299; ++i) known.push_back("older-" + std::to_string(i));
  WriteIndex(1, known);
  ASSERT_EQ(GetMessageCount(1), 40000);
  Pop3TestServer server(messages);
  UseServer(server);
  ASSERT_TRUE(RunCheck(60000));
  auto lines = server.CommandLines(0);
  // rfind with position 0 matches at the start of the line alone, which makes it a prefix test.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("RETR", 0) == 0; }), 1);
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("DELE", 0) == 0; }), 300);
  EXPECT_EQ(lines.back(), "QUIT");
  EXPECT_TRUE(server.Maildrop().empty());
  ASSERT_EQ(GetMessageCount(1), 40001);
  EXPECT_EQ(StoredUidls().back(), "u300");
  // Row keys use the position counted from 0, so the 40,001st message is MSG40000.
  EXPECT_TRUE(f->lstEmails.ListItems().Find("MSG40000"));
}

TEST_F(Pop3Test, AnEmptyUniqueIdNeverCountsAsStored) {
  // A message stored without a unique id (from a server without UIDL) must not make another
  // server message without one look known, or it would be deleted unseen.
  AlreadyStored({{"", MessageText("old, no id")}});
  Pop3TestServer server({{"", MessageText("new")}});
  server.OnReply([](const Pop3TestServer::Command& c) {
    // A positive reply with the number and a blank but nothing after it, so the id read from it is
    // empty.
    return c.Verb == "UIDL" ? Pop3TestServer::Bytes("+OK 1 \r\n") : Pop3TestServer::Normal();
  });
  UseServer(server);
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(StoredTexts().size(), 2u);
  EXPECT_EQ(StoredTexts()[1], MessageText("new"));
}

TEST_F(Pop3Test, TheUniqueIdIsWhatFollowsTheNumberWhateverItsLength) {
  std::vector<Pop3TestServer::Message> messages;
  // Each id is the beginning of the next ("idz", "idzz"), so a comparison of less than the whole
  // id would mix them up. Numbers from 10 on also move the place where the id starts in the reply.
  for (int i = 1; i <= 12; ++i) messages.push_back({"id" + std::string(std::size_t(i), 'z'), MessageText("m")});
  // Places 9 and 10 of the list are the server's messages 10 and 11, the two that must not be
  // fetched again.
  AlreadyStored({messages[9], messages[10]});
  Pop3TestServer server(messages);
  UseServer(server);
  ASSERT_TRUE(RunCheck());
  auto lines = server.CommandLines(0);
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "RETR 10"), lines.end());
  EXPECT_EQ(std::find(lines.begin(), lines.end(), "RETR 11"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "RETR 12"), lines.end());
  EXPECT_EQ(StoredUidls().size(), 12u);
}

// A server that never ends a reply: the check ends at the reply's limit without QUIT, keeps
// what it stored before, stores nothing of that reply and deletes nothing.
TEST_F(Pop3Test, AnEndlessReplyEndsTheCheckAtItsLimitWithNothingDeleted) {
  struct Case {
    const char* name;
    std::string verb;
    // The endless reply answers this message number; the greeting belongs to no message and has 0.
    int number;
    std::string start, filler;
    // How many messages are whole before the endless reply: when RETR 2 never ends that is message
    // 1, and when UIDL 3 never ends it is 1 and 2.
    std::size_t storedBefore;
    std::uint64_t limit;
    std::string status;
  } cases[] = {
      {"RETR past its announced size", "RETR", 2, "+OK 1000 octets\r\n", "endless text\r\n..\r\n", 1,
       Pop3ReplyReader::LimitFor(1000),
       "Message 2 of 3 went on past " + std::to_string(Pop3ReplyReader::LimitFor(1000)) +
           " bytes without its end; the check was ended and nothing was deleted on the server"},
      {"a UIDL reply line", "UIDL", 3, "+OK 3 ", "x", 2, Pop3ReplyReader::kMaxLine,
       "The mail server sent a reply line longer than 8192 bytes; the check was ended and nothing was deleted on "
       "the server"},
      {"the greeting", "GREETING", 0, "+OK", "hello ", 0, Pop3ReplyReader::kMaxLine,
       "The mail server sent a reply line longer than 8192 bytes; the check was ended and nothing was deleted on "
       "the server"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserDataDir = orvane::test::MakeTempDir("user") + "/";
    auto messages = Messages(3);
    Pop3TestServer server(messages);
    server.OnReply([&c](const Pop3TestServer::Command& command) {
      return command.Verb == c.verb && command.Number == c.number ? Pop3TestServer::Endless(c.start, c.filler)
                                                                  : Pop3TestServer::Normal();
    });
    UseServer(server);
    ASSERT_TRUE(RunCheck(60000));
    EXPECT_EQ(Status(), c.status);
    auto before = Texts(messages);
    // Keeps the first `storedBefore` texts, so the comparison also fails if any part of the
    // endless reply was stored.
    before.resize(c.storedBefore);
    EXPECT_EQ(StoredTexts(), before);
    EXPECT_TRUE(server.WaitForSessionEnd(0));
    for (const auto& line : server.CommandLines(0)) {
      EXPECT_NE(line.rfind("DELE", 0), 0u) << line;
      // QUIT would tell the server to carry out its deletions, so an ended check has to close
      // without it.
      EXPECT_NE(line, "QUIT");
    }
    EXPECT_EQ(server.Maildrop().size(), 3u);
    // The client read past the limit, and no more than the limit and what one read takes.
    EXPECT_GT(server.EndlessBytesSent(), c.limit);
    EXPECT_LT(f->Transfer.Pop3Replies().BytesFed(), c.limit + 16 * 1024 * 1024);
    // The reason appears in the status line alone; no message box is opened for it.
    EXPECT_TRUE(PromptTexts().empty());
  }
}

}  // namespace

