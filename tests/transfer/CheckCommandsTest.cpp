// Check Mail (cancel, the address forms, the plug-in path), Check All Accounts, and the socket's
// Close and Error handlers, which end every exchange.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <chrono>
#include <memory>

#include <QTimer>

#include "TransferTestSupport.h"
#include "support/app/LockHolder.h"
#include "core/StringTable.h"
#include "mainwindow/BuildConfig.h"
#include "platform/clock/Clock.h"
#include "platform/loop/DoEvents.h"
#include "platform/net/SocketErrors.h"
#include "platform/plugins/Plugins.h"
#include "platform/ui/Keys.h"
#include "support/app/LibraryWriter.h"
#include "transfer/SendQueue.h"

using namespace std::chrono_literals;
using orvane::test::MessageText;
using orvane::test::Messages;
using orvane::test::Pop3TestServer;
using orvane::test::ScriptedServer;
using orvane::test::WaitUntil;
namespace dialogs = platform::dialogs;

namespace {

// Fixture for the commands that start a mail check, run against loopback servers. A test fills
// Text2, txtUser and txtPass, clicks, and then lets the event loop turn with WaitUntil or
// RunCheck, since a socket check goes on after the click has returned. Results are read from the
// button caption, the status line, the protocol globals, the server's record of commands and the
// stored mailbox.
class CheckCommandsTest : public orvane::test::TransferTest {
 protected:
  // The plug-in classes and folders are globals that outlive the fixture, so they are put back
  // here for the derived plug-in tests too. Otherwise a later test would still find the recorder
  // plug-in.
  void TearDown() override {
    TransferTest::TearDown();
    CheckPluginClasses.clear();
    platform::plugins::SetPluginFolders(platform::plugins::DefaultPluginFolders());
  }
  // A loopback port with nothing listening on it.
  static std::uint16_t UnusedPort() {
    ScriptedServer probe;
    std::uint16_t port = probe.Port();
    // The number comes from a port that was really opened, so it is valid on this machine, and
    // once the probe stops accepting, a connection to it is refused.
    probe.StopAccepting();
    return port;
  }
  // Accounts 1 .. n with addresses; the test stands in for the account loader, which fills the
  // fields from the settings when an account is selected.
  void Accounts(const std::vector<std::string>& addresses) {
    f->List1.Clear();
    // The Outbox takes row 0, so account n sits in row n and its address is under the setting "A"
    // + n. The Click handler relies on this match.
    f->List1.AddItem(" Outbox");
    SaveRegSetting("A0", "");
    for (std::size_t i = 0; i < addresses.size(); ++i) {
      f->List1.AddItem(" Account " + std::to_string(i + 1));
      SaveRegSetting("A" + std::to_string(i + 1), addresses[i]);
    }
    f->List1.Click = [this] {
      int n = f->List1.ListIndex();
      std::string a = GetRegSetting("A" + std::to_string(n));
      // A setting that reads "False" counts as having no address, so the field is emptied instead
      // of showing that word.
      f->Text2.SetText(a == "False" ? "" : a);
      f->txtUser.SetText("bob");
      f->txtPass.SetText("secret");
      // Records the order in which rows are selected, by the user's side of the test or by the
      // command. Tests clear the list first when only the command's own selections matter.
      selections.push_back(n);
    };
  }
  std::vector<int> selections;
};

TEST_F(CheckCommandsTest, AnEmptyAddressDoesNothingAndABadOneSaysSo) {
  f->Text2.SetText("");
  f->cmdCheckMail_Click();
  EXPECT_EQ(f->cmdCheckMail.Caption(), "&Check Mail");
  EXPECT_EQ(f->Winsock1.State(), platform::net::WinsockState::Closed);
  // The first form gives no port, the second a word where the port number belongs. Both must be
  // turned down before the socket is opened, so it is still Closed and the button never becomes
  // Cancel.
  for (const char* bad : {"pop.example.com,smtp.example.com", "pop.example.com:pop3"}) {
    f->Text2.SetText(bad);
    f->cmdCheckMail_Click();
    EXPECT_EQ(f->cmdCheckMail.Caption(), "&Check Mail") << bad;
    EXPECT_EQ(Status(), "The server address is not valid") << bad;
    EXPECT_EQ(f->Winsock1.State(), platform::net::WinsockState::Closed) << bad;
  }
}

TEST_F(CheckCommandsTest, CheckMailConnectsToThePop3PartOfTheAddress) {
  Pop3TestServer server(Messages(1));
  // The part before the comma is the POP3 server and the part after it the SMTP server. The spare
  // port 2525 shows that the check does not pick up the second part.
  f->Text2.SetText(server.Address() + ", smtp.example.com:2525");
  f->txtUser.SetText("bob");
  f->txtPass.SetText("secret");
  f->cmdCheckMail_Click();
  // These values are looked at before the event loop turns again, so they show what the click
  // itself sets up: the greeting is awaited, and nothing from the server has been handled yet.
  EXPECT_EQ(f->cmdCheckMail.Caption(), "&Cancel");
  EXPECT_EQ(Status(), "Connecting to mail server...");
  EXPECT_EQ(f->MousePointer(), platform::ui::vbArrowHourglass);
  EXPECT_EQ(ProtocolState, Protocol::Pop3Greeting);
  EXPECT_EQ(f->Winsock1.RemoteHost(), "127.0.0.1");
  EXPECT_EQ(f->Winsock1.RemotePort(), server.Port());
  EXPECT_EQ(f->Transfer.CheckAccount, 1);
  ASSERT_TRUE(WaitUntil([&] { return !Running(); }));
  EXPECT_EQ(StoredTexts().size(), 1u);
}

TEST_F(CheckCommandsTest, TheWebMailAndProxyFormsStartTheWebMailExchange) {
  ScriptedServer site;
  // The service's host stands for the site; a proxy is named by its own address.
  WebMailSiteOverride = HostAndPort{"127.0.0.1", site.Port()};
  // The first pass uses the service's host name, which the override leads to the local site. The
  // second names the same site after "P@", and by then the override is gone, so the address alone
  // must lead there.
  for (std::string address : {std::string(WebMailHost), "P@127.0.0.1:" + std::to_string(site.Port())}) {
    f->Text2.SetText(address);
    f->cmdCheckMail_Click();
    EXPECT_EQ(ProtocolState, Protocol::WebMail) << address;
    EXPECT_EQ(WebMailActive, -1) << address;
    EXPECT_EQ(f->Transfer.WebMode, 0) << address;
    EXPECT_EQ(f->cmdCheckMail.Caption(), "&Cancel") << address;
    EXPECT_EQ(Status(), "Connecting to mail server...") << address;
    EXPECT_EQ(f->Winsock1.RemoteHost(), "127.0.0.1") << address;
    EXPECT_EQ(f->Winsock1.RemotePort(), site.Port()) << address;
    // The same button cancels while a check runs. This also closes the socket, so the next pass
    // starts from a closed one.
    f->cmdCheckMail_Click();
    EXPECT_EQ(f->cmdCheckMail.Caption(), "&Check Mail") << address;
    EXPECT_EQ(f->Winsock1.State(), platform::net::WinsockState::Closed) << address;
    WebMailSiteOverride.reset();
  }
}

TEST_F(CheckCommandsTest, CancelStopsARunningCheckWhateverTheAddressFieldHolds) {
  Pop3TestServer server(Messages(2));
  // Holding back the reply to RETR keeps the check in the middle of a message for as long as the
  // test needs.
  server.OnReply([](const Pop3TestServer::Command& c) {
    return c.Verb == "RETR" ? Pop3TestServer::Stall() : Pop3TestServer::Normal();
  });
  UseServer(server);
  f->cmdCheckMail_Click();
  ASSERT_TRUE(WaitUntil([&] { return ProtocolState == Protocol::Pop3Retr; }));
  // The field may hold anything by now (the Outbox selected, an SMTP run's account).
  f->Text2.SetText("");
  f->cmdCheckMail_Click();
  EXPECT_EQ(f->cmdCheckMail.Caption(), "&Check Mail");
  EXPECT_EQ(Status(), "Cancelled");
  EXPECT_EQ(SendResult, 2);
  EXPECT_EQ(f->Winsock1.State(), platform::net::WinsockState::Closed);
  EXPECT_TRUE(server.WaitForSessionEnd(0));
  // RETR is the last command the server saw: cancelling sends neither DELE nor QUIT. Both messages
  // therefore stay on the server, and the half-finished one is not stored.
  EXPECT_EQ(server.CommandLines(0).back(), "RETR 1");
  EXPECT_EQ(server.Maildrop().size(), 2u);
  EXPECT_TRUE(StoredTexts().empty());
}

TEST_F(CheckCommandsTest, WorkOfACancelledCheckNeverGoesOutOnTheNextConnection) {
  // While the data event lets the loop run, the user cancels and checks again: the interrupted
  // step must not send its next command (UIDL, DELE) on the new connection.
  auto messages = Messages(1);
  // The second server's message is made with a different argument, so the stored text tells which
  // server it came from.
  Pop3TestServer first(messages), second(Messages(1, 7));
  UseServer(first);
  bool replaced = false;
  auto handler = f->Winsock1.DataArrival;
  // Wraps the form's own handler. The timer is queued before the handler is called, so the cancel
  // and the new check run inside it, as soon as it lets the event loop turn.
  f->Winsock1.DataArrival = [&](long bytes) {
    // The flag limits this to one replacement. The new check reaches Pop3Retr as well and would
    // otherwise be cancelled in its turn.
    if (!replaced && ProtocolState == Protocol::Pop3Retr) {
      replaced = true;
      QTimer::singleShot(0, [&] {
        f->cmdCheckMail_Click();  // Cancel
        UseServer(second);
        f->cmdCheckMail_Click();  // a new check
      });
    }
    handler(bytes);
  };
  f->cmdCheckMail_Click();
  // Not running is no sufficient sign by itself, as it is also true between the cancel and the new
  // check. The flag and the second server's session make sure the new check has taken place.
  ASSERT_TRUE(WaitUntil([&] { return replaced && second.Sessions() == 1 && !Running(); }));
  EXPECT_EQ(first.CommandLines(0).back(), "RETR 1");
  EXPECT_EQ(second.CommandLines(0).front(), "USER bob");
  for (const auto& line : second.CommandLines(0)) EXPECT_NE(line, "UIDL 2");
  // The first server keeps its message because no DELE followed the RETR, while the second one's
  // maildrop is emptied by a complete check.
  EXPECT_EQ(first.Maildrop().size(), 1u);
  EXPECT_TRUE(second.Maildrop().empty());
  auto texts = StoredTexts();
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0], Messages(1, 7)[0].Text);
}

TEST_F(CheckCommandsTest, ARefusedConnectionIsShownAndEndsTheCheck) {
  f->Text2.SetText("127.0.0.1:" + std::to_string(UnusedPort()));
  // The message box must be announced before the check runs, because it comes up during RunCheck.
  prompter.ExpectMsgBox("Error #0  frmMain Winsock1_Error #10061 Connection refused", dialogs::vbOK);
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(Status(), "Error #10061 - Connection refused");
  EXPECT_EQ(f->IdleMinutes, 0);
}

TEST_F(CheckCommandsTest, NoNetworkAtAllSaysSoAndTheButtonComesBack) {
  ScriptedServer server;
  server.Stall();
  f->Text2.SetText("127.0.0.1:" + std::to_string(server.Port()));
  f->cmdCheckMail_Click();
  ASSERT_TRUE(server.WaitForConnections(1));
  // The list is disabled beforehand so that the handler's enabling it again can be seen.
  f->List1.SetEnabled(false);
  // The handler is called directly, as a loopback connection cannot bring about a missing network.
  // Unlike a refused connection, this error shows no message box, only the caption and the status.
  f->Winsock1_Error(platform::net::SocketError::NotConnectedToNetwork, "The computer is not connected to a network");
  EXPECT_EQ(f->Caption(), "Not connected to the Internet");
  EXPECT_EQ(Status(), "Not Connected");
  EXPECT_TRUE(f->List1.Enabled());
  EXPECT_EQ(f->cmdCheckMail.Caption(), "&Check Mail");
  EXPECT_EQ(f->Winsock1.State(), platform::net::WinsockState::Closed);
  EXPECT_TRUE(PromptTexts().empty());
}

TEST_F(CheckCommandsTest, AStalledServerEndsTheCheckSoAutomaticChecksGoOn) {
  platform::clock::TestClock clock(*platform::clock::DateTime::FromParts(2026, 3, 1, 9, 0, 0));
  Pop3TestServer server(Messages(1));
  server.OnReply([](const Pop3TestServer::Command& c) {
    // Only the first session stalls, at STAT. The later automatic check can then succeed against
    // the same server.
    return c.Session == 0 && c.Verb == "STAT" ? Pop3TestServer::Stall() : Pop3TestServer::Normal();
  });
  UseServer(server);
  f->cmdCheckMail_Click();
  ASSERT_TRUE(WaitUntil([&] { return ProtocolState == Protocol::Pop3Stat; }));
  // The limit is 120 seconds. Moving the test clock by 121 passes it without a real wait, and the
  // watchdog is then called by hand.
  clock.Advance(121s);
  f->Transfer.CheckForStall();
  EXPECT_FALSE(Running());
  EXPECT_EQ(Status(), "The mail server did not answer for 2 minutes; the connection was closed");
  EXPECT_TRUE(server.WaitForSessionEnd(0));
  EXPECT_EQ(server.Maildrop().size(), 1u);
  // The main timer's next automatic check starts as usual.
  f->HScroll1.SetValue(1);
  f->IdleMinutes = 0;
  TickCounter = 2;
  // Ticks are given by hand, at most 58 from a counter of 2, and stop with the one that starts a
  // check. Further ticks would reach a form that is already checking.
  for (int i = 0; i < 58 && !Running(); ++i) f->Timer1_Timer();
  EXPECT_TRUE(Running());
  ASSERT_TRUE(WaitUntil([&] { return !Running(); }));
  // The stalled session left its message on the server, so it is the automatic check that fetches
  // and removes it.
  EXPECT_TRUE(server.Maildrop().empty());
  EXPECT_EQ(StoredTexts().size(), 1u);
}

// A slow server is no silent one: each message comes 100 s after its RETR (the watchdog looks
// just before it comes), so the check takes far longer than two minutes and still fetches all.
TEST_F(CheckCommandsTest, AServerThatKeepsAnsweringSlowlyIsNotStopped) {
  platform::clock::TestClock clock(*platform::clock::DateTime::FromParts(2026, 3, 1, 9, 0, 0));
  Pop3TestServer server(Messages(4));
  int slowReplies = 0;
  server.OnReply([&](const Pop3TestServer::Command& c) {
    if (c.Verb == "RETR") {
      // Each step of 100 s stays below the 120 s limit, but four of them make 400 s. A watchdog
      // that measured from the start of the check would end it at the second message, at 200 s.
      clock.Advance(100s);
      f->Transfer.CheckForStall();
      ++slowReplies;
    }
    return Pop3TestServer::Normal();
  });
  UseServer(server);
  ASSERT_TRUE(RunCheck());
  // Makes sure the watchdog really looked once for each of the four messages; without that the
  // test could pass for nothing.
  EXPECT_EQ(slowReplies, 4);
  EXPECT_EQ(StoredTexts().size(), 4u);
  EXPECT_TRUE(server.Maildrop().empty());
  EXPECT_EQ(Status().find("did not answer"), std::string::npos) << Status();
}

TEST_F(CheckCommandsTest, TheServerHangingUpMidwayEndsTheCheckWithAStatus) {
  ScriptedServer server;
  // The server greets, takes the user name and hangs up in place of a reply, so the close arrives
  // while the check is waiting for an answer.
  server.Send("+OK hello\r\n").Expect("USER bob\r\n").Close();
  f->Text2.SetText("127.0.0.1:" + std::to_string(server.Port()));
  f->txtUser.SetText("bob");
  ASSERT_TRUE(RunCheck());
  EXPECT_EQ(Status(), "The mail server closed the connection");
  EXPECT_EQ(f->IdleMinutes, 0);
}

TEST_F(CheckCommandsTest, CheckAllAccountsChecksEachAccountWithAnAddressInTurn) {
  Pop3TestServer one(Messages(1)), two(Messages(2, 5));
  // Account 2 has an empty address and must be passed over, which is why 2 appears in the
  // selections only as the final return to the old row.
  Accounts({one.Address(), "", two.Address()});
  f->List1.SetListIndex(2);
  selections.clear();
  // Returns only when all accounts are done, turning the event loop itself, so the results can be
  // read at once without WaitUntil.
  f->mnuCheckAll_Click();
  EXPECT_EQ(selections, (std::vector<int>{1, 3, 2}));  // the accounts in turn, then the one selected before
  EXPECT_EQ(f->mnuCheckAll.Caption(), "C&heck All Accounts");
  EXPECT_EQ(f->List1.ListIndex(), 2);
  EXPECT_EQ(StoredTexts(1).size(), 1u);
  EXPECT_EQ(StoredTexts(3).size(), 2u);
  EXPECT_TRUE(one.Maildrop().empty());
  EXPECT_TRUE(two.Maildrop().empty());
  EXPECT_EQ(f->Transfer.CheckAllStop, 0);
}

TEST_F(CheckCommandsTest, CheckAllAccountsWithNoAddressesRestoresTheSelection) {
  Accounts({"", ""});
  f->List1.SetListIndex(1);
  selections.clear();
  f->mnuCheckAll_Click();
  EXPECT_TRUE(selections.empty());  // no account was selected for a check
  EXPECT_EQ(f->List1.ListIndex(), 1);
  EXPECT_EQ(f->mnuCheckAll.Caption(), "C&heck All Accounts");
  EXPECT_EQ(f->cmdCheckMail.Caption(), "&Check Mail");
}

TEST_F(CheckCommandsTest, ChoosingCheckAllAgainStopsAfterTheRunningCheckAndCancelSkipsOne) {
  Pop3TestServer one(Messages(1)), two(Messages(1, 5)), three(Messages(1, 9));
  one.OnReply([](const Pop3TestServer::Command& c) {
    return c.Verb == "STAT" ? Pop3TestServer::Stall() : Pop3TestServer::Normal();
  });
  two.OnReply([&](const Pop3TestServer::Command& c) {
    // While account 2 is checked, the user asks Check All to stop.
    if (c.Verb == "QUIT") QTimer::singleShot(0, [&] { f->mnuCheckAll_Click(); });
    return Pop3TestServer::Normal();
  });
  Accounts({one.Address(), two.Address(), three.Address()});
  f->List1.SetListIndex(1);
  // Account 1 stalls: the user presses Cancel, and the loop goes on with account 2.
  QTimer cancel;
  QObject::connect(&cancel, &QTimer::timeout, [&] {
    // Polled every 5 ms because mnuCheckAll_Click does not return in between. The test for row 1
    // keeps the timer from cancelling account 2, which passes through Pop3Stat as well.
    if (ProtocolState == Protocol::Pop3Stat && f->List1.ListIndex() == 1 && Running()) f->cmdCheckMail_Click();
  });
  cancel.start(5);
  f->mnuCheckAll_Click();
  cancel.stop();
  EXPECT_TRUE(StoredTexts(1).empty());
  EXPECT_EQ(StoredTexts(2).size(), 1u);
  EXPECT_TRUE(StoredTexts(3).empty());  // stopped before account 3
  // No session at all shows that account 3 was never contacted, which is more than its having
  // nothing stored.
  EXPECT_EQ(three.Sessions(), 0);
  EXPECT_EQ(f->mnuCheckAll.Caption(), "C&heck All Accounts");
  EXPECT_EQ(f->List1.ListIndex(), 1);
}

// The test plug-in's log and script, reached in its library.
struct TestPlugin {
  TestPlugin() {
    // Opening a library that the process has already loaded gives the same instance, so what is
    // scripted here is what the program's plug-in answers, and its log can be read back.
    handle = dlopen(TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    // The function pointers stay null when the library does not load. SetUp checks them, and the
    // destructor tests script before calling it.
    if (!handle) return;
    script = reinterpret_cast<void (*)(const char*, int)>(dlsym(handle, "orvane_test_plugin_script"));
    clear = reinterpret_cast<void (*)()>(dlsym(handle, "orvane_test_plugin_clear"));
    log = reinterpret_cast<const char* (*)()>(dlsym(handle, "orvane_test_plugin_log"));
  }
  ~TestPlugin() {
    // Its answers go back to what they were for the next test.
    if (script) {
      script("CheckMail.count", 2);
      script("CheckMail.reported", 2);
    }
  }
  void* handle = nullptr;
  void (*script)(const char*, int) = nullptr;
  void (*clear)() = nullptr;
  const char* (*log)() = nullptr;
};

// Adds a working plug-in to the fixture: a file in a temporary folder names the test library, the
// class list names the plug-in, and a checked menu item selects it. Cmd clicks then go to the
// plug-in and finish before they return, so no server or waiting is needed.
class PluginCheckTest : public CheckCommandsTest {
 protected:
  void SetUp() override {
    CheckCommandsTest::SetUp();
    // A fatal failure in SetUp makes GoogleTest skip the test body, so no test calls through a
    // null pointer.
    ASSERT_TRUE(plugin.handle && plugin.script && plugin.clear && plugin.log);
    std::string folder = orvane::test::MakeTempDir("plugins");
    platform::plugins::SetPluginFolders({folder});
    orvane::test::WriteFileBytes(folder + "/OrvaneTest.Recorder.plugin",
                                 std::string("Library=") + TEST_PLUGIN_PATH + "\n");
    CheckPluginClasses = {"OrvaneTest.Recorder"};
    f->mnuSSep.Load(1);
    f->mnuSSep[0].SetChecked(false);
    // Item 1 goes with the first entry of CheckPluginClasses; item 0 is unchecked so that only the
    // plug-in is chosen.
    f->mnuSSep[1].SetChecked(true);
    f->Text2.SetText("plugin.example.org");
    f->txtUser.SetText("joe");
    f->txtPass.SetText("pw");
    // "count" is how many messages the plug-in really has, "reported" how many it claims. They are
    // equal here, and a test sets them apart to try a wrong claim.
    plugin.script("CheckMail.count", 2);
    plugin.script("CheckMail.reported", 2);
    plugin.clear();
  }
  TestPlugin plugin;
};

TEST_F(PluginCheckTest, TheCheckedPluginFetchesAndEveryMessageIsStoredAtTheMailboxsEnd) {
  // The list shows fewer rows than the mailbox holds: the new messages still go after the last.
  StoreMessage(1, 0, [] {
    MessageRecord r;
    r.HeaderBlock = "Subject: old";
    r.Subject = "old";
    r.Body = "kept\r\n";
    return r;
  }());
  // The list is now empty while the mailbox holds one message. A position taken from the rows
  // would put the new mail in the old message's place.
  f->lstEmails.ListItems().Clear();
  AccountSoundFile = "/sounds/plugin.wav";
  f->cmdCheckMail_Click();
  std::string log = plugin.log();
  // The plug-in gets three empty arrays and a 16-bit count of 0 by reference, to be filled in,
  // then the address, password and user fields. The password comes before the user name.
  EXPECT_NE(log.find("CheckMail(&[], &[], &[], &i16:0, ctl:\"plugin.example.org\", ctl:\"pw\", ctl:\"joe\")"),
            std::string::npos)
      << log;
  EXPECT_EQ(Status(), "Task Completed");
  // One sound for the whole check, though two messages came in.
  EXPECT_EQ(sounds, std::vector<std::string>{"/sounds/plugin.wav"});
  auto texts = StoredTexts();
  ASSERT_EQ(texts.size(), 3u);
  EXPECT_EQ(texts[0], "Subject: old\r\n\r\nkept\r\n");
  EXPECT_EQ(texts[1], "Subject: message 1\r\n\r\nBody 1\r\n");
  EXPECT_EQ(texts[2], "Subject: message 2\r\n\r\nBody 2\r\n");
  // The message stored by the test has no UIDL, hence the empty first entry; the other two keep
  // the ones the plug-in gave.
  EXPECT_EQ(StoredUidls(), (std::vector<std::string>{"", "uid-1", "uid-2"}));
  // The plug-in path leaves the button and the protocol state alone.
  EXPECT_EQ(f->cmdCheckMail.Caption(), "&Check Mail");
  EXPECT_EQ(ProtocolState, 0);
}

// The plug-in's messages stored while another program adds to the same mailbox the documented
// way: each of either side is there once, whole.
TEST_F(PluginCheckTest, ACheckBesideAProgramAddingLosesNoneOfEither) {
  constexpr int kChecked = 300, kOthers = 250;
  plugin.script("CheckMail.count", kChecked);
  plugin.script("CheckMail.reported", kChecked);
  orvane::test::SecondProcess other(
      [] {
        int failed = 0;
        // Counts the additions that failed, and the sum is what Finish gives back, so 0 means that
        // all 250 went in.
        for (int i = 0; i < kOthers; ++i) failed += orvane::test::AddTheLibrarysWay(1, i) ? 0 : 1;
        return failed;
      },
      true);
  ASSERT_TRUE(other.Started());
  // Under way before the check begins.
  ASSERT_TRUE(WaitUntil([] { return GetMessageCount(1) > 0; }));
  f->cmdCheckMail_Click();
  EXPECT_EQ(Status(), "Task Completed");
  EXPECT_EQ(other.Finish(), 0);

  // 300 from the plug-in and 250 from the other process make 550. A message overwritten by either
  // side would lower the total.
  EXPECT_EQ(GetMessageCount(1), kChecked + kOthers);
  EXPECT_EQ(orvane::test::OthersLost(1, kOthers), 0);
  const auto texts = orvane::test::TextsBySubject(1);
  int wrong = 0;
  for (int i = 1; i <= kChecked; ++i) {
    const std::string n = std::to_string(i);
    auto [from, to] = texts.equal_range("message " + n);
    // Each subject must occur exactly once with its exact text, so a lost, doubled or damaged
    // message counts as one wrong. The distance is tested first, which keeps from from being read
    // when the range is empty.
    wrong += std::distance(from, to) == 1 && from->second == "Subject: message " + n + "\r\n\r\nBody " + n + "\r\n" ? 0 : 1;
  }
  EXPECT_EQ(wrong, 0);
}

TEST_F(PluginCheckTest, APluginWithNoMailPlaysNothingAndOneThatOverstatesGivesWhatItHas) {
  plugin.script("CheckMail.count", 0);
  plugin.script("CheckMail.reported", 0);
  f->cmdCheckMail_Click();
  EXPECT_EQ(Status(), "Task Completed");
  EXPECT_TRUE(sounds.empty());
  EXPECT_TRUE(StoredTexts().empty());

  plugin.script("CheckMail.count", 1);
  // The plug-in claims five messages but hands over one. Only that one may be stored, with no
  // empty records for the other four.
  plugin.script("CheckMail.reported", 5);
  f->cmdCheckMail_Click();
  EXPECT_EQ(StoredTexts().size(), 1u);
}

TEST_F(PluginCheckTest, APluginThatCannotBeCreatedEndsTheCommandQuietly) {
  CheckPluginClasses = {"No.Such.Plugin"};
  f->cmdCheckMail_Click();
  EXPECT_TRUE(StoredTexts().empty());
  EXPECT_TRUE(PromptTexts().empty());
  EXPECT_EQ(f->cmdCheckMail.Caption(), "&Check Mail");
}

// Another program holds the mailbox's lock for longer than the program waits: the plug-in's
// messages are not stored (the first one tried waits about a second, the rest are not tried),
// and the user is told why.
TEST_F(PluginCheckTest, APluginCheckMeetingAHeldLockStoresNothingAndSaysWhy) {
  // With four messages, a wait of about a second for each would take some four seconds. The limit
  // of 1.8 s below leaves room for one wait only.
  plugin.script("CheckMail.count", 4);
  plugin.script("CheckMail.reported", 4);
  orvane::test::OtherProgramHoldingLock other(MailboxFilePath(1, 1));
  ASSERT_TRUE(other.Held());
  prompter.ExpectMsgBox(
      "Messages of the mail-check plug-in could not be stored in the mailbox (another program is writing to this "
      "mailbox).",
      platform::dialogs::vbOK);
  const auto start = std::chrono::steady_clock::now();
  f->cmdCheckMail_Click();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1800));
  EXPECT_EQ(PromptTexts().size(), 1u);
  EXPECT_EQ(Status(), "The mailbox could not be locked");
  // The lock is given up before the mailbox is read, so the empty result speaks for the mailbox
  // itself and not for a read that met the lock.
  other.LetGo();
  EXPECT_TRUE(StoredTexts().empty());
}

}  // namespace
