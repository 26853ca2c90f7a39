#pragma once
// The TCP client socket control. One object carries one connection at a time; several objects
// run side by side on the one event loop.
//
// Every event is delivered later from the event loop, never from inside a method call, and in
// the order things happened on the connection. While a handler of this socket runs (even when
// it lets the loop run with DoEvents or a modal box), no further event of the same connection
// is delivered; they wait until the handler returns. A handler that closes the socket and
// connects again does get the new connection's events at once.
//
// State() tells the state as of the last event delivered: it reads Connected (7) only once the
// Connect event is being delivered, and PeerClosing (8) or Error (9) only once the Close or
// Error event is, so a loop that waits for a state also knows its handler has run. Methods act
// on the connection as it really is (SendData on a connection the peer has already closed fails
// even while State() still reads 7).
//
// Every Connect and Close starts a new connection identity (ConnectionId). Work that a handler
// resumes after letting the loop run (DoEvents, a modal box) compares the identity it started
// with, so nothing meant for a closed connection goes out on a new one.
//
// Close() discards every event still waiting from the connection it closed, together with any
// data not yet read or sent. A method called in the wrong state does nothing and returns
// SocketError::WrongState (40006); methods otherwise return 0. Connection failures (refused,
// unknown host, time-out, reset) come as the Error event with the socket in state 9.
//
// Names are resolved in the background, so the window stays live while a slow name server
// answers. Received bytes are kept exactly as they came; GetData returns all of them.
#include <memory>
#include <string>

#include "platform/loop/Event.h"
#include "platform/net/SocketErrors.h"

namespace platform::net {

using platform::loop::Event;

// Values of Winsock::State().
namespace WinsockState {
constexpr int Closed = 0;
constexpr int Open = 1;
constexpr int Listening = 2;
constexpr int ConnectionPending = 3;
constexpr int ResolvingHost = 4;
constexpr int HostResolved = 5;
constexpr int Connecting = 6;
constexpr int Connected = 7;
constexpr int PeerClosing = 8;  // the peer closed; unread data can still be read
constexpr int Error = 9;
}  // namespace WinsockState

class Winsock {
 public:
  Winsock();
  ~Winsock();
  Winsock(const Winsock&) = delete;
  Winsock& operator=(const Winsock&) = delete;

  std::string Name;
  int Index = -1;  // position in a control array, -1 when not in one
  std::string Tag;

  // Where Connect() goes; changes take effect at the next Connect.
  std::string RemoteHost() const;
  void SetRemoteHost(const std::string& host);
  long RemotePort() const;
  void SetRemotePort(long port);
  // Local port to connect from; 0 = any free port. Reads back what was set.
  long LocalPort() const;
  void SetLocalPort(long port);
  // This computer's host name.
  std::string LocalHostName() const;
  // One of the WinsockState values, as of the last event delivered (see above).
  int State() const;
  // Changes with every Connect and Close; the same while one connection lasts.
  unsigned long long ConnectionId() const;

  // How long one connection attempt to one address may take before it fails with
  // SocketError::TimedOut (milliseconds; default 30000).
  int ConnectTimeout() const;
  void SetConnectTimeout(int milliseconds);

  // Starts connecting to RemoteHost:RemotePort. Allowed when no connection is live (state 0,
  // or 8 / 9, whose remains are discarded first).
  int Connect();
  int Connect(const std::string& host, long port);
  // Ends the connection at once, whatever its state; always allowed.
  int Close();
  // Hands bytes to the connection (state 7 only). One SendComplete follows once they have all
  // gone out, in the order of the SendData calls; if the connection breaks first, the Error
  // event comes instead.
  int SendData(const std::string& bytes);
  // Moves every byte received and not yet read into out (states 7, 8 and 9).
  int GetData(std::string& out);

  // Events. Connect and Close carry a suffix because methods of those names exist.
  Event<> ConnectEvent;                    // the connection is made
  Event<long> DataArrival;                 // bytesTotal: bytes waiting to be read
  Event<> SendComplete;                    // one SendData has gone out
  Event<> CloseEvent;                      // the peer closed the connection
  Event<int, std::string> Error;           // number, description

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace platform::net
