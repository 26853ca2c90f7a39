// Whole-file rewrites of a mailbox's files beside another writer of the store (a plug-in or any
// program linked against the store library) and after a kill: nothing the other writes is lost,
// and a killed rewrite leaves no temporary file behind for ever.
#include <gtest/gtest.h>

#include <csignal>
#include <functional>
#include <thread>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include "CoreTestSupport.h"
#include "core/OrvaneMsgIO.h"
#include "mainwindow/SmallDisk.h"
#include "platform/files/Files.h"
#include "storelib/src/IndexFile.h"
#include "support/app/KilledChild.h"

using orvane::test::ReadFileBytes;
using orvane::test::SampleMessage;
using orvane::test::WriteFileBytes;
namespace files = platform::files;

namespace {

class StoreRewrite : public orvane::test::CoreTest {
 protected:
  void TearDown() override {
    files::SetSyncHook(nullptr);
    CoreTest::TearDown();
  }

  // Mailbox `box` holding "m0" ... "m<n-1>", each with a body of its own of `bodySize` bytes.
  static void Fill(long box, int n, std::size_t bodySize) {
    for (int i = 0; i < n; ++i) {
      std::string body = "Body of m" + std::to_string(i) + "\r\n";
      body += std::string(bodySize - std::min(bodySize, body.size()), char('a' + i % 26));
      ASSERT_EQ(StoreMessage(box, i, SampleMessage("m" + std::to_string(i), "", body)), 1);
    }
  }

  // Every message of the mailbox, as subject and body; "<not loaded>" for one that does not load.
  static std::vector<std::string> Loaded(long box) {
    OrvaneMsgIO::ForgetStoreState();
    std::vector<std::string> out;
    for (long i = 0; i < GetMessageCount(box); ++i) {
      MessageRecord m;
      out.push_back(LoadMessage(box, i, m, false) ? m.Subject + "|" + m.Body : "<not loaded>");
    }
    return out;
  }

  // The temporary files beside the store's files.
  static std::vector<std::string> Temporaries() {
    auto names = files::ListFiles(UserDataDir + ".*.tmp-*");
    for (const auto& n : files::ListFiles(UserDataDir + "*.tmp-*")) names.push_back(n);
    return names;
  }

  // Runs `work` in a child process and waits for it; true when it ended by SIGKILL.
  static bool KilledInChild(const std::function<void()>& work) {
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      work();
      _exit(0);
    }
    const std::optional<int> ended = WaitForChild(child);
    if (!ended) return false;
    const int status = *ended;
    return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL;
  }

  // A delete in a child process, killed when the new contents of `file` are synced: its
  // temporary file is then whole and not yet renamed.
  static bool DeleteKilledAtSyncOf(long box, const std::string& file, const std::vector<long>& numbers) {
    return KilledInChild([&] {
      files::SetSyncHook([file](const std::string& path) {
        if (path == file) ::kill(::getpid(), SIGKILL);
        return true;
      });
      OrvaneMsgIO::DeleteMessages(box, numbers);
    });
  }
};

// What another writer of the store adds: a text appended to the mailbox file, and a record of
// it in the index (written as the library writes it: a new file renamed over the old one).
struct OtherWriter {
  std::string boxText, newIndex;
  bool addsRecord = true;

  static OtherWriter Prepared(bool addsRecord) {
    OtherWriter w;
    w.addsRecord = addsRecord;
    const std::string id = "LATELATELATELATE";
    const std::string text = "From: late@example.org\r\nSubject: late\r\n\r\nThe late one\r\n";
    w.boxText = "\x05" + id + "\x06" + text + "\r\n";
    return w;
  }
  // Run in a second process, at the moment the store is rewriting the files.
  void WriteFrom(long box) const {
    const std::string indexPath = MailboxFilePath(box, 1), boxPath = MailboxFilePath(box, 2);
    std::string index;
    if (addsRecord) {
      index = ReadFileBytes(indexPath);
      const std::string text = boxText.substr(18, boxText.size() - 20);
      orvane::storelib::EmailInfoFields f{"late", 0, "late@example.org", "", "", "U", "", "LATELATELATELATE",
                                          std::int32_t(text.size())};
      orvane::storelib::WriteLittleEndian32(index, 0, orvane::storelib::ReadLittleEndian32(index, 0) + 1);
      index += *orvane::storelib::EncodeEmailInfo(f);
    }
    const std::string temp = indexPath + ".other";
    std::fflush(nullptr);
    const pid_t child = fork();
    if (child == 0) {
      int fd = ::open(boxPath.c_str(), O_WRONLY | O_APPEND);
      bool ok = fd >= 0 && ::write(fd, boxText.data(), boxText.size()) == ssize_t(boxText.size());
      if (fd >= 0) ::close(fd);
      if (ok && addsRecord) {
        fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ok = fd >= 0 && ::write(fd, index.data(), index.size()) == ssize_t(index.size());
        if (fd >= 0) ::close(fd);
        ok = ok && ::rename(temp.c_str(), indexPath.c_str()) == 0;
      }
      _exit(ok ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
};

// A delete of three rows while another program adds a message: at each moment of the rewrite
// the other's message stays whole, record and text. Before the index is replaced nothing is
// deleted and the user is told the mailbox changed meanwhile; once it is replaced the mailbox
// file is left as the other made it.
TEST_F(StoreRewrite, ADeleteBesideAnotherWriterLosesNothingOfIt) {
  struct Case {
    const char* what;
    const char* writesAtSyncOf;  // "box": the mailbox file's new contents are copied; "index"; "folder":
                                 // the index was just replaced
    bool addsRecord;
    bool deleted;
  };
  const Case cases[] = {
      {"while the mailbox file is copied, text and record", "box", true, false},
      {"while the mailbox file is copied, the text alone", "box", false, false},
      {"while the new index is made", "index", true, false},
      {"once the index is replaced", "folder", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files::DeleteFile(MailboxFilePath(1, 1));
    files::DeleteFile(MailboxFilePath(1, 2));
    OrvaneMsgIO::ForgetStoreState();
    Fill(1, 12, 32 * 1024);
    const std::vector<std::string> before = Loaded(1);
    ASSERT_EQ(before.size(), 12u);
    const std::string late = "late|The late one\r\n";
    const OtherWriter other = OtherWriter::Prepared(c.addsRecord);
    const std::string where = std::string(c.writesAtSyncOf) == "box"     ? MailboxFilePath(1, 2)
                              : std::string(c.writesAtSyncOf) == "index" ? MailboxFilePath(1, 1)
                                                                          : UserDataDir.substr(0, UserDataDir.size() - 1);
    bool wrote = false;
    files::SetSyncHook([&](const std::string& path) {
      if (!wrote && path == where) {
        wrote = true;
        other.WriteFrom(1);
      }
      return true;
    });
    const std::vector<long> rows = {3, 7, 11};
    std::vector<std::string> ids;
    for (long r : rows) ids.push_back(OrvaneMsgIO::GetMessageStoreId(r, 1));
    OrvaneMsgIO::DeleteResult result = OrvaneMsgIO::DeleteMessages(1, rows, ids);
    files::SetSyncHook(nullptr);
    ASSERT_TRUE(wrote);
    EXPECT_TRUE(Temporaries().empty());

    std::vector<std::string> expected = before;
    if (c.deleted) {
      EXPECT_EQ(result.Deleted, 3);
      EXPECT_FALSE(result.ChangedMeanwhile);
      EXPECT_EQ(OrvaneMsgIO::DeleteProblemText(result, 3), "");
      expected.erase(expected.begin() + 11);
      expected.erase(expected.begin() + 7);
      expected.erase(expected.begin() + 3);
    } else {
      EXPECT_EQ(result.Deleted, 0);
      EXPECT_TRUE(result.ChangedMeanwhile);
      EXPECT_EQ(OrvaneMsgIO::DeleteProblemText(result, 3),
                "The mailbox changed meanwhile (another program wrote to it while the messages were being deleted), "
                "so nothing was deleted; the messages are still in the mailbox.");
      EXPECT_EQ(OrvaneMsgIO::DeleteProblemText(result, 1),
                "The mailbox changed meanwhile (another program wrote to it while the message was being deleted), "
                "so nothing was deleted; the message is still in the mailbox.");
    }
    if (c.addsRecord) expected.push_back(late);
    EXPECT_EQ(Loaded(1), expected);
    EXPECT_NE(ReadFileBytes(MailboxFilePath(1, 2)).find(other.boxText), std::string::npos);

    // Asked again, with the list read again, the delete goes through and keeps the other's.
    if (!c.deleted) {
      result = OrvaneMsgIO::DeleteMessages(1, rows, ids);
      EXPECT_EQ(result.Deleted, 3);
      expected.erase(expected.begin() + 11);
      expected.erase(expected.begin() + 7);
      expected.erase(expected.begin() + 3);
      EXPECT_EQ(Loaded(1), expected);
    }
  }
}

// Changing unique ids (what an account removal does to an index) while another program adds a
// record: the file is read again, and both the change and the other's record are kept.
TEST_F(StoreRewrite, ChangingUniqueIdsBesideAnotherWriterKeepsItsRecord) {
  Fill(1, 4, 100);
  const std::string id = OrvaneMsgIO::GetMessageStoreId(2, 1);
  const OtherWriter other = OtherWriter::Prepared(true);
  bool wrote = false;
  files::SetSyncHook([&](const std::string& path) {
    if (!wrote && path == MailboxFilePath(1, 1)) {
      wrote = true;
      other.WriteFrom(1);
    }
    return true;
  });
  // The sample messages have no unique id of their own.
  EXPECT_TRUE(OrvaneMsgIO::ChangeMessageUidls(1, {{id, "", "new-id"}}));
  files::SetSyncHook(nullptr);
  ASSERT_TRUE(wrote);
  EXPECT_EQ(GetMessageUidl(2, 1), "new-id");
  ASSERT_EQ(GetMessageCount(1), 5);
  EXPECT_EQ(Loaded(1).back(), "late|The late one\r\n");
  EXPECT_TRUE(Temporaries().empty());
}

// A delete killed before its renames leaves its temporary copy of the mailbox file. The next
// rewrite of that file removes it, and the start removes those of every mailbox; a temporary
// that a rewrite under way holds locked, and files that are not the store's temporaries, stay.
TEST_F(StoreRewrite, AKilledDeleteLeavesNoTemporaryFileForTheNextRewriteOrTheStart) {
  Fill(1, 12, 3000);
  Fill(2, 3, 3000);
  const std::vector<std::string> all = Loaded(1);
  const std::string boxBefore = ReadFileBytes(MailboxFilePath(1, 2));
  ASSERT_TRUE(DeleteKilledAtSyncOf(1, MailboxFilePath(1, 2), {2, 5}));
  const auto left = files::ListFiles(UserDataDir + ".ovmbx1.dat.tmp-??????");
  ASSERT_EQ(left.size(), 1u);
  EXPECT_GT(ReadFileBytes(UserDataDir + left[0]).size(), boxBefore.size() / 2);
  EXPECT_EQ(Loaded(1), all);

  // A rewrite under way in another program holds its temporary locked; others' files.
  const std::string inProgress = UserDataDir + ".ovmbx1.dat.tmp-Wr1t3s";
  WriteFileBytes(inProgress, "being written");
  const int held = ::open(inProgress.c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  // The store library's own temporary (no leading ".") goes as the program's do.
  const std::string libraryLeft = "ovmbx1.dat.tmp-abcdef";
  WriteFileBytes(UserDataDir + libraryLeft, "a copy the library left");
  const std::vector<std::string> others = {".ovmbx1.dat.tmp-abc", ".ovmbx1.dat.bak",
                                           ".ovmbxA.dat.tmp-abcdef", ".notes.txt.tmp-abcdef"};
  for (const auto& name : others) WriteFileBytes(UserDataDir + name, "not the store's");

  // The next rewrite of the mailbox file.
  OrvaneMsgIO::DeleteResult result = OrvaneMsgIO::DeleteMessages(1, {2, 5});
  EXPECT_EQ(result.Deleted, 2);
  EXPECT_TRUE(files::ListFiles(UserDataDir + left[0]).empty());
  EXPECT_FALSE(files::FileExists(UserDataDir + libraryLeft));
  EXPECT_TRUE(files::FileExists(inProgress));

  // Killed again, in each file of two mailboxes; then the start.
  ASSERT_TRUE(DeleteKilledAtSyncOf(1, MailboxFilePath(1, 1), {0}));
  ASSERT_TRUE(DeleteKilledAtSyncOf(2, MailboxFilePath(2, 2), {1}));
  EXPECT_EQ(files::ListFiles(UserDataDir + ".ovtoc1.dat.tmp-??????").size(), 1u);
  EXPECT_EQ(files::ListFiles(UserDataDir + ".ovmbx2.dat.tmp-??????").size(), 1u);
  OrvaneMsgIO::RemoveStoreLeftovers();
  EXPECT_TRUE(files::ListFiles(UserDataDir + ".ovtoc1.dat.tmp-??????").empty());
  EXPECT_TRUE(files::ListFiles(UserDataDir + ".ovmbx2.dat.tmp-??????").empty());
  EXPECT_TRUE(files::FileExists(inProgress));
  ::close(held);  // that rewrite was killed too: its lock went with it
  OrvaneMsgIO::RemoveStoreLeftovers();
  EXPECT_FALSE(files::FileExists(inProgress));
  for (const auto& name : others) EXPECT_TRUE(files::FileExists(UserDataDir + name)) << name;
  EXPECT_EQ(GetMessageCount(1), 10);
  EXPECT_EQ(GetMessageCount(2), 3);
}

// On a disk that holds the mailbox file, its temporary copy left by a killed delete and not a
// second copy: the space of the leftover is what lets the next delete succeed.
TEST_F(StoreRewrite, OnAFullDiskTheLeftoverOfAKilledDeleteMakesRoomForTheNextOne) {
  orvane::test::SmallDisk disk(1536 * 1024);
  if (!disk.Mounted()) GTEST_SKIP() << "no right to mount a small file system here";
  UserDataDir = disk.Folder();
  Fill(1, 30, 20 * 1024);  // about 600 KB
  const std::string boxBefore = ReadFileBytes(MailboxFilePath(1, 2));
  ASSERT_TRUE(DeleteKilledAtSyncOf(1, MailboxFilePath(1, 2), {4}));
  ASSERT_EQ(files::ListFiles(UserDataDir + ".ovmbx1.dat.tmp-??????").size(), 1u);
  struct statvfs before {};
  ASSERT_EQ(statvfs(UserDataDir.c_str(), &before), 0);
  ASSERT_LT(std::uint64_t(before.f_bavail) * before.f_frsize, boxBefore.size());

  OrvaneMsgIO::DeleteResult result = OrvaneMsgIO::DeleteMessages(1, {4, 7});
  EXPECT_EQ(result.Deleted, 2);
  EXPECT_FALSE(result.NoRoom);
  EXPECT_EQ(GetMessageCount(1), 28);
  EXPECT_LT(ReadFileBytes(MailboxFilePath(1, 2)).size(), boxBefore.size());
  EXPECT_TRUE(Temporaries().empty());
}

// Delete Selected while another program adds a message: the user is told that the mailbox
// changed meanwhile and nothing was deleted, and the list is read again with the new message.
TEST_F(StoreRewrite, DeleteSelectedBesideAnotherWriterSaysSoAndShowsTheMailboxAsItIs) {
  Fill(1, 6, 1000);
  frmMain& f = MainWindowShowing(1);
  f.RefreshMessageList();
  ASSERT_EQ(f.lstEmails.ListItems().Count(), 6);
  for (const char* key : {"MSG1", "MSG4"}) f.lstEmails.ListItems().Find(key)->SetSelected(true);
  const OtherWriter other = OtherWriter::Prepared(true);
  bool wrote = false;
  files::SetSyncHook([&](const std::string& path) {
    if (!wrote && path == MailboxFilePath(1, 2)) {
      wrote = true;
      other.WriteFrom(1);
    }
    return true;
  });
  prompter.ExpectMsgBox("Delete selected message?", platform::dialogs::vbOK);
  prompter.ExpectMsgBox(
      "The mailbox changed meanwhile (another program wrote to it while the messages were being deleted), so nothing "
      "was deleted; the messages are still in the mailbox.",
      platform::dialogs::vbOK);
  f.mnuDelete_Click();
  files::SetSyncHook(nullptr);
  orvane::test::ExpectAllPromptsAnswered(prompter);
  EXPECT_TRUE(wrote);
  EXPECT_EQ(GetMessageCount(1), 7);
  EXPECT_EQ(f.lstEmails.ListItems().Count(), 7);
  ASSERT_NE(f.lstEmails.ListItems().Find("MSG6"), nullptr);
  EXPECT_EQ(f.lstEmails.ListItems().Find("MSG6")->Text(), "late");
}

}  // namespace
