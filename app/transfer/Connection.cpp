// The socket's events: the steps every connect and data event goes through before the
// exchange's own steps, the dispatch by ProtocolState, and the Close and Error handlers that
// end every kind of exchange.
//
// ProtocolState, what was sent last and so whose reply the next data is:
//
//   1   POP3  connected; the greeting is awaited          30  SMTP  connected; 220 awaited
//   2   POP3  USER sent                                   31  SMTP  HELO sent, or a message's
//   3   POP3  PASS sent                                             end while more are queued
//   4   POP3  STAT sent                                   32  SMTP  RSET sent
//   24  POP3  UIDL for one message sent                   33  SMTP  MAIL FROM, or a RCPT TO
//   13  POP3  RETR sent; the message is arriving                    that is not the last
//   112 POP3  DELE sent (the delete run)                  34  SMTP  the last RCPT TO sent
//   0   POP3  QUIT sent; also before any exchange         35  SMTP  DATA sent; text going out
//   40  web-mail, the whole HTTP exchange                 36  SMTP  the last message's end sent
//                                                         66  SMTP  QUIT sent
//
// No other value is used; data arriving in any other state is ignored.
//
// Every handler ties its work to the connection it started on: after letting the loop run (the
// data event's DoEvents, a box) it goes on only while the socket still carries that connection,
// so nothing meant for a cancelled exchange goes out on the next one.
#include "transfer/TransferEngine.h"

#include "core/Status.h"
#include "core/StringTable.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"
#include "platform/loop/DoEvents.h"
#include "platform/net/SocketErrors.h"
#include "transfer/SendQueue.h"

namespace WinsockState = platform::net::WinsockState;
namespace SocketError = platform::net::SocketError;

std::uint8_t ProtocolState = 0;
std::int16_t WebMailActive = 0;
std::string CurrentUidl;
std::string NextRetrCommand;

void ResetTransferState() {
  // web-mail (WebMail.cpp)
  HttpBuffer.clear();
  WebMailSiteOverride.reset();
  ProtocolState = 0;
  WebMailActive = 0;
  CurrentUidl.clear();
  NextRetrCommand.clear();
  AccountSoundFile.clear();
  SendResult = 0;
  // The send queue and what goes with it (SendQueue.cpp).
  ResetSendQueueState();
}

namespace Protocol {

bool IsPop3State(std::uint8_t s) {
  switch (s) {
    case Pop3Quit: case Pop3Greeting: case Pop3User: case Pop3Pass: case Pop3Stat:
    case Pop3Retr: case Pop3Uidl: case Pop3Dele:
      return true;
    default:
      return false;
  }
}

bool IsSmtpState(std::uint8_t s) { return (s >= SmtpGreeting && s <= SmtpLastMessage) || s == SmtpQuit; }

}  // namespace Protocol

TransferEngine::TransferEngine(frmMain& window) : f_(window) {
  watchdog_.Name = "TransferWatchdog";
  watchdog_.SetEnabled(false);
  watchdog_.SetInterval(1000);
  watchdog_.TimerEvent = [this] { CheckForStall(); };
}

TransferEngine::~TransferEngine() = default;

void TransferEngine::ExchangeEnded() {
  // However it ended (done, an error, Cancel, a silent server), automatic checks count their
  // interval from here: one skipped while the exchange ran must not wait for the count to wrap.
  if (running_) f_.IdleMinutes = 0;
  running_ = false;
}

bool TransferEngine::StillOurs(unsigned long long connection) const {
  return f_.Winsock1.ConnectionId() == connection;
}

void TransferEngine::NoteActivity() { lastActivity_ = platform::clock::TickCount(); }

void TransferEngine::Send(const std::string& command) {
  // A socket that refuses (40006, a closed connection) is passed over: the state still
  // advances, and the Close or Error event ends the exchange.
  f_.Winsock1.SendData(command + "\r\n");
}

int TransferEngine::Ask(const std::string& prompt, int style) {
  // The server waits for our answer, not the other way round: the watchdog holds meanwhile.
  holding_ = true;
  int answer = platform::dialogs::vbCancel;
  try {
    answer = platform::dialogs::MsgBox(prompt, style);
  } catch (...) {
  }
  holding_ = false;
  NoteActivity();
  return answer;
}

void TransferEngine::EndWithStatus(const std::string& status) {
  f_.IdleMinutes = 0;
  if (Protocol::IsSmtpState(ProtocolState)) SmtpConnectionEnded();
  EndTransfer();
  SetStatus(status);
}

void TransferEngine::BeginExchange() {
  connection_ = f_.Winsock1.ConnectionId();
  ReplyFragment.clear();
  pop3_.Reset();
  RetrPhase = 0;
  ExpectedSize = 0;
  knownUidls_.clear();
  safeToDelete_.clear();
  storedCount_ = 0;
  storeFailed_ = false;
  lockProblem_.clear();
  refusedCount_ = 0;
  lastRefusal_.clear();
  holding_ = false;
  running_ = true;
  NoteActivity();
  watchdog_.SetEnabled(true);
}

void TransferEngine::CheckForStall() {
  if (!ExchangeRunning()) {
    watchdog_.SetEnabled(false);
    // A send that waited for the socket starts now (SendQueue.cpp).
    StartPendingSmtpExchange();
    return;
  }
  if (holding_) {
    NoteActivity();
    return;
  }
  if (platform::clock::TicksBetween(lastActivity_, platform::clock::TickCount()) < kStallMilliseconds) return;
  watchdog_.SetEnabled(false);
  // Automatic checks skip while a check seems to run: a silent server must not stop them.
  EndWithStatus("The mail server did not answer for 2 minutes; the connection was closed");
}

// ---- the socket's events ----------------------------------------------------------------------

void TransferEngine::Connect() {
  NoteActivity();
  NewMailFlag = 0;
  LocalLastIndex = f_.lstEmails.ListItems().Count() - 1;
  SetStatus(LoadInterfaceText(115));
  SetProgress(10);
  // POP3 and SMTP wait for the server's greeting.
  if (WebMailActive == -1) WebMailConnect();
}

void TransferEngine::DataArrival(long bytesTotal) {
  platform::net::Winsock& socket = f_.Winsock1;
  if (socket.State() == WinsockState::Connecting) return;
  if (bytesTotal == 0) return;
  const unsigned long long connection = socket.ConnectionId();
  std::string piece;
  if (socket.GetData(piece) != 0) return;
  NoteActivity();
  platform::loop::DoEvents();
  // Cancelled, or a new exchange started, while the loop ran: this data is no one's now.
  if (!StillOurs(connection)) return;
  if (piece.empty()) return;
  if (WebMailActive != -1 && Protocol::IsPop3State(ProtocolState)) {
    Pop3DataArrival(piece, connection);
  } else if (Protocol::IsSmtpState(ProtocolState)) {
    SmtpStep(piece, connection);
  } else if (ProtocolState == Protocol::WebMail) {
    WebMailStep(piece, connection);
  }
}

void TransferEngine::SendComplete() {
  NoteActivity();
  if (Protocol::IsSmtpState(ProtocolState)) SmtpSendComplete();
}

void TransferEngine::Close() {
  // The server hung up before the exchange was done (after QUIT it always hangs up).
  const bool midway = ExchangeRunning() && ProtocolState != Protocol::Pop3Quit && ProtocolState != Protocol::SmtpQuit;
  NewMailFlag = 0;
  f_.IdleMinutes = 0;
  // During the web-mail exchange a close by the server is part of the exchange: it ends a page
  // that runs to the close, or tells that a page was cut short. (A WebMailActive that a
  // cancelled check left at -1 does not hold back the end of another exchange.)
  if (WebMailActive == -1 && ProtocolState == Protocol::WebMail) {
    WebMailClosed();
    return;
  }
  if (Protocol::IsSmtpState(ProtocolState)) SmtpConnectionEnded();
  EndTransfer();
  if (midway) SetStatus("The mail server closed the connection");
}

void TransferEngine::Error(int number, const std::string& description) {
  const unsigned long long connection = f_.Winsock1.ConnectionId();
  if (number == SocketError::NotConnectedToNetwork) {
    // The transfer ends too, so the button does not go on reading "&Cancel".
    EndWithStatus("Not Connected");
    f_.SetCaption("Not connected to the Internet");
    f_.List1.SetEnabled(true);
    return;
  }
  // The program has no pending run-time error of its own here: number 0, no text.
  Ask("Error #0  frmMain Winsock1_Error #" + std::to_string(number) + " " + description,
      platform::dialogs::vbOKOnly);
  if (!StillOurs(connection)) return;
  EndWithStatus("Error #" + std::to_string(number) + " - " + description);
}

// ---- the main window's handlers: thin calls into the engine ------------------------------------

void frmMain::WireTransferEvents() {
  Winsock1.ConnectEvent = [this] { Winsock1_Connect(); };
  Winsock1.DataArrival = [this](long bytesTotal) { Winsock1_DataArrival(bytesTotal); };
  Winsock1.SendComplete = [this] { Winsock1_SendComplete(); };
  Winsock1.CloseEvent = [this] { Winsock1_Close(); };
  Winsock1.Error = [this](int number, const std::string& description) { Winsock1_Error(number, description); };
}

// No handler lets an exception out: a failing step ends that event, as the engine's error rule
// says.
void frmMain::Winsock1_Connect() {
  try {
    Transfer.Connect();
  } catch (...) {
  }
}

void frmMain::Winsock1_DataArrival(long bytesTotal) {
  try {
    Transfer.DataArrival(bytesTotal);
  } catch (...) {
  }
}

void frmMain::Winsock1_SendComplete() {
  try {
    Transfer.SendComplete();
  } catch (...) {
  }
}

void frmMain::Winsock1_Close() {
  try {
    Transfer.Close();
  } catch (...) {
  }
}

void frmMain::Winsock1_Error(int number, const std::string& description) {
  try {
    Transfer.Error(number, description);
  } catch (...) {
  }
}
