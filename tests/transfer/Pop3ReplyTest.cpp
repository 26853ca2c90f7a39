// The POP3 reply reader on its own: reply lines and RETR texts whole however the bytes are cut,
// byte-stuffing undone, and every reply bounded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/Pop3Reply.h"

namespace {

using Event = Pop3ReplyReader::Event;

// What the reader gives for `wire` fed in pieces of `piece` bytes (0: all at once). "L:" a line,
// "T:" a text; after a line that begins "+OK text" the reader is told a text follows.
std::vector<std::string> Read(const std::string& wire, std::size_t piece, Pop3ReplyReader& reader) {
  std::vector<std::string> out;
  const std::size_t step = piece ? piece : wire.size() + 1;
  for (std::size_t at = 0; at <= wire.size(); at += step) {
    reader.Feed(std::string_view(wire).substr(at, step));
    for (Event e = reader.Next(); e != Event::NeedMore; e = reader.Next()) {
      if (e == Event::Failed) {
        out.push_back("failed");
        return out;
      }
      if (e == Event::Line) {
        out.push_back("L:" + reader.Line());
        if (reader.Line().rfind("+OK text", 0) == 0) reader.ExpectText(0);
      } else {
        out.push_back("T:" + reader.TakeText());
      }
    }
  }
  return out;
}

TEST(Pop3ReplyTest, RepliesAndTextsAreWholeHoweverTheBytesAreCut) {
  struct Case {
    const char* name;
    std::string wire;
    std::vector<std::string> read;
  } cases[] = {
      {"lines", "+OK ready\r\n-ERR no\r\n+OK bare LF\n", {"L:+OK ready", "L:-ERR no", "L:+OK bare LF"}},
      {"a text and the reply after it", "+OK text 5\r\nab\r\ncd\r\n.\r\n+OK 2 u2\r\n",
       {"L:+OK text 5", "T:ab\r\ncd\r\n", "L:+OK 2 u2"}},
      {"an empty text", "+OK text\r\n.\r\n-ERR next\r\n", {"L:+OK text", "T:", "L:-ERR next"}},
      {"stuffed dots", "+OK text\r\n..\r\n...x\r\n.y\r\na.b\r\n.\r\n", {"L:+OK text", "T:.\r\n..x\r\ny\r\na.b\r\n"}},
      {"an empty line first", "+OK text\r\n\r\n.\r\n", {"L:+OK text", "T:\r\n"}},
      {"a dot inside a line is no end", "+OK text\r\nx.\r\n .\r\n.\r\n", {"L:+OK text", "T:x.\r\n .\r\n"}},
  };
  for (const auto& c : cases) {
    for (std::size_t piece : {std::size_t(0), std::size_t(1), std::size_t(2), std::size_t(3), std::size_t(7)}) {
      SCOPED_TRACE(std::string(c.name) + ", pieces of " + std::to_string(piece));
      Pop3ReplyReader reader;
      EXPECT_EQ(Read(c.wire, piece, reader), c.read);
    }
  }
}

TEST(Pop3ReplyTest, AReplyLineIsBounded) {
  const std::size_t most = Pop3ReplyReader::kMaxLine;
  {
    Pop3ReplyReader reader;
    const std::string longest = "+OK " + std::string(most - 6, 'x') + "\r\n";
    ASSERT_EQ(longest.size(), most);
    EXPECT_EQ(Read(longest, 1000, reader), std::vector<std::string>{"L:" + longest.substr(0, most - 2)});
  }
  {
    Pop3ReplyReader reader;
    EXPECT_EQ(Read("+OK " + std::string(most - 5, 'x') + "\r\n", 1000, reader), std::vector<std::string>{"failed"});
    EXPECT_EQ(reader.FailureKind(), Pop3ReplyReader::Failure::LineTooLong);
    // It stays failed; nothing more is kept.
    reader.Feed("+OK\r\n");
    EXPECT_EQ(reader.Next(), Event::Failed);
  }
}

TEST(Pop3ReplyTest, ATextIsBoundedByItsAnnouncedSizeAndTheHardLimit) {
  // Twice the announced size and the slack, never past the hard limit.
  EXPECT_EQ(Pop3ReplyReader::LimitFor(1000), 2000 + Pop3ReplyReader::kSlack);
  EXPECT_EQ(Pop3ReplyReader::LimitFor(0), Pop3ReplyReader::kMaxText);
  EXPECT_EQ(Pop3ReplyReader::LimitFor(Pop3ReplyReader::kMaxText / 2), Pop3ReplyReader::kMaxText);
  EXPECT_EQ(Pop3ReplyReader::LimitFor(999999999999ull), Pop3ReplyReader::kMaxText);

  struct Case {
    const char* name;
    std::uint64_t announced;  // 0: the status line says no size
  } cases[] = {{"announced", 100}, {"not announced", 0}};
  const std::uint64_t hard = 3 * Pop3ReplyReader::kSlack;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint64_t limit = Pop3ReplyReader::LimitFor(c.announced, hard);
    // A text right at the limit is whole.
    {
      Pop3ReplyReader reader(hard);
      reader.ExpectText(c.announced);
      const std::string text = std::string(limit - 2, 'a') + "\r\n";
      reader.Feed(text + ".\r\n");
      ASSERT_EQ(reader.Next(), Event::Text);
      EXPECT_EQ(reader.TakeText(), text);
    }
    // One that never ends: the reader fails as soon as its end can no longer come within the
    // limit, and never holds more than that.
    Pop3ReplyReader reader(hard);
    reader.ExpectText(c.announced);
    const std::string line = "never ending text\r\n";
    std::uint64_t fed = 0;
    Event e = Event::NeedMore;
    while (e == Event::NeedMore && fed < 4 * hard) {
      reader.Feed(line);
      fed += line.size();
      EXPECT_LE(reader.TextBytesSoFar(), limit + 5 + line.size());
      e = reader.Next();
    }
    EXPECT_EQ(e, Event::Failed);
    EXPECT_EQ(reader.FailureKind(), Pop3ReplyReader::Failure::TextTooLarge);
    EXPECT_LE(fed, limit + 5 + line.size());
    EXPECT_EQ(reader.TextBytesSoFar(), 0u);
  }
  // A text whose end comes, but past the limit, is refused too.
  Pop3ReplyReader reader(hard);
  reader.ExpectText(100);
  reader.Feed(std::string(Pop3ReplyReader::LimitFor(100, hard), 'b') + "\r\n.\r\n");
  EXPECT_EQ(reader.Next(), Event::Failed);
}

}  // namespace
