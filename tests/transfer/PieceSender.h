// The scripted servers' way of answering: a reply goes out in pieces (cut where the test says),
// one piece per turn of the loop, so the client sees each arrive on its own; and the
// connections they answer on.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QHostAddress>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

namespace orvane::test {

struct Piece {
  std::string bytes;
  bool closeAfter = false;
};

using PieceCuts = std::function<std::vector<std::size_t>(const std::string&)>;

// Session: socket (QPointer<QTcpSocket>), outgoing (std::deque<Piece>), sending, ended.
template <class Session>
void PumpPieces(Session& s) {
  if (s.sending) return;
  while (!s.outgoing.empty()) {
    if (!s.socket) {
      s.outgoing.clear();
      return;
    }
    Piece piece = std::move(s.outgoing.front());
    s.outgoing.pop_front();
    if (!piece.bytes.empty()) {
      s.socket->write(piece.bytes.data(), qint64(piece.bytes.size()));
      s.socket->flush();
    }
    if (piece.closeAfter) {
      s.outgoing.clear();
      s.socket->disconnectFromHost();
      s.ended = true;
      return;
    }
    if (!s.outgoing.empty()) {
      s.sending = true;
      Session* raw = &s;
      QTimer::singleShot(1, s.socket, [raw] {
        raw->sending = false;
        PumpPieces(*raw);
      });
      return;
    }
  }
}

template <class Session>
void EnqueuePieces(Session& s, Piece piece, const PieceCuts& cuts) {
  std::vector<std::size_t> at = cuts && !piece.bytes.empty() ? cuts(piece.bytes) : std::vector<std::size_t>{};
  std::sort(at.begin(), at.end());
  std::size_t from = 0;
  for (std::size_t cut : at) {
    if (cut <= from || cut >= piece.bytes.size()) continue;
    s.outgoing.push_back(Piece{piece.bytes.substr(from, cut - from), false});
    from = cut;
  }
  s.outgoing.push_back(Piece{piece.bytes.substr(from), piece.closeAfter});
  PumpPieces(s);
}

// The scripted servers' connections: a loopback listener, one Session (number, socket, ended)
// for each client, all torn down with it. `opened` runs for a new session, `arrived` for the
// bytes it sends.
template <class Session>
class SessionServer {
 public:
  SessionServer(std::function<void(Session&)> opened, std::function<void(Session&, std::string)> arrived)
      : opened_(std::move(opened)), arrived_(std::move(arrived)) {
    QObject::connect(&server, &QTcpServer::newConnection, &server, [this] { Accept(); });
    server.listen(QHostAddress::LocalHost, 0);
  }
  SessionServer(const SessionServer&) = delete;
  SessionServer& operator=(const SessionServer&) = delete;
  ~SessionServer() {
    for (auto& s : sessions)
      if (s->socket) {
        s->socket->disconnect();
        s->socket->abort();
        delete s->socket.data();
      }
  }

  QTcpServer server;
  std::vector<std::unique_ptr<Session>> sessions;

 private:
  void Accept() {
    while (QTcpSocket* socket = server.nextPendingConnection()) {
      auto s = std::make_unique<Session>();
      s->number = int(sessions.size());
      s->socket = socket;
      socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
      Session* raw = s.get();
      sessions.push_back(std::move(s));
      QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, raw] {
        if (raw->socket) arrived_(*raw, raw->socket->readAll().toStdString());
      });
      QObject::connect(socket, &QTcpSocket::disconnected, socket, [raw] { raw->ended = true; });
      opened_(*raw);
    }
  }

  std::function<void(Session&)> opened_;
  std::function<void(Session&, std::string)> arrived_;
};

}  // namespace orvane::test
