// The message store through the real libOrvaneAPI.so.
#include <gtest/gtest.h>

#include <sys/resource.h>

#include <set>

#include "CoreTestSupport.h"
#include "accessories/frmPassword.h"
#include "composer/FullDisk.h"
#include "core/MailboxLock.h"
#include "core/OrvaneMsgIO.h"
#include "core/StoreLibrary.h"
#include "core/Tray.h"
#include "platform/clock/Clock.h"
#include "platform/files/Files.h"

using orvane::test::SampleMessage;
using platform::dialogs::vbYes;
namespace files = platform::files;

namespace {

long PeakResidentKilobytes() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

class MsgIOTest : public orvane::test::CoreTest {
 protected:
  std::string Box(long mailbox = 1) { return orvane::test::ReadFileBytes(MailboxFilePath(mailbox, 2)); }
  // Answers the lock prompt with `password` (typing it and pressing OK).
  void AnswerPassword(const std::string& password) {
    prompter.ExpectModal([password](platform::ui::Form& form) {
      auto& dialog = dynamic_cast<frmPassword&>(form);
      EXPECT_EQ(dialog.Caption(), "Enter Password");
      dialog.txtPass.SetText(password);
      dialog.cmdOK.Press();
    });
  }
  void CancelPassword() {
    prompter.ExpectModal([](platform::ui::Form& form) { dynamic_cast<frmPassword&>(form).cmdCancel.Press(); });
  }
};

TEST_F(MsgIOTest, FilePaths) {
  EXPECT_EQ(MailboxFilePath(3, 1), UserDataDir + "ovtoc3.dat");
  EXPECT_EQ(MailboxFilePath(12, 2), UserDataDir + "ovmbx12.dat");
  EXPECT_EQ(MailboxFilePath(1, 3), "");
}

TEST_F(MsgIOTest, StoreIntoEmptyMailboxCreatesBothFilesAndLoadsBack) {
  platform::clock::TestClock clock(*platform::clock::DateTime::FromParts(2026, 3, 4, 5, 6, 7));
  EXPECT_EQ(GetMessageCount(1), 0);
  MessageRecord m = SampleMessage("First", "uid-1");
  ASSERT_EQ(StoreMessage(1, 0, m), 1);
  EXPECT_TRUE(files::FileExists(MailboxFilePath(1, 1)));
  EXPECT_TRUE(files::FileExists(MailboxFilePath(1, 2)));
  EXPECT_EQ(GetMessageCount(1), 1);
  EXPECT_EQ(GetMessageStatus(0, 1), "U");
  EXPECT_EQ(GetMessageUidl(0, 1), "uid-1");
  auto records = OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(1, 1));
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].Received, "2026-03-04 05:06:07");
  EXPECT_EQ(records[0].Date, "2001-12-25 10:15:00");
  EXPECT_EQ(records[0].Priority, 3);
  EXPECT_EQ(records[0].StoreId.size(), 16u);
  std::string text = m.HeaderBlock + "\r\n\r\n" + m.Body;
  EXPECT_EQ(records[0].Length, std::int32_t(text.size()));
  EXPECT_EQ(Box(), "\x05" + records[0].StoreId + "\x06" + text + "\r\n");

  MessageRecord loaded;
  ASSERT_TRUE(LoadMessage(1, 0, loaded, false));
  EXPECT_EQ(loaded.Subject, "First");
  EXPECT_EQ(loaded.From, "Ann <ann@example.com>");
  EXPECT_EQ(loaded.Body, m.Body);
  EXPECT_EQ(loaded.HeaderBlock, m.HeaderBlock);
  EXPECT_EQ(loaded.DateSent, *platform::clock::DateTime::FromParts(2001, 12, 25, 10, 15, 0));
  EXPECT_EQ(loaded.DateReceived, *platform::clock::DateTime::FromParts(2026, 3, 4, 5, 6, 7));
  EXPECT_EQ(loaded.Priority, 3);
  EXPECT_EQ(GetMessageStatus(0, 1), "U");  // markRead false
}

TEST_F(MsgIOTest, DuplicatesByUniqueId) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a", "UID7")), 1);
  std::string box = Box();
  EXPECT_EQ(StoreMessage(1, 1, SampleMessage("b", "  UID7 ")), 0);
  EXPECT_EQ(GetMessageCount(1), 1);
  EXPECT_EQ(Box(), box);
  EXPECT_EQ(StoreMessage(1, 1, SampleMessage("c", "uid7")), 1);  // case counts
  EXPECT_EQ(StoreMessage(1, 2, SampleMessage("d", "")), 1);
  EXPECT_EQ(StoreMessage(1, 3, SampleMessage("e", "")), 1);      // no id: always stored
  EXPECT_EQ(GetMessageCount(1), 4);
}

TEST_F(MsgIOTest, ADamagedRecordCountDoesNotHangTheDuplicateTest) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a", "A")), 1);
  std::string index = orvane::test::ReadFileBytes(MailboxFilePath(1, 1));
  index.replace(0, 4, std::string("\xff\xff\xff\x7f", 4));
  orvane::test::WriteFileBytes(MailboxFilePath(1, 1), index);
  EXPECT_EQ(StoreMessage(1, 5, SampleMessage("again", "A")), 0);
}

// A store always adds; a replace names the record it read by its store id, and a record that is
// no longer there (or no longer at the number named) is not replaced: nothing changes then.
TEST_F(MsgIOTest, ReplaceAddAndAddPastTheEnd) {
  using OrvaneMsgIO::ReplaceMessage;
  using OrvaneMsgIO::StoreResult;
  std::string one, two;
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("one", "", "body one"), "U", &one), 1);
  ASSERT_EQ(StoreMessage(1, 1, SampleMessage("two", "", "body two"), "U", &two), 1);
  SetMessageStatus(0, 1, "R");
  // A number below the count, counted before another writer added, adds all the same.
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("added", "", "body added")), 1);
  EXPECT_EQ(GetMessageCount(1), 3);
  MessageRecord loaded;
  ASSERT_TRUE(LoadMessage(1, 0, loaded, false));
  EXPECT_EQ(loaded.Subject, "one");
  ASSERT_TRUE(LoadMessage(1, 2, loaded, false));
  EXPECT_EQ(loaded.Subject, "added");
  // The record named keeps its place; its old text is cut.
  MessageRecord three = SampleMessage("three", "", "body three");
  three.DateReceived = *platform::clock::DateTime::FromParts(2020, 1, 2, 3, 4, 5);
  std::string threeId;
  ASSERT_EQ(ReplaceMessage(1, {0, one}, three, "U", &threeId), StoreResult::Stored);
  EXPECT_EQ(GetMessageCount(1), 3);
  EXPECT_EQ(Box().find("body one"), std::string::npos);
  EXPECT_EQ(OrvaneMsgIO::GetMessageStoreId(0, 1), threeId);
  ASSERT_TRUE(LoadMessage(1, 0, loaded, false));
  EXPECT_EQ(loaded.Subject, "three");
  EXPECT_EQ(loaded.DateReceived, three.DateReceived);
  EXPECT_EQ(GetMessageStatus(0, 1), "U");
  ASSERT_TRUE(LoadMessage(1, 1, loaded, false));
  EXPECT_EQ(loaded.Subject, "two");
  // Not there any more, not at the number named, or named by nothing: nothing changes.
  const std::string index = orvane::test::ReadFileBytes(MailboxFilePath(1, 1)), box = Box();
  struct Gone {
    OrvaneMsgIO::ReplaceTarget target;
    const char* what;
  };
  for (const Gone& g : {Gone{{0, one}, "replaced already"}, Gone{{-1, one}, "replaced already, anywhere"},
                        Gone{{0, two}, "at another number"}, Gone{{7, two}, "past the end"},
                        Gone{{-1, "NoSuchStoreId000"}, "no such id"}, Gone{{1, ""}, "no id"}}) {
    SCOPED_TRACE(g.what);
    EXPECT_EQ(ReplaceMessage(1, g.target, SampleMessage("lost")), StoreResult::TargetGone);
    EXPECT_EQ(orvane::test::ReadFileBytes(MailboxFilePath(1, 1)), index);
    EXPECT_EQ(Box(), box);
  }
  // Number -1: the record wherever it is now.
  DeleteMessage(1, 0, false);
  ASSERT_EQ(ReplaceMessage(1, {-1, two}, SampleMessage("four")), StoreResult::Stored);
  ASSERT_TRUE(LoadMessage(1, 0, loaded, false));
  EXPECT_EQ(loaded.Subject, "four");
  EXPECT_EQ(GetMessageCount(1), 2);
  // A larger number adds at the end.
  ASSERT_EQ(StoreMessage(1, 9, SampleMessage("five")), 1);
  EXPECT_EQ(GetMessageCount(1), 3);
  ASSERT_TRUE(LoadMessage(1, 2, loaded, false));
  EXPECT_EQ(loaded.Subject, "five");
}

// A replace keeps the unique id of the record it replaces; one that another record holds is a
// duplicate.
TEST_F(MsgIOTest, AReplaceMayKeepItsOwnUniqueIdButNotTakeAnothers) {
  using OrvaneMsgIO::StoreResult;
  std::string a;
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a", "UA"), "U", &a), 1);
  ASSERT_EQ(StoreMessage(1, 1, SampleMessage("b", "UB")), 1);
  EXPECT_EQ(OrvaneMsgIO::ReplaceMessage(1, {0, a}, SampleMessage("b again", "UB")), StoreResult::AlreadyStored);
  EXPECT_EQ(OrvaneMsgIO::ReplaceMessage(1, {0, a}, SampleMessage("a again", " UA")), StoreResult::Stored);
  EXPECT_EQ(GetMessageUidl(0, 1), " UA");
  EXPECT_EQ(GetMessageCount(1), 2);
}

// A text whose index record could not be written is cut out again, not left unreferenced: the
// file is cut back to its size before the append, which needs no free space on a full disk.
TEST_F(MsgIOTest, FailedIndexWriteLeavesTheMailboxFileAsItWas) {
  ASSERT_EQ(StoreMessage(2, 0, SampleMessage("kept")), 1);
  std::string box = Box(2);
  std::string index = MailboxFilePath(2, 1);
  std::string saved = orvane::test::ReadFileBytes(index);
  ASSERT_TRUE(files::DeleteFile(index));
  ASSERT_TRUE(files::CreateFolder(index));  // the index cannot be written
  EXPECT_EQ(StoreMessage(2, 1, SampleMessage("lost")), 0);
  EXPECT_EQ(Box(2), box);
  EXPECT_EQ(OrvaneMsgIO::StoreMessageWithResult(2, 1, SampleMessage("lost")), OrvaneMsgIO::StoreResult::Failed);
  EXPECT_EQ(Box(2), box);
  // A mailbox that had no file before has none afterwards.
  ASSERT_TRUE(files::CreateFolder(MailboxFilePath(3, 1)));
  EXPECT_EQ(OrvaneMsgIO::StoreMessageWithResult(3, 0, SampleMessage("lost")), OrvaneMsgIO::StoreResult::Failed);
  EXPECT_FALSE(files::FileExists(MailboxFilePath(3, 2)));
}

// A caller that deletes the original elsewhere tells the three outcomes apart.
TEST_F(MsgIOTest, StoreResultTellsStoredDuplicateAndFailure) {
  using OrvaneMsgIO::StoreResult;
  using OrvaneMsgIO::StoreMessageWithResult;
  EXPECT_EQ(StoreMessageWithResult(1, 0, SampleMessage("a", "U1")), StoreResult::Stored);
  EXPECT_EQ(StoreMessageWithResult(1, 1, SampleMessage("a again", " U1 ")), StoreResult::AlreadyStored);
  EXPECT_EQ(GetMessageCount(1), 1);
  // An unwritable mailbox file.
  ASSERT_TRUE(files::CreateFolder(MailboxFilePath(2, 2)));
  EXPECT_EQ(StoreMessageWithResult(2, 0, SampleMessage("b", "U2")), StoreResult::Failed);
  EXPECT_EQ(GetMessageCount(2), 0);
  // A unique id whose record was deleted meanwhile can be stored again.
  DeleteMessage(1, 0, false);
  ASSERT_EQ(GetMessageCount(1), 0);
  EXPECT_EQ(StoreMessageWithResult(1, 0, SampleMessage("a once more", "U1")), StoreResult::Stored);
  // So can one whose index was replaced by a copy without it.
  std::string index = orvane::test::ReadFileBytes(MailboxFilePath(1, 1));
  ASSERT_EQ(StoreMessageWithResult(1, 1, SampleMessage("c", "U3")), StoreResult::Stored);
  ASSERT_TRUE(files::ReplaceFileAtomically(MailboxFilePath(1, 1), index));
  EXPECT_EQ(StoreMessageWithResult(1, 1, SampleMessage("c again", "U3")), StoreResult::Stored);
}

// A mail check stores many messages and makes them safe on the disk together.
TEST_F(MsgIOTest, DeferredStoresAreFlushedTogether) {
  using OrvaneMsgIO::StoreResult;
  EXPECT_TRUE(OrvaneMsgIO::FlushStoredMessages());  // nothing to flush
  for (int i = 0; i < 3; ++i)
    ASSERT_EQ(OrvaneMsgIO::StoreMessageWithResult(1, i, SampleMessage("m" + std::to_string(i), "D" + std::to_string(i)), true),
              StoreResult::Stored);
  EXPECT_EQ(GetMessageCount(1), 3);
  EXPECT_NE(Box().find("Subject: m2"), std::string::npos);
  EXPECT_TRUE(OrvaneMsgIO::FlushStoredMessages());
  MessageRecord loaded;
  ASSERT_TRUE(LoadMessage(1, 2, loaded, false));
  EXPECT_EQ(loaded.Subject, "m2");
  // A mailbox removed before the flush has nothing left to flush.
  ASSERT_EQ(OrvaneMsgIO::StoreMessageWithResult(2, 0, SampleMessage("gone"), true), StoreResult::Stored);
  ASSERT_TRUE(files::DeleteFile(MailboxFilePath(2, 2)));
  ASSERT_TRUE(files::DeleteFile(MailboxFilePath(2, 1)));
  EXPECT_TRUE(OrvaneMsgIO::FlushStoredMessages());
}

// A check's stores reach the disk only at its flush; a crash or power cut before it may leave
// any part of them there. The next check (or store) cuts the index and the mailbox file back to
// the last message that arrived whole, so that no record is left without its text: a message
// whose text was lost is fetched again rather than taken for one already stored.
TEST_F(MsgIOTest, ARunOfStoresCutShortIsCutBackToTheLastWholeMessage) {
  using OrvaneMsgIO::StoreResult;
  const std::string indexPath = MailboxFilePath(1, 1), boxPath = MailboxFilePath(1, 2);
  const std::string notePath = indexPath + ".pending";
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a", "A")), 1);
  ASSERT_EQ(StoreMessage(1, 1, SampleMessage("b", "B")), 1);
  // The files before the run, after its first message and after its second.
  std::string index[3], box[3];
  index[0] = orvane::test::ReadFileBytes(indexPath);
  box[0] = Box();
  ASSERT_EQ(OrvaneMsgIO::StoreMessageWithResult(1, 2, SampleMessage("c", "C"), true), StoreResult::Stored);
  index[1] = orvane::test::ReadFileBytes(indexPath);
  box[1] = Box();
  ASSERT_EQ(OrvaneMsgIO::StoreMessageWithResult(1, 3, SampleMessage("d", "D"), true), StoreResult::Stored);
  index[2] = orvane::test::ReadFileBytes(indexPath);
  box[2] = Box();
  const std::string note = orvane::test::ReadFileBytes(notePath);
  ASSERT_FALSE(note.empty());

  auto withCount = [](std::string bytes, std::uint32_t count) {
    for (int i = 0; i < 4; ++i) bytes[i] = char(count >> (8 * i));
    return bytes;
  };
  const std::string recordC = index[1].substr(index[0].size());
  const std::string textC = box[1].substr(box[0].size()), textD = box[2].substr(box[1].size());
  struct Case {
    const char* what;
    std::string index, box;
    int kept;  // 0: the files before the run; 1: after its first message; 2: after both
  } cases[] = {
      {"nothing after the note", index[0], box[0], 0},
      {"a text and no record", index[0], box[1], 0},
      {"half a text", index[0], box[0] + textC.substr(0, textC.size() / 2), 0},
      {"a record not yet counted", index[0] + recordC, box[1], 0},
      {"a count over a record that never came", withCount(index[0], 3), box[1], 0},
      {"a count over half a record", withCount(index[0], 3) + recordC.substr(0, 9), box[1], 0},
      {"a record whose text never came", index[1], box[0], 0},
      {"a record whose text is zeros", index[1], box[0] + std::string(textC.size(), '\0'), 0},
      {"the second text half there", index[2], box[1] + textD.substr(0, 40), 1},
      {"a count over the second record that never came", withCount(index[1], 4), box[2], 1},
      {"both whole", index[2], box[2], 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OrvaneMsgIO::ForgetStoreState();  // as a program started after the crash
    orvane::test::WriteFileBytes(indexPath, c.index);
    orvane::test::WriteFileBytes(boxPath, c.box);
    orvane::test::WriteFileBytes(notePath, note);
    EXPECT_TRUE(OrvaneMsgIO::RecoverInterruptedStores(1));
    EXPECT_FALSE(files::FileExists(notePath));
    EXPECT_EQ(orvane::test::ReadFileBytes(indexPath), index[c.kept]);
    EXPECT_EQ(Box(), box[c.kept]);
    MessageRecord loaded;
    ASSERT_TRUE(LoadMessage(1, 1 + c.kept, loaded, false));
    EXPECT_EQ(loaded.Subject, std::string(1, char('b' + c.kept)));
    // What was cut off is stored again when the server sends it again.
    EXPECT_EQ(OrvaneMsgIO::StoreMessageWithResult(1, 2, SampleMessage("c", "C"), true),
              c.kept >= 1 ? StoreResult::AlreadyStored : StoreResult::Stored);
    EXPECT_TRUE(OrvaneMsgIO::FlushStoredMessages());
    EXPECT_FALSE(files::FileExists(notePath));
  }
  // A store finds the note itself: the next check need not come first.
  OrvaneMsgIO::ForgetStoreState();
  orvane::test::WriteFileBytes(indexPath, index[1]);
  orvane::test::WriteFileBytes(boxPath, box[0]);
  orvane::test::WriteFileBytes(notePath, note);
  EXPECT_EQ(StoreMessage(1, 2, SampleMessage("c", "C")), 1);
  EXPECT_EQ(GetMessageCount(1), 3);
  EXPECT_FALSE(files::FileExists(notePath));
}

// Changing a message (marking it read) while a check's stores are not yet flushed forces them
// to the disk first: the change is forced to the disk, and no record may get there before its
// text.
TEST_F(MsgIOTest, ChangingTheIndexDuringARunFlushesTheRunFirst) {
  using OrvaneMsgIO::StoreResult;
  const std::string notePath = MailboxFilePath(1, 1) + ".pending";
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a", "A")), 1);
  ASSERT_EQ(OrvaneMsgIO::StoreMessageWithResult(1, 1, SampleMessage("b", "B"), true), StoreResult::Stored);
  EXPECT_TRUE(files::FileExists(notePath));
  SetMessageStatus(0, 1, "R");
  EXPECT_FALSE(files::FileExists(notePath));
  EXPECT_EQ(GetMessageStatus(0, 1), "R");
  ASSERT_EQ(OrvaneMsgIO::StoreMessageWithResult(1, 2, SampleMessage("c", "C"), true), StoreResult::Stored);
  EXPECT_TRUE(files::FileExists(notePath));
  DeleteMessage(1, 0, false);
  EXPECT_FALSE(files::FileExists(notePath));
  EXPECT_EQ(GetMessageCount(1), 2);
  EXPECT_EQ(GetMessageUidl(1, 1), "C");
}

TEST_F(MsgIOTest, StoreIdentifiers) {
  std::set<std::string> ids;
  for (int i = 0; i < 200; ++i) {
    std::string id = OrvaneMsgIO::NewStoreId();
    ASSERT_EQ(id.size(), 16u);
    for (char c : id) ASSERT_NE(std::string("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+-").find(c), std::string::npos);
    ids.insert(id);
  }
  EXPECT_EQ(ids.size(), 200u);
  for (int i = 0; i < 20; ++i) ASSERT_EQ(StoreMessage(1, i, SampleMessage("m" + std::to_string(i))), 1);
  std::set<std::string> stored;
  for (const auto& r : OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(1, 1))) stored.insert(r.StoreId);
  EXPECT_EQ(stored.size(), 20u);
}

// Marking read rewrote every field through 256-byte buffers, cutting long subjects and senders;
// now every other field stays byte for byte.
TEST_F(MsgIOTest, SetMessageStatusKeepsEveryOtherField) {
  MessageRecord m = SampleMessage(std::string(300, 's'), "u1");
  m.From = std::string(280, 'f');
  m.Priority = 2;
  ASSERT_EQ(StoreMessage(1, 0, m), 1);
  auto before = OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(1, 1)).at(0);
  SetMessageStatus(0, 1, "R");
  auto after = OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(1, 1)).at(0);
  EXPECT_EQ(after.Status, "R");
  EXPECT_EQ(after.Subject, before.Subject);
  EXPECT_EQ(after.Subject.size(), 300u);
  EXPECT_EQ(after.From, before.From);
  EXPECT_EQ(after.Date, before.Date);
  EXPECT_EQ(after.Received, before.Received);
  EXPECT_EQ(after.StoreId, before.StoreId);
  EXPECT_EQ(after.Uidl, before.Uidl);
  EXPECT_EQ(after.Priority, before.Priority);
  EXPECT_EQ(after.Length, before.Length);
  SetMessageStatus(5, 1, "R");  // past the end: nothing
  EXPECT_EQ(OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(1, 1)).size(), 1u);
}

// A message stored with a status has it from its first write, also when it replaces another;
// a status that cannot be written is reported and the record keeps the one it had.
TEST_F(MsgIOTest, StoreTakesAStatusAndAFailedStatusWriteIsReported) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a")), 1);
  ASSERT_EQ(StoreMessage(1, 1, SampleMessage("b"), "Q"), 1);
  EXPECT_EQ(GetMessageStatus(0, 1), "U");
  EXPECT_EQ(GetMessageStatus(1, 1), "Q");
  ASSERT_EQ(OrvaneMsgIO::ReplaceMessage(1, {0, OrvaneMsgIO::GetMessageStoreId(0, 1)}, SampleMessage("a again"), "Q"),
            OrvaneMsgIO::StoreResult::Stored);
  EXPECT_EQ(GetMessageStatus(0, 1), "Q");

  EXPECT_TRUE(SetMessageStatus(0, 1, "R"));
  EXPECT_FALSE(SetMessageStatus(2, 1, "R"));  // no such record
  EXPECT_FALSE(SetMessageStatus(0, 7, "R"));  // no such mailbox
  {
    orvane::test::FullDisk full(16);
    EXPECT_FALSE(SetMessageStatus(0, 1, "U"));
  }
  EXPECT_EQ(GetMessageStatus(0, 1), "R");
}

TEST_F(MsgIOTest, MarkReadOnlyFromUnread) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a")), 1);
  ASSERT_EQ(StoreMessage(1, 1, SampleMessage("b")), 1);
  SetMessageStatus(1, 1, "Q");
  MessageRecord m;
  ASSERT_TRUE(LoadMessage(1, 0, m, false));
  EXPECT_EQ(GetMessageStatus(0, 1), "U");
  ASSERT_TRUE(LoadMessage(1, 0, m, true));
  EXPECT_EQ(GetMessageStatus(0, 1), "R");
  ASSERT_TRUE(LoadMessage(1, 1, m, true));
  EXPECT_EQ(GetMessageStatus(1, 1), "Q");
}

TEST_F(MsgIOTest, LoadFailures) {
  MessageRecord m;
  EXPECT_FALSE(LoadMessage(1, 0, m, false));  // no mailbox file
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a")), 1);
  EXPECT_FALSE(LoadMessage(1, 1, m, false));  // no record
  EXPECT_FALSE(LoadMessage(1, -1, m, false));
  // A text that is gone: the record points nowhere.
  auto r = OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(1, 1)).at(0);
  orvane::test::WriteFileBytes(MailboxFilePath(1, 2), "\r\n");
  EXPECT_FALSE(LoadMessage(1, 0, m, false));
}

// A damaged index length beyond the mailbox file fails the load at once (it used to reserve a
// buffer of that size, up to 2 GB, before the library found no such text).
TEST_F(MsgIOTest, DamagedLengthLoadsNothing) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a")), 1);
  auto r = OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(1, 1)).at(0);
  std::string path = MailboxFilePath(1, 1);
  ASSERT_EQ(StoreLib::UpdateEmailInfo(path.c_str(), 0, r.Subject.c_str(), r.Priority, r.From.c_str(), r.Date.c_str(),
                                      r.Received.c_str(), r.Status.c_str(), r.Uidl.c_str(), r.StoreId.c_str(),
                                      0x7fffffff),
            1);
  MessageRecord m;
  long peakBefore = PeakResidentKilobytes();
  EXPECT_FALSE(LoadMessage(1, 0, m, false));
  EXPECT_LT(PeakResidentKilobytes() - peakBefore, 256 * 1024);
}

// A date text that does not read used to make the message unopenable.
TEST_F(MsgIOTest, UnreadableDateTextStillOpens) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a")), 1);
  auto r = OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(1, 1)).at(0);
  std::string path = MailboxFilePath(1, 1);
  ASSERT_EQ(StoreLib::UpdateEmailInfo(path.c_str(), 0, r.Subject.c_str(), r.Priority, r.From.c_str(), "not a date",
                                      "", r.Status.c_str(), r.Uidl.c_str(), r.StoreId.c_str(), r.Length),
            1);
  MessageRecord m;
  ASSERT_TRUE(LoadMessage(1, 0, m, false));
  EXPECT_TRUE(m.DateSent.IsZero());
  EXPECT_TRUE(m.DateReceived.IsZero());
  EXPECT_EQ(m.Subject, "a");
}

// The scan that find in messages uses reads both files once and must find every text where the
// library finds it: also after a stray 0x05 and where a text holds what looks like a record head.
TEST_F(MsgIOTest, AScanLoadsEveryMessageAsLoadMessageDoesAndMarksNothing) {
  for (const char* s : {"zero", "one", "two", "three"}) ASSERT_EQ(StoreMessage(1, GetMessageCount(1), SampleMessage(s)), 1);
  auto records = OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(1, 1));
  // A stray mark in front, and a fake head of message 3's id inside a garbage stretch before it.
  std::string box = Box();
  std::string fake = "\x05" + records[3].StoreId + "\x06" + "From: x\r\nSubject: fake\r\n\r\nfake body of enough bytes";
  box = std::string("\x05short\x05") + fake + "\r\n" + box;
  orvane::test::WriteFileBytes(MailboxFilePath(1, 2), box);
  // Message 1's record claims more than the file holds.
  std::string path = MailboxFilePath(1, 1);
  const auto& r = records[1];
  ASSERT_EQ(StoreLib::UpdateEmailInfo(path.c_str(), 1, r.Subject.c_str(), r.Priority, r.From.c_str(), r.Date.c_str(),
                                      r.Received.c_str(), r.Status.c_str(), r.Uidl.c_str(), r.StoreId.c_str(),
                                      std::int32_t(box.size())),
            1);
  const std::string indexBefore = orvane::test::ReadFileBytes(path);

  OrvaneMsgIO::MailboxScan scan;
  ASSERT_TRUE(scan.Open(1));
  ASSERT_EQ(scan.Count(), 4);
  for (long i = 0; i < 4; ++i) {
    MessageRecord viaScan, viaLoad;
    bool scanned = scan.Load(i, viaScan);
    EXPECT_EQ(scanned, LoadMessage(1, i, viaLoad, false)) << i;
    if (!scanned) continue;
    EXPECT_EQ(viaScan.Subject, viaLoad.Subject) << i;
    EXPECT_EQ(viaScan.Body, viaLoad.Body) << i;
    EXPECT_EQ(viaScan.HeaderBlock, viaLoad.HeaderBlock) << i;
    EXPECT_EQ(viaScan.DateReceived, viaLoad.DateReceived) << i;
  }
  MessageRecord m;
  EXPECT_FALSE(scan.Load(1, m));
  EXPECT_FALSE(scan.Load(4, m));
  EXPECT_FALSE(scan.Load(-1, m));
  EXPECT_EQ(orvane::test::ReadFileBytes(path), indexBefore);
  OrvaneMsgIO::MailboxScan missing;
  EXPECT_FALSE(missing.Open(7));
  EXPECT_FALSE(missing.LockRefused());
}

TEST_F(MsgIOTest, DeleteMessage) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a", "", "text A")), 1);
  ASSERT_EQ(StoreMessage(1, 1, SampleMessage("b", "", "text B")), 1);
  DeleteMessage(1, 5, false);
  DeleteMessage(1, -1, false);
  DeleteMessage(-1, 0, false);
  EXPECT_EQ(GetMessageCount(1), 2);
  DeleteMessage(1, 0, false);
  EXPECT_EQ(GetMessageCount(1), 1);
  EXPECT_EQ(Box().find("text A"), std::string::npos);
  MessageRecord m;
  ASSERT_TRUE(LoadMessage(1, 0, m, false));
  EXPECT_EQ(m.Subject, "b");
  DeleteMessage(1, 0, false);
  EXPECT_EQ(GetMessageCount(1), 0);
  EXPECT_EQ(Box(), "\r\n\r\n");
}

TEST_F(MsgIOTest, LockedMailboxAsksUntilTheRightPasswordAndRemembersIt) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a")), 1);
  std::string box = Box();
  orvane::test::WriteFileBytes(MailboxFilePath(1, 2), MakeMailboxLock("Secret1", 1000) + box);
  // Storing asks nothing and keeps the head.
  ASSERT_EQ(StoreMessage(1, 1, SampleMessage("b")), 1);
  EXPECT_EQ(Box()[0], '\x11');
  // Wrong letter case: cleared and asked again.
  AnswerPassword("secret1");
  AnswerPassword("Secret1");
  MessageRecord m;
  ASSERT_TRUE(LoadMessage(1, 1, m, true));
  EXPECT_EQ(m.Subject, "b");
  EXPECT_EQ(MailboxPassword, "Secret1");
  EXPECT_EQ(prompter.Prompts().size(), 2u);
  // Later opens and deletes ask nothing.
  ASSERT_TRUE(LoadMessage(1, 0, m, false));
  DeleteMessage(1, 0, false);
  EXPECT_EQ(GetMessageCount(1), 1);
  EXPECT_EQ(prompter.Prompts().size(), 2u);
  EXPECT_EQ(Box()[0], '\x11');
}

TEST_F(MsgIOTest, CancellingThePromptOpensAndDeletesNothing) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a")), 1);
  orvane::test::WriteFileBytes(MailboxFilePath(1, 2), MakeMailboxLock("pw", 1000) + Box());
  CancelPassword();
  MessageRecord m;
  EXPECT_FALSE(LoadMessage(1, 0, m, false));
  EXPECT_EQ(MailboxPassword, "");
  CancelPassword();
  DeleteMessage(1, 0, false);
  EXPECT_EQ(GetMessageCount(1), 1);
  // A prompt closed by its title bar leaves the password empty: a failure too.
  prompter.ExpectModal([](platform::ui::Form& form) { form.Unload(platform::ui::vbFormControlMenu); });
  EXPECT_FALSE(LoadMessage(1, 0, m, false));
}

TEST_F(MsgIOTest, ClearTextHeadOfOlderFilesStillOpens) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a")), 1);
  orvane::test::WriteFileBytes(MailboxFilePath(1, 2), "\x11" "Old Pass\x11" + Box());
  AnswerPassword("old pass");
  AnswerPassword("Old Pass");
  MessageRecord m;
  EXPECT_TRUE(LoadMessage(1, 0, m, false));
}

TEST_F(MsgIOTest, DamagedHeadMatchesNothing) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a")), 1);
  orvane::test::WriteFileBytes(MailboxFilePath(1, 2), "\x11" "no end" + Box().substr(0, 0));
  AnswerPassword("no end");
  CancelPassword();
  MessageRecord m;
  EXPECT_FALSE(LoadMessage(1, 0, m, false));
}

TEST_F(MsgIOTest, ByteElevenInsideAMessageIsNoLock) {
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a", "", "x\x11y\x11z")), 1);
  MessageRecord m;
  ASSERT_TRUE(LoadMessage(1, 0, m, false));
  EXPECT_EQ(m.Body, "x\x11y\x11z");
  EXPECT_TRUE(prompter.Prompts().empty());
}

// --- the main window kept in step

TEST_F(MsgIOTest, StoringIntoTheShownMailboxUpdatesListCaptionAndTray) {
  frmMain& f = MainWindowShowing(1);
  f.SetCaption("You have no messages. You have no new messages.");
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("Hello", "", std::string(3000, 'x'))), 1);
  EXPECT_EQ(f.Caption(), "You have 1 messages. You have 1 new messages.");
  auto* row = f.lstEmails.ListItems().Find("MSG0");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Text(), "Hello");
  EXPECT_EQ(row->SubItems(1), "U");
  EXPECT_EQ(row->SubItems(2), "Ann <ann@example.com>");
  EXPECT_EQ(row->SubItems(4), "2KB");
  EXPECT_EQ(row->SmallIcon(), "New");
  EXPECT_EQ(TrayIconIndex, 9);
  // Another mailbox is not the one shown.
  ASSERT_EQ(StoreMessage(2, 0, SampleMessage("Elsewhere")), 1);
  EXPECT_EQ(f.Caption(), "You have 1 messages. You have 1 new messages.");
  // An empty subject and an empty body.
  ASSERT_EQ(StoreMessage(1, 1, SampleMessage("", "", "")), 1);
  row = f.lstEmails.ListItems().Find("MSG1");
  ASSERT_NE(row, nullptr);
  EXPECT_EQ(row->Text(), "(No Subject)");
  EXPECT_EQ(row->SubItems(4), "0KB");
  EXPECT_EQ(f.Caption(), "You have 2 messages. You have 2 new messages.");
}

TEST_F(MsgIOTest, CaptionCountsAfterReplaceAndWithoutCounts) {
  frmMain& f = MainWindowShowing(1);
  f.SetCaption("Connection error");
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a", "", "12")), 1);
  EXPECT_EQ(f.Caption(), "You have 1 messages. You have 1 new messages.");
  EXPECT_EQ(f.lstEmails.ListItems().Item("MSG0").SubItems(4), "1KB");
  SetMessageStatus(0, 1, "R");
  f.SetCaption("You have 1 messages. You have no new messages.");
  // Replaces a read one: one more new.
  ASSERT_EQ(OrvaneMsgIO::ReplaceMessage(1, {0, OrvaneMsgIO::GetMessageStoreId(0, 1)}, SampleMessage("b")),
            OrvaneMsgIO::StoreResult::Stored);
  EXPECT_EQ(f.Caption(), "You have 1 messages. You have 1 new messages.");
  EXPECT_EQ(f.lstEmails.ListItems().Count(), 1);
  EXPECT_EQ(f.lstEmails.ListItems().Item("MSG0").Text(), "b");
  // Replaces an unread one.
  ASSERT_EQ(OrvaneMsgIO::ReplaceMessage(1, {0, OrvaneMsgIO::GetMessageStoreId(0, 1)}, SampleMessage("c")),
            OrvaneMsgIO::StoreResult::Stored);
  EXPECT_EQ(f.Caption(), "You have 1 messages. You have 1 new messages.");
}

TEST_F(MsgIOTest, LoadingMarksTheRowReadAndCountsDown) {
  frmMain& f = MainWindowShowing(1);
  f.SetCaption("You have no messages. You have no new messages.");
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a")), 1);
  ASSERT_EQ(StoreMessage(1, 1, SampleMessage("b")), 1);
  ASSERT_EQ(StoreMessage(1, 2, SampleMessage("c")), 1);
  MessageRecord m;
  ASSERT_TRUE(LoadMessage(1, 0, m, true));
  EXPECT_EQ(f.Caption(), "You have 3 messages. You have 2 new messages.");
  EXPECT_EQ(f.lstEmails.ListItems().Item("MSG0").SubItems(1), "R");
  EXPECT_EQ(f.lstEmails.ListItems().Item("MSG0").SmallIcon(), "Old");
  EXPECT_EQ(TrayIconIndex, 12);
  EXPECT_EQ(TrayIconData.Tip, "You have 2 unread messages.");
  ASSERT_TRUE(LoadMessage(1, 1, m, true));
  EXPECT_EQ(TrayIconData.Tip, "You have 1 unread message.");
  ASSERT_TRUE(LoadMessage(1, 2, m, true));
  EXPECT_EQ(f.Caption(), "You have 3 messages. You have no new messages.");
  EXPECT_EQ(TrayIconIndex, 13);
  EXPECT_EQ(TrayIconData.Tip, "You have no unread messages.");
  ASSERT_TRUE(LoadMessage(1, 2, m, true));  // already read: nothing changes
  EXPECT_EQ(f.Caption(), "You have 3 messages. You have no new messages.");
}

}  // namespace
