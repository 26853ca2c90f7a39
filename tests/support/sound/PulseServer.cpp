/*
 * Starts a PulseAudio process for the test run and stops it at the end. SetUp finds the program,
 * spawns it with its output in a log, waits for the socket file and then for a client's handshake,
 * and points PULSE_SERVER at that socket. A failure ends SetUp with its reason in why_; pid_ tells
 * TearDown whether there is a child to stop and reap.
 */
#include "support/sound/PulseServer.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>
#include <vector>

extern char** environ;

namespace orvane::test {
namespace {

// Tries the folders of PATH from left to right and returns the first executable match, or "" when
// there is none. With "/usr/bin:/bin" the parts start at 0 and 9; the last part ends at size(), so
// start becomes size() + 1 and the loop stops.
std::string FindProgram(const std::string& name) {
  const char* path = getenv("PATH");
  std::string dirs = path ? path : "/usr/bin:/bin";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    std::string candidate = dirs.substr(start, end - start) + "/" + name;
    if (access(candidate.c_str(), X_OK) == 0) return candidate;
    start = end + 1;
  }
  return "";
}

bool Exists(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0;
}

std::string ReadLog(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs "pactl info" and tells whether it exits with 0. The child finds the server through
// PULSE_SERVER in environ, so that must be set before the call.
bool ClientConnects(const std::string& pactl, const std::string& log) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, (log + ".client").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  std::vector<std::string> args = {pactl, "info"};
  // argv points into the strings of args, so args must stay unchanged until the spawn returns.
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  int rc = posix_spawn(&pid, pactl.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return true;  // cannot ask: go on as before
  int status = 0;
  if (waitpid(pid, &status, 0) != pid) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

std::string PulseServer::why_;

void PulseServer::SetUp() {
  std::string program = FindProgram("pulseaudio");
  if (program.empty()) {
    why_ = "pulseaudio is not installed (scripts/install-deps brings it)";
    return;
  }
  const char* runtime = getenv("XDG_RUNTIME_DIR");
  if (!runtime) {
    why_ = "no private runtime folder";
    return;
  }
  std::string socket = std::string(runtime) + "/pulse/native";
  std::string log = std::string(runtime) + "/pulseaudio.log";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  // Order matters: descriptor 2 copies 1 after 1 was opened on the log, so what the server writes
  // to stderr lands in the file ReadLog() returns.
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> args = {program,
                                   "-n",
                                   "--daemonize=no",
                                   "--use-pid-file=no",
                                   "--exit-idle-time=10",  // gone soon after this process, however it ends
                                   "--disallow-exit",
                                   "--log-target=stderr",
                                   "--load=module-null-sink sink_name=orvane_test",
                                   "--load=module-native-protocol-unix"};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  // Dropped before the spawn, so that neither the server nor a test after a failed start inherits
  // a value from outside.
  unsetenv("PULSE_SERVER");
  int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) {
    pid_ = -1;
    why_ = "pulseaudio did not start";
    return;
  }
  // Up to 500 waits of 20 ms, about 10 seconds. WNOHANG notices and reaps a child that ended
  // early; pid_ then goes back to -1, so TearDown does not signal a process id that is no longer
  // ours.
  for (int i = 0; i < 500 && !Exists(socket); ++i) {
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) {
      pid_ = -1;
      why_ = "pulseaudio stopped at once: " + ReadLog(log);
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!Exists(socket)) {
    why_ = "pulseaudio opened no socket: " + ReadLog(log);
    return;
  }
  // Every test has a runtime folder of its own: name the server's socket outright.
  setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
  // The socket appears before the server answers; on a loaded machine a client can come too
  // early and fail. Wait until a client's whole handshake goes through.
  std::string pactl = FindProgram("pactl");
  // Without pactl no handshake can be tried; why_ stays empty and the tests run.
  if (pactl.empty()) return;
  for (int i = 0; i < 100; ++i) {
    if (ClientConnects(pactl, log)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  why_ = "pulseaudio answers no client: " + ReadLog(log);
}

void PulseServer::TearDown() {
  unsetenv("PULSE_SERVER");
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  // About 5 seconds (250 waits of 20 ms) for an orderly end; after SIGKILL the blocking waitpid
  // reaps the child.
  for (int i = 0; i < 250; ++i) {
    int status;
    if (waitpid(pid_, &status, WNOHANG) == pid_) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  kill(pid_, SIGKILL);
  waitpid(pid_, nullptr, 0);
}

}  // namespace orvane::test
