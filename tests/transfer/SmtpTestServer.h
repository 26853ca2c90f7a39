#pragma once
// An SMTP server on 127.0.0.1 (port chosen by the system) inside the test process: greeting,
// HELO/EHLO, RSET, MAIL FROM, RCPT TO, DATA (un-stuffed), NOOP, QUIT. A message counts as
// delivered when the server answers "250" to its end of data. Each reply can be replaced by a
// fault chosen by the test (an error reply, a drop, a stall, other bytes) and sent in pieces,
// so that every step of a client can be made to fail.
//
//   SmtpTestServer server;
//   server.OnReply([](const SmtpTestServer::Command& c) {
//     return c.Verb == "RCPT" && c.Transaction == 2 ? SmtpTestServer::Error() : SmtpTestServer::Normal();
//   });
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace orvane::test {

class SmtpTestServer {
 public:
  // A command the client sent. The greeting is the pseudo-command "GREETING", the end of a
  // message's data "END".
  struct Command {
    int Session = 0;      // 0 for the first connection
    std::string Verb;     // upper case: "HELO", "RSET", "MAIL", "RCPT", "DATA", "END", "QUIT", ...
    std::string Line;     // the whole line as sent, without its CR LF ("" for GREETING and END)
    int Transaction = 0;  // 1 from the session's first RSET (or MAIL FROM) on, 0 before
    int Occurrence = 0;   // how many times this verb came before in this transaction
  };
  // What the client handed over for one message.
  struct Delivery {
    int Session = 0;
    std::string From;                     // the MAIL FROM address, without < >
    std::vector<std::string> Recipients;  // the RCPT TO addresses, without < >
    std::string Data;                     // the data as sent, un-stuffed, without the end mark
  };
  struct Plan {
    enum class Action { Normal, Error, Drop, DropInside, Stall, Bytes } Kind = Action::Normal;
    std::string Bytes;  // for Error: the reply (default "550 fault injected"); for Bytes: sent as they are
  };
  static Plan Normal() { return {}; }
  static Plan Error(std::string reply = "550 fault injected\r\n") { return {Plan::Action::Error, std::move(reply)}; }
  static Plan Drop() { return {Plan::Action::Drop, {}}; }  // closes without answering
  // DATA: answers 354, then closes once the first line of the text has come; other commands:
  // half the reply, then closes.
  static Plan DropInside() { return {Plan::Action::DropInside, {}}; }
  static Plan Stall() { return {Plan::Action::Stall, {}}; }  // answers nothing, ever
  static Plan Bytes(std::string bytes) { return {Plan::Action::Bytes, std::move(bytes)}; }

  SmtpTestServer();
  ~SmtpTestServer();
  SmtpTestServer(const SmtpTestServer&) = delete;
  SmtpTestServer& operator=(const SmtpTestServer&) = delete;

  static std::string Host() { return "127.0.0.1"; }
  std::uint16_t Port() const;
  std::string Address() const { return Host() + ":" + std::to_string(Port()); }

  // Chooses what happens for each command (and the greeting); Normal() when none is set.
  void OnReply(std::function<Plan(const Command&)> plan);
  // Sends every reply in pieces: the cut offsets for a reply (an empty list: one piece).
  void SetPieces(std::function<std::vector<std::size_t>(const std::string& reply)> cuts);
  void SendBytewise();

  // ---- observations
  std::vector<Delivery> Deliveries() const;
  std::vector<Command> Commands() const;
  std::vector<std::string> CommandLines(int session) const;  // what the client sent, data left out
  std::string Received(int session) const;                    // every byte the client sent
  int Sessions() const;
  bool SessionOpen(int session) const;
  bool WaitForSessionEnd(int session, int timeoutMs = 10000);

 private:
  struct Impl;
  std::unique_ptr<Impl> d_;
};

}  // namespace orvane::test
