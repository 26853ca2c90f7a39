// The program's store beside a second process writing the same mailbox: the other adding the
// library's way (its text appended, then AddEmailInfo) while a check stores, or storing through
// the program's own code while this one deletes, changes unique ids or replaces messages. Every
// message either side was told is stored is in the index, whole.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <set>
#include <thread>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CoreTestSupport.h"
#include "core/Mailbox.h"
#include "core/OrvaneMsgIO.h"
#include "core/StoreLibrary.h"
#include "platform/files/Files.h"
#include "storelib/src/MailboxFile.h"
#include "storelib/src/StoreLock.h"
#include "support/app/KilledChild.h"
#include "support/app/LibraryWriter.h"

using orvane::test::ReadFileBytes;
using orvane::test::SampleMessage;
using orvane::test::WriteFileBytes;
namespace files = platform::files;

namespace {

constexpr long kBox = 1;

using orvane::test::OtherId;

// What a program that knows only the store library does to add a message: the lock taken as the
// library's header says, the text appended, the record added, the lock let go.
bool AddTheLibrarysWay(int i) { return orvane::test::AddTheLibrarysWay(kBox, i); }

class StoreLockTest : public orvane::test::CoreTest {
 protected:
  void TearDown() override {
    files::SetSyncHook(nullptr);
    orvane::test::CoreTest::TearDown();
  }
  // Forks `body`; its exit code, or -1 when it did not end in time (it is killed then).
  static pid_t Start(const std::function<int()>& body) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) _exit(body());
    return child;
  }
  static int Finish(pid_t child) {
    const std::optional<int> status = WaitForChild(child, std::chrono::seconds(60));
    return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
  }
  static bool Running(pid_t child) {
    int status = 0;
    const pid_t done = ::waitpid(child, &status, WNOHANG);
    if (done == child) {
      ended_[child] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      return false;
    }
    return done == 0;
  }
  static int ExitOf(pid_t child) {
    auto it = ended_.find(child);
    return it != ended_.end() ? it->second : Finish(child);
  }

  // The mailbox as it is on the disk: each record's uidl and whether its text loads whole.
  static std::map<std::string, std::string> Messages() {
    OrvaneMsgIO::ForgetStoreState();
    std::map<std::string, std::string> out;
    const long count = GetMessageCount(kBox);
    for (long i = 0; i < count; ++i) {
      MessageRecord m;
      const std::string uidl = GetMessageUidl(i, kBox);
      EXPECT_TRUE(out.find(uidl) == out.end()) << "twice: " << uidl;
      out[uidl] = LoadMessage(kBox, i, m, false) ? m.Subject + "|" + m.Body : "<not loaded>";
    }
    return out;
  }

  static inline std::map<pid_t, int> ended_;
};

// A check's deferred stores while another program adds a message the library's way every 1.5 ms
// and every 100 ms: none of either side's is lost, and each keeps its text.
TEST_F(StoreLockTest, ACheckBesideAWriterAddingTheLibrarysWayLosesNothing) {
  struct Case {
    std::chrono::microseconds every;
    int others;
  };
  for (const Case& c : {Case{std::chrono::microseconds(1500), 400}, Case{std::chrono::microseconds(100000), 30}}) {
    SCOPED_TRACE(c.others);
    OrvaneMsgIO::ForgetStoreState();
    files::DeleteFile(MailboxFilePath(kBox, 1));
    files::DeleteFile(MailboxFilePath(kBox, 2));
    ASSERT_EQ(StoreMessage(kBox, 0, SampleMessage("first", "first")), 1);
    const pid_t other = Start([c] {
      int failed = 0;
      for (int i = 0; i < c.others; ++i) {
        failed += AddTheLibrarysWay(i) ? 0 : 1;
        std::this_thread::sleep_for(c.every);
      }
      return failed;
    });
    std::vector<std::string> stored;
    for (int i = 0; Running(other) || i < 200; ++i) {
      const std::string uidl = "check" + std::to_string(i);
      const MessageRecord m = SampleMessage("check " + std::to_string(i), uidl, "Body " + std::to_string(i) + "\r\n");
      const std::string text = m.HeaderBlock + "\r\n\r\n" + m.Body;
      if (OrvaneMsgIO::StoreMessageText(kBox, OrvaneMsgIO::kNewMessage, m, text, true) == OrvaneMsgIO::StoreResult::Stored)
        stored.push_back(uidl);
      if (i % 100 == 99) ASSERT_TRUE(OrvaneMsgIO::FlushStoredMessages());
    }
    ASSERT_TRUE(OrvaneMsgIO::FlushStoredMessages());
    EXPECT_EQ(ExitOf(other), 0);
    EXPECT_GE(stored.size(), 200u);
    const auto messages = Messages();
    EXPECT_EQ(messages.size(), 1 + stored.size() + std::size_t(c.others));
    {
      int lostChecks = 0, lostOthers = 0, badChecks = 0, badOthers = 0;
      for (const std::string& uidl : stored) {
        auto it = messages.find(uidl);
        lostChecks += it == messages.end();
        badChecks += it != messages.end() && it->second == "<not loaded>";
      }
      for (int i = 0; i < c.others; ++i) {
        auto it = messages.find(OtherId(i));
        lostOthers += it == messages.end();
        badOthers += it != messages.end() && it->second == "<not loaded>";
      }
      EXPECT_EQ(lostChecks + lostOthers + badChecks + badOthers, 0)
          << lostChecks << " " << lostOthers << " " << badChecks << " " << badOthers << " of " << stored.size();
    }
    for (const std::string& uidl : stored) {
      const std::string n = uidl.substr(5);
      auto it = messages.find(uidl);
      ASSERT_NE(it, messages.end()) << uidl;
      EXPECT_EQ(it->second, "check " + n + "|Body " + n + "\r\n");
    }
    for (int i = 0; i < c.others; ++i) {
      auto it = messages.find(OtherId(i));
      ASSERT_NE(it, messages.end()) << i;
      EXPECT_EQ(it->second, "other " + std::to_string(i) + "|Its body\r\n");
    }
  }
}

// A delete, a change of unique ids and a replacing store while a second process stores through
// the program's own code: each goes through (none is refused as "changed meanwhile"), and every
// message the other was told is stored is there whole.
TEST_F(StoreLockTest, RewritesBesideASecondProcessStoringLoseNothingOfIt) {
  enum class Kind { Delete, ChangeUidl, Replace };
  for (Kind kind : {Kind::Delete, Kind::ChangeUidl, Kind::Replace}) {
    SCOPED_TRACE(int(kind));
    OrvaneMsgIO::ForgetStoreState();
    files::DeleteFile(MailboxFilePath(kBox, 1));
    files::DeleteFile(MailboxFilePath(kBox, 2));
    constexpr int kSeeds = 40, kOthers = 150;
    for (int i = 0; i < kSeeds; ++i)
      ASSERT_EQ(StoreMessage(kBox, i, SampleMessage("seed " + std::to_string(i), "seed" + std::to_string(i),
                                                    std::string(2000, char('a' + i % 26)) + "\r\n")),
                1);
    const pid_t other = Start([] {
      int failed = 0;
      for (int i = 0; i < kOthers; ++i)
        failed += StoreMessage(kBox, OrvaneMsgIO::kNewMessage,
                               SampleMessage("other " + std::to_string(i), OtherId(i), "Its body\r\n")) == 1
                      ? 0
                      : 1;
      return failed;
    });
    int done = 0;
    for (int i = 0; i < kSeeds; ++i) {
      const std::string uidl = "seed" + std::to_string(i);
      // Where the seed is now, and its store id.
      const auto index = OrvaneMsgIO::ReadAllEmailInfo(kBox);
      long number = -1;
      std::string storeId;
      for (std::size_t r = 0; r < index.Records.size(); ++r)
        if (index.Records[r].Uidl == uidl) number = long(r), storeId = index.Records[r].StoreId;
      ASSERT_GE(number, 0) << uidl;
      bool ok = false;
      if (kind == Kind::Delete) {
        const auto result = OrvaneMsgIO::DeleteMessages(kBox, {number}, {storeId});
        ok = result.Deleted == 1;
        EXPECT_FALSE(result.ChangedMeanwhile);
      } else if (kind == Kind::ChangeUidl) {
        ok = OrvaneMsgIO::ChangeMessageUidls(kBox, {{storeId, uidl, "changed" + std::to_string(i)}});
      } else {
        const MessageRecord m = SampleMessage("replaced " + std::to_string(i), "replaced" + std::to_string(i), "New\r\n");
        ok = OrvaneMsgIO::ReplaceMessage(kBox, {number, storeId}, m) == OrvaneMsgIO::StoreResult::Stored;
      }
      done += ok ? 1 : 0;
    }
    EXPECT_EQ(done, kSeeds);
    EXPECT_EQ(Finish(other), 0);
    const auto messages = Messages();
    EXPECT_EQ(messages.size(), std::size_t(kOthers + (kind == Kind::Delete ? 0 : kSeeds)));
    for (int i = 0; i < kOthers; ++i) {
      auto it = messages.find(OtherId(i));
      ASSERT_NE(it, messages.end()) << i;
      EXPECT_EQ(it->second, "other " + std::to_string(i) + "|Its body\r\n");
    }
    for (int i = 0; i < kSeeds; ++i) {
      EXPECT_EQ(messages.count("seed" + std::to_string(i)), 0u) << i;
      if (kind == Kind::ChangeUidl) EXPECT_EQ(messages.count("changed" + std::to_string(i)), 1u) << i;
      if (kind == Kind::Replace) {
        auto it = messages.find("replaced" + std::to_string(i));
        ASSERT_NE(it, messages.end()) << i;
        EXPECT_EQ(it->second, "replaced " + std::to_string(i) + "|New\r\n");
      }
    }
  }
}

// A filter's action plug-in that adds to the mailbox being checked through the library, the lock
// taken its own way, between the check's stores: nothing waits on the program's own hold (the
// check ends in time), and every message of both is there. A second process adds meanwhile too.
TEST_F(StoreLockTest, APlugInCallingTheLibraryDuringACheckDoesNotDeadlock) {
  ASSERT_EQ(StoreMessage(kBox, 0, SampleMessage("first", "first")), 1);
  const pid_t other = Start([] {
    int failed = 0;
    for (int i = 1000; i < 1100; ++i) failed += AddTheLibrarysWay(i) ? 0 : 1;
    return failed;
  });
  const pid_t check = Start([] {
    int failed = 0;
    for (int i = 0; i < 100; ++i) {
      const MessageRecord m = SampleMessage("check " + std::to_string(i), "check" + std::to_string(i), "B\r\n");
      failed += OrvaneMsgIO::StoreMessageText(kBox, OrvaneMsgIO::kNewMessage, m,
                                              m.HeaderBlock + "\r\n\r\n" + m.Body, true) == OrvaneMsgIO::StoreResult::Stored
                    ? 0
                    : 1;
      // The plug-in's call, in this process, while the run of deferred stores is open.
      failed += AddTheLibrarysWay(i) ? 0 : 1;
      // And the library called while the program's store code holds the lock.
      orvane::storelib::StoreLock held(MailboxFilePath(kBox, 1));
      failed += held.Held() && StoreLib::UpdateEmailInfo(MailboxFilePath(kBox, 1).c_str(), 0, "first", 1, "", "", "",
                                                         i % 2 ? "R" : "U", "first", "", 0) == 1
                    ? 0
                    : 1;
    }
    return OrvaneMsgIO::FlushStoredMessages() ? failed : failed + 1;
  });
  EXPECT_EQ(Finish(check), 0);
  EXPECT_EQ(Finish(other), 0);
  const auto messages = Messages();
  EXPECT_EQ(messages.size(), 301u);
  for (int i = 0; i < 100; ++i) {
    EXPECT_EQ(messages.count("check" + std::to_string(i)), 1u) << i;
    EXPECT_EQ(messages.count(OtherId(i)), 1u) << i;
    EXPECT_EQ(messages.count(OtherId(1000 + i)), 1u) << i;
  }
}

// Adds the library's way in a second process: messages `from` to `to` - 1, `pause` apart.
int AddInSecondProcess(int from, int to, std::chrono::microseconds pause = {}) {
  std::fflush(nullptr);
  const pid_t child = ::fork();
  if (child == 0) {
    int failed = 0;
    for (int i = from; i < to; ++i) {
      failed += AddTheLibrarysWay(i) ? 0 : 1;
      std::this_thread::sleep_for(pause);
    }
    _exit(failed);
  }
  const std::optional<int> status = WaitForChild(child, std::chrono::seconds(60));
  return status && WIFEXITED(*status) ? WEXITSTATUS(*status) : -1;
}

MessageRecord CheckMessage(int i) {
  return SampleMessage("check " + std::to_string(i), "check" + std::to_string(i), "Body " + std::to_string(i) + "\r\n");
}

OrvaneMsgIO::StoreResult DeferredStore(int i) {
  const MessageRecord m = CheckMessage(i);
  return OrvaneMsgIO::StoreMessageText(kBox, OrvaneMsgIO::kNewMessage, m, m.HeaderBlock + "\r\n\r\n" + m.Body, true);
}

// A check killed before its flush while another program added the library's way during its run
// and after its last store: the next start keeps every message the other was told is stored,
// whole, and every record the check left is whole.
TEST_F(StoreLockTest, ACheckKilledBeforeItsFlushLosesNoneOfAnotherWritersMessages) {
  for (const bool killedWhileStoring : {false, true}) {
    SCOPED_TRACE(killedWhileStoring ? "killed while storing" : "killed after its last store");
    OrvaneMsgIO::ForgetStoreState();
    for (int n : {1, 2}) files::DeleteFile(MailboxFilePath(kBox, n));
    ASSERT_EQ(StoreMessage(kBox, 0, SampleMessage("first", "first")), 1);
    const std::string stop = UserDataDir + "stop";
    files::DeleteFile(stop);
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    // The check: deferred stores, never flushed, until told to stop; then it waits to be killed.
    const pid_t check = Start([&] {
      ::close(ready[0]);
      for (int i = 0; i < 5000 && !files::FileExists(stop); ++i) DeferredStore(i);
      if (::write(ready[1], "x", 1) != 1) return 1;
      for (;;) ::pause();
    });
    ::close(ready[1]);
    EXPECT_EQ(AddInSecondProcess(0, 40, std::chrono::microseconds(1000)), 0);
    if (!killedWhileStoring) {
      ASSERT_TRUE(files::CreateFileExclusively(stop, ""));
      pollfd wait{ready[0], POLLIN, 0};
      char byte = 0;
      ASSERT_EQ(::poll(&wait, 1, 60000), 1);
      ASSERT_EQ(::read(ready[0], &byte, 1), 1);
      // Told stored after the check's last store, inside its open run.
      EXPECT_EQ(AddInSecondProcess(40, 45), 0);
    }
    ::kill(check, SIGKILL);
    ASSERT_TRUE(WaitForChild(check));
    ::close(ready[0]);
    const int others = killedWhileStoring ? 40 : 45;
    // The run was open (one killed while storing may have been between two runs).
    if (!killedWhileStoring) EXPECT_TRUE(files::FileExists(MailboxFilePath(kBox, 1) + ".pending"));

    const auto messages = Messages();  // as the next start opens it
    EXPECT_FALSE(files::FileExists(MailboxFilePath(kBox, 1) + ".pending"));
    EXPECT_EQ(messages.count("first"), 1u);
    for (int i = 0; i < others; ++i) {
      auto it = messages.find(OtherId(i));
      ASSERT_NE(it, messages.end()) << i;
      EXPECT_EQ(it->second, "other " + std::to_string(i) + "|Its body\r\n");
    }
    std::size_t checks = 0;
    for (const auto& [uidl, text] : messages) {
      if (uidl.rfind("check", 0) != 0) continue;
      ++checks;
      const std::string n = uidl.substr(5);
      EXPECT_EQ(text, "check " + n + "|Body " + n + "\r\n");
    }
    EXPECT_EQ(messages.size(), 1 + std::size_t(others) + checks);
  }
}

// A check's sync that fails, at its flush or when its store meets another writer's change and
// settles the run first: only the run's own records are taken out; every message the other
// program added during the run or after its last store stays, whole, then and after a restart.
TEST_F(StoreLockTest, AFailedSyncTakesOutOnlyTheChecksOwnRecords) {
  for (const bool failAtSettle : {false, true}) {
    SCOPED_TRACE(failAtSettle ? "fails as a changed mailbox settles the run" : "fails at the flush");
    OrvaneMsgIO::ForgetStoreState();
    for (int n : {1, 2}) files::DeleteFile(MailboxFilePath(kBox, n));
    ASSERT_EQ(StoreMessage(kBox, 0, SampleMessage("first", "first")), 1);
    ASSERT_EQ(DeferredStore(0), OrvaneMsgIO::StoreResult::Stored);
    ASSERT_EQ(DeferredStore(1), OrvaneMsgIO::StoreResult::Stored);
    ASSERT_EQ(AddInSecondProcess(0, 3), 0);
    // One sync of the mailbox file fails; the ones after it report success.
    bool failed = false;
    const std::string boxPath = MailboxFilePath(kBox, 2);
    auto failOnce = [&failed, boxPath](const std::string& path) {
      if (failed || path != boxPath) return true;
      failed = true;
      return false;
    };
    std::set<std::string> expected{"first", OtherId(0), OtherId(1), OtherId(2)};
    if (failAtSettle) {
      files::SetSyncHook(failOnce);
      // The message stays on the server: the store says it failed.
      EXPECT_EQ(DeferredStore(2), OrvaneMsgIO::StoreResult::Failed);
      EXPECT_TRUE(failed);
      files::SetSyncHook(nullptr);
      ASSERT_EQ(DeferredStore(3), OrvaneMsgIO::StoreResult::Stored);
      EXPECT_TRUE(OrvaneMsgIO::FlushStoredMessages());
      expected.insert("check3");
    } else {
      // The first run is settled as the next store meets the other's records.
      ASSERT_EQ(DeferredStore(2), OrvaneMsgIO::StoreResult::Stored);
      ASSERT_EQ(DeferredStore(3), OrvaneMsgIO::StoreResult::Stored);
      ASSERT_EQ(AddInSecondProcess(3, 5), 0);
      files::SetSyncHook(failOnce);
      EXPECT_FALSE(OrvaneMsgIO::FlushStoredMessages());
      EXPECT_TRUE(failed);
      files::SetSyncHook(nullptr);
      expected.insert({"check0", "check1", OtherId(3), OtherId(4)});
    }
    EXPECT_TRUE(OrvaneMsgIO::TakeSyncFailure());
    for (const bool restarted : {false, true}) {
      SCOPED_TRACE(restarted ? "after a restart" : "at once");
      std::set<std::string> uidls;
      const auto messages = Messages();
      for (const auto& [uidl, text] : messages) {
        uidls.insert(uidl);
        EXPECT_NE(text, "<not loaded>") << uidl;
      }
      EXPECT_EQ(uidls, expected);
      EXPECT_FALSE(files::FileExists(MailboxFilePath(kBox, 1) + ".pending"));
    }
  }
}

// The files as a power cut leaves a check's run beside another writer: a note, a text of the run
// cut short or never written, and another program's whole record after it. The recovery keeps
// the other's record and every whole one, and takes out only those whose text is not whole.
TEST_F(StoreLockTest, APowerCutRunKeepsAnotherWritersRecordAfterItsCutText) {
  const std::string indexPath = MailboxFilePath(kBox, 1), boxPath = MailboxFilePath(kBox, 2);
  ASSERT_EQ(StoreMessage(kBox, 0, SampleMessage("a", "A")), 1);
  ASSERT_EQ(StoreMessage(kBox, 1, SampleMessage("b", "B")), 1);
  const std::size_t cAt = ReadFileBytes(boxPath).size();
  ASSERT_EQ(OrvaneMsgIO::StoreMessageWithResult(kBox, 2, SampleMessage("c", "C"), true), OrvaneMsgIO::StoreResult::Stored);
  const std::size_t dAt = ReadFileBytes(boxPath).size();
  ASSERT_EQ(OrvaneMsgIO::StoreMessageWithResult(kBox, 3, SampleMessage("d", "D", std::string(300, 'd') + "\r\n"), true),
            OrvaneMsgIO::StoreResult::Stored);
  const std::size_t oAt = ReadFileBytes(boxPath).size();
  // Another program adds after the run's last store; then the power goes.
  ASSERT_EQ(AddInSecondProcess(0, 1), 0);
  const std::string index = ReadFileBytes(indexPath), box = ReadFileBytes(boxPath),
                    note = ReadFileBytes(indexPath + ".pending");
  ASSERT_FALSE(note.empty());
  const std::string textC = box.substr(cAt, dAt - cAt), textD = box.substr(dAt, oAt - dAt), other = box.substr(oAt);

  struct State {
    const char* what;
    std::string box;
    std::set<std::string> kept;
  } states[] = {
      {"the last text of the run half there", box.substr(0, dAt) + textD.substr(0, textD.size() / 2) + other,
       {"A", "B", "C", OtherId(0)}},
      {"the last text of the run zeros", box.substr(0, dAt) + std::string(textD.size(), '\0') + other,
       {"A", "B", "C", OtherId(0)}},
      {"the first text of the run zeros", box.substr(0, cAt) + std::string(textC.size(), '\0') + textD + other,
       {"A", "B", "D", OtherId(0)}},
      {"every text whole", box, {"A", "B", "C", "D", OtherId(0)}},
      // The file's end taken for a text's end only where the text is not zeros.
      {"the run's last text zeros up to the file's end, without its line end",
       box.substr(0, dAt) + textD.substr(0, orvane::storelib::kRecordHeadSize) +
           std::string(textD.size() - orvane::storelib::kRecordHeadSize - 2, '\0'),
       {"A", "B", "C"}},
  };
  for (const State& s : states) {
    SCOPED_TRACE(s.what);
    OrvaneMsgIO::ForgetStoreState();  // as the program started after the power cut
    WriteFileBytes(indexPath, index);
    WriteFileBytes(boxPath, s.box);
    WriteFileBytes(indexPath + ".pending", note);
    std::set<std::string> uidls;
    for (const auto& [uidl, text] : Messages()) {
      uidls.insert(uidl);
      EXPECT_NE(text, "<not loaded>") << uidl;
    }
    EXPECT_EQ(uidls, s.kept);
    EXPECT_FALSE(files::FileExists(indexPath + ".pending"));
    // The other's message keeps its text.
    if (!s.kept.count(OtherId(0))) continue;
    const auto messages = Messages();
    ASSERT_EQ(messages.count(OtherId(0)), 1u);
    EXPECT_EQ(messages.at(OtherId(0)), "other 0|Its body\r\n");
  }
}

// Temporaries a killed rewrite left, the program's (".ovmbx1.dat.tmp-...") and the store
// library's ("ovmbx1.dat.tmp-..."), go at the start; one that its writer still holds stays.
TEST_F(StoreLockTest, TheLibrarysLeftoverTemporariesGoAsTheProgramsDo) {
  ASSERT_EQ(StoreMessage(kBox, 0, SampleMessage("first", "first")), 1);
  const std::string left[] = {UserDataDir + "ovmbx1.dat.tmp-AbC123", UserDataDir + ".ovmbx1.dat.tmp-XyZ789",
                              UserDataDir + "ovtoc1.dat.tmp-Qq0000"};
  for (const std::string& path : left) ASSERT_TRUE(files::CreateFileExclusively(path, "a copy of the mailbox"));
  const std::string busy = UserDataDir + "ovmbx1.dat.tmp-Busy01";
  ASSERT_TRUE(files::CreateFileExclusively(busy, "being written"));
  const int held = ::open(busy.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  OrvaneMsgIO::RemoveStoreLeftovers();
  for (const std::string& path : left) EXPECT_FALSE(files::FileExists(path)) << path;
  EXPECT_TRUE(files::FileExists(busy));
  ::close(held);
  EXPECT_TRUE(files::FileExists(MailboxFilePath(kBox, 2)));
  EXPECT_EQ(GetMessageCount(kBox), 1);
}

}  // namespace
