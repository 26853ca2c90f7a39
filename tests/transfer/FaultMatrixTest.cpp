// Every step of a POP3 check made to fail: the server drops the connection, refuses, or goes
// silent at each step in turn; replies come split at every byte; a message cannot be stored.
// After each: what is stored (byte for byte), what was deleted on the server (only what is
// stored), what the user saw, and that the next check fetches exactly what is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <set>

#include "TransferTestSupport.h"
#include "platform/clock/Clock.h"
#include "platform/files/Files.h"

using namespace std::chrono_literals;
using orvane::test::Messages;
using orvane::test::Pop3TestServer;
using orvane::test::WaitUntil;
namespace dialogs = platform::dialogs;

namespace {

// DropInside differs from Drop in that part of the reply has already arrived when the connection
// goes, so a half-received message must not be taken for a whole one.
enum class Fault { Drop, DropInside, Error, Stall };

const char* FaultName(Fault f) {
  switch (f) {
    case Fault::Drop: return "Drop";
    case Fault::DropInside: return "DropInside";
    case Fault::Error: return "Error";
    case Fault::Stall: return "Stall";
  }
  return "";
}

// One place in the session and what goes wrong there. `number` is the message number of the
// command, or 0 for a command that has none.
struct Step {
  std::string verb;
  int number;
  Fault fault;
};

// Gives names such as "RETR2_DropInside" or "QUIT_Drop". googletest takes only letters, digits and
// underscores in a test name, and each name must be different.
std::string StepName(const Step& s) {
  return s.verb + (s.number ? std::to_string(s.number) : std::string()) + "_" + FaultName(s.fault);
}

// googletest finds this function through the type and uses it to print the parameter of a failed
// test; otherwise it would print the raw bytes of the struct.
void PrintTo(const Step& s, std::ostream* out) { *out << StepName(s); }

std::vector<Step> AllSteps() {
  std::vector<Step> steps;
  // The points follow the order of a session: each message's unique id and then its text, and the
  // deletions only after the last text. Fourteen points with three faults each, and DropInside for
  // the three RETR steps, make 45 tests.
  const std::vector<std::pair<std::string, int>> points = {
      {"GREETING", 0}, {"USER", 0}, {"PASS", 0}, {"STAT", 0}, {"UIDL", 1}, {"RETR", 1}, {"UIDL", 2},
      {"RETR", 2},     {"UIDL", 3}, {"RETR", 3}, {"DELE", 1}, {"DELE", 2}, {"DELE", 3}, {"QUIT", 0}};
  for (const auto& [verb, number] : points) {
    for (Fault fault : {Fault::Drop, Fault::Error, Fault::Stall}) steps.push_back({verb, number, fault});
    if (verb == "RETR") steps.push_back({verb, number, Fault::DropInside});
  }
  return steps;
}

class FaultMatrixTest : public orvane::test::TransferTest, public ::testing::WithParamInterface<Step> {
 protected:
  void SetUp() override {
    TransferTest::SetUp();
    // Time stands still on this clock until a test moves it, so a stall of two minutes can be
    // played without waiting for it.
    clock = std::make_unique<platform::clock::TestClock>(*platform::clock::DateTime::FromParts(2026, 3, 1, 9, 0, 0));
  }
  void TearDown() override {
    // The clock goes last, so that whatever the base class takes down can still ask it for the
    // time.
    TransferTest::TearDown();
    clock.reset();
  }
  std::unique_ptr<platform::clock::TestClock> clock;
};

// The check with the fault: returns once it has ended.
void RunFaultyCheck(frmMain& f, Pop3TestServer& server, const Step& step,
                    platform::clock::TestClock& clock) {
  f.cmdCheckMail_Click();
  if (step.fault == Fault::Stall) {
    // The server goes silent; two minutes later the watchdog ends the check.
    ASSERT_TRUE(WaitUntil([&] {
      // The clock may move only once the server has received the command that it leaves
      // unanswered; moved earlier, the silence would be measured from another step.
      for (const auto& c : server.Commands())
        if (c.Verb == step.verb && c.Number == step.number) return true;
      return false;
    }));
    // The condition is never true, so this only lets events run for a moment and its result
    // doesn't matter. Bytes still on their way from the step before are taken in before the
    // silence is measured.
    WaitUntil([] { return false; }, 30);
    f.Transfer.CheckForStall();
    EXPECT_EQ(f.cmdCheckMail.Caption(), "&Cancel");  // not yet
    // 119 seconds are still within the two minutes, so the check must go on. The two seconds added
    // below make 121, and the next call has to end it.
    clock.Advance(119s);
    f.Transfer.CheckForStall();
    EXPECT_EQ(f.cmdCheckMail.Caption(), "&Cancel");
    clock.Advance(2s);
    f.Transfer.CheckForStall();
  }
  ASSERT_TRUE(WaitUntil([&] { return f.cmdCheckMail.Caption() == "&Check Mail"; }, 15000));
}

TEST_P(FaultMatrixTest, NothingIsLostAndTheNextCheckFetchesWhatIsMissing) {
  const Step step = GetParam();
  const auto messages = Messages(3);
  Pop3TestServer server(messages);
  std::vector<std::string> deletedUnstored;
  server.OnReply([&](const Pop3TestServer::Command& c) {
    // This test covers both checks, since it stands before the session is looked at. The server
    // calls here before it answers, so the mailbox is read at the moment the deletion is asked
    // for. Message numbers start at 1, the vector at 0.
    if (c.Verb == "DELE" && c.Number >= 1 && c.Number <= 3) {
      // Nothing is deleted that is not in the mailbox.
      auto texts = StoredTexts();
      if (std::find(texts.begin(), texts.end(), messages[std::size_t(c.Number) - 1].Text) == texts.end())
        deletedUnstored.push_back(c.Line);
    }
    // The fault hits only the first session, which has number 0. The second check meets a server
    // that answers normally.
    if (c.Session != 0 || c.Verb != step.verb || c.Number != step.number) return Pop3TestServer::Normal();
    switch (step.fault) {
      case Fault::Drop: return Pop3TestServer::Drop();
      case Fault::DropInside: return Pop3TestServer::DropInside();
      case Fault::Error: return Pop3TestServer::Error();
      case Fault::Stall: return Pop3TestServer::Stall();
    }
    return Pop3TestServer::Normal();
  });
  UseServer(server);

  // What the user is told in a box.
  const std::map<std::string, int> refusedInState = {{"GREETING", 1}, {"USER", 2}, {"PASS", 3}, {"STAT", 4}};
  // A refusal at one of these four steps ends the check with a box, and the number in its text
  // comes from the table: a refused PASS reads "Error: Server said  3 -ERR fault injected". For a
  // refused UIDL, DELE or QUIT no box is expected.
  if (step.fault == Fault::Error && refusedInState.count(step.verb))
    prompter.ExpectMsgBox("Error: Server said  " + std::to_string(refusedInState.at(step.verb)) + " -ERR fault injected",
                          dialogs::vbOK);
  // A refused RETR costs only that one message: the check goes on with the others and reports the
  // number left behind at its end.
  if (step.fault == Fault::Error && step.verb == "RETR")
    prompter.ExpectMsgBox(
        "The server did not send 1 message(s) (it said \"-ERR fault injected\"). They were left on the server.",
        dialogs::vbOK);

  RunFaultyCheck(*f, server, step, *clock);
  orvane::test::ExpectAllPromptsAnswered(prompter);

  // ---- after the faulty check
  EXPECT_TRUE(deletedUnstored.empty()) << deletedUnstored.front();
  auto stored = StoredTexts();
  auto uidls = StoredUidls();
  // Three texts that all differ make a set of three; a set smaller than the list means that one of
  // them is there twice.
  std::set<std::string> distinct(stored.begin(), stored.end());
  EXPECT_EQ(distinct.size(), stored.size()) << "a message was stored twice";
  for (std::size_t i = 0; i < stored.size(); ++i) {
    auto it = std::find_if(messages.begin(), messages.end(), [&](const auto& m) { return m.Text == stored[i]; });
    ASSERT_NE(it, messages.end()) << "stored text is no server message: " << stored[i];
    // Only a UIDL refusal leaves a message without its unique id.
    if (!(step.fault == Fault::Error && step.verb == "UIDL")) EXPECT_EQ(uidls[i], it->Uid);
  }
  // The other direction of the test in the reply handler: it starts from what the server really
  // removed, not from the commands it was sent.
  for (const auto& uid : server.DeletedUids())
    EXPECT_NE(std::find_if(messages.begin(), messages.end(),
                           [&](const auto& m) { return m.Uid == uid && distinct.count(m.Text); }),
              messages.end())
        << uid << " was deleted but not stored";
  // What the status says.
  const bool afterQuit = step.verb == "QUIT";
  // Only the faults with a fixed status text are compared. After QUIT a dropped connection is no
  // longer reported as one, and a refused UIDL, RETR, DELE or QUIT is not tested here.
  if (step.fault == Fault::Stall)
    EXPECT_EQ(Status(), "The mail server did not answer for 2 minutes; the connection was closed");
  else if ((step.fault == Fault::Drop || step.fault == Fault::DropInside) && !afterQuit)
    EXPECT_EQ(Status(), "The mail server closed the connection");
  else if (step.fault == Fault::Error && refusedInState.count(step.verb))
    EXPECT_EQ(Status(), "Error: Server said  " + std::to_string(refusedInState.at(step.verb)) + " -ERR fault injected");
  // The idle count is back at zero and the socket is closed, whichever way the check ended, so
  // that the next one can start from a clean state.
  EXPECT_EQ(f->IdleMinutes, 0);
  EXPECT_EQ(f->Winsock1.State(), platform::net::WinsockState::Closed);

  // ---- the next check, without faults, fetches exactly what is missing
  std::set<std::string> storedUids(uidls.begin(), uidls.end());
  std::vector<std::string> expectedRetr;
  // The server numbers what it still holds from 1 again, so the expected commands come from its
  // present maildrop. If message 1 is stored and nothing was deleted, they are "RETR 2" and "RETR
  // 3"; if all are stored, the list is empty.
  for (std::size_t n = 0; n < server.Maildrop().size(); ++n)
    if (!storedUids.count(server.Maildrop()[n].Uid)) expectedRetr.push_back("RETR " + std::to_string(n + 1));
  // Sessions are numbered from 0, so the count so far is the number of the session that the next
  // check opens.
  const int session = server.Sessions();
  ASSERT_TRUE(RunCheck());
  std::vector<std::string> retr;
  for (const auto& line : server.CommandLines(session))
    if (line.rfind("RETR", 0) == 0) retr.push_back(line);
  EXPECT_EQ(retr, expectedRetr);
  EXPECT_TRUE(deletedUnstored.empty());
  // Every message is in the mailbox now, once.
  auto finalTexts = StoredTexts();
  // A message missed at first is stored after later ones, so the order in the mailbox may differ
  // from the server's.
  std::sort(finalTexts.begin(), finalTexts.end());
  std::vector<std::string> all;
  for (const auto& m : messages) all.push_back(m.Text);
  std::sort(all.begin(), all.end());
  EXPECT_EQ(finalTexts, all);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, FaultMatrixTest, ::testing::ValuesIn(AllSteps()),
                         [](const ::testing::TestParamInfo<Step>& info) { return StepName(info.param); });

class SplitRepliesTest : public orvane::test::TransferTest {};

TEST_F(SplitRepliesTest, EveryReplyOneByteAtATime) {
  auto messages = Messages(2);
  // A first line with only a dot looks most like the end of the reply when its bytes come one at a
  // time, so the reader has to wait for the whole line before it decides.
  messages[1].Text = orvane::test::MessageText("dots", ".\r\n..x\r\n");
  Pop3TestServer server(messages);
  server.SendBytewise();
  UseServer(server);
  ASSERT_TRUE(RunCheck(60000));
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{messages[0].Text, messages[1].Text}));
  // The whole list is compared, so a command sent twice or before its turn fails the test, even if
  // the mail arrives whole.
  EXPECT_EQ(server.CommandLines(0),
            (std::vector<std::string>{"USER bob", "PASS secret", "STAT", "UIDL 1", "RETR 1", "UIDL 2", "RETR 2",
                                      "DELE 1", "DELE 2", "QUIT"}));
  EXPECT_TRUE(server.Maildrop().empty());
}

TEST_F(SplitRepliesTest, EveryReplyCutAtEachByteInTurn) {
  // Cuts inside "+OK", inside the line end, and right before the end of a message's text.
  for (std::size_t cut = 1; cut <= 24; ++cut) {
    SCOPED_TRACE("cut at " + std::to_string(cut));
    // Each round has a data folder of its own. The message is the same in every round, and with
    // the old folder it would count as already stored and not be fetched.
    UserDataDir = orvane::test::MakeTempDir("user") + "/";
    auto messages = Messages(1);
    Pop3TestServer server(messages);
    server.SetPieces([cut](const std::string& reply) {
      // One cut counts from the start and one from the end, at most five bytes back, which is just
      // before "\r\n.\r\n". With a cut of 3, a reply of 100 bytes is cut at 3 and 97. A cut of 24
      // in a reply of 20 bytes gives 24 and 15, hence the sorting.
      std::vector<std::size_t> at{cut};
      if (reply.size() > 5) at.push_back(reply.size() - std::min<std::size_t>(cut, 5));
      std::sort(at.begin(), at.end());
      return at;
    });
    UseServer(server);
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(StoredTexts(), std::vector<std::string>{messages[0].Text});
    EXPECT_TRUE(server.Maildrop().empty());
    EXPECT_EQ(Status(), "Task Completed");
  }
}

TEST_F(SplitRepliesTest, ARetrReplyEndingRightAtAPieceBoundaryOrAfterItsTerminatorWaits) {
  // The terminator itself split in every way.
  const std::string text = orvane::test::MessageText("t", "line\r\n");
  for (std::size_t back = 1; back <= 5; ++back) {
    SCOPED_TRACE(back);
    UserDataDir = orvane::test::MakeTempDir("user") + "/";
    Pop3TestServer server({{"t", text}});
    server.SetPieces([back](const std::string& reply) {
      // With `back` at 2 the first piece ends in "\r\n." and the second is "\r\n". Replies no
      // longer than `back` go out in one piece.
      return reply.size() > back ? std::vector<std::size_t>{reply.size() - back} : std::vector<std::size_t>{};
    });
    UseServer(server);
    ASSERT_TRUE(RunCheck());
    EXPECT_EQ(StoredTexts(), std::vector<std::string>{text});
  }
}

class StoreFailureTest : public orvane::test::TransferTest {};

TEST_F(StoreFailureTest, AStoreFailureAtTheSecondOfThreeStopsEveryDeletion) {
  const auto messages = Messages(3);
  Pop3TestServer server(messages);
  const std::string index = MailboxFilePath(1, 1);
  std::string saved;
  server.OnReply([&](const Pop3TestServer::Command& c) {
    if (c.Session != 0) return Pop3TestServer::Normal();
    // While message 2 is stored, the index cannot be written (as on a full disk).
    if (c.Verb == "RETR" && c.Number == 2) {
      // A folder with the index's name makes every attempt to write the file fail. The old bytes
      // are kept first, because message 1 is already listed in them.
      saved = orvane::test::ReadFileBytes(index);
      EXPECT_TRUE(platform::files::DeleteFile(index));
      EXPECT_TRUE(platform::files::CreateFolder(index));
    }
    // The client asks for the third unique id only after it has dealt with message 2, so the index
    // comes back between the two stores and message 3 can be stored.
    if (c.Verb == "UIDL" && c.Number == 3) {
      EXPECT_TRUE(platform::files::RemoveFolderTree(index));
      orvane::test::WriteFileBytes(index, saved);
    }
    return Pop3TestServer::Normal();
  });
  UseServer(server);
  prompter.ExpectMsgBox(
      "Some messages could not be stored in the mailbox (the disk may be full, or the mail folder cannot be "
      "written). Nothing was deleted on the server; the next check fetches them again.",
      dialogs::vbOK);
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(StoredTexts(), (std::vector<std::string>{messages[0].Text, messages[2].Text}));
  auto lines = server.CommandLines(0);
  // Messages 1 and 3 were stored, yet they are not deleted either: one failed store holds back
  // every deletion of the check.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(), [](const std::string& l) { return l.rfind("DELE", 0) == 0; }), 0);
  EXPECT_EQ(server.Maildrop().size(), 3u);
  // The text of the failed message did not stay behind in the mailbox file.
  std::string box = orvane::test::ReadFileBytes(MailboxFilePath(1, 2));
  EXPECT_EQ(box.find("Subject: message 2"), std::string::npos);
  // The next check fetches exactly the missing one.
  ASSERT_TRUE(RunCheck());
  std::vector<std::string> retr;
  for (const auto& line : server.CommandLines(1))
    if (line.rfind("RETR", 0) == 0) retr.push_back(line);
  // Messages 1 and 3 are still on the server, but their unique ids are in the mailbox, so they are
  // not fetched again.
  EXPECT_EQ(retr, std::vector<std::string>{"RETR 2"});
  auto texts = StoredTexts();
  // Message 2 was stored last, behind message 3, so the texts are sorted before they are compared.
  std::sort(texts.begin(), texts.end());
  EXPECT_EQ(texts, (std::vector<std::string>{messages[0].Text, messages[1].Text, messages[2].Text}));
}

}  // namespace
