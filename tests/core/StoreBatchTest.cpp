// Deleting and marking several messages at once, and opening messages through the places the
// store keeps between calls: the same results as one message at a time, each file rewritten
// once, and nothing kept that another program's change has made wrong.
#include <gtest/gtest.h>

#include <cstring>

#include "CoreTestSupport.h"
#include "core/OrvaneMsgIO.h"
#include "core/StoreLibrary.h"
#include "platform/files/Files.h"
#include "storelib/src/MailboxFile.h"

using orvane::test::ReadFileBytes;
using orvane::test::SampleMessage;
using orvane::test::WriteFileBytes;
namespace files = platform::files;

namespace {

class StoreBatch : public orvane::test::CoreTest {
 protected:
  void TearDown() override {
    files::SetReplaceHook(nullptr);
    files::SetSyncHook(nullptr);
    CoreTest::TearDown();
  }
  static void Fill(int n) {
    for (int i = 0; i < n; ++i)
      ASSERT_EQ(StoreMessage(1, i, SampleMessage("m" + std::to_string(i), "", "Body " + std::to_string(i) + "\r\n")), 1);
  }
  static std::vector<std::string> Loaded() {
    std::vector<std::string> out;
    for (long i = 0; i < GetMessageCount(1); ++i) {
      MessageRecord m;
      out.push_back(LoadMessage(1, i, m, false) ? m.Subject + "|" + m.Body : "<not loaded>");
    }
    return out;
  }
};

TEST_F(StoreBatch, DeletingSeveralRewritesEachFileOnceAndKeepsTheRestWhole) {
  Fill(8);
  int replaced = 0, synced = 0;
  files::SetReplaceHook([&](const std::string&) { return ++replaced, true; });
  files::SetSyncHook([&](const std::string& path) {
    if (path.find("ovmbx1.dat") != std::string::npos) ++synced;
    return true;
  });
  auto result = OrvaneMsgIO::DeleteMessages(1, {6, 1, 3, 1, 7});
  files::SetReplaceHook(nullptr);
  files::SetSyncHook(nullptr);
  EXPECT_EQ(result.Deleted, 4);
  EXPECT_EQ(replaced, 2);  // the index and the mailbox file, once each
  EXPECT_EQ(synced, 1);    // the mailbox file's new contents
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"m0|Body 0\r\n", "m2|Body 2\r\n", "m4|Body 4\r\n", "m5|Body 5\r\n"}));
  const std::string box = ReadFileBytes(MailboxFilePath(1, 2));
  for (const char* gone : {"Body 1", "Body 3", "Body 6", "Body 7"}) EXPECT_EQ(box.find(gone), std::string::npos);
  // Each cut text leaves the line end that followed it, as one delete at a time does.
  EXPECT_EQ(box.substr(box.size() - 6), "\r\n\r\n\r\n");

  // Numbers past the end and a store id that is not the expected one delete nothing.
  result = OrvaneMsgIO::DeleteMessages(1, {9});
  EXPECT_EQ(result.Deleted, 0);
  const std::string id0 = OrvaneMsgIO::GetMessageStoreId(0, 1), id1 = OrvaneMsgIO::GetMessageStoreId(1, 1);
  result = OrvaneMsgIO::DeleteMessages(1, {0, 1}, {id0, id0});
  EXPECT_TRUE(result.OutOfDate);
  EXPECT_EQ(GetMessageCount(1), 4);
  result = OrvaneMsgIO::DeleteMessages(1, {0, 1}, {id0, id1});
  EXPECT_EQ(result.Deleted, 2);
  EXPECT_EQ(Loaded(), (std::vector<std::string>{"m4|Body 4\r\n", "m5|Body 5\r\n"}));
}

// The places kept between calls are checked against the files: whatever another program does
// to them, a load gives the message at that number or nothing.
TEST_F(StoreBatch, LoadsFollowChangesMadeByOthers) {
  struct Case {
    const char* what;
    void (*change)();
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {"the library deletes message 0",
       [] {
         char id[256] = {};
         char* p = id;
         std::int32_t length = 0;
         const std::string index = MailboxFilePath(1, 1), box = MailboxFilePath(1, 2);
         StoreLib::GetEmailInfo(index.c_str(), 0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &p,
                                &length);
         StoreLib::DeleteEmailInfo(index.c_str(), 0);
         StoreLib::DeleteStoredEmail(box.c_str(), id, std::uint32_t(length));
       },
       {"m1|Body 1\r\n", "m2|Body 2\r\n"}},
      {"the mailbox file is rewritten with its texts in another order",
       [] {
         const std::string box = ReadFileBytes(MailboxFilePath(1, 2));
         // Three records of the same size: the last one moved to the front.
         const std::size_t one = box.size() / 3;
         WriteFileBytes(MailboxFilePath(1, 2), box.substr(2 * one) + box.substr(0, 2 * one));
       },
       {"m0|Body 0\r\n", "m1|Body 1\r\n", "m2|Body 2\r\n"}},
      {"the index is rewritten with its records in another order",
       [] {
         auto records = OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(1, 1));
         files::DeleteFile(MailboxFilePath(1, 1));
         for (int i : {2, 0, 1}) {
           const auto& r = records[std::size_t(i)];
           StoreLib::AddEmailInfo(MailboxFilePath(1, 1).c_str(), r.Subject.c_str(), r.Priority, r.From.c_str(),
                                  r.Date.c_str(), r.Received.c_str(), r.Status.c_str(), r.Uidl.c_str(),
                                  r.StoreId.c_str(), r.Length);
         }
       },
       {"m2|Body 2\r\n", "m0|Body 0\r\n", "m1|Body 1\r\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    files::DeleteFile(MailboxFilePath(1, 1));
    files::DeleteFile(MailboxFilePath(1, 2));
    OrvaneMsgIO::ForgetStoreState();
    Fill(3);
    ASSERT_EQ(Loaded(), (std::vector<std::string>{"m0|Body 0\r\n", "m1|Body 1\r\n", "m2|Body 2\r\n"}));
    c.change();
    EXPECT_EQ(Loaded(), c.expected);
    EXPECT_EQ(GetMessageStatus(0, 1), "U");
  }
}

// Marks of several messages: one write of each status letter in place, one sync; a status of
// another length is written by a rewrite; an unexpected store id changes nothing.
TEST_F(StoreBatch, MarkingSeveral) {
  Fill(4);
  const std::string before = ReadFileBytes(MailboxFilePath(1, 1));
  std::vector<OrvaneMsgIO::StatusChange> changes(3);
  changes[0].Number = 0;
  changes[0].Status = "R";
  changes[1].Number = 2;
  changes[1].Status = "Q";
  changes[2].Number = 9;  // not there
  changes[2].Status = "R";
  auto result = OrvaneMsgIO::SetMessagesStatus(1, changes);
  EXPECT_EQ(result.Written, 2);
  EXPECT_EQ(result.Done, (std::vector<bool>{true, true, false}));
  EXPECT_EQ(GetMessageStatus(0, 1), "R");
  EXPECT_EQ(GetMessageStatus(1, 1), "U");
  EXPECT_EQ(GetMessageStatus(2, 1), "Q");
  EXPECT_EQ(ReadFileBytes(MailboxFilePath(1, 1)).size(), before.size());

  changes.resize(1);
  changes[0].Number = 1;
  changes[0].Status = "RR";
  result = OrvaneMsgIO::SetMessagesStatus(1, changes);
  EXPECT_EQ(result.Written, 1);
  EXPECT_EQ(GetMessageStatus(1, 1), "RR");
  EXPECT_EQ(Loaded().size(), 4u);

  changes[0].Status = "U";
  changes[0].CheckStoreId = true;
  changes[0].StoreId = OrvaneMsgIO::GetMessageStoreId(0, 1);
  result = OrvaneMsgIO::SetMessagesStatus(1, changes);
  EXPECT_TRUE(result.OutOfDate);
  EXPECT_EQ(GetMessageStatus(1, 1), "RR");
}

}  // namespace

namespace {

// Mailbox 1 made by hand: one index record for each (store id, text) pair, the mailbox file
// exactly `box`.
void Craft(const std::vector<std::pair<std::string, std::string>>& records, const std::string& box) {
  files::DeleteFile(MailboxFilePath(1, 1));
  for (std::size_t i = 0; i < records.size(); ++i)
    ASSERT_EQ(StoreLib::AddEmailInfo(MailboxFilePath(1, 1).c_str(), ("s" + std::to_string(i)).c_str(), 3, "a@b",
                                     "", "", "U", ("u" + std::to_string(i)).c_str(), records[i].first.c_str(),
                                     std::int32_t(records[i].second.size())),
              1);
  WriteFileBytes(MailboxFilePath(1, 2), box);
}

std::string Head(const std::string& id) { return "\x05" + id + "\x06"; }

// Each record's text as the program loads it, and as the store library finds it.
std::vector<std::string> TextsAsLoaded() {
  std::vector<std::string> out;
  for (long i = 0; i < GetMessageCount(1); ++i) {
    MessageRecord m;
    out.push_back(LoadMessage(1, i, m, false) ? m.HeaderBlock + "\r\n\r\n" + m.Body : "<not loaded>");
  }
  return out;
}
std::vector<std::string> TextsAsTheLibraryFindsThem() {
  std::vector<std::string> out;
  for (const auto& r : OrvaneMsgIO::ReadIndexRecords(MailboxFilePath(1, 1))) {
    std::string text(std::size_t(r.Length) + 1, '\0');
    char* p = text.data();
    const bool found = StoreLib::GetStoredEmail(MailboxFilePath(1, 2).c_str(), r.StoreId.c_str(), std::uint32_t(r.Length), &p);
    text.resize(std::size_t(r.Length));
    out.push_back(found ? text : "<not loaded>");
  }
  return out;
}

}  // namespace

// After a delete the places kept for the texts that stay still find what the library finds,
// also where the file is odd: two texts with one id, a text holding another's head, or a cut
// that joins the bytes around it into a head.
TEST_F(StoreBatch, PlacesKeptAfterADeleteFindWhatTheLibraryFinds) {
  const std::string a = "AAAAAAAAAAAAAAAA", b = "BBBBBBBBBBBBBBBB", c = "CCCCCCCCCCCCCCCC";
  const std::string ta = "Subject: a\r\n\r\nbody a", tb = "Subject: b\r\n\r\nbody b", tc = "Subject: c\r\n\r\nbody c";
  // An id made of the bytes a cut joins: nine before the cut, the line end left after it, three more.
  const std::string joined = "123456789\r\n\r\nXYZ";
  const std::string tFake = "Subject: fake\r\n\r\nnot it";
  struct Case {
    const char* what;
    std::vector<std::pair<std::string, std::string>> records;
    std::string box;
    long deleted;
  };
  const Case cases[] = {
      {"plain", {{a, ta}, {b, tb}, {c, tc}}, Head(a) + ta + "\r\n" + Head(b) + tb + "\r\n" + Head(c) + tc + "\r\n", 1},
      {"two texts with one id: the first is cut, the second is found",
       {{a, ta}, {b, tb}, {a, tc}},
       Head(a) + ta + "\r\n" + Head(b) + tb + "\r\n" + Head(a) + tc + "\r\n", 0},
      {"a text holds the head of a later message",
       {{a, ta + Head(c) + tFake}, {c, tc}},
       Head(a) + ta + Head(c) + tFake + "\r\n" + Head(c) + tc + "\r\n", 0},
      {"the cut joins the bytes around it into a head",
       {{a, ta + "\x05" "123456789"}, {b, tb}, {joined, tc}},
       Head(a) + ta + "\x05" "123456789" "\r\n" + Head(b) + tb + "\r\n" "XYZ\x06" "Subject: c\r\n\r\nshort" + "\r\n" +
           Head(joined) + tc + "\r\n",
       1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OrvaneMsgIO::ForgetStoreState();
    Craft(c.records, c.box);
    // Every place known first, as after opening messages.
    ASSERT_EQ(TextsAsLoaded(), TextsAsTheLibraryFindsThem());
    ASSERT_EQ(OrvaneMsgIO::DeleteMessages(1, {c.deleted}).Deleted, 1);
    EXPECT_EQ(GetMessageCount(1), long(c.records.size()) - 1);
    EXPECT_EQ(TextsAsLoaded(), TextsAsTheLibraryFindsThem());
  }
}

// A pass over a mailbox file in pieces, each piece going on where the last stopped, meets the
// same heads as one pass over the whole: heads across a piece's end, a 0x05 that opens no head
// just before one that does, and heads that overlap.
TEST(TextPlacesInPieces, MeetTheHeadsOfOnePass) {
  const std::string id = "IIIIIIIIIIIIIIII";
  const std::string file = "xx" + Head(id) + "text\x05" + "\r\n" + Head("JJJJJJJJJJJJJJJJ") + "t\x05" + Head(id) +
                           "\x05" "KKKKKKKKKKKKKKKK\x06" "\x06" +
                           "\x05" "AAAA" "\x05" "BBBBBBBBBBB" "\x06" "CCCC" "\x06" "tail\x05" "short";
  auto read = [&](std::uint64_t at, char* out, std::size_t count) {
    if (at + count > file.size()) return false;
    std::memcpy(out, file.data() + at, count);
    return true;
  };
  using Heads = std::vector<std::pair<std::uint64_t, std::string>>;
  Heads whole;
  ASSERT_TRUE(orvane::storelib::ScanRecordHeads(file.size(), read, [&](std::uint64_t at, std::string_view h) {
    whole.emplace_back(at, std::string(h));
    return true;
  }));
  ASSERT_EQ(whole.size(), 6u);
  for (std::uint64_t piece = 1; piece <= file.size(); ++piece) {
    for (std::size_t block : {std::size_t(18), std::size_t(23), std::size_t(1) << 20}) {
      SCOPED_TRACE("pieces of " + std::to_string(piece) + ", read in blocks of " + std::to_string(block));
      Heads found;
      for (std::uint64_t from = 0; from < file.size(); from += piece)
        ASSERT_TRUE(orvane::storelib::ScanRecordHeadsIn(
            file.size(), from, from + piece, read,
            [&](std::uint64_t at, std::string_view h) {
              found.emplace_back(at, std::string(h));
              return true;
            },
            block));
      EXPECT_EQ(found, whole);
    }
  }
}
