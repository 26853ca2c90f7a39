// SMTP sending, the states 30 to 36 and 66: the send queue's records go out one transaction
// each on one connection. HELO once; per record RSET, MAIL FROM, one RCPT TO per recipient,
// DATA, our own header lines, the record's text in 511-byte pieces from the socket's
// SendComplete, and the end mark; QUIT after the last record.
//
// What keeps mail from being lost or sent twice (see SendQueue.h):
// - replies arrive in pieces and as several lines ("250-" continues): a reply is judged once
//   its last line is in (SmtpReplyReader); one too long to be a reply ends the connection;
// - a message is sent when the server's "250" to its end of data came; a refused message goes
//   back to the Outbox as "Q" and the exchange goes on with the next record; a connection that
//   ends early puts the message in flight back at the front of the queue;
// - records appended while a message is finishing are taken by the same exchange before it
//   signs off.
//
// The text on the wire: every lone CR or LF becomes CR LF, lines longer than 998 bytes are
// broken (header lines folded before a blank, body lines cut at 998 bytes, never inside a UTF-8
// character), and a line that begins with "." gets another one.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <ctime>

#include "composer/MessageEntity.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/StringTable.h"
#include "core/TextRoutines.h"
#include "mainwindow/BuildConfig.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"
#include "platform/loop/DoEvents.h"
#include "platform/random/Random.h"
#include "platform/ui/Keys.h"
#include "transfer/SendQueue.h"
#include "transfer/ServerAddress.h"
#include "transfer/SmtpText.h"
#include "transfer/TransferEngine.h"

namespace dialogs = platform::dialogs;

// The product's web address at the end of the X-Mailer line.
constexpr const char* ProductWebAddress = ProductPageAddress;

namespace {

// The text goes to the socket in pieces of this size.
constexpr std::size_t kPieceSize = 511;
// The progress of the text is shown at most this often (milliseconds).
constexpr std::uint32_t kPieceProgressMs = 100;

// A name for HELO: this computer's host name as a domain may be written.
std::string HeloName(const std::string& hostName) {
  std::string name;
  for (char c : hostName)
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') name += c;
  return name.empty() ? std::string("localhost") : name;
}

// The domain of an address for the Message-Id ("" when it has none that can be written).
std::string DomainOf(const std::string& address) {
  std::size_t at = address.rfind('@');
  if (at == std::string::npos) return {};
  std::string domain;
  for (char c : address.substr(at + 1))
    if (std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '-') domain += c;
  return domain;
}

std::string Hex(const std::string& bytes) {
  static const char* digits = "0123456789abcdef";
  std::string out;
  for (unsigned char b : bytes) {
    out += digits[b >> 4];
    out += digits[b & 15];
  }
  return out;
}

// "<time.random@domain>": unique by its random part.
std::string MessageIdFor(const std::string& sender, const std::string& hostName) {
  std::string domain = DomainOf(sender);
  if (domain.empty()) domain = HeloName(hostName);
  return "<" + std::to_string(std::time(nullptr)) + "." + Hex(platform::random::RandomBytes(12)) + "@" + domain + ">";
}

// The display name as a header may carry it: encoded words outside ASCII, quoted when it holds
// characters that would split or end it.
std::string DisplayName(const std::string& name) {
  std::string encoded = EncodeHeaderText(name);
  if (encoded != name) return encoded;
  if (name.find_first_of("()<>[]:;@\\,.\"") == std::string::npos) return name;
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"' || c == '\\') quoted += '\\';
    quoted += c;
  }
  return quoted + "\"";
}

}  // namespace

// ---- the data of the SMTP states ------------------------------------------------------------

void TransferEngine::SmtpStep(const std::string& piece, unsigned long long connection) {
  smtpReplies_.Feed(piece);
  while (StillOurs(connection) && ExchangeRunning() && WebMailActive != -1 && Protocol::IsSmtpState(ProtocolState)) {
    std::optional<SmtpServerReply> reply = smtpReplies_.Next();
    if (!reply) return;  // the rest of the reply comes later
    if (reply->TooLong && ProtocolState != Protocol::SmtpQuit) {
      // No server writes such a reply: whatever it meant, the message in flight is not sent.
      EndWithStatus("The mail server sent a reply too long to read; the connection was closed");
      return;
    }
    SmtpReply(*reply, connection);
  }
}

void TransferEngine::SmtpReply(const SmtpServerReply& reply, unsigned long long connection) {
  const std::string& shown = reply.Text;
  const std::string& last = reply.LastLine;
  const std::uint8_t state = ProtocolState;
  SetStatus(last);
  if (state == Protocol::SmtpQuit) {
    // Whatever the reply to QUIT says, the exchange is over.
    SetStatus(LoadInterfaceText(103));
    f_.IdleMinutes = 0;
    EndTransfer();
    StartPendingSmtpExchange();
    return;
  }
  const char* expected = state == Protocol::SmtpGreeting ? "220" : state == Protocol::SmtpData ? "354" : "250";
  if (last.compare(0, 3, expected) != 0 || last.size() < 3) {
    SmtpRefused(state, shown, connection);
    return;
  }
  switch (state) {
    case Protocol::SmtpGreeting:
      Send("HELO " + HeloName(f_.Winsock1.LocalHostName()));
      SmtpProgress(17);
      ProtocolState = Protocol::SmtpHelo;
      break;
    case Protocol::SmtpHelo:
      // After HELO, or the end of a message while more records wait: that message is sent.
      if (MessageInFlight()) {
        if (endSent_)
          MessageAccepted();
        else
          MessageBackInQueue();
      }
      SmtpNextTransaction();
      break;
    case Protocol::SmtpRset: {
      Send("MAIL FROM:<" + AddressPart(SmtpSenderAddress(SendAccount)) + ">");
      SmtpProgress(51);
      ProtocolState = Protocol::SmtpMailFrom;
      break;
    }
    case Protocol::SmtpMailFrom:
      SmtpRecipientStep();
      break;
    case Protocol::SmtpLastRcpt:
      MsgIndex = 0;
      Send("DATA");
      SmtpProgress(78);
      ProtocolState = Protocol::SmtpData;
      break;
    case Protocol::SmtpData:
      MsgIndex = 0;
      SmtpMessageText();
      break;
    case Protocol::SmtpLastMessage:
      MessageAccepted();
      // A record appended while this message was finishing goes out on this connection too.
      if (!SendQueue.empty()) {
        SmtpNextTransaction();
        break;
      }
      SmtpSignOff();
      break;
    default:
      break;
  }
}

// A reply that is not the one expected.
void TransferEngine::SmtpRefused(std::uint8_t state, const std::string& shown, unsigned long long connection) {
  SendResult = 2;
  smtpRefused_ = true;
  const std::string said = LoadInterfaceText(111) + shown;
  const std::string text = state == Protocol::SmtpLastMessage ? said
                           : state == Protocol::SmtpHelo      ? std::to_string(state) + " " + said
                                                              : std::to_string(state) + said;
  // A refusal of the message itself (its sender, a recipient, its data) sets that message
  // aside and the exchange goes on with the next; a refusal of the connection ends it.
  const bool ofTheMessage = MessageInFlight() && (state == Protocol::SmtpMailFrom || state == Protocol::SmtpLastRcpt ||
                                                  state == Protocol::SmtpData || state == Protocol::SmtpLastMessage ||
                                                  (state == Protocol::SmtpHelo && endSent_));
  bool goOn = false;
  if (ofTheMessage)
    goOn = MessageSetAside();
  else
    MessageBackInQueue();
  endSent_ = false;
  MsgIndex = 0;
  SendBody.clear();
  sendOffset_ = 0;
  Ask(text, dialogs::vbOKOnly);
  if (!StillOurs(connection) || !ExchangeRunning()) return;
  if (goOn) {
    SetStatus(text);
    SmtpNextTransaction();
    return;
  }
  EndWithStatus(text);
}

// State 31's step: the next record off the queue, then RSET; QUIT when none is left.
void TransferEngine::SmtpNextTransaction() {
  endSent_ = false;
  MsgIndex = 0;
  SendBody.clear();
  sendOffset_ = 0;
  for (;;) {
    std::optional<TakenRecord> record = TakeFirstRecord();
    if (!record) {
      SmtpSignOff();
      return;
    }
    if (auto n = WholeNumberInRange(record->AccountText, -32768, 32767)) SendAccount = std::int16_t(*n);
    const std::string recipients = CleanRecipientList(record->Recipients);
    const char* problem = nullptr;
    if (recipients.empty())
      problem = "A message without recipients was not sent; it is back in the Outbox";
    else if (SmtpSenderAddress(SendAccount).empty())
      problem = "A message was not sent: its account has no return address; it is back in the Outbox";
    if (problem) {
      smtpRefused_ = true;
      SendResult = 2;
      SetStatus(problem);
      if (!MessageSetAside()) {
        EndWithStatus("A message could not be sent and waits in the queue");
        return;
      }
      continue;
    }
    SendRecipients = recipients;
    SendToHeader.clear();
    SendSubjectLine = record->SubjectLine;
    SendBody = std::move(record->Rest);
    firstRcpt_ = true;
    Send("RSET");
    SmtpProgress(34);
    ProtocolState = Protocol::SmtpRset;
    return;
  }
}

// State 33: one RCPT TO per recipient, in list order.
void TransferEngine::SmtpRecipientStep() {
  if (firstRcpt_) {
    SendToHeader = SendRecipients;
    firstRcpt_ = false;
  }
  std::size_t comma = SendRecipients.find(", ");
  if (comma != std::string::npos) {
    Send("RCPT TO:<" + AddressPart(SendRecipients.substr(0, comma)) + ">");
    SendRecipients.erase(0, comma + 2);
  } else {
    Send("RCPT TO:<" + AddressPart(SendRecipients) + ">");
    SendRecipients.clear();
    ProtocolState = Protocol::SmtpLastRcpt;
  }
  SmtpProgress(68);
}

// State 35, the reply to DATA: our header lines, then the text.
void TransferEngine::SmtpMessageText() {
  const std::string sender = SmtpSenderAddress(SendAccount);
  const std::string name = SmtpSenderName(SendAccount);
  const std::string hostName = f_.Winsock1.LocalHostName();
  Send("Message-Id: " + MessageIdFor(sender, hostName) + "\r\nX-Mailer: Orvane Mail v" + std::to_string(kVersionMajor) +
       "." + std::to_string(kVersionMinor) + std::to_string(kVersionRevision) + "b2 " + LoadInterfaceText(114) + " " +
       ProductWebAddress + "\r\nDate: " + OutgoingDateText(platform::clock::Now()));
  Send("Reply-to: " + sender + "\r\nMime-Version: 1.0");
  Send(FoldedHeaderLine("To:\t" + SendToHeader));
  Send(FoldedHeaderLine("From:\t" + (name.empty() ? sender : DisplayName(name) + " <" + sender + ">")) + "\r\n" +
       FoldedHeaderLine(SendSubjectLine));
  SendBody = WireText(SendBody);
  sendOffset_ = 0;
  SendBodyLength = std::int32_t(std::min<std::size_t>(SendBody.size(), 0x7fffffff));
  if (SendBody.size() > kPieceSize - 1) {
    MsgIndex = 1;
    SmtpNextPiece();
    return;
  }
  SmtpEndOfMessage();
}

void TransferEngine::SmtpNextPiece() {
  f_.Winsock1.SendData(SendBody.substr(sendOffset_, kPieceSize));
  sendOffset_ = std::min(SendBody.size(), sendOffset_ + kPieceSize);
  // The bar moves a few times a second: painting it after every piece would cost more than
  // sending the piece.
  const std::uint32_t now = platform::clock::TickCount();
  if (SendBodyLength > 0 && platform::clock::TicksBetween(lastPieceProgress_, now) >= kPieceProgressMs) {
    lastPieceProgress_ = now;
    SmtpProgress(int(std::lround(double(sendOffset_) / double(SendBody.size()) * 100.0)));
  }
}

// The rest of the text and the end mark. A text that ends with its line end gets no empty line
// more before the ".".
void TransferEngine::SmtpEndOfMessage() {
  const bool endsWithLine = SendBody.size() >= 2 && SendBody.compare(SendBody.size() - 2, 2, "\r\n") == 0;
  f_.Winsock1.SendData(SendBody.substr(std::min(sendOffset_, SendBody.size())) + (endsWithLine ? "" : "\r\n") + ".\r\n");
  SendBody.clear();
  sendOffset_ = 0;
  MsgIndex = 0;
  endSent_ = true;
  if (!SendQueue.empty()) {
    ProtocolState = Protocol::SmtpHelo;
    SmtpProgress(100);
  } else {
    ProtocolState = Protocol::SmtpLastMessage;
    SmtpProgress(85);
  }
}

// No record is left: QUIT.
void TransferEngine::SmtpSignOff() {
  if (!smtpRefused_) SendResult = 1;
  SetStatus(LoadInterfaceText(110));
  Send("QUIT");
  SmtpProgress(100);
  ProtocolState = Protocol::SmtpQuit;
}

void TransferEngine::SmtpProgress(int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent == smtpProgress_) return;
  smtpProgress_ = percent;
  SetProgress(std::uint8_t(percent));
}

void TransferEngine::SmtpSendComplete() {
  const unsigned long long connection = f_.Winsock1.ConnectionId();
  // The window stays live while a long text goes out.
  platform::loop::DoEvents();
  platform::loop::DoEvents();
  if (!StillOurs(connection) || !ExchangeRunning()) return;
  if (ProtocolState != Protocol::SmtpData || MsgIndex == 0) return;
  if (SendBody.size() - sendOffset_ > kPieceSize - 1)
    SmtpNextPiece();
  else
    SmtpEndOfMessage();
}

// The connection went before the exchange's end (the server closed it, it failed, it stalled,
// or Cancel): the message in flight is first in the queue again.
void TransferEngine::SmtpConnectionEnded() {
  if (MessageInFlight() || (!SendQueue.empty() && ProtocolState != Protocol::SmtpQuit)) SendResult = 2;
  MessageBackInQueue();
  SendBody.clear();
  sendOffset_ = 0;
  MsgIndex = 0;
  endSent_ = false;
}

// ---- the start ------------------------------------------------------------------------------

bool TransferEngine::ConnectSmtp(long account) {
  const std::string n = std::to_string(account);
  std::optional<HostAndPort> server = SmtpServerOf(GetRegSetting("A" + n), GetRegSetting("smtp"));
  const std::string host = server ? TrimBlanks(server->Host) : std::string();
  if (host.empty() || host == "False") {
    SetStatus("No outgoing mail server is set up: the messages wait in the queue");
    return false;
  }
  if (SmtpSenderAddress(account).empty()) {
    SetStatus("No return address is set up: the messages wait in the queue");
    return false;
  }
  // Something left from an earlier exchange goes first.
  MessageBackInQueue();
  smtpReplies_.Clear();
  platform::net::Winsock& socket = f_.Winsock1;
  f_.SetMousePointer(platform::ui::vbArrowHourglass);
  socket.Close();
  socket.SetRemoteHost(host);
  socket.SetRemotePort(server->Port);
  socket.SetLocalPort(0);
  WebMailActive = 0;
  ProtocolState = Protocol::SmtpGreeting;
  SendRecipients.clear();
  SendToHeader.clear();
  SendSubjectLine.clear();
  SendBody.clear();
  sendOffset_ = 0;
  MsgIndex = 0;
  endSent_ = false;
  firstRcpt_ = false;
  smtpRefused_ = false;
  smtpProgress_ = -1;
  SetStatus(LoadInterfaceText(112));
  socket.Connect();
  f_.cmdCheckMail.SetCaption(LoadInterfaceText(102));
  f_.cmdCheckMail.SetEnabled(true);
  BeginExchange();
  return true;
}
