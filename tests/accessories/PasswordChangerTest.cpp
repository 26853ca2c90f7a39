// The POP3 password changer against a scripted password-change service that plays the replies
// recorded from the real poppassd: whole changes, replies cut anywhere, refusals at each step,
// drops and silence, and the checks made before anything is sent.
#include <gtest/gtest.h>

#include <functional>

#include "accessories/AccessoryFixture.h"
#include "accessories/frmChangePass.h"

using orvane::test::ScriptedServer;
using orvane::test::WaitUntil;
namespace dlg = platform::dialogs;
namespace ui = platform::ui;

namespace {

// Fixture for whole exchanges between the password window and a local scripted server. A test
// first queues what the server sends and expects, then fills the window through Changer, and lets
// ChangeExpecting press the button and wait for the closing message. The window is a single
// instance, so several changes in one test run through the same object.
class PasswordChangerTest : public orvane::test::AccessoryTest {
 protected:
  void SetUp() override {
    AccessoryTest::SetUp();
    replies = RecordedPoppassdReplies();
    // The tests read the map with [], which would quietly add an empty reply for a name that is
    // absent. The count stops the run early if the recording is incomplete.
    ASSERT_EQ(replies.size(), 5u);
  }
  // Fills every box, the confirmation with the same text as the new password, so the result is a
  // valid request that a test can then spoil in one place.
  frmChangePass& Changer(const std::string& user = "bob", const std::string& old = "old-pw",
                         const std::string& fresh = "new-pw") {
    frmChangePass& w = ui::SingleInstance<frmChangePass>();
    w.Show();
    w.txtServer.SetText(ScriptedServer::Host());
    w.txtPort.SetText(std::to_string(server.Port()));
    w.txtUser.SetText(user);
    w.txtOld.SetText(old);
    w.txtNew.SetText(fresh);
    w.txtConfirm.SetText(fresh);
    return w;
  }
  // Presses Change and waits until the exchange has ended with `message`.
  void ChangeExpecting(frmChangePass& w, const std::string& message) {
    // The expected message is queued first, since the box may appear as soon as the button is
    // pressed.
    prompter.ExpectMsgBox(message, dlg::vbOK);
    w.Command1.Press();
    // The exchange goes on after Press returns, and its message box marks the end. A failed ASSERT
    // leaves only this helper, not the calling test.
    ASSERT_TRUE(WaitUntil([&] { return prompter.Remaining() == 0; })) << "no message: " << message;
    // -1 is the idle step; any other value would mean that the window still believes in a running
    // exchange.
    EXPECT_EQ(w.PassStep, -1);
  }
  std::map<std::string, std::string> replies;
  ScriptedServer server;
};

// One way of cutting a reply into pieces. The same four replies are sent in each way, so only the
// cutting differs.
struct CutCase {
  const char* name;
  std::function<void(ScriptedServer&, const std::string&)> send;
};

TEST_F(PasswordChangerTest, APasswordIsChangedHoweverTheRepliesAreCut) {
  const std::vector<CutCase> cuts = {
      {"whole", [](ScriptedServer& s, const std::string& r) { s.Send(r); }},
      {"byte by byte", [](ScriptedServer& s, const std::string& r) { s.SendBytewise(r); }},
      // The CR in the second piece: the first alone sends nothing.
      {"two pieces", [](ScriptedServer& s, const std::string& r) { s.SendSplit(r, {r.size() - 2}); }},
      {"CR and LF apart", [](ScriptedServer& s, const std::string& r) { s.SendSplit(r, {r.size() - 1}); }},
  };
  // The scripts of all connections are queued before the client starts. NextConnection opens a new
  // script, which the first round does not need.
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    const CutCase& c = cuts[i];
    if (i > 0) server.NextConnection();
    c.send(server, replies["greeting"]);
    server.Expect("USER bob\r\n");
    c.send(server, replies["user"]);
    server.Expect("PASS old-pw\r\n");
    c.send(server, replies["pass"]);
    server.Expect("NEWPASS new-pw\r\n");
    c.send(server, replies["newpass"]);
  }
  // One window makes all the changes in turn, so half a line left in its buffer by one exchange
  // would spoil the next.
  frmChangePass& w = Changer();
  for (std::size_t i = 0; i < cuts.size(); ++i) {
    SCOPED_TRACE(cuts[i].name);
    ChangeExpecting(w, "Password Changed Successfully");
    // Waits for the close, so that the bytes compared below are everything this connection ever
    // carried.
    ASSERT_TRUE(server.WaitForClientClose(int(i)));
    EXPECT_TRUE(server.Failures().empty()) << testing::PrintToString(server.Failures());
    // Closed without a QUIT.
    EXPECT_EQ(server.Received(int(i)), "USER bob\r\nPASS old-pw\r\nNEWPASS new-pw\r\n");
  }
}

// A server that sends two lines in one piece: the second answers nothing that was asked, so
// it must not move the exchange on. Each case refuses at a later step; the refusal is what the
// user is told, never a success.
TEST_F(PasswordChangerTest, ASecondLineInOneArrivalIsNoReplyToTheNextCommand) {
  struct Case {
    const char* name;
    std::string sent;  // what the client sends before the refusal
    std::string refusal;
  };
  const std::vector<Case> cases = {
      {"user refused", "USER bob\r\n", "500 Unknown user."},
      {"old password refused", "USER bob\r\nPASS old-pw\r\n", "500 Old password is incorrect."},
      {"new password refused", "USER bob\r\nPASS old-pw\r\nNEWPASS new-pw\r\n", "500 Password too short."},
  };
  // The surplus line begins with 200 on purpose: a client that took it for an answer would see a
  // success and send its next command too early.
  const std::string extra = "200 who are you?\r\n";
  const std::vector<std::string> answers = {replies["user"], replies["pass"]};
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i > 0) server.NextConnection();
    server.Send("200 hello\r\n" + extra).ExpectLine();
    // Case i gets i good answers before its refusal. For i = 1 these are the greeting, then the
    // answer to USER, and the refusal meets PASS. Each good answer drags the surplus line behind
    // it.
    for (std::size_t step = 0; step < i; ++step) server.Send(answers[step] + extra).ExpectLine();
    server.Send(cases[i].refusal + "\r\n" + extra);
  }
  frmChangePass& w = Changer();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ChangeExpecting(w, "ERROR, server said: " + cases[i].refusal);
    ASSERT_TRUE(server.WaitForConnections(int(i) + 1));
    // The message can appear before the server has read the last command, so the bytes are waited
    // for.
    EXPECT_TRUE(WaitUntil([&] { return server.Received(int(i)) == cases[i].sent; }, 2000)) << server.Received(int(i));
    EXPECT_EQ(server.Received(int(i)), cases[i].sent);
  }
}

TEST_F(PasswordChangerTest, EmptyPasswordsAreSentAsTheyAre) {
  // An empty password still sends its command with the blank after the word, "PASS " and "NEWPASS
  // ", so the server gets a complete line and decides for itself.
  server.Send(replies["greeting"]).Expect("USER bob\r\n").Send(replies["user"]).Expect("PASS \r\n")
      .Send(replies["pass"]).Expect("NEWPASS \r\n").Send(replies["newpass"]);
  frmChangePass& w = Changer("bob", "", "");
  ChangeExpecting(w, "Password Changed Successfully");
  EXPECT_TRUE(server.Failures().empty());
}

// A scripted failure with the message the user must see and the exact bytes the client may have
// sent by then. The map is passed without const because [] needs it.
struct FaultCase {
  const char* name;
  std::function<void(ScriptedServer&, std::map<std::string, std::string>&)> script;
  std::string message;
  std::string sent;
};

TEST_F(PasswordChangerTest, ARefusalOrABreakEndsTheExchangeAndTheNextChangeStartsClean) {
  const std::string closed = "ERROR, the server closed the connection before the password was changed.";
  // The rows break the exchange at different points, from before the greeting to the answer to
  // NEWPASS. In the third row the server repeats the new password, and the message must show ***
  // in its place. The endless line has 3004 characters and no line end, so it has to be stopped by
  // its length, as it never becomes a complete reply.
  const std::vector<FaultCase> cases = {
      {"greeting not 200", [](ScriptedServer& s, auto&) { s.Send("421 Too busy\r\n"); },
       "ERROR, server said: 421 Too busy", ""},
      {"wrong old password", [](ScriptedServer& s, auto& r) {
         s.Send(r["greeting"]).ExpectLine().Send(r["user"]).ExpectLine().SendBytewise(r["wrong-pass"]);
       }, "ERROR, server said: 500 Old password is incorrect.", "USER bob\r\nPASS old-pw\r\n"},
      {"new password refused", [](ScriptedServer& s, auto& r) {
         s.Send(r["greeting"]).ExpectLine().Send(r["user"]).ExpectLine().Send(r["pass"]).ExpectLine()
             .Send("500 Password too short, new-pw is no good.\r\n");
       }, "ERROR, server said: 500 Password too short, *** is no good.",
       "USER bob\r\nPASS old-pw\r\nNEWPASS new-pw\r\n"},
      {"refused user", [](ScriptedServer& s, auto& r) {
         s.Send(r["greeting"]).ExpectLine().Send("500 Unknown user\r\n");
       }, "ERROR, server said: 500 Unknown user", "USER bob\r\n"},
      {"closed after the greeting", [](ScriptedServer& s, auto& r) { s.Send(r["greeting"]).ExpectLine().Close(); },
       closed, "USER bob\r\n"},
      {"closed before the greeting", [](ScriptedServer& s, auto&) { s.Close(); }, closed, ""},
      {"reset", [](ScriptedServer& s, auto& r) { s.Send(r["greeting"]).ExpectLine().Reset(); },
       "ERROR, Winsock Error: ", "USER bob\r\n"},
      {"endless line", [](ScriptedServer& s, auto&) { s.Send("200 " + std::string(3000, 'x')); },
       "ERROR, the server's reply is too long.", ""},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i > 0) server.NextConnection();
    cases[i].script(server, replies);
  }
  frmChangePass& w = Changer();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const FaultCase& c = cases[i];
    SCOPED_TRACE(c.name);
    if (std::string(c.name) == "reset") {
      // The description depends on the system; only the beginning is the program's.
      prompter.ExpectMsgBox(dlg::vbOK);
      w.Command1.Press();
      ASSERT_TRUE(WaitUntil([&] { return prompter.Remaining() == 0; }));
      // rfind with position 0 can match only at the start, so this tests the beginning of the
      // text.
      EXPECT_EQ(prompter.Prompts().back().Text.rfind(c.message, 0), 0u) << prompter.Prompts().back().Text;
    } else {
      ChangeExpecting(w, c.message);
    }
    ASSERT_TRUE(server.WaitForConnections(int(i) + 1));
    EXPECT_TRUE(WaitUntil([&] { return server.Received(int(i)) == c.sent; }, 2000)) << server.Received(int(i));
    // The window must close its own socket after every kind of ending, or the next change could
    // not connect from the start.
    EXPECT_EQ(w.sckPass.State(), platform::net::WinsockState::Closed);
    // Nothing more goes out on a connection that ended.
    EXPECT_EQ(server.Received(int(i)), c.sent);
  }
  // After every refusal a fresh Change runs from the greeting.
  server.NextConnection();
  server.Send(replies["greeting"]).Expect("USER bob\r\n").Send(replies["user"]).Expect("PASS old-pw\r\n")
      .Send(replies["pass"]).Expect("NEWPASS new-pw\r\n").Send(replies["newpass"]);
  ChangeExpecting(w, "Password Changed Successfully");
  // Looks through the messages of the whole test, including the refusal in which the server
  // repeated the new password.
  for (const auto& p : prompter.Prompts()) {
    EXPECT_EQ(p.Text.find("old-pw"), std::string::npos) << p.Text;
    EXPECT_EQ(p.Text.find("new-pw"), std::string::npos) << p.Text;
  }
}

// Drives the time limit with the test clock and calls the timer handler directly, so the test need
// not wait for the real time to pass.
TEST_F(PasswordChangerTest, ASilentServerEndsTheExchangeAfterItsTimeLimit) {
  server.Send(replies["greeting"]).ExpectLine().Stall();
  frmChangePass& w = Changer();
  w.Command1.Press();
  // The clock may be moved only after USER has gone out, because the silence to be measured is the
  // one that follows it.
  ASSERT_TRUE(server.WaitForReceived("USER bob\r\n"));
  clock->Advance(std::chrono::milliseconds(frmChangePass::kSilenceMilliseconds - 1000));
  w.tmrPass_Timer();
  // One second short of the limit the exchange must still be alive, at step 1, waiting for the
  // answer to USER.
  EXPECT_EQ(w.PassStep, 1);
  clock->Advance(std::chrono::milliseconds(1000));
  prompter.ExpectMsgBox("ERROR, the server did not answer for 30 seconds; the connection was closed.", dlg::vbOK);
  // The limit is now reached exactly, and that is enough to end the exchange.
  w.tmrPass_Timer();
  EXPECT_EQ(w.PassStep, -1);
  EXPECT_TRUE(server.WaitForClientClose());
}

TEST_F(PasswordChangerTest, NothingIsSentForBoxesThatCannotMakeAnExchange) {
  struct Case {
    std::function<void(frmChangePass&)> arrange;
    std::string message;
  };
  // Each row spoils one entry. A server of blanks counts as empty, and 0 and 65536 lie just
  // outside the port range. A line break in the user name would end the USER line and turn the
  // rest into a command of its own. The string with the NUL needs its length, or it would stop at
  // "a". The last row changes the confirmation as well, so that the mismatch message cannot apply.
  const std::vector<Case> cases = {
      {[](frmChangePass& w) { w.txtServer.SetText("  "); }, "Please enter the server, the port and the user name."},
      {[](frmChangePass& w) { w.txtUser.SetText(""); }, "Please enter the server, the port and the user name."},
      {[](frmChangePass& w) { w.txtPort.SetText(""); }, "Please enter the server, the port and the user name."},
      {[](frmChangePass& w) { w.txtConfirm.SetText("other"); }, "Passwords do not match."},
      {[](frmChangePass& w) { w.txtPort.SetText("0"); }, "The port must be a whole number from 1 to 65535."},
      {[](frmChangePass& w) { w.txtPort.SetText("65536"); }, "The port must be a whole number from 1 to 65535."},
      {[](frmChangePass& w) { w.txtPort.SetText("1o6"); }, "The port must be a whole number from 1 to 65535."},
      {[](frmChangePass& w) { w.txtUser.SetText("bob\r\nNEWPASS evil"); },
       "The user name and the passwords cannot hold line breaks or NUL characters."},
      {[](frmChangePass& w) { w.txtOld.SetText(std::string("a\0b", 3)); },
       "The user name and the passwords cannot hold line breaks or NUL characters."},
      {[](frmChangePass& w) {
         w.txtNew.SetText("x\ny");
         w.txtConfirm.SetText("x\ny");
       }, "The user name and the passwords cannot hold line breaks or NUL characters."},
  };
  for (const Case& c : cases) {
    // Refills all boxes and so undoes what the previous row spoiled.
    frmChangePass& w = Changer();
    c.arrange(w);
    prompter.ExpectMsgBox(c.message, dlg::vbOK);
    w.Command1.Press();
    // No waiting here: these checks are made inside Press, so the message has been shown when it
    // returns.
    EXPECT_EQ(prompter.Remaining(), 0u) << c.message;
    EXPECT_EQ(w.PassStep, -1);
  }
  // The condition is never true, so this just lets 100 ms pass in which a connection started by
  // mistake would arrive and be counted.
  WaitUntil([] { return false; }, 100);
  EXPECT_EQ(server.ConnectionCount(), 0);
}

TEST_F(PasswordChangerTest, TheMainWindowGivesTheAccountsHostAloneAndItsUser) {
  struct Case { const char* serverText; const char* host; };
  // The host is the part before the first comma, without blanks and without a port:
  // "pop.example.com:995, smtp.example.com:25" gives "pop.example.com". "::1" must stay whole,
  // since its colons do not introduce a port.
  const std::vector<Case> cases = {
      {"pop.example.com", "pop.example.com"},
      {"pop.example.com:995, smtp.example.com:25", "pop.example.com"},
      {" pop.example.com , smtp.example.com", "pop.example.com"},
      {"::1", "::1"},
  };
  StoreAccounts({"Outbox", "Home"});
  frmMain& f = Main();
  for (const Case& c : cases) {
    f.Text2.SetText(c.serverText);
    f.txtUser.SetText("carol");
    frmChangePass& w = ui::SingleInstance<frmChangePass>();
    // Filled before the command, to show that the command sets server, port and user and touches
    // no password.
    w.txtOld.SetText("kept");
    f.mnuCPass_Click();
    EXPECT_EQ(w.txtServer.Text(), c.host) << c.serverText;
    // The port is 106 even where the account names 995, since that one belongs to the mail service
    // and not to the password service.
    EXPECT_EQ(w.txtPort.Text(), "106");
    EXPECT_EQ(w.txtUser.Text(), "carol");
    EXPECT_EQ(w.txtOld.Text(), "kept");  // the same window, its other boxes as they were
    EXPECT_TRUE(w.Visible());
  }
}

}  // namespace
