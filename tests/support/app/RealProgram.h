#pragma once
// The built program Orvane, started as a user starts it: in the test's own home and XDG folders
// (the test process's environment), on the platform the test runs on (offscreen), in the test's
// private home as its current folder. What it writes to standard error is kept. A program still
// running when the object goes is killed, so a test leaves no process behind.
#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <QCoreApplication>

#include "platform/files/Files.h"
#include "support/TestEnvironment.h"

extern char** environ;

namespace orvane::test {

class RealProgram {
 public:
  using Clock = std::chrono::steady_clock;

  explicit RealProgram(const std::vector<std::string>& args) {
    std::vector<std::string> argv = {std::string(ORVANE_BIN_DIR) + "/Orvane"};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    int errors[2];
    if (::pipe2(errors, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, errors[1], 2);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addchdir_np(&actions, PrivateHome().c_str());
    if (posix_spawn(&pid_, raw[0], &actions, nullptr, raw.data(), environ) != 0) pid_ = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(errors[1]);
    errors_ = errors[0];
    ::fcntl(errors_, F_SETFL, O_NONBLOCK);
  }
  ~RealProgram() {
    if (Running()) Kill();
    if (errors_ >= 0) ::close(errors_);
  }
  RealProgram(const RealProgram&) = delete;
  RealProgram& operator=(const RealProgram&) = delete;

  bool Started() const { return pid_ > 0; }
  pid_t Pid() const { return pid_; }
  bool Running() {
    Reap(false);
    return pid_ > 0 && !status_;
  }
  void Signal(int signal) {
    if (Running()) ::kill(pid_, signal);
  }
  void Kill() {
    Signal(SIGKILL);
    Reap(true);
  }

  // Waits for the program to end, at most `limit`; with `serve`, this process's event loop runs
  // meanwhile (it may be the program the other one talks to). The exit status; nullopt when it
  // still runs or was ended by a signal.
  std::optional<int> Wait(std::chrono::milliseconds limit, bool serve = false) {
    const auto deadline = Clock::now() + limit;
    while (Running() && Clock::now() < deadline) Pause(serve);
    if (!status_ || !WIFEXITED(*status_)) return std::nullopt;
    return WEXITSTATUS(*status_);
  }

  // Waits until its standard error holds `text`, at most `limit`.
  bool WaitForError(const std::string& text, std::chrono::milliseconds limit, bool serve = false) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
      if (Errors().find(text) != std::string::npos) return true;
      if (Clock::now() >= deadline || !Running()) return Errors().find(text) != std::string::npos;
      Pause(serve);
    }
  }

  // What it wrote to standard error so far.
  const std::string& Errors() {
    char buffer[4096];
    ssize_t n;
    while (errors_ >= 0 && (n = ::read(errors_, buffer, sizeof buffer)) > 0) errorText_.append(buffer, std::size_t(n));
    return errorText_;
  }

 private:
  void Reap(bool block) {
    if (pid_ <= 0 || status_) return;
    int status = 0;
    if (::waitpid(pid_, &status, block ? 0 : WNOHANG) == pid_) status_ = status;
  }
  static void Pause(bool serve) {
    if (serve)
      QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    else
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }

  pid_t pid_ = -1;
  int errors_ = -1;
  std::optional<int> status_;
  std::string errorText_;
};

// Every regular file below `folder` with its bytes, by path relative to it: what a test compares
// to show that nothing was written.
inline std::map<std::string, std::string> FilesBelow(const std::string& folder) {
  std::map<std::string, std::string> out;
  std::vector<std::string> pending = {""};
  while (!pending.empty()) {
    std::string sub = pending.back();
    pending.pop_back();
    const std::string here = sub.empty() ? folder : folder + "/" + sub;
    for (const std::string& name : platform::files::ListFiles(here + "/*"))
      out[sub.empty() ? name : sub + "/" + name] = platform::files::ReadWholeFile(here + "/" + name).value_or("<unreadable>");
    if (auto* dir = ::opendir(here.c_str())) {
      while (auto* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (platform::files::FolderExists(here + "/" + name)) pending.push_back(sub.empty() ? name : sub + "/" + name);
      }
      ::closedir(dir);
    }
  }
  return out;
}

// The names of the files that differ between two FilesBelow (changed, made or gone), for a short
// failure message.
inline std::vector<std::string> ChangedFiles(const std::map<std::string, std::string>& before,
                                             const std::map<std::string, std::string>& after) {
  std::vector<std::string> changed;
  for (const auto& [name, bytes] : before) {
    auto it = after.find(name);
    if (it == after.end()) changed.push_back(name + " (gone)");
    else if (it->second != bytes) changed.push_back(name + " (changed)");
  }
  for (const auto& [name, bytes] : after)
    if (!before.count(name)) changed.push_back(name + " (made)");
  return changed;
}

}  // namespace orvane::test
