// A real SMTP server for the tests: aiosmtpd on a free loopback port, started by
// tests/peers/aiosmtpd-smtp, which records every envelope and its data.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "support/TestEnvironment.h"

namespace orvane::test {

// Runs a command and gives its standard output; `ok` tells whether it ended well.
inline std::string RunPeerCommand(const std::string& command, bool& ok) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) {
    ok = false;
    return out;
  }
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  ok = pclose(pipe) == 0;
  return out;
}

// One message the server accepted.
struct ReceivedMail {
  std::string From;  // MAIL FROM
  std::vector<std::string> To;
  std::string Data;
  // The message's own "From:" line.
  std::string FromLine() const {
    std::size_t at = Data.rfind("From:", 0) == 0 ? 0 : Data.find("\r\nFrom:");
    if (at == std::string::npos) return {};
    if (at) at += 2;
    return Data.substr(at, Data.find("\r\n", at) - at);
  }
};

class AiosmtpdPeer {
 public:
  AiosmtpdPeer() = default;
  AiosmtpdPeer(const AiosmtpdPeer&) = delete;
  AiosmtpdPeer& operator=(const AiosmtpdPeer&) = delete;
  ~AiosmtpdPeer() { Stop(); }

  // `options` go to the peer script (such as "--cut-data 1"); `why` holds its output on failure.
  bool Start(const std::string& options, std::string& why) {
    bool ok = false;
    std::string out = RunPeerCommand(std::string(AIOSMTPD_PEER_SCRIPT) + " start " + options, ok);
    std::size_t d = out.find("DIR="), p = out.find("PORT=");
    if (!ok || d == std::string::npos || p == std::string::npos) {
      why = out;
      return false;
    }
    dir_ = out.substr(d + 4, out.find('\n', d) - d - 4);
    port_ = out.substr(p + 5, out.find('\n', p) - p - 5);
    return true;
  }
  void Stop() {
    if (dir_.empty()) return;
    bool ok = false;
    RunPeerCommand(std::string(AIOSMTPD_PEER_SCRIPT) + " stop '" + dir_ + "'", ok);
    dir_.clear();
  }
  const std::string& Dir() const { return dir_; }
  const std::string& Port() const { return port_; }
  std::string Address() const { return "127.0.0.1:" + port_; }

  std::vector<ReceivedMail> Messages() const {
    std::vector<ReceivedMail> out;
    const std::string all = ReadFileBytes(dir_ + "/messages.jsonl");
    std::size_t from = 0;
    while (from < all.size()) {
      std::size_t end = all.find('\n', from);
      if (end == std::string::npos) end = all.size();
      QJsonObject o = QJsonDocument::fromJson(QByteArray::fromStdString(all.substr(from, end - from))).object();
      ReceivedMail r;
      r.From = o["from"].toString().toStdString();
      for (const auto& t : o["to"].toArray()) r.To.push_back(t.toString().toStdString());
      r.Data = QByteArray::fromBase64(o["data"].toString().toLatin1()).toStdString();
      out.push_back(std::move(r));
      from = end + 1;
    }
    return out;
  }

 private:
  std::string dir_, port_;
};

}  // namespace orvane::test
