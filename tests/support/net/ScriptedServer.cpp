/*
 * Plays scripted conversations to TCP clients on a free localhost port, so a test can fix what the
 * peer sends, when, and in what pieces. The builder methods append steps to the newest script, and
 * each accepted connection is tied to one script by its number. Play runs a connection's steps
 * until one must wait; new bytes or a timer call it again. Everything runs on the event loop of
 * the test's thread, so nothing moves unless that loop runs, as it does inside WaitUntil. A
 * mismatch is recorded in the failures, which the test has to read itself.
 */
#include "support/net/ScriptedServer.h"

#include <algorithm>
#include <cstdio>

#include <sys/socket.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace orvane::test {

// Sockets and timers of this thread are served between the checks, which a plain sleep would not
// do. The condition is tested before the clock, so one already true succeeds even with a timeout
// of 0.
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs) {
  QDeadlineTimer deadline(timeoutMs);
  while (!condition()) {
    if (deadline.hasExpired()) return condition();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  }
  return true;
}

namespace {

enum class StepKind { Send, SendPieces, Expect, ExpectLine, ExpectUntil, Pause, Stall, Close, Reset };

// The kind decides which fields count: bytes is the data to send, the exact line or the marker,
// cuts belongs to SendPieces and milliseconds to Pause.
struct Step {
  StepKind kind;
  std::string bytes;
  std::vector<size_t> cuts;
  int milliseconds = 0;
};

using Script = std::vector<Step>;

std::string Printable(const std::string& s) {
  std::string out;
  // Unsigned, so that byte 0xff prints as \xff; a negative char would be widened to ffffffff.
  for (unsigned char c : s) {
    if (c == '\r') out += "\\r";
    else if (c == '\n') out += "\\n";
    else if (c < 0x20 || c >= 0x7f) {
      char buf[8];
      std::snprintf(buf, sizeof buf, "\\x%02x", c);
      out += buf;
    } else out += static_cast<char>(c);
  }
  return out;
}

}  // namespace

struct ScriptedServer::Impl {
  struct Connection {
    int number = 0;
    // Turns null when the socket is deleted, which is why users of it test it first.
    QPointer<QTcpSocket> socket;
    size_t script = 0;  // index into scripts
    size_t step = 0;
    std::string received;
    size_t consumed = 0;  // bytes of received used up by Expect steps
    std::vector<std::string> pieces;  // pieces of the running split send still to go
    bool waiting = false;             // a pause or a piece gap is running
    bool finished = false;
    bool stopped = false;             // stalled, failed or closed by the script
    uint16_t clientPort = 0;
    // Set before the server closes or aborts, so the disconnected handler does not take that for
    // the client's doing.
    bool serverClosed = false;
    bool clientClosed = false;
  };

  QTcpServer server;
  // Starts with one empty script, so back() and size() - 1 are valid before any step is added.
  std::vector<Script> scripts{Script{}};
  // Held by pointer because handlers and timers keep the address of a Connection while this vector
  // grows. Entries are not removed, so the index stays the connection number.
  std::vector<std::unique_ptr<Connection>> connections;
  std::vector<std::string> failures;
  int pieceGapMs = 2;
  uint16_t port = 0;  // kept after StopAccepting

  Impl() {
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this] { Accept(); });
    if (!server.listen(QHostAddress::LocalHost, 0))
      failures.push_back("cannot listen on 127.0.0.1: " + server.errorString().toStdString());
    port = server.serverPort();
  }

  ~Impl() {
    for (auto& c : connections)
      if (c->socket) {
        // Handlers go first, so abort cannot call back into a half-destroyed Impl. Deleting the
        // socket also drops the pending timers that refer to its connection.
        c->socket->disconnect();
        c->socket->abort();
        delete c->socket.data();
      }
  }

  void Accept() {
    // One newConnection signal may stand for several waiting clients.
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      auto c = std::make_unique<Connection>();
      c->number = static_cast<int>(connections.size());
      c->socket = socket;
      c->clientPort = socket->peerPort();
      // Connections beyond the last script repeat it: with two scripts, connections 0, 1 and 2
      // play scripts 0, 1 and 1.
      c->script = std::min(connections.size(), scripts.size() - 1);
      socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      Connection* raw = c.get();
      connections.push_back(std::move(c));
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, raw] {
        raw->received += raw->socket->readAll().toStdString();
        Play(*raw);
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, [raw] {
        if (!raw->serverClosed) raw->clientClosed = true;
      });
      Play(*raw);
    }
  }

  // Leaves finished false, so a wait for the end of the script runs into its timeout. The step in
  // the message counts from 1, the connection from 0.
  void Fail(Connection& c, const std::string& what) {
    failures.push_back("connection " + std::to_string(c.number) + ", step " +
                       std::to_string(c.step + 1) + ": " + what);
    c.stopped = true;
    c.serverClosed = true;
    if (c.socket) c.socket->abort();
  }

  void Write(Connection& c, const std::string& bytes) {
    if (!c.socket) return;
    c.socket->write(bytes.data(), static_cast<qint64>(bytes.size()));
    // Hands the bytes to the system now; left in Qt's buffer, separate pieces could be merged.
    c.socket->flush();
  }

  // Sends the next piece of a split send, then waits the gap before the one after.
  void NextPiece(Connection& c) {
    Write(c, c.pieces.front());
    c.pieces.erase(c.pieces.begin());
    c.waiting = true;
    QTimer::singleShot(pieceGapMs, c.socket, [this, &c] {
      c.waiting = false;
      // The step ends after the gap that follows its last piece, not with the write.
      if (c.pieces.empty()) ++c.step;
      Play(c);
    });
  }

  // Takes the client's bytes up to and including marker; false while they have not all come.
  bool Take(Connection& c, const std::string& marker, std::string& out) {
    // With "A\r\nB" received and marker "\n", out is "A\r\n" and consumed becomes 3; "B" stays for
    // a later step.
    size_t at = c.received.find(marker, c.consumed);
    if (at == std::string::npos) return false;
    size_t end = at + marker.size();
    out = c.received.substr(c.consumed, end - c.consumed);
    c.consumed = end;
    return true;
  }

  void Play(Connection& c) {
    while (!c.stopped && !c.waiting && c.socket) {
      if (!c.pieces.empty()) {
        NextPiece(c);
        return;
      }
      const Script& script = scripts[c.script];
      if (c.step >= script.size()) {
        // The socket stays open after the last step; closing needs a Close or Reset step.
        c.finished = true;
        return;
      }
      const Step& s = script[c.step];
      switch (s.kind) {
        case StepKind::Send:
          Write(c, s.bytes);
          ++c.step;
          break;
        case StepKind::SendPieces: {
          size_t from = 0;
          for (size_t cut : s.cuts) {
            // Skips cuts that would make an empty piece: "HELLO" with cuts 0, 2, 2, 9 goes out as
            // "HE" and "LLO".
            if (cut <= from || cut >= s.bytes.size()) continue;
            c.pieces.push_back(s.bytes.substr(from, cut - from));
            from = cut;
          }
          c.pieces.push_back(s.bytes.substr(from));
          NextPiece(c);
          return;
        }
        case StepKind::Expect:
        case StepKind::ExpectLine: {
          std::string line;
          // The step is not advanced, so the next arrival tries it again with more bytes.
          if (!Take(c, "\n", line)) return;
          // The line still has its ending, so the expected text must include it, CR as well.
          if (s.kind == StepKind::Expect && line != s.bytes) {
            Fail(c, "expected \"" + Printable(s.bytes) + "\", got \"" + Printable(line) + "\"");
            return;
          }
          ++c.step;
          break;
        }
        case StepKind::ExpectUntil: {
          std::string text;
          if (!Take(c, s.bytes, text)) return;
          ++c.step;
          break;
        }
        case StepKind::Pause:
          c.waiting = true;
          // Advanced before the timer starts, so Play resumes with the step after the pause.
          ++c.step;
          QTimer::singleShot(s.milliseconds, c.socket, [this, &c] {
            c.waiting = false;
            Play(c);
          });
          return;
        case StepKind::Stall:
          c.stopped = true;
          c.finished = true;
          return;
        case StepKind::Close:
          c.stopped = true;
          c.finished = true;
          c.serverClosed = true;
          c.socket->disconnectFromHost();
          return;
        case StepKind::Reset: {
          c.stopped = true;
          c.finished = true;
          c.serverClosed = true;
          c.socket->flush();
          // Linger on with time 0 makes the close send a reset instead of a normal end. It must be
          // set before abort, which gives up the descriptor.
          linger hard{1, 0};
          ::setsockopt(static_cast<int>(c.socket->socketDescriptor()), SOL_SOCKET, SO_LINGER,
                       &hard, sizeof hard);
          c.socket->abort();
          return;
        }
      }
    }
  }

  // Null for a connection not made yet, so the getters give empty, false or 0 and the waits may
  // start before the client connects.
  Connection* Find(int connection) const {
    if (connection < 0 || connection >= static_cast<int>(connections.size())) return nullptr;
    return connections[connection].get();
  }

  void Add(Step step) { scripts.back().push_back(std::move(step)); }
};

ScriptedServer::ScriptedServer() : d_(std::make_unique<Impl>()) {}
ScriptedServer::~ScriptedServer() = default;

uint16_t ScriptedServer::Port() const { return d_->port; }

ScriptedServer& ScriptedServer::Send(const std::string& bytes) {
  d_->Add({StepKind::Send, bytes, {}, 0});
  return *this;
}

ScriptedServer& ScriptedServer::SendSplit(const std::string& bytes, std::vector<size_t> cuts) {
  // Play walks the cuts in ascending order and would drop any that came after a larger one.
  std::sort(cuts.begin(), cuts.end());
  d_->Add({StepKind::SendPieces, bytes, std::move(cuts), 0});
  return *this;
}

ScriptedServer& ScriptedServer::SendBytewise(const std::string& bytes) {
  std::vector<size_t> cuts;
  // n bytes give n pieces, each followed by the gap: 100 bytes take about 200 ms at the default 2
  // ms.
  for (size_t i = 1; i < bytes.size(); ++i) cuts.push_back(i);
  d_->Add({StepKind::SendPieces, bytes, std::move(cuts), 0});
  return *this;
}

ScriptedServer& ScriptedServer::Expect(const std::string& line) {
  d_->Add({StepKind::Expect, line, {}, 0});
  return *this;
}

ScriptedServer& ScriptedServer::ExpectLine() {
  d_->Add({StepKind::ExpectLine, "", {}, 0});
  return *this;
}

ScriptedServer& ScriptedServer::ExpectUntil(const std::string& marker) {
  d_->Add({StepKind::ExpectUntil, marker, {}, 0});
  return *this;
}

ScriptedServer& ScriptedServer::Pause(int milliseconds) {
  d_->Add({StepKind::Pause, "", {}, milliseconds});
  return *this;
}

ScriptedServer& ScriptedServer::Stall() {
  d_->Add({StepKind::Stall, "", {}, 0});
  return *this;
}

ScriptedServer& ScriptedServer::Close() {
  d_->Add({StepKind::Close, "", {}, 0});
  return *this;
}

ScriptedServer& ScriptedServer::Reset() {
  d_->Add({StepKind::Reset, "", {}, 0});
  return *this;
}

ScriptedServer& ScriptedServer::NextConnection() {
  d_->scripts.emplace_back();
  return *this;
}

void ScriptedServer::SetPieceGap(int milliseconds) { d_->pieceGapMs = std::max(0, milliseconds); }

// Connections already accepted play on; just new ones are refused.
void ScriptedServer::StopAccepting() { d_->server.close(); }

std::string ScriptedServer::Garbage(size_t count, unsigned seed) {
  std::string out;
  out.reserve(count);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < count; ++i) {
    x = x * 1664525u + 1013904223u;
    // Takes the top byte because the low bits of such a generator repeat after short periods. The
    // same seed gives the same bytes, so a failing run can be repeated.
    out.push_back(static_cast<char>(x >> 24));
  }
  return out;
}

int ScriptedServer::ConnectionCount() const { return static_cast<int>(d_->connections.size()); }

std::string ScriptedServer::Received(int connection) const {
  auto* c = d_->Find(connection);
  return c ? c->received : std::string();
}

bool ScriptedServer::Finished(int connection) const {
  auto* c = d_->Find(connection);
  return c && c->finished;
}

uint16_t ScriptedServer::ClientPort(int connection) const {
  auto* c = d_->Find(connection);
  return c ? c->clientPort : 0;
}

bool ScriptedServer::ClientClosed(int connection) const {
  auto* c = d_->Find(connection);
  return c && c->clientClosed;
}

std::vector<std::string> ScriptedServer::Failures() const { return d_->failures; }

bool ScriptedServer::WaitForConnections(int count, int timeoutMs) {
  return WaitUntil([&] { return ConnectionCount() >= count; }, timeoutMs);
}

bool ScriptedServer::WaitUntilFinished(int connection, int timeoutMs) {
  return WaitUntil([&] { return Finished(connection); }, timeoutMs);
}

bool ScriptedServer::WaitForClientClose(int connection, int timeoutMs) {
  return WaitUntil([&] { return ClientClosed(connection); }, timeoutMs);
}

bool ScriptedServer::WaitForReceived(const std::string& text, int connection, int timeoutMs) {
  // Searches all bytes received so far, including those that earlier steps used up.
  return WaitUntil([&] { return Received(connection).find(text) != std::string::npos; },
                   timeoutMs);
}

}  // namespace orvane::test
