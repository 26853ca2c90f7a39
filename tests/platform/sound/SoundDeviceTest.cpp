// Sound with a real sound server: this process starts its own PulseAudio with a null sink in
// its private runtime folder, so nothing is heard and no other sound server is touched.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "platform/sound/Sound.h"
#include "platform/sound/WaveFiles.h"
#include "support/TestEnvironment.h"

extern char** environ;

using namespace platform::sound;
using wavetest::MakeWave;

namespace {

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

class PulseServer : public ::testing::Environment {
 public:
  void SetUp() override {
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
    std::string log = orvane::test::PrivateHome() + "/pulseaudio.log";
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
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
    unsetenv("PULSE_SERVER");
    int rc = posix_spawn(&pid_, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) {
      pid_ = -1;
      why_ = "pulseaudio did not start";
      return;
    }
    for (int i = 0; i < 500 && !Exists(socket); ++i) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        why_ = "pulseaudio stopped at once: " + orvane::test::ReadFileBytes(log);
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (!Exists(socket)) {
      why_ = "pulseaudio opened no socket: " + orvane::test::ReadFileBytes(log);
      return;
    }
    // Every test has a runtime folder of its own: name the server's socket outright.
    setenv("PULSE_SERVER", ("unix:" + socket).c_str(), 1);
    // The socket appears before the server answers; on a loaded machine a client can come too
    // early and fail. Wait until a client's whole handshake goes through.
    std::string pactl = FindProgram("pactl");
    if (pactl.empty()) return;
    for (int i = 0; i < 100; ++i) {
      if (ClientConnects(pactl, log)) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    why_ = "pulseaudio answers no client: " + orvane::test::ReadFileBytes(log);
  }
  static bool ClientConnects(const std::string& pactl, const std::string& log) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, (log + ".client").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    std::vector<std::string> args = {pactl, "info"};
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
  void TearDown() override {
    unsetenv("PULSE_SERVER");
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    for (int i = 0; i < 250; ++i) {
      int status;
      if (waitpid(pid_, &status, WNOHANG) == pid_) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  static const std::string& WhyNot() { return why_; }

 private:
  pid_t pid_ = -1;
  static std::string why_;
};
std::string PulseServer::why_;

::testing::Environment* const pulse = ::testing::AddGlobalTestEnvironment(new PulseServer);

struct CountingBeeper {
  CountingBeeper() { previous = SetBeeper([this] { ++beeps; }); }
  ~CountingBeeper() { SetBeeper(previous); }
  int beeps = 0;
  Beeper previous;
};

// Runs the event loop until the condition holds, for at most `ms`.
template <class F>
bool WaitFor(F condition, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

class SoundDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PulseServer::WhyNot().empty()) GTEST_SKIP() << PulseServer::WhyNot();
    dir_ = orvane::test::MakeTempDir("sounds");
  }
  void TearDown() override { StopWave(); }
  std::string Wave(const std::string& name, double seconds) {
    std::string path = dir_ + "/" + name;
    orvane::test::WriteFileBytes(path, MakeWave({.seconds = seconds}));
    return path;
  }
  std::string dir_;
};

TEST_F(SoundDevice, CountsTheServersOutput) { EXPECT_GE(WaveOutDeviceCount(), 1); }

TEST_F(SoundDevice, AsynchronousPlaybackReturnsAtOnceAndEnds) {
  ASSERT_TRUE(PlayWave(Wave("short.wav", 0.3), /*async=*/true));
  EXPECT_TRUE(IsWavePlaying());
  EXPECT_TRUE(WaitFor([] { return !IsWavePlaying(); }, 15000));
}

TEST_F(SoundDevice, ANewSoundReplacesThePlayingOne) {
  ASSERT_TRUE(PlayWave(Wave("long.wav", 60), true));
  ASSERT_TRUE(IsWavePlaying());
  ASSERT_TRUE(PlayWave(Wave("short.wav", 0.2), true));
  // Had the long sound gone on, it would play for a minute.
  EXPECT_TRUE(WaitFor([] { return !IsWavePlaying(); }, 15000));
}

TEST_F(SoundDevice, SynchronousPlaybackReturnsWhenTheSoundHasEnded) {
  ASSERT_TRUE(PlayWave(Wave("long.wav", 60), true));
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(PlayWave(Wave("half.wav", 0.5), /*async=*/false));
  EXPECT_GE(timer.elapsed(), 450);
  EXPECT_FALSE(IsWavePlaying());  // the synchronous sound replaced the asynchronous one
}

TEST_F(SoundDevice, AMissingOrBrokenFilePlaysTheDefaultSound) {
  CountingBeeper beeper;
  std::string broken = dir_ + "/broken.wav";
  orvane::test::WriteFileBytes(broken, "RIFF....WAVEnothing");
  EXPECT_TRUE(PlayWave(dir_ + "/missing.wav", true));
  EXPECT_TRUE(PlayWave(broken, false));
  EXPECT_EQ(beeper.beeps, 2);
  EXPECT_FALSE(IsWavePlaying());
}

}  // namespace
