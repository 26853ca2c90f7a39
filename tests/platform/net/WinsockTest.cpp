/*
 * Drives the platform socket over loopback connections, mostly against a scripted server, and
 * checks which events it delivers, in what order, and with which states and return codes. A
 * typical test scripts the server, sets the socket's handlers, calls Connect and then waits with
 * the event loop running, because results come as events from the loop and not from inside the
 * call. A recorder turns the events into text, so that their order and number can be compared.
 * Several handlers run the loop themselves, to check that further events of the same connection
 * are held back until the handler returns.
 */
#include <memory>
#include <string>
#include <vector>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QEventLoop>
#include <QTcpServer>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/loop/DoEvents.h"
#include "platform/net/Winsock.h"
#include "support/net/ScriptedServer.h"

using orvane::test::ScriptedServer;
using orvane::test::WaitUntil;
using platform::loop::DoEvents;
using platform::net::Winsock;
namespace SocketError = platform::net::SocketError;
namespace WinsockState = platform::net::WinsockState;

namespace {

// Records every event of a socket as text, and reads each arrival into data.
struct Recorder {
  // Fills in all five handlers of the socket. A test that sets ConnectEvent afterwards replaces
  // the one made here, and has to push "Connect" itself if it wants it in the list.
  explicit Recorder(Winsock& socket) : s(socket) {
    s.ConnectEvent = [this] { events.push_back("Connect"); };
    s.DataArrival = [this](long bytes) {
      events.push_back("Data");
      std::string piece;
      // One GetData call has to take exactly the number of bytes the event announced.
      EXPECT_EQ(s.GetData(piece), 0);
      EXPECT_EQ(static_cast<long>(piece.size()), bytes);
      data += piece;
    };
    s.SendComplete = [this] { events.push_back("SendComplete"); };
    s.CloseEvent = [this] {
      events.push_back("Close");
      stateAtClose = s.State();
    };
    s.Error = [this](int number, const std::string& description) {
      events.push_back("Error " + std::to_string(number));
      errorDescription = description;
      stateAtError = s.State();
    };
  }
  int Count(const std::string& event) const {
    int n = 0;
    // The comparison counts as 0 or 1, so this adds up exact matches; an error is found only by
    // its full text, such as "Error 10054".
    for (auto& e : events) n += e == event;
    return n;
  }
  bool Has(const std::string& event) const { return Count(event) > 0; }

  Winsock& s;
  std::vector<std::string> events;
  std::string data;
  std::string errorDescription;
  // Stays -1 until the event comes, so a test that compares it with a real state also fails when
  // the event never came.
  int stateAtClose = -1;
  int stateAtError = -1;
};

// A loopback port with nothing listening on it.
uint16_t UnusedPort() {
  // Listening on port 0 lets the system pick a free port. The probe is closed before the number is
  // returned, so that a connection to it is refused.
  QTcpServer probe;
  EXPECT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
  uint16_t port = probe.serverPort();
  probe.close();
  return port;
}

// Runs the loop for the full time whatever happens, which gives an event that should not come the
// chance to show itself.
void RunLoopFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(Winsock, ReceivesDataInManySmallPiecesAndSeesThePeerClose) {
  const std::string greeting = "+OK server ready, send your name\r\n";
  const std::string rest = "line two\r\nline three\r\n";
  ScriptedServer server;
  server.SendBytewise(greeting).SendSplit(rest, {3, 4, 12}).Close();

  Winsock s;
  Recorder r(s);
  ASSERT_EQ(s.Connect(server.Host(), server.Port()), 0);
  // The server's own host string goes straight to Connecting; a name such as localhost gives
  // ResolvingHost first.
  EXPECT_EQ(s.State(), WinsockState::Connecting);
  ASSERT_TRUE(WaitUntil([&] { return r.Has("Close"); }));

  EXPECT_EQ(r.data, greeting + rest);
  EXPECT_EQ(r.events.front(), "Connect");
  EXPECT_EQ(r.events.back(), "Close");
  EXPECT_GT(r.Count("Data"), 1);  // the pieces did not all come as one
  EXPECT_EQ(r.stateAtClose, WinsockState::PeerClosing);
  EXPECT_EQ(s.State(), WinsockState::PeerClosing);
  // Starts out filled, to show that GetData replaces the content with an empty string and does not
  // leave it alone or append to it.
  std::string more = "x";
  EXPECT_EQ(s.GetData(more), 0);  // nothing left, but reading is allowed after a peer close
  EXPECT_EQ(more, "");
  EXPECT_EQ(s.Close(), 0);
  EXPECT_EQ(s.State(), WinsockState::Closed);
  EXPECT_TRUE(server.Failures().empty());
}

TEST(Winsock, ReceivedBytesAreKeptExactlyAsTheyCame) {
  // The length 4 is needed because the literal begins with a zero byte; without it the string
  // would come out empty.
  const std::string bytes = ScriptedServer::Garbage(70000) + std::string("\0\r\n\xff", 4);
  ScriptedServer server;
  server.Send(bytes).Close();
  Winsock s;
  Recorder r(s);
  s.Connect(server.Host(), server.Port());
  ASSERT_TRUE(WaitUntil([&] { return r.Has("Close"); }));
  EXPECT_EQ(r.data.size(), bytes.size());
  // Compared as a bool, so that a mismatch does not print all 70004 bytes.
  EXPECT_TRUE(r.data == bytes);
}

TEST(Winsock, UnreadDataHoldsThePeerBackAndNothingIsLost) {
  // A handler busy with a question does not read; the socket stops taking more than a bounded
  // amount, and everything arrives once reading starts again.
  const std::string bytes = ScriptedServer::Garbage(24 * 1024 * 1024, 3);
  ScriptedServer server;
  server.Send(bytes).Close();
  Winsock s;
  // While this is false the handler only notes the size and leaves the bytes in the socket.
  bool reading = false;
  long largest = 0;
  std::string data;
  bool closed = false;
  s.DataArrival = [&](long total) {
    // As nothing is read in the first phase, the largest figure reported tells how much the socket
    // has taken in.
    largest = std::max(largest, total);
    if (!reading) return;
    std::string piece;
    s.GetData(piece);
    data += piece;
  };
  s.CloseEvent = [&] { closed = true; };
  s.Connect(server.Host(), server.Port());
  // Wait until the socket has stopped taking data in.
  long settled = -1;
  // Settled means that two looks, at least 50 ms apart, found the same figure above zero. The
  // first look can never pass, because settled starts at -1.
  ASSERT_TRUE(WaitUntil([&] {
    RunLoopFor(50);
    bool same = largest == settled && largest > 0;
    settled = largest;
    return same;
  }, 10000));
  // The server has 24 MiB to send, so a figure below 9 MiB shows that the socket stopped taking
  // data and did not just run out of it.
  EXPECT_LT(largest, 9L * 1024 * 1024);
  EXPECT_FALSE(closed);
  // From here on the handler reads for itself. The direct GetData below takes what is already
  // held, which makes room for the peer to go on sending.
  reading = true;
  std::string piece;
  ASSERT_EQ(s.GetData(piece), 0);
  data += piece;
  ASSERT_TRUE(WaitUntil([&] { return closed; }, 20000));
  EXPECT_EQ(data.size(), bytes.size());
  EXPECT_TRUE(data == bytes);
}

TEST(Winsock, SendsBytesExactlyWithOneSendCompletePerSendData) {
  ScriptedServer server;
  // The steps are matched in order, so the script finishes only if the sends arrive one after the
  // other, with the line holding the zero byte last.
  server.Send("220 hello\r\n").Expect("HELO me\r\n").Expect("MAIL FROM:<a@b>\r\n").ExpectLine();
  Winsock s;
  Recorder r(s);
  s.ConnectEvent = [&] {
    r.events.push_back("Connect");
    EXPECT_EQ(s.SendData("HELO me\r\n"), 0);
    EXPECT_EQ(s.SendData("MAIL FROM:<a@b>\r\n"), 0);
    EXPECT_EQ(s.SendData(""), 0);  // nothing to send still completes
    // Eight bytes: DATA, a zero byte, 0xe9, CR and LF. The explicit length keeps the zero byte
    // from ending the string early.
    EXPECT_EQ(s.SendData(std::string("DATA\0\xe9\r\n", 8)), 0);
  };
  s.Connect(server.Host(), server.Port());
  ASSERT_TRUE(server.WaitUntilFinished());
  ASSERT_TRUE(WaitUntil([&] { return r.Count("SendComplete") == 4; }));
  // Four completions are already in; this leaves time for a fifth, which would be one too many.
  RunLoopFor(20);
  EXPECT_EQ(r.Count("SendComplete"), 4);
  // 34 is the sum of the three sends that carry bytes, 9 + 17 + 8; the empty send adds nothing to
  // the stream.
  EXPECT_EQ(server.Received(), std::string("HELO me\r\nMAIL FROM:<a@b>\r\nDATA\0\xe9\r\n", 34));
  EXPECT_TRUE(server.Failures().empty());
}

TEST(Winsock, SendCompleteComesInOrderAndCanDriveTheNextPiece) {
  // The SMTP engine's way of sending a long text: one piece per SendComplete. A large first
  // send makes the kernel take the bytes in several goes.
  std::string big(6 * 1024 * 1024, 'b');
  std::string text;
  // Each line is 509 letters plus CR LF, 511 bytes, so cutting 511 bytes at a time gives exactly
  // 300 pieces. The letter changes from line to line, so pieces that changed places would show in
  // the final comparison.
  for (int i = 0; i < 300; ++i) text += std::string(509, char('a' + i % 26)) + "\r\n";
  std::string expected = big + text + ".\r\n";
  ScriptedServer server;
  // Neither the big block nor the lines contain a dot, so this step ends at the closing line and
  // nowhere earlier.
  server.ExpectUntil(".\r\n");
  Winsock s;
  std::string remaining = text;
  int completes = 0;
  int piecesSent = 0;
  bool endSent = false;
  s.ConnectEvent = [&] { s.SendData(big); };
  s.SendComplete = [&] {
    ++completes;
    // The loop runs inside the handler before the next piece is handed over; the order of the
    // bytes has to survive that.
    DoEvents();
    DoEvents();
    if (!remaining.empty()) {
      s.SendData(remaining.substr(0, 511));
      remaining.erase(0, 511);
      ++piecesSent;
    } else if (!endSent) {
      s.SendData(".\r\n");
      endSent = true;
    }
  };
  s.Connect(server.Host(), server.Port());
  ASSERT_TRUE(server.WaitUntilFinished(0, 20000));
  // One completion for the big block, 300 for the pieces and one for the closing line make 302.
  // The last one finds nothing left to send and ends the chain.
  ASSERT_TRUE(WaitUntil([&] { return completes == piecesSent + 2; }));
  EXPECT_EQ(piecesSent, 300);
  EXPECT_EQ(server.Received().size(), expected.size());
  EXPECT_TRUE(server.Received() == expected);
}

TEST(Winsock, ConnectionFailuresComeAsOneErrorEventAndState9) {
  const uint16_t unused = UnusedPort();
  struct Case {
    const char* name;
    std::string host;
    // Wide enough to carry 70000 as it is; in 16 bits it would turn into 4464, a valid port, and
    // the case would test something else.
    long port;
    int number;
  } cases[] = {
      {"refused port", "127.0.0.1", unused, SocketError::ConnectionRefused},
      {"refused port by name", "localhost", unused, SocketError::ConnectionRefused},
      {"unknown host", "no-such-host.invalid", 110, SocketError::HostNotFound},
      {"empty host", "", 110, SocketError::HostNotFound},
      {"blank host", "   ", 110, SocketError::HostNotFound},
      {"port 0", "127.0.0.1", 0, SocketError::AddressNotAvailable},
      {"port too large", "127.0.0.1", 70000, SocketError::AddressNotAvailable},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Winsock s;
    Recorder r(s);
    // Connect returns 0 even for a blank host or an impossible port, because these failures too
    // are reported through the Error event.
    ASSERT_EQ(s.Connect(c.host, c.port), 0);
    EXPECT_TRUE(r.events.empty());  // never from inside the call
    ASSERT_TRUE(WaitUntil([&] { return !r.events.empty(); }));
    // Leaves time for a second event, such as a Close after the Error, which the size check below
    // would catch.
    RunLoopFor(20);
    ASSERT_EQ(r.events.size(), 1u);
    EXPECT_EQ(r.events[0], "Error " + std::to_string(c.number));
    EXPECT_FALSE(r.errorDescription.empty());
    EXPECT_EQ(r.stateAtError, WinsockState::Error);
    EXPECT_EQ(s.State(), WinsockState::Error);
    std::string out;
    EXPECT_EQ(s.SendData("x"), SocketError::WrongState);
  }
}

TEST(Winsock, ErrorDescriptionsAreClearText) {
  EXPECT_EQ(platform::net::SocketErrorDescription(SocketError::ConnectionRefused),
            "Connection refused");
  EXPECT_EQ(platform::net::SocketErrorDescription(SocketError::HostNotFound), "Host not found");
  EXPECT_EQ(platform::net::SocketErrorDescription(SocketError::TimedOut), "Connection timed out");
  // A reset and a write to a connection that is already gone share one number, so callers have a
  // single case for a lost connection.
  EXPECT_EQ(platform::net::SocketErrorFromErrno(ECONNRESET), SocketError::ConnectionReset);
  EXPECT_EQ(platform::net::SocketErrorFromErrno(EPIPE), SocketError::ConnectionReset);
  EXPECT_EQ(platform::net::SocketErrorFromErrno(ECONNREFUSED), SocketError::ConnectionRefused);
  EXPECT_EQ(platform::net::SocketErrorFromErrno(ETIMEDOUT), SocketError::TimedOut);
  // No network at all, as against one host that cannot be reached.
  EXPECT_EQ(platform::net::SocketErrorFromErrno(ENETDOWN), SocketError::NotConnectedToNetwork);
  EXPECT_EQ(platform::net::SocketErrorFromErrno(ENETUNREACH), SocketError::NotConnectedToNetwork);
  EXPECT_EQ(platform::net::SocketErrorFromErrno(EHOSTUNREACH), SocketError::HostUnreachable);
  EXPECT_EQ(SocketError::NotConnectedToNetwork, 1093);
  EXPECT_FALSE(platform::net::SocketErrorDescription(SocketError::NotConnectedToNetwork).empty());
}

TEST(Winsock, HostNamesAreResolvedWithoutBlockingTheLoop) {
  ScriptedServer server;
  server.Send("hi\r\n");
  Winsock s;
  Recorder r(s);
  ASSERT_EQ(s.Connect("localhost", server.Port()), 0);
  // The lookup has not ended when Connect returns, and the state says so until the loop has run.
  EXPECT_EQ(s.State(), WinsockState::ResolvingHost);
  ASSERT_TRUE(WaitUntil([&] { return r.data == "hi\r\n"; }));
  EXPECT_EQ(s.State(), WinsockState::Connected);
  EXPECT_EQ(r.events.front(), "Connect");
}

TEST(Winsock, UnknownHostIsReportedWhileTheLoopRuns) {
  Winsock s;
  Recorder r(s);
  bool tickSeen = false;
  // Posted before Connect, but it cannot fire until the loop runs, so it tells whether the loop
  // was turning before the error was seen.
  QTimer::singleShot(0, [&] { tickSeen = true; });
  s.Connect("no-such-host.invalid", 25);
  EXPECT_EQ(s.State(), WinsockState::ResolvingHost);
  // 11001 is SocketError::HostNotFound, the number the table of failures expects for this same
  // host.
  ASSERT_TRUE(WaitUntil([&] { return r.Has("Error 11001"); }));
  EXPECT_TRUE(tickSeen);
}

TEST(Winsock, MethodsInTheWrongStateReturn40006AndChangeNothing) {
  ScriptedServer server;
  server.Send("bye\r\n").Close();
  Winsock s;
  Recorder r(s);
  std::string out;

  // Closed.
  EXPECT_EQ(s.SendData("x"), SocketError::WrongState);
  EXPECT_EQ(s.GetData(out), SocketError::WrongState);
  // Closing a socket that is already closed is no error, unlike sending or reading on it.
  EXPECT_EQ(s.Close(), 0);

  // Connecting.
  s.SetRemoteHost(server.Host());
  s.SetRemotePort(server.Port());
  // Without arguments Connect uses the remote host and port set just before.
  ASSERT_EQ(s.Connect(), 0);
  EXPECT_EQ(s.Connect(), SocketError::WrongState);
  // Port 1 must not replace the stored port, so the state has to be checked before the arguments
  // are kept.
  EXPECT_EQ(s.Connect("127.0.0.1", 1), SocketError::WrongState);
  EXPECT_EQ(s.RemotePort(), server.Port());  // the refused call changed nothing
  EXPECT_EQ(s.SendData("x"), SocketError::WrongState);
  EXPECT_EQ(s.GetData(out), SocketError::WrongState);

  // Connected, then closed by the peer.
  ASSERT_TRUE(WaitUntil([&] { return r.Has("Close"); }));
  EXPECT_EQ(s.State(), WinsockState::PeerClosing);
  EXPECT_EQ(s.SendData("x"), SocketError::WrongState);
  // The recorder has already taken the data, so this reads nothing, yet it returns 0: after a peer
  // close reading is still allowed and sending is not.
  EXPECT_EQ(s.GetData(out), 0);

  // Closed again, by us.
  EXPECT_EQ(s.Close(), 0);
  EXPECT_EQ(s.Close(), 0);
  EXPECT_EQ(s.SendData("x"), SocketError::WrongState);
  EXPECT_EQ(s.GetData(out), SocketError::WrongState);
}

TEST(Winsock, ConnectWhileConnectedIsRefused) {
  ScriptedServer server;
  // Keeps the connection open with nothing sent, so no peer close can change the state during the
  // test.
  server.Stall();
  Winsock s;
  Recorder r(s);
  s.Connect(server.Host(), server.Port());
  ASSERT_TRUE(WaitUntil([&] { return r.Has("Connect"); }));
  EXPECT_EQ(s.Connect(), SocketError::WrongState);
  EXPECT_EQ(s.State(), WinsockState::Connected);
}

TEST(Winsock, AfterAPeerCloseConnectStartsAFreshConnection) {
  ScriptedServer server;
  server.Send("one").Close().NextConnection().Send("two").Close();
  Winsock s;
  Recorder r(s);
  s.Connect(server.Host(), server.Port());
  ASSERT_TRUE(WaitUntil([&] { return r.Has("Close"); }));
  // No Close is needed after the peer has closed, and the host and port of the earlier call are
  // used again.
  ASSERT_EQ(s.Connect(), 0);
  // The first Close is still in the list, so the second connection is over when the count reaches
  // 2.
  ASSERT_TRUE(WaitUntil([&] { return r.Count("Close") == 2; }));
  EXPECT_EQ(r.data, "onetwo");
  EXPECT_EQ(server.ConnectionCount(), 2);
}

TEST(Winsock, AHandlerIsNotEnteredAgainForTheSameConnection) {
  ScriptedServer server;
  // The pauses keep the three lines apart, so that later arrivals come up while the first handler
  // is still running.
  server.Send("first\r\n").Pause(30).Send("second\r\n").Pause(30).Send("third\r\n").Close();
  Winsock s;
  int depth = 0, maxDepth = 0, arrivals = 0;
  std::string data;
  bool closed = false;
  s.DataArrival = [&](long) {
    ++depth;
    maxDepth = std::max(maxDepth, depth);
    ++arrivals;
    std::string piece;
    s.GetData(piece);
    data += piece;
    if (arrivals == 1) {
      // Like a modal question inside the handler: the loop runs until the server is done.
      WaitUntil([&] { return server.Finished(); });
      // Finished speaks for the server's side only; this gives the bytes and the close time to
      // reach the socket.
      RunLoopFor(30);
      for (int i = 0; i < 20; ++i) DoEvents();
      EXPECT_EQ(data, "first\r\n");  // nothing more was delivered meanwhile
      EXPECT_FALSE(closed);          // not even the close
      EXPECT_EQ(s.State(), WinsockState::Connected);  // so the state does not tell of it yet
    }
    --depth;
  };
  s.CloseEvent = [&] { closed = true; };
  s.Connect(server.Host(), server.Port());
  ASSERT_TRUE(WaitUntil([&] { return closed; }));
  // The depth would reach 2 if an arrival were delivered while the first handler was running the
  // loop.
  EXPECT_EQ(maxDepth, 1);
  // Held back does not mean dropped: the later lines come once the first handler has returned.
  EXPECT_EQ(data, "first\r\nsecond\r\nthird\r\n");
}

TEST(Winsock, CloseDiscardsEveryPendingEventOfTheClosedConnection) {
  ScriptedServer oldServer, newServer;
  oldServer.Send("old data\r\n").Close();
  newServer.Send("new data\r\n").Stall();
  Winsock s;
  Recorder r(s);
  s.ConnectEvent = [&] {
    r.events.push_back("Connect");
    // The connection to the new server enters this same handler; without the return it would close
    // that one too and connect again.
    if (r.Count("Connect") > 1) return;
    // Inside the handler the old connection's data and close are held back; let them happen.
    ASSERT_TRUE(WaitUntil([&] { return oldServer.Finished(); }));
    RunLoopFor(30);
    for (int i = 0; i < 10; ++i) DoEvents();
    s.Close();
    s.Connect(newServer.Host(), newServer.Port());
  };
  s.Connect(oldServer.Host(), oldServer.Port());
  ASSERT_TRUE(WaitUntil([&] { return r.data == "new data\r\n"; }));
  RunLoopFor(50);
  EXPECT_EQ(r.data, "new data\r\n");
  // The old server's data and close must both be missing. The new server stalls after sending, so
  // it adds no Close of its own.
  EXPECT_EQ((std::vector<std::string>{"Connect", "Connect", "Data"}), r.events);
}

TEST(Winsock, CloseDropsUnreadDataAndItsArrivalEvent) {
  ScriptedServer server;
  server.Send("unread").Stall();
  Winsock s;
  bool arrived = false;
  s.DataArrival = [&](long) { arrived = true; };
  s.ConnectEvent = [&] {
    // Makes sure the bytes are on their way before Close, so that there is something to drop.
    WaitUntil([&] { return server.Finished(); });
    for (int i = 0; i < 10; ++i) DoEvents();
    s.Close();
  };
  s.Connect(server.Host(), server.Port());
  // The socket also starts out Closed, but Connect has already left that state, so finding it here
  // means that the handler ran to its Close.
  ASSERT_TRUE(WaitUntil([&] { return s.State() == WinsockState::Closed; }));
  RunLoopFor(50);
  EXPECT_FALSE(arrived);
  std::string out;
  EXPECT_EQ(s.GetData(out), SocketError::WrongState);
  EXPECT_TRUE(server.WaitForClientClose());
}

TEST(Winsock, ANewConnectionInsideAHandlerGetsItsEventsAtOnce) {
  // The web-mail redirect: inside the data handler, close, connect again and wait for the new
  // connection before going on.
  ScriptedServer first, second;
  first.Send("302 moved\r\n").Stall();
  second.Send("200 here\r\n").Stall();
  Winsock s;
  std::vector<std::string> seen;
  bool reconnected = false;
  s.ConnectEvent = [&] { seen.push_back("Connect"); };
  s.DataArrival = [&](long) {
    std::string piece;
    s.GetData(piece);
    seen.push_back(piece);
    // Only the first server's answer takes this branch. The second answer enters the handler again
    // while this call is still waiting, is recorded and returns.
    if (piece == "302 moved\r\n") {
      s.Close();
      s.Connect(second.Host(), second.Port());
      // This can come true only if the new connection's events are not held back by the handler
      // still running for the old one.
      reconnected = WaitUntil([&] { return s.State() == WinsockState::Connected; });
      WaitUntil([&] { return seen.size() >= 4; }, 2000);
    }
  };
  s.Connect(first.Host(), first.Port());
  ASSERT_TRUE(WaitUntil([&] { return seen.size() >= 4; }));
  EXPECT_TRUE(reconnected);
  EXPECT_EQ((std::vector<std::string>{"Connect", "302 moved\r\n", "Connect", "200 here\r\n"}), seen);
}

TEST(Winsock, StateTellsOfConnectAndCloseOnlyOnceTheirEventsAreDelivered) {
  // A loop that waits for a state (as the web-mail redirect does) must find the event's handler
  // already entered, and a handler that lets the loop run must not see the state run ahead of
  // the events it holds back.
  ScriptedServer server;
  server.Send("hello\r\n").Close();
  Winsock s;
  bool connectEntered = false, closeEntered = false;
  std::vector<int> statesInsideConnect;
  std::vector<std::pair<int, bool>> seen;  // each new state and whether its handler had run
  s.ConnectEvent = [&] {
    connectEntered = true;
    // Data and the close arrive while this handler lets the loop run.
    WaitUntil([&] { return server.Finished(); });
    RunLoopFor(30);
    statesInsideConnect.push_back(s.State());
  };
  s.DataArrival = [&](long) {
    std::string piece;
    s.GetData(piece);
  };
  s.CloseEvent = [&] { closeEntered = true; };
  QTimer poll;
  // An interval of 0 looks at the state on nearly every turn of the loop, to catch it between two
  // events if it runs ahead of a handler.
  poll.setInterval(0);
  QObject::connect(&poll, &QTimer::timeout, [&] {
    int now = s.State();
    // Keeps changes of state only. For Connected it notes whether the Connect handler was entered,
    // for other states whether the Close handler was; just Connected and PeerClosing are judged
    // later.
    if (seen.empty() || seen.back().first != now)
      seen.push_back({now, now == WinsockState::Connected ? connectEntered : closeEntered});
  });
  poll.start();
  s.Connect(server.Host(), server.Port());
  ASSERT_TRUE(WaitUntil([&] { return closeEntered; }));
  // The wait may end before the poll has seen PeerClosing, so the poll gets a few more turns.
  RunLoopFor(10);
  poll.stop();
  EXPECT_EQ(statesInsideConnect, std::vector<int>{WinsockState::Connected});
  // Without these two flags the loop below would pass even if the poll had never seen either
  // state.
  bool saw7 = false, saw8 = false;
  for (auto& [state, handlerRan] : seen) {
    if (state == WinsockState::Connected) {
      saw7 = true;
      EXPECT_TRUE(handlerRan) << "State read 7 before the Connect event was delivered";
    }
    if (state == WinsockState::PeerClosing) {
      saw8 = true;
      EXPECT_TRUE(handlerRan) << "State read 8 before the Close event was delivered";
    }
  }
  EXPECT_TRUE(saw7);
  EXPECT_TRUE(saw8);
}

TEST(Winsock, EveryConnectAndCloseGivesANewConnectionIdentity) {
  // A handler resumed after letting the loop run compares the identity it started with: a
  // Close and a new Connect in between make its remaining work stale.
  ScriptedServer first, second;
  first.Send("one\r\n").Stall();
  second.Stall();
  Winsock s;
  const auto idle = s.ConnectionId();
  // afterLoop stays 0 until the handler has finished its wait, and the test waits for it to
  // change.
  unsigned long long atStart = 0, afterLoop = 0;
  bool sentStale = false;
  s.DataArrival = [&](long) {
    std::string piece;
    s.GetData(piece);
    atStart = s.ConnectionId();
    // Meanwhile the user cancels and starts again.
    QTimer::singleShot(0, [&] {
      s.Close();
      s.Connect(second.Host(), second.Port());
    });
    // The state alone would not do: the first connection is still Connected until the posted timer
    // fires, so the wait would end at once.
    WaitUntil([&] { return s.State() == WinsockState::Connected && s.ConnectionId() != atStart; });
    afterLoop = s.ConnectionId();
    // The check a resumed handler makes before it goes on. Here the identities differ, so the
    // command is not sent to the second server.
    if (afterLoop == atStart) sentStale = s.SendData("DELE 1\r\n") == 0;
  };
  s.Connect(first.Host(), first.Port());
  // The identity changes within Connect itself, before any event has been delivered.
  EXPECT_NE(s.ConnectionId(), idle);
  ASSERT_TRUE(WaitUntil([&] { return afterLoop != 0; }));
  EXPECT_NE(afterLoop, atStart);
  EXPECT_FALSE(sentStale);
  RunLoopFor(30);
  EXPECT_EQ(second.Received(), "");
  const auto live = s.ConnectionId();
  s.Close();
  // Close alone also gives a new identity, without waiting for the next Connect.
  EXPECT_NE(s.ConnectionId(), live);
}

TEST(Winsock, TwoSocketsRunAtOnce) {
  // Each server waits for its own line and sends its own letters, so bytes that crossed between
  // the sockets would show as a failure or in the data.
  ScriptedServer a, b;
  a.Send("A1").Expect("to a\r\n").SendSplit("A2A3", {2}).Close();
  b.Send("B1").Expect("to b\r\n").SendBytewise("B2B3").Close();
  Winsock sa, sb;
  Recorder ra(sa), rb(sb);
  // Replaces the recorder's handler, so "Connect" is not in these lists; the test looks only for
  // "Close".
  sa.ConnectEvent = [&] { sa.SendData("to a\r\n"); };
  sb.ConnectEvent = [&] { sb.SendData("to b\r\n"); };
  sa.Connect(a.Host(), a.Port());
  sb.Connect(b.Host(), b.Port());
  ASSERT_TRUE(WaitUntil([&] { return ra.Has("Close") && rb.Has("Close"); }));
  EXPECT_EQ(ra.data, "A1A2A3");
  EXPECT_EQ(rb.data, "B1B2B3");
  EXPECT_EQ(a.Received(), "to a\r\n");
  EXPECT_EQ(b.Received(), "to b\r\n");
  EXPECT_TRUE(a.Failures().empty());
  EXPECT_TRUE(b.Failures().empty());
}

TEST(Winsock, AResetByThePeerIsAnErrorNotAClose) {
  ScriptedServer server;
  // Waiting for a line first makes sure that the connection is established before it is reset.
  server.Expect("go\r\n").Reset();
  Winsock s;
  Recorder r(s);
  s.ConnectEvent = [&] {
    r.events.push_back("Connect");
    s.SendData("go\r\n");
  };
  s.Connect(server.Host(), server.Port());
  // Waits for either outcome, so a reset wrongly reported as a Close fails the next check without
  // using up the whole waiting time.
  ASSERT_TRUE(WaitUntil([&] { return r.Has("Error 10054") || r.Has("Close"); }));
  EXPECT_FALSE(r.Has("Close"));
  EXPECT_TRUE(r.Has("Error 10054"));
  EXPECT_EQ(s.State(), WinsockState::Error);
  EXPECT_EQ(r.errorDescription, "Connection reset by the remote host");
}

TEST(Winsock, AConnectionAttemptThatGetsNoAnswerTimesOut) {
  // A listening socket whose accept queue is full does not answer further SYNs.
  int listener = ::socket(AF_INET, SOCK_STREAM, 0);
  ASSERT_GE(listener, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
  // A backlog of 0 keeps the accept queue as short as the system allows, and nothing here ever
  // accepts from it.
  ASSERT_EQ(::listen(listener, 0), 0);
  // The port was left 0 for bind, so the system chose one; getsockname puts it into addr.
  socklen_t len = sizeof addr;
  ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &len);
  const uint16_t port = ntohs(addr.sin_port);
  // These take the places in the accept queue. The vector keeps them alive, and their connections
  // with them, while the socket under test tries.
  std::vector<std::unique_ptr<Winsock>> fillers;
  for (int i = 0; i < 4; ++i) {
    fillers.push_back(std::make_unique<Winsock>());
    fillers.back()->SetConnectTimeout(200);
    fillers.back()->Connect("127.0.0.1", port);
  }
  // The condition never holds, so this simply runs the loop for 300 ms, longer than the 200 ms
  // each filler has to connect.
  WaitUntil([&] { return false; }, 300);

  Winsock s;
  Recorder r(s);
  // Has to be set before Connect, and lies far below the 5000 ms allowed for the wait, so the
  // error comes from the socket's own limit.
  s.SetConnectTimeout(300);
  s.Connect("127.0.0.1", port);
  ASSERT_TRUE(WaitUntil([&] { return !r.events.empty(); }, 5000));
  EXPECT_EQ(r.events[0], "Error 10060");
  EXPECT_EQ(r.errorDescription, "Connection timed out");
  EXPECT_EQ(s.State(), WinsockState::Error);
  ::close(listener);
}

TEST(Winsock, ConnectsFromTheLocalPortAskedFor) {
  ScriptedServer server;
  server.Stall();
  const uint16_t local = UnusedPort();
  Winsock s;
  Recorder r(s);
  // Set before Connect, because the local port is fixed when the connection is made.
  s.SetLocalPort(local);
  s.Connect(server.Host(), server.Port());
  ASSERT_TRUE(WaitUntil([&] { return r.Has("Connect"); }));
  // The client can learn of the connection before the server has accepted it, so the server's side
  // is waited for before its view of the port is read.
  ASSERT_TRUE(server.WaitForConnections(1));
  EXPECT_EQ(server.ClientPort(), local);
  EXPECT_EQ(s.LocalPort(), local);
  EXPECT_FALSE(s.LocalHostName().empty());
}

TEST(Winsock, AHandlerMayDestroyItsSocket) {
  ScriptedServer server;
  server.Send("bye").Close();
  // Made with new because the handler deletes it; the test must not touch the pointer after that.
  auto* s = new Winsock;
  bool arrived = false;
  s->DataArrival = [&](long) {
    arrived = true;
    delete s;
  };
  s->Connect(server.Host(), server.Port());
  ASSERT_TRUE(WaitUntil([&] { return arrived; }));
  // The server's close may still be on its way to the deleted socket; this gives it time to come
  // up.
  RunLoopFor(30);
}

TEST(Winsock, AThrowingHandlerDoesNotStopLaterEvents) {
  ScriptedServer server;
  server.Send("x").Close();
  Winsock s;
  bool closed = false;
  // Throws before reading, so the byte stays in the socket, and the Close event still has to be
  // delivered.
  s.DataArrival = [&](long) { throw std::runtime_error("handler failed"); };
  s.CloseEvent = [&] { closed = true; };
  s.Connect(server.Host(), server.Port());
  EXPECT_TRUE(WaitUntil([&] { return closed; }));
}

}  // namespace
