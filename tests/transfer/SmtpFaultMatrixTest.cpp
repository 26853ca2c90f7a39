// Every step of an SMTP exchange made to fail: the server drops the connection, refuses, or goes
// silent at each step in turn, for three queued messages. After each: no message went out twice,
// every message the server did not take waits "Q" in the Outbox (and nowhere in memory only),
// and Send Queued, with or without a quit and restart in between, sends exactly those.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <set>

#include "SmtpTestSupport.h"

using namespace std::chrono_literals;
using orvane::test::BodyOf;
using orvane::test::SmtpTestServer;
using orvane::test::WaitUntil;
namespace dialogs = platform::dialogs;

namespace {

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

struct Step {
  std::string verb;
  int transaction;
  int occurrence;
  Fault fault;
  bool restart;  // the program quits and starts again before Send Queued
  std::string box;  // what the refusal box says before the reply
};

std::string StepName(const Step& s) {
  return s.verb + std::to_string(s.transaction) + (s.occurrence ? "_" + std::to_string(s.occurrence) : "") + "_" +
         FaultName(s.fault) + (s.restart ? "_Restart" : "");
}

void PrintTo(const Step& s, std::ostream* out) { *out << StepName(s); }

// Message 2 has two recipients.
const std::vector<orvane::test::Outgoing> kMessages = {
    {"ann@example.org", "first", "one\r\n"},
    {"bob@example.org, carol@example.org", "second", "two\r\n.\r\n"},
    {"dan@example.org", "third", "three\r\n"},
};

std::vector<Step> AllSteps() {
  struct Point {
    std::string verb;
    int transaction, occurrence;
    std::string box;
  };
  std::vector<Point> points = {{"GREETING", 0, 0, "30Error: Server said "}, {"HELO", 0, 0, "31 Error: Server said "}};
  for (int k = 1; k <= 3; ++k) {
    points.push_back({"RSET", k, 0, "32Error: Server said "});
    points.push_back({"MAIL", k, 0, "33Error: Server said "});
    if (k == 2) points.push_back({"RCPT", k, 0, "33Error: Server said "});
    points.push_back({"RCPT", k, k == 2 ? 1 : 0, "34Error: Server said "});
    points.push_back({"DATA", k, 0, "35Error: Server said "});
    points.push_back({"END", k, 0, k < 3 ? "31 Error: Server said " : "Error: Server said "});
  }
  points.push_back({"QUIT", 3, 0, ""});
  std::vector<Step> steps;
  for (bool restart : {false, true})
    for (const auto& p : points) {
      for (Fault fault : {Fault::Drop, Fault::Error, Fault::Stall})
        steps.push_back({p.verb, p.transaction, p.occurrence, fault, restart, p.box});
      if (p.verb == "DATA") steps.push_back({p.verb, p.transaction, p.occurrence, Fault::DropInside, restart, p.box});
    }
  return steps;
}

class SmtpFaultMatrixTest : public orvane::test::SmtpTest, public ::testing::WithParamInterface<Step> {
 protected:
  void SetUp() override {
    SmtpTest::SetUp();
    clock = std::make_unique<platform::clock::TestClock>(*platform::clock::DateTime::FromParts(2026, 3, 1, 9, 0, 0));
  }
  void TearDown() override {
    SmtpTest::TearDown();
    clock.reset();
  }
  std::unique_ptr<platform::clock::TestClock> clock;
};

bool Matches(const SmtpTestServer::Command& c, const Step& s) {
  return c.Session == 0 && c.Verb == s.verb && c.Transaction == s.transaction && c.Occurrence == s.occurrence;
}

TEST_P(SmtpFaultMatrixTest, EveryMessageGoesOutExactlyOnce) {
  const Step step = GetParam();
  SmtpTestServer server;
  server.OnReply([&](const SmtpTestServer::Command& c) {
    if (!Matches(c, step)) return SmtpTestServer::Normal();
    switch (step.fault) {
      case Fault::Drop: return SmtpTestServer::Drop();
      case Fault::DropInside: return SmtpTestServer::DropInside();
      case Fault::Error: return SmtpTestServer::Error();
      case Fault::Stall: return SmtpTestServer::Stall();
    }
    return SmtpTestServer::Normal();
  });
  UseSmtpServer(server);
  for (const auto& m : kMessages) StoreOutboxCopy(m, "Q");
  const bool boxed = step.fault == Fault::Error && !step.box.empty();
  if (boxed) prompter.ExpectMsgBox(step.box + "550 fault injected", dialogs::vbOK);

  PressSendQueued();
  if (step.fault == Fault::Stall) {
    ASSERT_TRUE(WaitUntil([&] {
      for (const auto& c : server.Commands())
        if (Matches(c, step)) return true;
      return false;
    }));
    WaitUntil([] { return false; }, 20);
    clock->Advance(119s);
    f->Transfer.CheckForStall();
    EXPECT_TRUE(Running());
    clock->Advance(2s);
    f->Transfer.CheckForStall();
  }
  ASSERT_TRUE(WaitForEnd());
  orvane::test::ExpectAllPromptsAnswered(prompter);
  EXPECT_EQ(f->Winsock1.State(), platform::net::WinsockState::Closed);
  if (step.fault == Fault::Stall)
    EXPECT_EQ(Status(), "The mail server did not answer for 2 minutes; the connection was closed");
  else if ((step.fault == Fault::Drop || step.fault == Fault::DropInside) && step.verb != "QUIT")
    EXPECT_EQ(Status(), "The mail server closed the connection");
  if (step.verb != "QUIT") EXPECT_EQ(SendResult, 2);

  // ---- what became of each message
  std::multiset<std::string> delivered;
  for (const auto& d : server.Deliveries()) delivered.insert(BodyOf(d.Data));
  const auto ids = OutboxStoreIds();
  auto letters = OutboxStatuses();
  ASSERT_EQ(ids.size(), kMessages.size());
  for (std::size_t i = 0; i < kMessages.size(); ++i) {
    const std::size_t sent = delivered.count(kMessages[i].Body);
    EXPECT_LE(sent, 1u) << "message " << i << " went out twice";
    // Not sent: "Q" in the Outbox, whether or not its record is queued in memory too.
    EXPECT_EQ(int(sent) + int(letters[i] == "Q"), 1) << "message " << i << " (" << letters[i] << ")";
    if (IsQueued(ids[i])) {
      EXPECT_EQ(letters[i], "Q") << "message " << i << " queued in memory only";
    }
  }

  if (step.restart) {
    // Quit: nothing may rest on the queue in memory alone.
    KeepUnsentMessages();
    EXPECT_EQ(SendQueue, "");
    ResetSendQueueState();
    letters = OutboxStatuses();
    for (std::size_t i = 0; i < kMessages.size(); ++i)
      EXPECT_EQ(delivered.count(kMessages[i].Body) + std::size_t(letters[i] == "Q"), 1u) << "message " << i;
  }

  // ---- Send Queued without faults sends exactly what is missing
  server.OnReply(nullptr);
  PressSendQueued();
  ASSERT_TRUE(WaitForEnd());
  std::multiset<std::string> all;
  for (const auto& d : server.Deliveries()) all.insert(BodyOf(d.Data));
  std::multiset<std::string> expected;
  for (const auto& m : kMessages) expected.insert(m.Body);
  EXPECT_EQ(all, expected);
  EXPECT_EQ(SendQueue, "");
  for (const auto& letter : OutboxStatuses()) EXPECT_NE(letter, "Q");
  EXPECT_EQ(SendResult, 1);
}

INSTANTIATE_TEST_SUITE_P(EveryStep, SmtpFaultMatrixTest, ::testing::ValuesIn(AllSteps()),
                         [](const ::testing::TestParamInfo<Step>& info) { return StepName(info.param); });

}  // namespace
