// The scripted server is what the protocol tests stand on, so its own behaviour is checked here,
// with the platform socket as its client.
#include <string>

#include <gtest/gtest.h>

#include "platform/net/Winsock.h"
#include "support/net/ScriptedServer.h"

using orvane::test::ScriptedServer;
using orvane::test::WaitUntil;
using platform::net::Winsock;

namespace {

// Reads each arrival into data at once and counts the arrivals, so a test can check both the bytes
// and how they were cut up. The handlers capture this, so a Client has to stay where it was built.
struct Client {
  Client() {
    s.DataArrival = [this](long) {
      std::string piece;
      s.GetData(piece);
      data += piece;
      ++arrivals;
    };
    s.CloseEvent = [this] { closed = true; };
    s.Error = [this](int n, const std::string&) { error = n; };
  }
  Winsock s;
  std::string data;
  int arrivals = 0;
  bool closed = false;
  int error = 0;
};

TEST(ScriptedServer, PlaysExpectsAndRecordsEverything) {
  ScriptedServer server;
  server.Send("+OK hi\r\n").Expect("USER bob\r\n").Send("+OK\r\n").ExpectUntil("\r\n.\r\n")
      .Send("250 ok\r\n").Close();
  Client c;
  c.s.ConnectEvent = [&] { c.s.SendData("USER bob\r\n"); };
  c.s.Connect(server.Host(), server.Port());
  ASSERT_TRUE(WaitUntil([&] { return c.data == "+OK hi\r\n+OK\r\n"; }));
  // The line that starts with two dots does not match the CR LF, dot, CR LF that ExpectUntil waits
  // for, so the script goes on only after the last line, and the body is recorded just as it was
  // sent.
  c.s.SendData("body\r\n..dot\r\n.\r\n");
  ASSERT_TRUE(WaitUntil([&] { return c.closed; }));
  EXPECT_EQ(c.data, "+OK hi\r\n+OK\r\n250 ok\r\n");
  EXPECT_EQ(server.Received(), "USER bob\r\nbody\r\n..dot\r\n.\r\n");
  EXPECT_TRUE(server.Finished());
  EXPECT_TRUE(server.Failures().empty());
}

TEST(ScriptedServer, AnUnexpectedLineIsAFailureAndDropsTheConnection) {
  ScriptedServer server;
  server.Expect("USER bob\r\n").Send("+OK\r\n");
  Client c;
  c.s.ConnectEvent = [&] { c.s.SendData("USER eve\n"); };
  c.s.Connect(server.Host(), server.Port());
  ASSERT_TRUE(WaitUntil([&] { return c.closed || c.error != 0; }));
  EXPECT_EQ(c.data, "");
  ASSERT_EQ(server.Failures().size(), 1u);
  // The failure text shows the line end as a backslash and an n, two characters, hence the doubled
  // backslash here.
  EXPECT_NE(server.Failures()[0].find("USER eve\\n"), std::string::npos);
  EXPECT_FALSE(server.Finished());
}

TEST(ScriptedServer, SplitSendsArriveAsSeparatePieces) {
  ScriptedServer server;
  // Two numbers cut the six bytes into three pieces, which is the arrival count expected below.
  server.SendSplit("abcdef", {1, 3}).Close();
  Client c;
  c.s.Connect(server.Host(), server.Port());
  ASSERT_TRUE(WaitUntil([&] { return c.closed; }));
  EXPECT_EQ(c.data, "abcdef");
  EXPECT_EQ(c.arrivals, 3);
}

TEST(ScriptedServer, EachConnectionPlaysItsOwnScriptAndTheLastOneRepeats) {
  ScriptedServer server;
  server.Send("first").Close().NextConnection().Send("later").Close();
  std::string got;
  // Each pass makes a new client and so a new connection: the first plays script one, the second
  // script two, and the third finds no script of its own and plays script two again.
  for (int i = 0; i < 3; ++i) {
    Client c;
    c.s.Connect(server.Host(), server.Port());
    ASSERT_TRUE(WaitUntil([&] { return c.closed; }));
    got += c.data + "|";
  }
  EXPECT_EQ(got, "first|later|later|");
  EXPECT_EQ(server.ConnectionCount(), 3);
}

TEST(ScriptedServer, RecordsTheClientClosingAndRefusesAfterStopAccepting) {
  ScriptedServer server;
  server.Stall();
  {
    // The inner scope ends this client before the server stops accepting, so the refusal below
    // concerns the late client alone.
    Client c;
    c.s.ConnectEvent = [&] { c.s.Close(); };
    c.s.Connect(server.Host(), server.Port());
    EXPECT_TRUE(server.WaitForClientClose());
  }
  server.StopAccepting();
  Client late;
  late.s.Connect(server.Host(), server.Port());
  ASSERT_TRUE(WaitUntil([&] { return late.error != 0; }));
  EXPECT_EQ(late.error, platform::net::SocketError::ConnectionRefused);
}

TEST(ScriptedServer, GarbageIsDeterministicAndNotText) {
  std::string g = ScriptedServer::Garbage(4096, 7);
  EXPECT_EQ(g, ScriptedServer::Garbage(4096, 7));
  EXPECT_NE(g, ScriptedServer::Garbage(4096, 8));
  // A zero byte and a 0xff byte both have to occur, since code that treats data as text tends to
  // fail on these.
  EXPECT_NE(g.find('\0'), std::string::npos);
  EXPECT_NE(g.find('\xff'), std::string::npos);
}

}  // namespace
