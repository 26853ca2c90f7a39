#pragma once
// A Dovecot POP3 server through tests/peers/dovecot-pop3: started on a free loopback port with
// one account, messages put into its maildir, emptied between tests, stopped at the end.
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "platform/files/Files.h"
#include "support/TestEnvironment.h"

namespace orvane::test {

class DovecotPeer {
 public:
  // `uidlFormat`: Dovecot's pop3_uidl_format ("%u" numbers the messages 1, 2, ...); empty: the
  // script's own.
  DovecotPeer(const std::string& user, const std::string& password, const std::string& uidlFormat = "") {
    const std::string format = uidlFormat.empty() ? "" : "DOVECOT_UIDL_FORMAT='" + uidlFormat + "' ";
    std::string out = Run(format + DOVECOT_PEER_SCRIPT + " start " + user + " " + password, started_);
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
      if (line.rfind("DIR=", 0) == 0) dir_ = line.substr(4);
      if (line.rfind("PORT=", 0) == 0) port_ = line.substr(5);
    }
    started_ = started_ && !dir_.empty() && !port_.empty();
    if (!started_) error_ = out;
    user_ = user;
  }
  ~DovecotPeer() {
    bool ok = false;
    if (!dir_.empty()) Run(std::string(DOVECOT_PEER_SCRIPT) + " stop '" + dir_ + "'", ok);
  }
  DovecotPeer(const DovecotPeer&) = delete;
  DovecotPeer& operator=(const DovecotPeer&) = delete;

  bool Started() const { return started_; }
  const std::string& Error() const { return error_; }
  std::string Address() const { return "127.0.0.1:" + port_; }

  // Puts the messages (LF line ends, as a mail system writes them) into the maildir, in order.
  bool Deliver(const std::vector<std::string>& messages) {
    std::string folder = MakeTempDir("outgoing");
    std::string command = std::string(DOVECOT_PEER_SCRIPT) + " deliver '" + dir_ + "'";
    for (std::size_t i = 0; i < messages.size(); ++i) {
      char name[32];
      std::snprintf(name, sizeof name, "/%03zu.eml", i);
      WriteFileBytes(folder + name, messages[i]);
      command += " '" + folder + name + "'";
    }
    bool ok = false;
    Run(command, ok);
    return ok;
  }
  // Takes every message away and lets the mailbox start afresh: Dovecot's index and unique-id
  // list go too, so the next message delivered is number 1 again. Only between sessions.
  bool Clear() {
    const std::string maildir = dir_ + "/mail/" + user_ + "/";
    bool ok = true;
    for (const char* sub : {"new/", "cur/", "tmp/"})
      for (const std::string& name : platform::files::ListFiles(maildir + sub + "*"))
        ok = platform::files::DeleteFile(maildir + sub + name) && ok;
    for (const std::string& name : platform::files::ListFiles(maildir + "dovecot*"))
      ok = platform::files::DeleteFile(maildir + name) && ok;
    return ok && OnServer() == 0;
  }
  // The messages the server holds now.
  std::size_t OnServer() const {
    const std::string maildir = dir_ + "/mail/" + user_ + "/";
    return platform::files::ListFiles(maildir + "new/*").size() + platform::files::ListFiles(maildir + "cur/*").size();
  }

 private:
  static std::string Run(const std::string& command, bool& ok) {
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
  bool started_ = false;
  std::string dir_, port_, user_, error_;
};

// The text as the client stores it: CR LF line ends.
inline std::string WithCrLf(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (c == '\n') out += '\r';
    out += c;
  }
  return out;
}

}  // namespace orvane::test
