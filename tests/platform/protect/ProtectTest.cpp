/*
 * Exercises Protect and Unprotect, which turn text into a sealed blob and back with a per-user key
 * file under XDG_CONFIG_HOME. The first Protect creates that file and later calls depend on it
 * staying the same, so the tests change the folder, damage the file, or let several processes race
 * to create it. A blob opens only under the key that made it and only when unchanged; otherwise
 * Unprotect returns nothing.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/protect/Protect.h"
#include "support/TestEnvironment.h"

using namespace platform::protect;
using orvane::test::MakeTempDir;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;

namespace {
// A failed stat gives 0, which matches none of the expected modes, so a missing file fails the
// check.
mode_t ModeOf(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777) : 0;
}

// Points XDG_CONFIG_HOME elsewhere for the life of the object: another user's key.
class OtherUser {
 public:
  // The old value is copied before setenv replaces it, as the pointer from getenv may not survive
  // the change. The variable must already be set, because a std::string cannot be built from null.
  OtherUser() : saved_(std::getenv("XDG_CONFIG_HOME")) { setenv("XDG_CONFIG_HOME", MakeTempDir("other").c_str(), 1); }
  ~OtherUser() { setenv("XDG_CONFIG_HOME", saved_.c_str(), 1); }

 private:
  std::string saved_;
};
}  // namespace

TEST(Protect, RoundTripsAndMakesThePrivateKeyOnFirstUse) {
  EXPECT_FALSE(std::ifstream(KeyFilePath()).good());
  std::string inputs[] = {"", "secret", std::string("\0\x05\xFF\r\n", 5), std::string(5000, 'p')};
  for (const auto& in : inputs) {
    auto blob = Protect(in);
    ASSERT_TRUE(blob);
    // The overhead is a constant 29 bytes: "" gives 29 and "secret" gives 35.
    EXPECT_EQ(blob->size(), in.size() + 29);
    // Searching for an empty string succeeds at position 0, so that input is left out.
    if (!in.empty()) {
      EXPECT_EQ(blob->find(in), std::string::npos);
    }
    EXPECT_EQ(Unprotect(*blob), in);
  }
  EXPECT_EQ(KeyFilePath(), std::string(std::getenv("XDG_CONFIG_HOME")) + "/orvane/user.key");
  EXPECT_EQ(ReadFileBytes(KeyFilePath()).size(), 32u);
  EXPECT_EQ(ModeOf(KeyFilePath()), 0600u);
  EXPECT_EQ(ModeOf(std::string(std::getenv("XDG_CONFIG_HOME")) + "/orvane"), 0700u);
  EXPECT_NE(Protect("same"), Protect("same"));  // a fresh nonce each time
}

TEST(Protect, BlobFromAnotherKeyFails) {
  auto mine = Protect("pop3 password");
  ASSERT_TRUE(mine);
  std::optional<std::string> theirs;
  {
    OtherUser other;
    EXPECT_FALSE(Unprotect(*mine));
    theirs = Protect("their password");
    ASSERT_TRUE(theirs);
    EXPECT_EQ(Unprotect(*theirs), "their password");
  }
  EXPECT_FALSE(Unprotect(*theirs));
  EXPECT_EQ(Unprotect(*mine), "pop3 password");
}

TEST(Protect, ChangedOrMalformedBlobsFail) {
  auto blob = Protect("abc");
  ASSERT_TRUE(blob);
  // Flips the lowest bit of one byte at a time, so no part of the blob may go unchecked.
  for (std::size_t i = 0; i < blob->size(); ++i) {
    std::string changed = *blob;
    changed[i] = static_cast<char>(changed[i] ^ 0x01);
    EXPECT_FALSE(Unprotect(changed)) << "byte " << i;
  }
  EXPECT_FALSE(Unprotect(""));
  // 28 bytes is one short of the smallest possible blob, that of an empty text.
  EXPECT_FALSE(Unprotect(blob->substr(0, 28)));
  EXPECT_FALSE(Unprotect(blob->substr(0, blob->size() - 1)));
  EXPECT_FALSE(Unprotect(*blob + "x"));
}

TEST(Protect, DamagedKeyFileIsNeverReplaced) {
  ASSERT_TRUE(Protect("x"));
  WriteFileBytes(KeyFilePath(), "short");
  EXPECT_FALSE(Protect("x"));
  EXPECT_EQ(ReadFileBytes(KeyFilePath()), "short");
}

TEST(Protect, ProcessesStartingTogetherAgreeOnOneKey) {
  std::string dir = MakeTempDir("blobs");
  std::vector<pid_t> pids;
  for (int i = 0; i < 4; ++i) {
    pid_t pid = fork();
    if (pid == 0) {
      auto blob = Protect("child " + std::to_string(i));
      // _exit ends the child at once, without running the rest of the test program in it.
      if (!blob) _exit(1);
      WriteFileBytes(dir + "/" + std::to_string(i), *blob);
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  // The parent opens all four blobs with the key now on disk, which works only if every child
  // sealed with that same key.
  for (int i = 0; i < 4; ++i) EXPECT_EQ(Unprotect(ReadFileBytes(dir + "/" + std::to_string(i))), "child " + std::to_string(i));
}
