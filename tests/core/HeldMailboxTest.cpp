// A mailbox whose lock another process holds for longer than the program waits, and a data
// folder the user cannot write into: each write leaves both files as they were, gives up after
// about a second, and says why in words; none blames the disk.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CoreTestSupport.h"
#include "core/OrvaneMsgIO.h"
#include "core/StoreLockWait.h"
#include "storelib/src/StoreLock.h"
#include "support/app/KilledChild.h"
#include "support/app/LockHolder.h"

using orvane::test::ReadFileBytes;
using orvane::test::SampleMessage;

namespace {

constexpr long kBox = 1;
const std::string kBusy = "another program is writing to this mailbox";

class HeldMailboxTest : public orvane::test::CoreTest {
 protected:
  void SetUp() override {
    CoreTest::SetUp();
    for (int i = 0; i < 3; ++i)
      ASSERT_EQ(StoreMessage(kBox, OrvaneMsgIO::kNewMessage, SampleMessage("m" + std::to_string(i), "u" + std::to_string(i))), 1);
    ids_.clear();
    for (int i = 0; i < 3; ++i) ids_.push_back(OrvaneMsgIO::GetMessageStoreId(i, kBox));
    OrvaneMsgIO::ForgetStoreState();
  }
  std::string Files() const { return ReadFileBytes(MailboxFilePath(kBox, 1)) + "|" + ReadFileBytes(MailboxFilePath(kBox, 2)); }

  // The three writes of the table, each on its own: what it tells of a lock not taken ("" when
  // it was written).
  struct Write {
    const char* name;
    std::function<std::string(const std::vector<std::string>& ids)> run;
  };
  static std::vector<Write> Writes() {
    return {
        {"delete",
         [](const std::vector<std::string>& ids) {
           OrvaneMsgIO::DeleteResult r = OrvaneMsgIO::DeleteMessages(kBox, {1}, {ids[1]});
           return r.Deleted == 0 ? "[" + r.LockProblem + "] " + OrvaneMsgIO::DeleteProblemText(r, 1) : std::string();
         }},
        {"mark",
         [](const std::vector<std::string>& ids) {
           OrvaneMsgIO::StatusChange c;
           c.Number = 0;
           c.Status = "R";
           c.CheckStoreId = true;
           c.StoreId = ids[0];
           OrvaneMsgIO::StatusResult r = OrvaneMsgIO::SetMessagesStatus(kBox, {c});
           return r.Written == 0 ? "[" + r.LockProblem + "]" : std::string();
         }},
        {"store",
         [](const std::vector<std::string>&) {
           OrvaneMsgIO::ForgetLockProblem();
           if (StoreMessage(kBox, OrvaneMsgIO::kNewMessage, SampleMessage("new", "new")) == 1) return std::string();
           return "[" + OrvaneMsgIO::TakeLockProblem() + "]";
         }},
    };
  }
  std::vector<std::string> ids_;
};

// Held by another process for longer than the wait: each gives up after about a second (not
// the store library's ten), changes nothing and says another program is writing; once the
// other lets go, each goes through.
TEST_F(HeldMailboxTest, AWriteMeetingALockHeldByAnotherProgramChangesNothingAndSaysSo) {
  const std::string before = Files();
  for (const Write& w : Writes()) {
    SCOPED_TRACE(w.name);
    orvane::test::OtherProgramHoldingLock other(MailboxFilePath(kBox, 1));
    ASSERT_TRUE(other.Held());
    const auto start = std::chrono::steady_clock::now();
    const std::string told = w.run(ids_);
    const auto waited = std::chrono::steady_clock::now() - start;
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::milliseconds(1600));
    if (std::string(w.name) == "delete")
      EXPECT_EQ(told, "[" + kBusy + "] The message could not be deleted (" + kBusy + "); it is still in the mailbox.");
    else
      EXPECT_EQ(told, "[" + kBusy + "]");
    EXPECT_EQ(Files(), before);
    EXPECT_EQ(GetMessageCount(kBox), 3);
  }
  // Nobody holds it now: all three are written.
  for (const Write& w : Writes()) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(w.run(ids_), "");
  }
  EXPECT_EQ(GetMessageCount(kBox), 3);  // one deleted, one stored
  EXPECT_EQ(GetMessageStatus(0, kBox), "R");
}

// The data folder cannot be written by the user (its files can, and there is no lock file): in
// a process of another user, each write is refused naming the folder, and nothing changes. With
// a lock file the user may open, the folder's files can still be locked and a mark is written.
TEST_F(HeldMailboxTest, ADataFolderTheUserCannotWriteIsNamedAndNothingChanges) {
  // A folder of its own that the other user can reach.
  char tmpl[] = "/tmp/orvane-readonly-folder-XXXXXX";
  ASSERT_NE(::mkdtemp(tmpl), nullptr);
  const std::string folder = tmpl;
  for (const char* name : {"ovtoc1.dat", "ovmbx1.dat"})
    std::filesystem::copy_file(UserDataDir + name, folder + "/" + name);
  UserDataDir = folder + "/";
  const uid_t user = ::geteuid() == 0 ? 65534 : ::geteuid();
  for (const char* name : {"ovtoc1.dat", "ovmbx1.dat"}) {
    ASSERT_EQ(::chown((UserDataDir + name).c_str(), user, user), 0);
    ASSERT_EQ(::chmod((UserDataDir + name).c_str(), 0600), 0);
  }
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  const std::string before = Files();
  const std::string expected = "the data folder " + folder + " cannot be written, so the mailbox cannot be locked";
  // Each write in a child of that user: 0 when it said what was expected.
  auto asUser = [&](const Write& w, const std::string& want) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
      if (::geteuid() == 0 && (::setgid(user) != 0 || ::setuid(user) != 0)) _exit(9);
      if (::access(folder.c_str(), W_OK) == 0) _exit(8);
      std::string told = w.run(ids_);
      if (std::string(w.name) == "delete" && !told.empty())
        told = told.substr(0, told.find(']') + 1) + (told.find("The message could not be deleted (" + expected +
                                                               "); it is still in the mailbox.") != std::string::npos
                                                         ? ""
                                                         : "<other text>");
      _exit(told == want ? 0 : 1);
    }
    const std::optional<int> status = WaitForChild(child, std::chrono::seconds(30));
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  };
  for (const Write& w : Writes()) {
    SCOPED_TRACE(w.name);
    EXPECT_EQ(asUser(w, "[" + expected + "]"), 0);
    EXPECT_EQ(Files(), before);
  }
  EXPECT_FALSE(std::filesystem::exists(orvane::storelib::StoreLockPathOf(MailboxFilePath(kBox, 1))));
  // A lock file the user may open: the mark (written in place) goes through.
  ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
  const std::string lockPath = orvane::storelib::StoreLockPathOf(MailboxFilePath(kBox, 1));
  { orvane::test::WriteFileBytes(lockPath, ""); }
  ASSERT_EQ(::chown(lockPath.c_str(), user, user), 0);
  ASSERT_EQ(::chmod(folder.c_str(), 0555), 0);
  EXPECT_EQ(asUser(Writes()[1], ""), 0);
  EXPECT_EQ(GetMessageStatus(0, kBox), "R");
  EXPECT_EQ(GetMessageCount(kBox), 3);
  ASSERT_EQ(::chmod(folder.c_str(), 0700), 0);
  std::filesystem::remove_all(folder);
}

// A lock file that is a folder or a link: every write is refused at once, naming the lock file,
// and nothing changes; once it is a plain file again, the writes go through.
TEST_F(HeldMailboxTest, ALockFileThatCannotBeUsedIsNamed) {
  const std::string lockPath = orvane::storelib::StoreLockPathOf(MailboxFilePath(kBox, 1));
  const std::string before = Files();
  const std::string expected = "[the mailbox's lock file " + lockPath + " cannot be used]";
  for (bool folder : {true, false}) {
    SCOPED_TRACE(folder ? "folder" : "link");
    std::filesystem::remove(lockPath);  // the plain one the stores above made
    if (folder)
      ASSERT_EQ(::mkdir(lockPath.c_str(), 0700), 0);
    else
      ASSERT_EQ(::symlink(MailboxFilePath(kBox, 2).c_str(), lockPath.c_str()), 0);
    for (const Write& w : Writes()) {
      SCOPED_TRACE(w.name);
      const auto start = std::chrono::steady_clock::now();
      std::string told = w.run(ids_);
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(500));
      if (std::string(w.name) == "delete") {
        EXPECT_NE(told.find("The message could not be deleted (the mailbox's lock file " + lockPath +
                            " cannot be used); it is still in the mailbox."),
                  std::string::npos)
            << told;
        told = told.substr(0, told.find(']') + 1);
      }
      EXPECT_EQ(told, expected);
      EXPECT_EQ(Files(), before);
    }
    std::filesystem::remove(lockPath);
  }
  for (const Write& w : Writes()) EXPECT_EQ(w.run(ids_), "") << w.name;
  EXPECT_EQ(GetMessageCount(kBox), 3);
}

}  // namespace
