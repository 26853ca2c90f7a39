// A run of a check's stores that a crash or power cut cut short is put right by whatever opens
// the mailbox next: listing it, counting, viewing, finding, deleting, marking, copying, moving,
// storing or checking. Each of them, after every crash state, finds only records whose texts
// are whole in the mailbox file, and the note is gone.
#include <gtest/gtest.h>

#include <functional>
#include <set>

#include "CoreTestSupport.h"
#include "core/OrvaneMsgIO.h"
#include "platform/files/Files.h"
#include "storelib/src/IndexFile.h"
#include "storelib/src/MailboxFile.h"

using orvane::test::ReadFileBytes;
using orvane::test::SampleMessage;
using orvane::test::WriteFileBytes;
using OrvaneMsgIO::StoreResult;
namespace files = platform::files;

namespace {

class MailboxRecoveryTest : public orvane::test::CoreTest {
 public:
  using orvane::test::CoreTest::MainWindowShowing;
  // The unique ids of the records in the files as they are, each checked against its text.
  std::multiset<std::string> WholeRecords(long mailbox = 1) {
    std::multiset<std::string> uids;
    const std::string index = ReadFileBytes(MailboxFilePath(mailbox, 1));
    const std::string box = ReadFileBytes(MailboxFilePath(mailbox, 2));
    auto list = orvane::storelib::ReadAllEmailInfo(index);
    EXPECT_EQ(list.records.size(), list.recordCount);
    for (const auto& r : list.records) {
      EXPECT_TRUE(r.readable);
      std::string id(r.storeId);
      auto text = orvane::storelib::StoredEmailText(box, id.c_str(), std::uint32_t(r.length));
      EXPECT_TRUE(text) << "record " << r.uidl << " has no text";
      uids.insert(std::string(r.uidl));
    }
    return uids;
  }
};

std::string WithCount(std::string bytes, std::uint32_t count) {
  orvane::storelib::WriteLittleEndian32(bytes, 0, count);
  return bytes;
}

// The index without its record `n` (as another program that deletes a message writes it).
std::string WithoutRecord(const std::string& index, std::uint32_t n) {
  std::size_t pos = 4;
  for (std::uint32_t i = 0; i < n; ++i) pos += 4 + orvane::storelib::ReadLittleEndian32(index, pos);
  std::size_t size = 4 + orvane::storelib::ReadLittleEndian32(index, pos);
  std::string out = index.substr(0, pos) + index.substr(pos + size);
  return WithCount(out, orvane::storelib::ReadLittleEndian32(index, 0) - 1);
}

struct Operation {
  const char* what;
  bool removesFirst;  // the operation deletes message 0 ("A")
  bool storesE;       // the operation stores a message "E"
  std::function<void(MailboxRecoveryTest&)> run;
};

TEST_F(MailboxRecoveryTest, EveryOperationThatOpensAMailboxRecoversARunCutShortFirst) {
  const std::string indexPath = MailboxFilePath(1, 1), boxPath = MailboxFilePath(1, 2);
  const std::string notePath = indexPath + ".pending";
  ASSERT_EQ(StoreMessage(1, 0, SampleMessage("a", "A")), 1);
  ASSERT_EQ(StoreMessage(1, 1, SampleMessage("b", "B")), 1);
  // The files before the run, after its first message and after its second.
  std::string index[3], box[3];
  index[0] = ReadFileBytes(indexPath);
  box[0] = ReadFileBytes(boxPath);
  ASSERT_EQ(OrvaneMsgIO::StoreMessageWithResult(1, 2, SampleMessage("c", "C"), true), StoreResult::Stored);
  index[1] = ReadFileBytes(indexPath);
  box[1] = ReadFileBytes(boxPath);
  ASSERT_EQ(OrvaneMsgIO::StoreMessageWithResult(1, 3, SampleMessage("d", "D"), true), StoreResult::Stored);
  index[2] = ReadFileBytes(indexPath);
  box[2] = ReadFileBytes(boxPath);
  const std::string note = ReadFileBytes(notePath);
  ASSERT_FALSE(note.empty());
  const std::string recordC = index[1].substr(index[0].size());
  const std::string textC = box[1].substr(box[0].size()), textD = box[2].substr(box[1].size());

  struct State {
    const char* what;
    std::string index, box, note;
    std::multiset<std::string> kept;
  } states[] = {
      {"nothing after the note", index[0], box[0], note, {"A", "B"}},
      {"a text and no record", index[0], box[1], note, {"A", "B"}},
      {"half a text", index[0], box[0] + textC.substr(0, textC.size() / 2), note, {"A", "B"}},
      {"a record not yet counted", index[0] + recordC, box[1], note, {"A", "B"}},
      {"a count over a record that never came", WithCount(index[0], 3), box[1], note, {"A", "B"}},
      {"a count over half a record", WithCount(index[0], 3) + recordC.substr(0, 9), box[1], note, {"A", "B"}},
      {"a record whose text never came", index[1], box[0], note, {"A", "B"}},
      {"a record whose text is zeros", index[1], box[0] + std::string(textC.size(), '\0'), note, {"A", "B"}},
      {"the second text half there", index[2], box[1] + textD.substr(0, 40), note, {"A", "B", "C"}},
      {"a count over the second record that never came", WithCount(index[1], 4), box[2], note, {"A", "B", "C"}},
      {"both whole", index[2], box[2], note, {"A", "B", "C", "D"}},
      // The index was changed after the crash by something that did not recover the run (an
      // older message deleted): the records no longer lie where the note says.
      {"an older message deleted since, a text lost", WithoutRecord(index[2], 0), box[1], note, {"A", "B", "C"}},
      {"an older message deleted since, both whole", WithoutRecord(index[2], 0), box[2], note, {"A", "B", "C", "D"}},
      {"a note that does not read", index[1], box[0], "garbage", {"A", "B"}},
  };
  // "A" stands for message 0 where the deleted-since states have already lost it.
  auto removedSince = [](const State& s) { return std::string(s.what).rfind("an older", 0) == 0; };

  const Operation operations[] = {
      {"list", false, false,
       [](MailboxRecoveryTest& t) {
         frmMain& f = t.MainWindowShowing(1);
         f.RefreshMessageList();
       }},
      {"count", false, false, [](MailboxRecoveryTest&) { GetMessageCount(1); }},
      {"view", false, false,
       [](MailboxRecoveryTest&) {
         MessageRecord m;
         EXPECT_TRUE(LoadMessage(1, 0, m, true));
       }},
      {"find", false, false,
       [](MailboxRecoveryTest&) {
         OrvaneMsgIO::MailboxScan scan;
         EXPECT_TRUE(scan.Open(1));
       }},
      {"delete", true, false, [](MailboxRecoveryTest&) { DeleteMessage(1, 0, false); }},
      {"mark", false, false, [](MailboxRecoveryTest&) { SetMessageStatus(0, 1, "R"); }},
      {"copy", false, false,
       [](MailboxRecoveryTest&) {
         MessageRecord m;
         ASSERT_TRUE(LoadMessage(1, 0, m, true, false));
         EXPECT_EQ(StoreMessage(2, GetMessageCount(2), m), 1);
       }},
      {"move", true, false,
       [](MailboxRecoveryTest&) {
         MessageRecord m;
         ASSERT_TRUE(LoadMessage(1, 0, m, true, false));
         ASSERT_EQ(StoreMessage(2, GetMessageCount(2), m), 1);
         DeleteMessage(1, 0, false);
       }},
      {"store", false, true, [](MailboxRecoveryTest&) { EXPECT_EQ(StoreMessage(1, 99, SampleMessage("e", "E")), 1); }},
      {"a check's store", false, true,
       [](MailboxRecoveryTest&) {
         EXPECT_EQ(OrvaneMsgIO::StoreMessageWithResult(1, 99, SampleMessage("e", "E"), true), StoreResult::Stored);
         EXPECT_TRUE(OrvaneMsgIO::FlushStoredMessages());
       }},
      {"check", false, false,
       [](MailboxRecoveryTest&) {
         EXPECT_TRUE(OrvaneMsgIO::RecoverInterruptedStores(1));
         OrvaneMsgIO::StoredUidls(1);
       }},
  };

  for (const Operation& op : operations) {
    for (const State& s : states) {
      SCOPED_TRACE(std::string(op.what) + " after " + s.what);
      platform::ui::Form::DiscardAll();
      OrvaneMsgIO::ForgetStoreState();  // as a program started after the crash
      files::DeleteFile(MailboxFilePath(2, 1));
      files::DeleteFile(MailboxFilePath(2, 2));
      WriteFileBytes(indexPath, s.index);
      WriteFileBytes(boxPath, s.box);
      WriteFileBytes(notePath, s.note);
      op.run(*this);
      EXPECT_FALSE(files::FileExists(notePath));
      std::multiset<std::string> expected = s.kept;
      // The deleted-since states have lost message 0 ("A") already.
      if (removedSince(s)) expected.erase("A");
      if (op.removesFirst) expected.erase(removedSince(s) ? "B" : "A");
      if (op.storesE) expected.insert("E");
      EXPECT_EQ(WholeRecords(), expected);
      if (std::string(op.what) == "list") {
        EXPECT_EQ(long(platform::ui::SingleInstance<frmMain>().lstEmails.ListItems().Count()), long(expected.size()));
      }
      if (std::string(op.what) == "check") {
        std::unordered_set<std::string> known = OrvaneMsgIO::StoredUidls(1);
        EXPECT_EQ(std::multiset<std::string>(known.begin(), known.end()), expected);
      }
    }
  }
}

}  // namespace
