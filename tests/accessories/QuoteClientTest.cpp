// The quote of the day on the main window's own quote socket against a scripted RFC 865
// server: pieces, a second fetch, the size cap, control characters, a missing or empty server,
// refusal and silence, and showing the quote.
#include <gtest/gtest.h>

#include "accessories/AccessoryFixture.h"
#include "accessories/NetworkReplies.h"
#include "accessories/QuoteClient.h"
#include "accessories/frmTime.h"

using orvane::test::ScriptedServer;
using orvane::test::WaitUntil;
namespace dlg = platform::dialogs;
namespace ui = platform::ui;

namespace {

class QuoteClientTest : public orvane::test::AccessoryTest {
 protected:
  frmMain& Started() {
    StoreAccounts({"Outbox", "Home"});
    Store("QuoteServer", ScriptedServer::Host() + ":" + std::to_string(server.Port()));
    return Main();
  }
  // Fetches a quote and waits until the connection has ended.
  bool Fetch(frmMain& f, int connection) {
    f.mnuGetQuote_Click();
    return server.WaitForConnections(connection + 1) &&
           WaitUntil([&] { return f.sckQuote.State() == platform::net::WinsockState::Closed; });
  }
  ScriptedServer server;
};

TEST_F(QuoteClientTest, AQuoteInPiecesIsWholeAndASecondFetchReplacesIt) {
  const std::string first = "The only way to have a friend\r\nis to be one.\r\n\t-- Emerson\r\n";
  server.SendSplit(first, {5, 31, 40}).Close();
  server.NextConnection().SendBytewise("Second\x07 quote\x1b[0m.\r\n").Close();
  frmMain& f = Started();
  ASSERT_TRUE(Fetch(f, 0));
  EXPECT_EQ(QuoteText, first);
  ASSERT_TRUE(Fetch(f, 1));
  EXPECT_EQ(QuoteText, "Second quote[0m.\r\n");
  // Nothing is sent to a quote server.
  EXPECT_EQ(server.Received(0), "");
  EXPECT_TRUE(prompter.Prompts().empty());
}

// A fresh installation fetches its start-up quote from a public quote server and the time
// window starts with a public time server. Nothing here connects: the main timer is held.
TEST_F(QuoteClientTest, TheFirstRunNamesPublicQuoteAndTimeServers) {
  ExpectWizardFinishedAtOnce();
  frmMain& f = Main();
  EXPECT_EQ(Setting("QuoteServer"), "djxmmx.net");
  EXPECT_TRUE(f.mnuGetQuoteStart.Checked());
  EXPECT_EQ(ui::SingleInstance<frmTime>().txtServer.Text(), "time.nist.gov");
  EXPECT_EQ(f.sckQuote.State(), platform::net::WinsockState::Closed);
}

TEST_F(QuoteClientTest, AnOverlongQuoteIsCutAndTheConnectionEnded) {
  server.Send(std::string(100000, 'q')).Stall();
  frmMain& f = Started();
  ASSERT_TRUE(Fetch(f, 0));
  EXPECT_EQ(QuoteText, std::string(kMaxQuote, 'q'));
}

TEST_F(QuoteClientTest, AMissingOrEmptyServerBeepsAndConnectsNowhere) {
  frmMain& f = Started();
  for (const char* value : std::initializer_list<const char*>{"", "   ", nullptr}) {
    if (value) Store("QuoteServer", value);
    else platform::registry::Key::Open(PerUserSettings ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE, kSettingsKey)
        ->DeleteValue("QuoteServer");
    QuoteText = "kept";
    f.mnuGetQuote_Click();
  }
  EXPECT_EQ(beeps, 3);
  EXPECT_EQ(QuoteText, "kept");
  EXPECT_EQ(f.sckQuote.State(), platform::net::WinsockState::Closed);
  EXPECT_EQ(server.ConnectionCount(), 0);
}

TEST_F(QuoteClientTest, ARefusedOrSilentServerEndsTheFetchWithAMessage) {
  server.Send("Half a quo").Stall();
  frmMain& f = Started();
  f.mnuGetQuote_Click();
  ASSERT_TRUE(WaitUntil([] { return QuoteText == "Half a quo"; }));
  clock->Advance(std::chrono::milliseconds(kQuoteSilenceMilliseconds - 1));
  f.tmrQuote.TimerEvent();
  EXPECT_EQ(f.sckQuote.State(), platform::net::WinsockState::Connected);
  clock->Advance(std::chrono::milliseconds(1));
  prompter.ExpectMsgBox("The quote server did not answer for 30 seconds; the connection was closed.", dlg::vbOK);
  f.tmrQuote.TimerEvent();
  EXPECT_EQ(f.sckQuote.State(), platform::net::WinsockState::Closed);
  EXPECT_EQ(QuoteText, "Half a quo");
  ASSERT_TRUE(server.WaitForClientClose());

  server.StopAccepting();
  prompter.ExpectMsgBox("Winsock Error: Connection refused", dlg::vbOK);
  f.mnuGetQuote_Click();
  ASSERT_TRUE(WaitUntil([&] { return prompter.Remaining() == 0; }));
  EXPECT_EQ(QuoteText, "");
}

TEST_F(QuoteClientTest, TheStartUpFetchReportsAFailureInTheStatusBarOnly) {
  frmMain& f = Started();
  server.StopAccepting();
  GetQuoteOnStartup(f);
  ASSERT_TRUE(WaitUntil([&] { return f.Label7.Caption() == "No quote of the day: Winsock Error: Connection refused"; }))
      << f.Label7.Caption();
  EXPECT_TRUE(prompter.Prompts().empty());
  // Asked for from the menu, the same failure is a message.
  prompter.ExpectMsgBox("Winsock Error: Connection refused", dlg::vbOK);
  f.mnuGetQuote_Click();
  ASSERT_TRUE(WaitUntil([&] { return prompter.Remaining() == 0; }));
}

TEST_F(QuoteClientTest, ViewCurrentQuoteShowsItWrappedAndKeepsIt) {
  frmMain& f = Started();
  f.mnuViewQuote_Click();  // no quote: nothing to show
  EXPECT_TRUE(prompter.Prompts().empty());
  std::string words;
  for (int i = 0; i < 30; ++i) words += "word ";
  QuoteText = words;
  for (int i = 0; i < 2; ++i) {
    prompter.ExpectMsgBox(dlg::vbOK);
    f.mnuViewQuote_Click();
    ASSERT_EQ(prompter.Remaining(), 0u);
    EXPECT_EQ(prompter.Prompts().back().Title, "Current Quote");
    EXPECT_NE(prompter.Prompts().back().Text.find("\r\n"), std::string::npos);
  }
  EXPECT_EQ(QuoteText, words);
}

}  // namespace
