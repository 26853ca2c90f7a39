#pragma once
// A TCP server on 127.0.0.1 (port chosen by the system) that plays a script to each client, on
// the test's own event loop. It records every byte each client sends.
//
//   orvane::test::ScriptedServer server;
//   server.Send("+OK ready\r\n")
//         .Expect("USER bob\r\n").SendSplit("+OK\r\n", {1, 3})
//         .Expect("QUIT\r\n").Send("+OK bye\r\n").Close();
//   socket.Connect(server.Host(), server.Port());
//   ASSERT_TRUE(server.WaitUntilFinished());
//   EXPECT_TRUE(server.Failures().empty());
//
// Steps run in order. Expect steps wait for the client's next line (the bytes up to and
// including LF) and compare it byte for byte; a line that differs is recorded in Failures()
// and the connection is dropped at once, as a strict server would. When the script ends the
// connection stays open and goes on recording until the client closes it.
//
// The first script serves the first connection; NextConnection() begins the script of the next
// one. Connections beyond the last script play the last script again.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::test {

// Runs the event loop until condition() holds or timeoutMs passes; returns condition().
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 5000);

class ScriptedServer {
 public:
  ScriptedServer();
  ~ScriptedServer();
  ScriptedServer(const ScriptedServer&) = delete;
  ScriptedServer& operator=(const ScriptedServer&) = delete;

  static std::string Host() { return "127.0.0.1"; }
  uint16_t Port() const;

  // ---- script steps ----
  ScriptedServer& Send(const std::string& bytes);
  // Sends bytes in pieces cut at the given offsets (ascending), PieceGap ms apart, so that
  // the client sees each piece arrive on its own.
  ScriptedServer& SendSplit(const std::string& bytes, std::vector<size_t> cuts);
  // Sends bytes one byte per piece.
  ScriptedServer& SendBytewise(const std::string& bytes);
  // The client's next line must be exactly line (give the line end it must use, e.g. "\r\n").
  ScriptedServer& Expect(const std::string& line);
  // The client's next line, whatever it holds.
  ScriptedServer& ExpectLine();
  // Client bytes up to and including marker (e.g. "\r\n.\r\n" for a message body).
  ScriptedServer& ExpectUntil(const std::string& marker);
  ScriptedServer& Pause(int milliseconds);
  // Stops here with the connection open: the server neither answers nor closes.
  ScriptedServer& Stall();
  // Closes the connection in order (after what was sent has gone out).
  ScriptedServer& Close();
  // Breaks the connection off with a reset.
  ScriptedServer& Reset();
  // Ends the script being built; the following steps are for the next connection.
  ScriptedServer& NextConnection();

  // Gap between the pieces of SendSplit and SendBytewise (default 2 ms).
  void SetPieceGap(int milliseconds);
  // Stops listening: further connections to Port() are refused.
  void StopAccepting();

  // Deterministic bytes that are no protocol at all (NUL, high bytes, bare CR and LF).
  static std::string Garbage(size_t count, unsigned seed = 1);

  // ---- observations ----
  int ConnectionCount() const;
  // Every byte the client of that connection sent so far.
  std::string Received(int connection = 0) const;
  bool Finished(int connection = 0) const;      // the script ran to its end
  uint16_t ClientPort(int connection = 0) const;  // the client's port on that connection
  bool ClientClosed(int connection = 0) const;  // the client closed (or reset) the connection
  std::vector<std::string> Failures() const;    // "connection N, step M: expected ..., got ..."

  bool WaitForConnections(int count, int timeoutMs = 5000);
  bool WaitUntilFinished(int connection = 0, int timeoutMs = 5000);
  bool WaitForClientClose(int connection = 0, int timeoutMs = 5000);
  bool WaitForReceived(const std::string& text, int connection = 0, int timeoutMs = 5000);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace orvane::test
