// The files the composer reads (address book, signatures) and the send queue record it writes.
#include <gtest/gtest.h>

#include "ComposerFixture.h"
#include "composer/AddressBookFile.h"
#include "composer/MessageEntity.h"
#include "composer/SignatureFiles.h"
#include "core/OrvaneEncryption.h"
#include "platform/text/Text.h"

using orvane::test::ComposerTest;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;

namespace {

// Writes address book entries, signature files and queue records through the composer's own
// functions and compares the outcome with literal text. The tests start on fresh data folders, so
// they can number entries from 0 themselves; the nickname list, the lookup and the first free
// number all depend on one unbroken run of entries. Queue records are built in memory, and an
// encoded subject is taken apart word by word.
AddressBookEntry Entry(std::string nick, std::string email) {
  AddressBookEntry e;
  e.Nick = std::move(nick);
  e.Email = std::move(email);
  return e;
}

TEST_F(ComposerTest, NicknamesAreFoundWithoutRegardToCaseAndTheFirstWins) {
  WriteAddressBookEntry(0, Entry("Bob", "bob@example.org"));
  WriteAddressBookEntry(1, Entry("bob", "other@example.org"));
  WriteAddressBookEntry(2, Entry("Ann", "ann@example.org"));
  EXPECT_EQ(LookUpNickname("BOB"), "bob@example.org");
  EXPECT_EQ(LookUpNickname("ann"), "ann@example.org");
  EXPECT_EQ(LookUpNickname("carl"), std::nullopt);
  // Blanks belong to the nickname.
  EXPECT_EQ(LookUpNickname("Ann "), std::nullopt);
  EXPECT_EQ(AddressBookNicknames(), (std::vector<std::string>{"Bob", "bob", "Ann"}));
}

TEST_F(ComposerTest, ANicknameFalseIsAnEntryLikeAnyOther) {
  WriteAddressBookEntry(0, Entry("False", "f@example.org"));
  WriteAddressBookEntry(1, Entry("later", "l@example.org"));
  EXPECT_EQ(AddressBookNicknames(), (std::vector<std::string>{"False", "later"}));
  EXPECT_EQ(LookUpNickname("later"), "l@example.org");
  // A new entry does not overwrite the entry named "False".
  EXPECT_EQ(FirstFreeAddressBookEntry(), 2);
}

TEST_F(ComposerTest, TheListEndsAtTheFirstEmptyNickname) {
  WriteAddressBookEntry(0, Entry("one", "1@example.org"));
  // Written straight to the file with number 1 left out. The gap hides entry 2 from the list and
  // the lookup, and 1 counts as the first free number.
  WriteIniValue("Index", "Nick2", "beyond", AddressBookPath());
  EXPECT_EQ(AddressBookNicknames(), (std::vector<std::string>{"one"}));
  EXPECT_EQ(LookUpNickname("beyond"), std::nullopt);
  EXPECT_EQ(FirstFreeAddressBookEntry(), 1);
}

TEST_F(ComposerTest, AnEntryReadsBackAsWrittenWithItsPostalLines) {
  AddressBookEntry e = Entry("", "ann@example.org");
  e.Name = "Ann";
  e.Comment = "friend";
  e.Phone = "123";
  e.ICQ = "456";
  e.Postal = "1 Road\r\nTown";
  WriteAddressBookEntry(0, e);
  AddressBookEntry back = ReadAddressBookEntry(0);
  // An empty nickname is stored as "Blank", for an empty one would end the list at this entry.
  EXPECT_EQ(back.Nick, "Blank");
  EXPECT_EQ(back.Name, "Ann");
  EXPECT_EQ(back.Email, "ann@example.org");
  EXPECT_EQ(back.Comment, "friend");
  EXPECT_EQ(back.Phone, "123");
  EXPECT_EQ(back.ICQ, "456");
  EXPECT_EQ(back.Postal, "1 Road\r\nTown");
  // An INI value is a single line, so the CR LF is stored as the five characters "$$%0D".
  EXPECT_EQ(ReadIniValue("Nick0", "Postal", AddressBookPath()), "1 Road$$%0DTown");
  // The escape in lower case is a line break too.
  WriteIniValue("Nick0", "Postal", "a$$%0db", AddressBookPath());
  EXPECT_EQ(ReadAddressBookEntry(0).Postal, "a\r\nb");
}

TEST_F(ComposerTest, SignatureFilesAreNamedByNumberAndReadUpToTheLastQuotationMark) {
  EXPECT_EQ(PlainSignaturePath(0), UserDataDir + "mlsnff.sig");
  EXPECT_EQ(RichSignaturePath(0), UserDataDir + "mlsig.rtf");
  EXPECT_EQ(PlainSignaturePath(3), UserDataDir + "mlsnff3.sig");
  EXPECT_EQ(RichSignaturePath(3), UserDataDir + "mlsig3.rtf");
  // Only the opening and the last quotation mark are the field's own; stopping at the second one
  // would leave just "Say ".
  WriteFileBytes(PlainSignaturePath(0), "\"Say \"hi\"\r\nAnn\"\r\n");
  EXPECT_EQ(ReadStoredTextField(PlainSignaturePath(0)), "Say \"hi\"\r\nAnn");
  // An empty field gives an empty text, unlike a file that does not exist.
  WriteFileBytes(PlainSignaturePath(1), "\"\"\r\n");
  EXPECT_EQ(ReadStoredTextField(PlainSignaturePath(1)), "");
  EXPECT_EQ(ReadStoredTextField(PlainSignaturePath(2)), std::nullopt);
}

// ------------------------------------------------------------------------------ queue record

TEST_F(ComposerTest, TheQueueRecordFrame) {
  // The literal is split after "\x05" because the "a" that follows is a hex digit and would join
  // the escape.
  EXPECT_EQ(SendQueueRecord("a@example.org, b@example.org", 1, "Hi", "Content-Type: text/plain;charset=us-ascii",
                            "Hello"),
            "\x05" "a@example.org, b@example.org\r\n1\r\nSubject: Hi\r\n"
            "Content-Type: text/plain;charset=us-ascii\r\n\r\nHello\x06");
}

TEST_F(ComposerTest, NothingOfTheMessageBreaksTheRecordFrame) {
  // Line breaks in the recipients are dropped; in the subject CR and LF become a blank each, hence
  // two between "one" and "two". The Content-Type text may hold several header lines, so its CR LF
  // stays and only the lone LF goes.
  std::string record = SendQueueRecord("a@example.org\r\n\x06", 2, "one\r\ntwo\x05",
                                       "Content-Type: text/plain\nX: y\r\nZ: \x06z", "body\x05\x06 end");
  EXPECT_EQ(record,
            "\x05" "a@example.org\r\n2\r\nSubject: one  two\r\n"
            "Content-Type: text/plainX: y\r\nZ: z\r\n\r\nbody end\x06");
  EXPECT_EQ(std::count(record.begin(), record.end(), '\x05'), 1);
  EXPECT_EQ(std::count(record.begin(), record.end(), '\x06'), 1);
}

TEST_F(ComposerTest, ASubjectOutsideAsciiGoesAsEncodedWordsThatSplitNoCharacter) {
  EXPECT_EQ(SendQueueRecord("a@example.org", 0, "Gr\xC3\xBC\xC3\x9F" "e", "X: y", "b"),
            "\x05" "a@example.org\r\n0\r\nSubject: =?utf-8?B?R3LDvMOfZQ==?=\r\nX: y\r\n\r\nb\x06");
  std::string subject;
  for (int i = 0; i < 40; ++i) subject += "\xC3\xA9\xE2\x82\xAC";  // é€, 5 bytes
  std::string encoded = EncodeHeaderText(subject);
  std::string decoded;
  std::size_t pos = 0;
  int words = 0;
  while (pos < encoded.size()) {
    std::size_t end = encoded.find(' ', pos);
    std::string word = encoded.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    // RFC 2047 allows an encoded word 75 characters. The frame takes 12, which leaves room for 60
    // Base64 characters or 45 bytes, so the 200-byte subject needs several words.
    EXPECT_LE(word.size(), 75u);
    ASSERT_EQ(word.substr(0, 10), "=?utf-8?B?");
    ASSERT_EQ(word.substr(word.size() - 2), "?=");
    std::string bytes = DecodeBase64Text(word.substr(10, word.size() - 12));
    // Checked word by word, since the joined bytes would be right even if a character were split
    // between two words.
    EXPECT_TRUE(platform::text::IsValidUtf8(bytes)) << words;
    decoded += bytes;
    ++words;
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  EXPECT_GT(words, 1);
  EXPECT_EQ(decoded, subject);
  EXPECT_EQ(EncodeHeaderText("plain ascii"), "plain ascii");
}

}  // namespace
