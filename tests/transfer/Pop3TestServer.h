#pragma once
// A POP3 server on 127.0.0.1 (port chosen by the system) inside the test process, keeping a
// maildrop as RFC 1939 says: USER, PASS, STAT, UIDL n, RETR n (byte-stuffed, with the octet
// count), DELE n, QUIT. Deletions take effect only when QUIT arrives; a connection that ends
// otherwise deletes nothing. Each reply can be replaced by a fault chosen by the test (an error
// reply, a drop, a stall, other bytes) and sent in pieces, so that every step of a client can be
// made to fail.
//
//   Pop3TestServer server({{"uid-1", "Subject: a\r\n\r\nbody\r\n"}});
//   server.OnReply([](const Pop3TestServer::Command& c) {
//     return c.Verb == "RETR" && c.Number == 1 ? Pop3TestServer::Drop() : Pop3TestServer::Normal();
//   });
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::test {

class Pop3TestServer {
 public:
  struct Message {
    std::string Uid;
    std::string Text;  // the message as it is (ends in CR LF); the server stuffs dots itself
  };
  // A command the client sent: the greeting is the pseudo-command "GREETING".
  struct Command {
    int Session = 0;    // 0 for the first connection
    std::string Verb;   // upper case: "USER", "PASS", "STAT", "UIDL", "RETR", "DELE", "QUIT", ...
    std::string Line;   // the whole line as sent, without its CR LF
    int Number = 0;     // the message number given, 0 when none
    int Occurrence = 0; // how many times this verb (with this number) came before in the session
  };
  // What the server does instead of (or with) its proper reply.
  struct Plan {
    enum class Action { Normal, Error, Drop, DropInside, Stall, Bytes, Endless } Kind = Action::Normal;
    std::string Bytes;   // for Bytes and Endless: sent instead of the reply
    std::string Filler;  // for Endless: sent after Bytes again and again
  };
  static Plan Normal() { return {}; }
  static Plan Error() { return {Plan::Action::Error, {}, {}}; }
  static Plan Drop() { return {Plan::Action::Drop, {}, {}}; }              // closes without answering
  static Plan DropInside() { return {Plan::Action::DropInside, {}, {}}; }  // half the reply, then closes
  static Plan Stall() { return {Plan::Action::Stall, {}, {}}; }            // answers nothing, ever
  static Plan Bytes(std::string bytes) { return {Plan::Action::Bytes, std::move(bytes), {}}; }
  // `start`, then `filler` for as long as the client reads; nothing more is answered.
  static Plan Endless(std::string start, std::string filler) {
    return {Plan::Action::Endless, std::move(start), std::move(filler)};
  }

  explicit Pop3TestServer(std::vector<Message> messages = {});
  ~Pop3TestServer();
  Pop3TestServer(const Pop3TestServer&) = delete;
  Pop3TestServer& operator=(const Pop3TestServer&) = delete;

  static std::string Host() { return "127.0.0.1"; }
  std::uint16_t Port() const;
  std::string Address() const { return Host() + ":" + std::to_string(Port()); }

  // The account: USER and PASS must match (defaults "bob" and "secret").
  void SetLogin(const std::string& user, const std::string& password);
  // Chooses what happens for each command (and the greeting); Normal() when none is set.
  void OnReply(std::function<Plan(const Command&)> plan);
  // The status line of a RETR reply for message n of `octets` bytes (default "+OK <octets> octets").
  void SetRetrStatusLine(std::function<std::string(int number, std::size_t octets)> line);
  // Sends every reply in pieces: the cut offsets for a reply (an empty list: one piece).
  void SetPieces(std::function<std::vector<std::size_t>(const std::string& reply)> cuts);
  // Every reply one byte at a time.
  void SendBytewise();
  // Without UIDL support every UIDL gets "-ERR".
  void SetUidlSupported(bool supported);
  // Adds messages to the maildrop; later connections see them.
  void AddMessages(const std::vector<Message>& messages);

  // ---- observations
  const std::vector<Message>& Maildrop() const;      // what the server holds now
  std::vector<std::string> DeletedUids() const;      // deleted by a QUIT, in order
  std::vector<Command> Commands() const;             // every command of every session, in order
  std::vector<std::string> CommandLines(int session) const;
  int Sessions() const;
  bool SessionOpen(int session) const;
  // Waits (running the loop) until `session` has ended, from either side.
  bool WaitForSessionEnd(int session, int timeoutMs = 10000);
  // Bytes an Endless plan has handed to the connection so far.
  std::uint64_t EndlessBytesSent() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

// The bytes of a message on the wire: every line that begins with "." gets another one.
std::string Pop3Stuffed(const std::string& text);

}  // namespace orvane::test
