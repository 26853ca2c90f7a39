/*
 * Answers a POP3 client from an in-memory maildrop, working out the proper reply first and then
 * letting the test's plan send, replace or cut it. Received bytes gather in the session's input;
 * Process splits them into lines, Handle updates the session and builds a reply, and Answer
 * applies the plan and queues pieces for the socket. A session works on its own copy of the
 * maildrop, and its deletion marks reach the shared one only through Commit. The server is driven
 * by Qt events, so the event loop must run for anything to move.
 */
#include "transfer/Pop3TestServer.h"

#include "PieceSender.h"

#include <algorithm>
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

// Copies the text byte by byte, doubling a dot at each line start: "a\r\n.b" becomes
// "a\r\n..b\r\n".
std::string Pop3Stuffed(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 64 + 8);
  bool lineStart = true;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (lineStart && text[i] == '.') out += '.';
    out += text[i];
    // Only CR LF starts a new line. A dot after a bare LF is left single.
    lineStart = text[i] == '\n' && i > 0 && text[i - 1] == '\r';
  }
  // The dot that ends a RETR reply must stand on a line of its own, so text without a final CR LF
  // gets one; empty text becomes just "\r\n".
  if (out.size() < 2 || out.compare(out.size() - 2, 2, "\r\n") != 0) out += "\r\n";
  return out;
}

namespace {

std::string Upper(std::string s) {
  // The cast matters because toupper is undefined for negative char values, which bytes above 127
  // can be.
  for (char& c : s) c = char(std::toupper(static_cast<unsigned char>(c)));
  return s;
}

using orvane::test::Piece;

}  // namespace

struct Pop3TestServer::Impl {
  struct Held {
    Message message;
    long long id;  // identity across sessions
  };
  struct Session {
    int number = 0;
    QPointer<QTcpSocket> socket;
    std::string input;
    // Being a copy, it keeps message numbers steady while other sessions delete or the test adds
    // messages. Index i holds message i + 1, and marked runs parallel to it.
    std::vector<Held> snapshot;  // the maildrop as the session found it
    std::vector<bool> marked;
    bool userGiven = false;
    bool userMatches = false;
    bool authorized = false;
    // Once set, no further line is handled, though arriving bytes still gather in input.
    bool stalled = false;
    bool ended = false;
    std::deque<Piece> outgoing;
    bool sending = false;
    std::map<std::string, int> occurrences;
    std::vector<std::string> lines;
  };

  std::vector<Held> maildrop;
  long long nextId = 1;
  std::string user = "bob", password = "secret";
  std::function<Plan(const Command&)> plan;
  std::function<std::string(int, std::size_t)> retrStatus;
  std::function<std::vector<std::size_t>(const std::string&)> cuts;
  bool uidlSupported = true;
  std::vector<Command> commands;
  std::vector<std::string> deletedUids;
  std::vector<Message> maildropView;
  std::uint64_t endlessSent = 0;
  // Declared last so that it is destroyed first: its callbacks use the maildrop, plan and cuts
  // above. The greeting goes through Answer like any reply, so a plan can spoil it too.
  SessionServer<Session> net{[this](Session& s) {
                               s.snapshot = maildrop;
                               s.marked.assign(maildrop.size(), false);
                               Answer(s, Command{s.number, "GREETING", "", 0, 0}, "+OK POP3 test server ready\r\n", "");
                             },
                             [this](Session& s, std::string bytes) {
                               s.input += bytes;
                               Process(s);
                             }};

  // Maildrop() returns a reference to this copy, so each change to maildrop must be followed by a
  // call here.
  void Refresh() {
    maildropView.clear();
    for (auto& h : maildrop) maildropView.push_back(h.message);
  }

  // Handles each complete line in the input and leaves a partial one for the next bytes:
  // "STAT\r\nQU" runs STAT and keeps "QU". The state is checked again before each line because a
  // plan may stall the session between two commands that arrived together.
  void Process(Session& s) {
    for (;;) {
      if (s.stalled || s.ended) return;
      std::size_t lf = s.input.find('\n');
      if (lf == std::string::npos) return;
      std::string line = s.input.substr(0, lf);
      s.input.erase(0, lf + 1);
      if (!line.empty() && line.back() == '\r') line.pop_back();
      s.lines.push_back(line);
      Handle(s, line);
    }
  }

  int Number(const std::string& arg) {
    // Nine digits at most keep stoi within int. Anything but plain digits gives 0, which Find
    // rejects because numbering starts at 1: "12" gives 12, "1 2" gives 0.
    if (arg.empty() || arg.size() > 9 || arg.find_first_not_of("0123456789") != std::string::npos) return 0;
    return std::stoi(arg);
  }

  // The message behind number n of the session, when it exists and is not marked.
  const Message* Find(Session& s, int n) {
    // The range tests must come first, since they guard the index into marked.
    if (n < 1 || std::size_t(n) > s.snapshot.size() || s.marked[std::size_t(n) - 1]) return nullptr;
    return &s.snapshot[std::size_t(n) - 1].message;
  }

  void Handle(Session& s, const std::string& line) {
    std::size_t blank = line.find(' ');
    std::string verb = Upper(line.substr(0, blank));
    std::string arg = blank == std::string::npos ? "" : line.substr(blank + 1);
    Command c{s.number, verb, line, Number(arg), 0};
    // Repeats are counted per verb and number: after RETR 1, a RETR 2 still has occurrence 0, and
    // a second RETR 1 has occurrence 1.
    std::string key = verb + " " + std::to_string(c.Number);
    c.Occurrence = s.occurrences[key]++;
    std::string reply, body;
    bool close = false;
    if (verb == "USER") {
      s.userGiven = true;
      // A wrong name is not revealed here; the login fails only at PASS.
      s.userMatches = arg == user;
      reply = "+OK send your password\r\n";
    } else if (verb == "PASS") {
      if (s.userGiven && s.userMatches && arg == password) {
        s.authorized = true;
        reply = "+OK logged in\r\n";
      } else {
        reply = "-ERR invalid login\r\n";
      }
    } else if (verb == "QUIT") {
      // Stands before the login check, so a client can quit without logging in; nothing is then
      // committed.
      close = true;
      reply = "+OK bye\r\n";
    } else if (!s.authorized) {
      reply = "-ERR log in first\r\n";
    } else if (verb == "STAT") {
      std::size_t count = 0, size = 0;
      for (std::size_t i = 0; i < s.snapshot.size(); ++i)
        if (!s.marked[i]) ++count, size += s.snapshot[i].message.Text.size();
      reply = "+OK " + std::to_string(count) + " " + std::to_string(size) + "\r\n";
    } else if (verb == "UIDL" && !arg.empty()) {
      const Message* m = Find(s, c.Number);
      reply = !uidlSupported ? "-ERR UIDL is not supported\r\n"
              : m            ? "+OK " + std::to_string(c.Number) + " " + m->Uid + "\r\n"
                             : "-ERR no such message\r\n";
    } else if (verb == "RETR") {
      if (const Message* m = Find(s, c.Number)) {
        reply = (retrStatus ? retrStatus(c.Number, m->Text.size())
                            : "+OK " + std::to_string(m->Text.size()) + " octets") +
                "\r\n";
        // After stuffing, no line of the text can be a lone dot, so this one marks the end
        // unmistakably. The octet count above is taken before stuffing.
        body = Pop3Stuffed(m->Text) + ".\r\n";
      } else {
        reply = "-ERR no such message\r\n";
      }
    } else if (verb == "DELE") {
      if (Find(s, c.Number)) {
        s.marked[std::size_t(c.Number) - 1] = true;
        reply = "+OK message " + std::to_string(c.Number) + " deleted\r\n";
      } else {
        reply = "-ERR no such message\r\n";
      }
    } else if (verb == "RSET") {
      std::fill(s.marked.begin(), s.marked.end(), false);
      reply = "+OK\r\n";
    } else if (verb == "NOOP") {
      reply = "+OK\r\n";
    } else {
      reply = "-ERR unknown command\r\n";
    }
    // State changed above stays changed even when the plan replaces the reply: a DELE answered
    // with an injected error has still marked its message. QUIT differs, as it commits and closes
    // only after its proper reply.
    bool committed = Answer(s, c, reply, body);
    if (close && committed) {
      if (s.authorized) Commit(s);
      Enqueue(s, Piece{"", true});
    }
  }

  // Looks messages up by id because positions in the live maildrop may have shifted and uids may
  // repeat. One that another session has already removed is skipped and not recorded twice.
  void Commit(Session& s) {
    for (std::size_t i = 0; i < s.snapshot.size(); ++i) {
      if (!s.marked[i]) continue;
      long long id = s.snapshot[i].id;
      auto it = std::find_if(maildrop.begin(), maildrop.end(), [id](const Held& h) { return h.id == id; });
      if (it != maildrop.end()) {
        // The uid is copied before erase, which invalidates the iterator.
        deletedUids.push_back(it->message.Uid);
        maildrop.erase(it);
      }
    }
    Refresh();
  }

  // Sends the reply the plan says; true when the proper reply went out.
  bool Answer(Session& s, const Command& c, const std::string& reply, const std::string& body) {
    // Recorded before the plan runs, so a plan that reads Commands() finds the current command
    // last.
    commands.push_back(c);
    Plan p = plan ? plan(c) : Plan{};
    switch (p.Kind) {
      case Plan::Action::Normal:
        Enqueue(s, Piece{reply + body, false});
        return true;
      case Plan::Action::Error:
        Enqueue(s, Piece{"-ERR fault injected\r\n", false});
        return false;
      case Plan::Action::Drop:
        Enqueue(s, Piece{"", true});
        s.stalled = true;  // nothing more is read
        return false;
      case Plan::Action::DropInside: {
        std::string all = reply + body;
        // With a body the cut falls inside it, after a whole status line: a 15-byte status and a
        // 13-byte body send 21 bytes. Without one the status line itself is halved, "+OK\r\n" to
        // "+O".
        std::size_t half = body.empty() ? all.size() / 2 : reply.size() + body.size() / 2;
        Enqueue(s, Piece{all.substr(0, half), true});
        s.stalled = true;
        return false;
      }
      case Plan::Action::Stall:
        s.stalled = true;
        return false;
      case Plan::Action::Bytes:
        // The session goes on reading commands after this, unlike after a drop or stall.
        Enqueue(s, Piece{p.Bytes, false});
        return false;
      case Plan::Action::Endless:
        s.stalled = true;
        StartEndless(s, p.Bytes, p.Filler);
        return false;
    }
    return false;
  }

  // Keeps a little in the socket's queue: more follows as the client reads it.
  void StartEndless(Session& s, const std::string& start, const std::string& filler) {
    QTcpSocket* socket = s.socket;
    if (!socket) return;
    // Holds whole copies of the filler, at least 64 KB in total. The filler must not be empty,
    // since it alone makes the block grow.
    std::string block;
    while (block.size() < 64 * 1024) block += filler;
    // Writes only while less than one block is waiting, so a slow client cannot make the queue
    // grow without limit. These writes go straight to the socket, bypassing the piece queue and
    // its cuts.
    auto topUp = [this, socket, block] {
      while (socket->state() == QAbstractSocket::ConnectedState && socket->bytesToWrite() < qint64(block.size())) {
        socket->write(block.data(), qint64(block.size()));
        endlessSent += block.size();
      }
    };
    socket->write(start.data(), qint64(start.size()));
    endlessSent += start.size();
    // With the socket as context, the connection disappears with it and topUp never runs on a
    // deleted socket.
    QObject::connect(socket, &QTcpSocket::bytesWritten, socket, topUp);
    topUp();
  }

  void Enqueue(Session& s, Piece piece) { orvane::test::EnqueuePieces(s, std::move(piece), cuts); }
  void Pump(Session& s) { orvane::test::PumpPieces(s); }
};

Pop3TestServer::Pop3TestServer(std::vector<Message> messages) : d_(std::make_unique<Impl>()) {
  AddMessages(messages);
}

// Defined here, where Impl is complete, as unique_ptr needs in order to delete it.
Pop3TestServer::~Pop3TestServer() = default;

std::uint16_t Pop3TestServer::Port() const { return d_->net.server.serverPort(); }

void Pop3TestServer::SetLogin(const std::string& user, const std::string& password) {
  d_->user = user;
  d_->password = password;
}

void Pop3TestServer::OnReply(std::function<Plan(const Command&)> plan) { d_->plan = std::move(plan); }

void Pop3TestServer::SetRetrStatusLine(std::function<std::string(int, std::size_t)> line) {
  d_->retrStatus = std::move(line);
}

void Pop3TestServer::SetPieces(std::function<std::vector<std::size_t>(const std::string&)> cuts) {
  d_->cuts = std::move(cuts);
}

void Pop3TestServer::SendBytewise() {
  SetPieces([](const std::string& reply) {
    std::vector<std::size_t> all;
    // Offsets run from 1 to size - 1: "+OK\r\n" gives 1, 2, 3, 4 and so five pieces.
    for (std::size_t i = 1; i < reply.size(); ++i) all.push_back(i);
    return all;
  });
}

void Pop3TestServer::SetUidlSupported(bool supported) { d_->uidlSupported = supported; }

void Pop3TestServer::AddMessages(const std::vector<Message>& messages) {
  // Ids keep counting up and are not reused after deletions, which Commit relies on.
  for (const auto& m : messages) d_->maildrop.push_back(Impl::Held{m, d_->nextId++});
  d_->Refresh();
}

const std::vector<Pop3TestServer::Message>& Pop3TestServer::Maildrop() const { return d_->maildropView; }
std::vector<std::string> Pop3TestServer::DeletedUids() const { return d_->deletedUids; }
std::vector<Pop3TestServer::Command> Pop3TestServer::Commands() const { return d_->commands; }

std::vector<std::string> Pop3TestServer::CommandLines(int session) const {
  if (session < 0 || std::size_t(session) >= d_->net.sessions.size()) return {};
  return d_->net.sessions[std::size_t(session)]->lines;
}

std::uint64_t Pop3TestServer::EndlessBytesSent() const { return d_->endlessSent; }

int Pop3TestServer::Sessions() const { return int(d_->net.sessions.size()); }

bool Pop3TestServer::SessionOpen(int session) const {
  if (session < 0 || std::size_t(session) >= d_->net.sessions.size()) return false;
  const auto& s = *d_->net.sessions[std::size_t(session)];
  return !s.ended && s.socket && s.socket->state() == QAbstractSocket::ConnectedState;
}

bool Pop3TestServer::WaitForSessionEnd(int session, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  // A session that has not connected yet counts as still awaited, though SessionOpen is false for
  // it. The condition is tested before the deadline, so one that has already ended succeeds even
  // with a zero timeout.
  while (Sessions() <= session || SessionOpen(session)) {
    if (deadline.hasExpired()) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents, 10);
  }
  return true;
}

}  // namespace orvane::test
