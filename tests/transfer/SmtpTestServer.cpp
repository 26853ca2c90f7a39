/*
 * Plays an SMTP server inside the test process, driven by the Qt event loop, and records what the
 * client sends. Arriving bytes are collected per session, cut into lines and handled as commands
 * or, after an accepted DATA, as message text. Commands are numbered by transaction and occurrence
 * and put to the test's plan, which chooses the proper reply, other bytes, silence or a closed
 * connection. Commands and deliveries are shared by all sessions, while command lines and raw
 * bytes belong to one. Nothing is answered unless the test keeps the event loop running.
 */
#include "transfer/SmtpTestServer.h"

#include "PieceSender.h"

#include <deque>
#include <map>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace orvane::test {

namespace {

// The cast matters: toupper is undefined for negative values, which a plain char can hold for
// bytes above 127.
std::string Upper(std::string s) {
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

// The address between < and > of "MAIL FROM:<a>" or "RCPT TO:<a>".
std::string Bracketed(const std::string& line) {
  // Takes the first < and the last >. A line without a proper pair gives an empty string, which
  // RCPT answers with 501.
  std::size_t open = line.find('<'), close = line.rfind('>');
  if (open == std::string::npos || close == std::string::npos || close < open) return {};
  return line.substr(open + 1, close - open - 1);
}

using orvane::test::Piece;

}  // namespace

struct SmtpTestServer::Impl {
  struct Session {
    int number = 0;
    QPointer<QTcpSocket> socket;
    // Holds bytes not yet consumed as lines, whereas received keeps everything that ever arrived.
    std::string input;
    std::string received;
    bool greeted = false;  // HELO or EHLO came
    bool inData = false;
    bool dropInData = false;
    // Once set, Process handles no further lines of this session, though arriving bytes are still
    // recorded.
    bool stalled = false;
    bool ended = false;
    int transaction = 0;
    bool openedByRset = false;
    Delivery current;
    bool haveFrom = false;
    std::deque<Piece> outgoing;
    bool sending = false;
    // The key joins transaction number and verb, as in "1 RCPT", so counts start again with each
    // transaction.
    std::map<std::string, int> occurrences;
    std::vector<std::string> lines;
  };

  std::function<Plan(const Command&)> plan;
  std::function<std::vector<std::size_t>(const std::string&)> cuts;
  std::vector<Command> commands;
  std::vector<Delivery> deliveries;
  SessionServer<Session> net{
      [this](Session& s) { Answer(s, MakeCommand(s, "GREETING", ""), "220 smtp.test ESMTP test server\r\n"); },
      [this](Session& s, std::string bytes) {
        s.received += bytes;
        s.input += bytes;
        Process(s);
      }};

  Command MakeCommand(Session& s, const std::string& verb, const std::string& line) {
    Command c{s.number, verb, line, s.transaction, 0};
    // The post-increment makes the first occurrence 0. A new transaction has to be counted before
    // this call, as Handle does.
    c.Occurrence = s.occurrences[std::to_string(s.transaction) + " " + verb]++;
    return c;
  }

  void Process(Session& s) {
    for (;;) {
      // Checked on every turn because handling a line can itself stall the session while more
      // lines are waiting.
      if (s.stalled || s.ended) return;
      std::size_t lf = s.input.find('\n');
      if (lf == std::string::npos) return;
      // The line end stays on for now: DataLine needs the exact bytes, while a command loses its
      // LF and an optional CR below. An unfinished line waits in input for more bytes.
      std::string line = s.input.substr(0, lf + 1);
      s.input.erase(0, lf + 1);
      if (s.inData) {
        DataLine(s, line);
        continue;
      }
      line.pop_back();
      if (!line.empty() && line.back() == '\r') line.pop_back();
      s.lines.push_back(line);
      Handle(s, line);
    }
  }

  void DataLine(Session& s, const std::string& line) {
    if (s.dropInData) {
      s.stalled = true;
      Enqueue(s, Piece{"", true});
      return;
    }
    // Only a dot followed by CR LF ends the text; a dot with a bare LF is treated as content.
    if (line == ".\r\n") {
      s.inData = false;
      Command c = MakeCommand(s, "END", "");
      // A message counts as delivered only when the proper reply was sent. After a refusal it is
      // discarded, and the client has to send it again.
      if (Answer(s, c, "250 2.0.0 Ok: queued as " + std::to_string(deliveries.size() + 1) + "\r\n"))
        deliveries.push_back(s.current);
      s.current = Delivery{};
      s.haveFrom = false;
      return;
    }
    // Removes the doubled dot: "..\r\n" on the wire is stored as ".\r\n".
    s.current.Data += line.size() > 1 && line[0] == '.' ? line.substr(1) : line;
  }

  void Handle(Session& s, const std::string& line) {
    std::size_t blank = line.find_first_of(" :");
    std::string verb = Upper(line.substr(0, blank));
    // A transaction begins with its RSET, or with MAIL FROM when no RSET came before it.
    if (verb == "RSET" || (verb == "MAIL" && !s.openedByRset)) ++s.transaction;
    // True only directly after an RSET, so RSET followed by MAIL counts as one transaction and not
    // two.
    s.openedByRset = verb == "RSET";
    Command c = MakeCommand(s, verb, line);
    std::string reply;
    bool close = false;
    if (verb == "HELO") {
      s.greeted = true;
      // Every modern server answers in several lines.
      reply = "250-smtp.test greets you\r\n250-PIPELINING\r\n250 8BITMIME\r\n";
    } else if (verb == "EHLO") {
      s.greeted = true;
      reply = "250-smtp.test\r\n250 8BITMIME\r\n";
    } else if (verb == "QUIT") {
      reply = "221 2.0.0 Bye\r\n";
      close = true;
    } else if (verb == "NOOP") {
      reply = "250 2.0.0 Ok\r\n";
    } else if (!s.greeted) {
      reply = "503 5.5.1 Error: send HELO/EHLO first\r\n";
    } else if (verb == "RSET") {
      s.current = Delivery{};
      s.haveFrom = false;
      reply = "250 2.0.0 Ok\r\n";
    } else if (verb == "MAIL" && Upper(line).rfind("MAIL FROM:", 0) == 0) {
      s.current = Delivery{s.number, Bracketed(line), {}, {}};
      s.haveFrom = true;
      reply = "250 2.1.0 Ok\r\n";
    } else if (verb == "RCPT" && Upper(line).rfind("RCPT TO:", 0) == 0) {
      if (!s.haveFrom) {
        reply = "503 5.5.1 Error: need MAIL command\r\n";
      } else if (Bracketed(line).empty()) {
        reply = "501 5.1.3 Bad recipient address syntax\r\n";
      } else {
        s.current.Recipients.push_back(Bracketed(line));
        reply = "250 2.1.5 Ok\r\n";
      }
    } else if (verb == "DATA") {
      if (!s.haveFrom || s.current.Recipients.empty()) {
        reply = "503 5.5.1 Error: need RCPT command\r\n";
      } else {
        reply = "354 End data with <CR><LF>.<CR><LF>\r\n";
        // DATA is put to the plan here first, because DropInside must send the whole 354 and then
        // close at the first line of text. For other plans Answer asks again, so a callback that
        // counts its calls sees an accepted DATA twice.
        Plan p = plan ? plan(c) : Plan{};
        if (p.Kind == Plan::Action::DropInside) {
          commands.push_back(c);
          s.inData = true;
          s.dropInData = true;
          Enqueue(s, Piece{reply, false});
          return;
        }
        // Without the proper 354 the session stays in command mode, and whatever the client sends
        // next is read as commands.
        if (Answer(s, c, reply)) s.inData = true;
        return;
      }
    } else {
      reply = "502 5.5.2 Error: command not recognized\r\n";
    }
    // The empty piece closes the connection after the farewell has gone out; a QUIT with a planned
    // fault does not get this close.
    if (Answer(s, c, reply) && close) Enqueue(s, Piece{"", true});
  }

  // Sends the reply the plan says; true when the proper reply went out.
  bool Answer(Session& s, const Command& c, const std::string& reply) {
    // Recorded before the plan runs, so a callback that looks at Commands() already finds the
    // current one there.
    commands.push_back(c);
    Plan p = plan ? plan(c) : Plan{};
    switch (p.Kind) {
      case Plan::Action::Normal:
        Enqueue(s, Piece{reply, false});
        return true;
      case Plan::Action::Error:
        Enqueue(s, Piece{p.Bytes, false});
        return false;
      case Plan::Action::Drop:
        Enqueue(s, Piece{"", true});
        s.stalled = true;
        return false;
      case Plan::Action::DropInside:
        // Sends the first half and closes: of the 15 bytes in "221 2.0.0 Bye\r\n" the client gets
        // 7, "221 2.0".
        Enqueue(s, Piece{reply.substr(0, reply.size() / 2), true});
        s.stalled = true;
        return false;
      case Plan::Action::Stall:
        s.stalled = true;
        return false;
      case Plan::Action::Bytes:
        // Returns false whatever the bytes say, so even a planned "250" does not record a
        // delivery.
        Enqueue(s, Piece{p.Bytes, false});
        return false;
    }
    return false;
  }

  void Enqueue(Session& s, Piece piece) { orvane::test::EnqueuePieces(s, std::move(piece), cuts); }
  void Pump(Session& s) { orvane::test::PumpPieces(s); }
};

SmtpTestServer::SmtpTestServer() : d_(std::make_unique<Impl>()) {}
// Defined here because Impl must be a complete type where the unique_ptr destroys it.
SmtpTestServer::~SmtpTestServer() = default;

std::uint16_t SmtpTestServer::Port() const { return d_->net.server.serverPort(); }

// Passing nullptr removes the plan, and later commands get the default one.
void SmtpTestServer::OnReply(std::function<Plan(const Command&)> plan) { d_->plan = std::move(plan); }

void SmtpTestServer::SetPieces(std::function<std::vector<std::size_t>(const std::string&)> cuts) {
  d_->cuts = std::move(cuts);
}

void SmtpTestServer::SendBytewise() {
  SetPieces([](const std::string& reply) {
    std::vector<std::size_t> all;
    // Offsets run from 1 to size - 1: a reply of 14 bytes gets 13 cuts and leaves as 14 pieces.
    for (std::size_t i = 1; i < reply.size(); ++i) all.push_back(i);
    return all;
  });
}

std::vector<SmtpTestServer::Delivery> SmtpTestServer::Deliveries() const { return d_->deliveries; }
std::vector<SmtpTestServer::Command> SmtpTestServer::Commands() const { return d_->commands; }

// A session that does not exist gives an empty list, the same as one that has sent no command, so
// tests can poll before the client connects.
std::vector<std::string> SmtpTestServer::CommandLines(int session) const {
  if (session < 0 || std::size_t(session) >= d_->net.sessions.size()) return {};
  return d_->net.sessions[std::size_t(session)]->lines;
}

std::string SmtpTestServer::Received(int session) const {
  if (session < 0 || std::size_t(session) >= d_->net.sessions.size()) return {};
  return d_->net.sessions[std::size_t(session)]->received;
}

int SmtpTestServer::Sessions() const { return int(d_->net.sessions.size()); }

bool SmtpTestServer::SessionOpen(int session) const {
  if (session < 0 || std::size_t(session) >= d_->net.sessions.size()) return false;
  const auto& s = *d_->net.sessions[std::size_t(session)];
  return !s.ended && s.socket && s.socket->state() == QAbstractSocket::ConnectedState;
}

bool SmtpTestServer::WaitForSessionEnd(int session, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // A session that has not begun counts as not ended, so the call can be made before the client
  // connects.
  while (Sessions() <= session || SessionOpen(session)) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

}  // namespace orvane::test
