/*
 * Keeps tests out of the user's own files by pointing HOME and four XDG folders into a private
 * folder made by mkdtemp. SetUpPrivateHome has to run first, since the later homes and temporary
 * folders are built on g_root or g_home. Once InstallPerTestHome has added its listener, each test
 * starts in a fresh home, and MakeTempDir makes its folders there.
 */
#include "support/TestEnvironment.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include <gtest/gtest.h>

namespace orvane::test {
namespace {
std::string g_root;   // the process's private folder
std::string g_home;   // the running test's home inside it
int g_counter = 0;
int g_tests = 0;
std::vector<void (*)()> g_afterEach;

void PointHomeAt(const std::string& home) {
  g_home = home;
  const char* subdirs[][2] = {{"XDG_CONFIG_HOME", "/.config"},
                              {"XDG_DATA_HOME", "/.local/share"},
                              {"XDG_CACHE_HOME", "/.cache"},
                              {"XDG_RUNTIME_DIR", "/run"}};
  std::filesystem::create_directories(home);
  setenv("HOME", home.c_str(), 1);
  for (auto& s : subdirs) {
    std::string dir = home + s[1];
    std::filesystem::create_directories(dir);
    // create_directories leaves the mode to the umask, but XDG_RUNTIME_DIR has to be open to its
    // owner alone.
    chmod(dir.c_str(), 0700);
    setenv(s[0], dir.c_str(), 1);
  }
}

class PerTestHome : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo&) override {
    PointHomeAt(g_root + "/test-" + std::to_string(++g_tests));
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    // Hooks run in the order they were added, while g_home still names the home of the test that
    // ended.
    for (auto hook : g_afterEach) hook();
  }
};
}  // namespace

void SetUpPrivateHome() {
  if (!g_root.empty()) return;
  const char* base = std::getenv("TMPDIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvane-test-XXXXXX";
  // mkdtemp writes the final name over the X's in place, so pattern is the real path afterwards.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  g_root = pattern;
  PointHomeAt(g_root);
}

void InstallPerTestHome() {
  ::testing::UnitTest::GetInstance()->listeners().Append(new PerTestHome);
}

void AddAfterEachTestHook(void (*hook)()) { g_afterEach.push_back(hook); }

void RemovePrivateHome() {
  // Any value of the variable, even an empty one, keeps the folder.
  if (g_root.empty() || std::getenv("ORVANE_KEEP_TEST_HOME")) return;
  std::error_code ec;
  // With an error_code a failed removal does not throw.
  std::filesystem::remove_all(g_root, ec);
  g_root.clear();
  g_home.clear();
}

const std::string& PrivateHome() { return g_home; }

std::string MakeTempDir(const std::string& hint) {
  // The process id keeps names apart after a fork, when the child counts on from its own copy of
  // g_counter.
  std::string dir = g_home + "/" + hint + "-" + std::to_string(getpid()) + "-" + std::to_string(++g_counter);
  std::filesystem::create_directories(dir);
  chmod(dir.c_str(), 0700);
  return dir;
}

std::string ReadFileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + path);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

void WriteFileBytes(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) throw std::runtime_error("cannot write " + path);
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

std::string FixturePath(const std::string& name) { return std::string(ORVANE_FIXTURES_DIR) + "/" + name; }

}  // namespace orvane::test
