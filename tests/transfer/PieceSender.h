// The scripted servers' way of answering: a reply goes out in pieces (cut where the test says),
// one piece per turn of the loop, so the client sees each arrive on its own.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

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

}  // namespace orvane::test
