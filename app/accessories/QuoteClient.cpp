// The quote-of-the-day client (RFC 865) on the main window's socket sckQuote: connect, send
// nothing, take what the server sends until it closes.
#include "accessories/QuoteClient.h"

#include "accessories/NetworkReplies.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/TextRoutines.h"
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"
#include "platform/sound/Sound.h"
#include "transfer/ServerAddress.h"

using platform::dialogs::MsgBox;

std::string QuoteText;

namespace {

std::uint32_t g_lastQuoteActivity = 0;  // tick count of the quote server's last sign of life
bool g_quietFetch = false;              // the running fetch is the start-up's

void ReportQuoteFailure(const std::string& message) {
  if (g_quietFetch) SetStatus("No quote of the day: " + message);
  else MsgBox(message);
}

void EndQuoteFetch(frmMain& f) {
  f.tmrQuote.SetEnabled(false);
  f.sckQuote.Close();
}

}  // namespace

void GetQuoteOnStartup(frmMain& main) {
  main.mnuGetQuote_Click();
  g_quietFetch = true;
}

void frmMain::mnuGetQuote_Click() {
  RecordStandInCall("mnuGetQuote_Click");
  g_quietFetch = false;
  // An empty server name is no server either.
  const std::string server = TrimBlanks(GetRegSetting("QuoteServer"));
  std::optional<HostAndPort> target;
  if (server != "False") target = ParseHostAndPort(server, 17);
  if (!target || TrimBlanks(target->Host).empty() || target->Port < 1 || target->Port > 65535) {
    EndQuoteFetch(*this);
    platform::sound::Beep();
    return;
  }
  EndQuoteFetch(*this);
  QuoteText.clear();
  sckQuote.DataArrival = [this](long) {
    std::string piece;
    sckQuote.GetData(piece);
    g_lastQuoteActivity = platform::clock::TickCount();
    // The quote is full: the rest is not wanted.
    if (!AppendQuotePiece(QuoteText, piece)) EndQuoteFetch(*this);
  };
  sckQuote.CloseEvent = [this] { EndQuoteFetch(*this); };
  sckQuote.Error = [this](int, const std::string& description) {
    EndQuoteFetch(*this);
    ReportQuoteFailure("Winsock Error: " + description);
  };
  tmrQuote.SetInterval(1000);
  tmrQuote.TimerEvent = [this] {
    if (platform::clock::TicksBetween(g_lastQuoteActivity, platform::clock::TickCount()) < kQuoteSilenceMilliseconds)
      return;
    // What arrived so far stays the quote.
    EndQuoteFetch(*this);
    ReportQuoteFailure("The quote server did not answer for 30 seconds; the connection was closed.");
  };
  g_lastQuoteActivity = platform::clock::TickCount();
  sckQuote.SetLocalPort(0);
  sckQuote.Connect(TrimBlanks(target->Host), target->Port);
  tmrQuote.SetEnabled(true);
}

void frmMain::mnuViewQuote_Click() {
  RecordStandInCall("mnuViewQuote_Click");
  if (QuoteText.empty()) return;
  std::string copy = QuoteText;
  MsgBox(WrapText(copy), platform::dialogs::vbOKOnly, "Current Quote");
}
