// The SMTP reply reader on its own: replies whole once their last line is in, however the bytes
// are cut, and the caps on a line and on a reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "transfer/SmtpReply.h"

namespace {

struct Got {
  std::string Text, LastLine;
  bool TooLong;
  bool operator==(const Got&) const = default;
};
std::ostream& operator<<(std::ostream& os, const Got& g) {
  return os << "{" << ::testing::PrintToString(g.Text) << ", " << ::testing::PrintToString(g.LastLine) << ", "
            << g.TooLong << "}";
}

// Everything the reader hands out for these pieces, in order.
std::vector<Got> Read(const std::vector<std::string>& pieces, SmtpReplyReader& reader) {
  std::vector<Got> out;
  for (const auto& p : pieces) {
    reader.Feed(p);
    while (auto r = reader.Next()) out.push_back({r->Text, r->LastLine, r->TooLong});
  }
  return out;
}

struct Case {
  const char* name;
  std::string bytes;
  std::vector<Got> replies;
  std::size_t pending;  // bytes still waiting for their line end
};

class SmtpReplyCases : public ::testing::TestWithParam<Case> {};

TEST_P(SmtpReplyCases, GiveTheSameRepliesWhereverTheBytesAreCut) {
  const Case& c = GetParam();
  {
    SmtpReplyReader whole;
    EXPECT_EQ(Read({c.bytes}, whole), c.replies);
    EXPECT_EQ(whole.Pending(), c.pending);
  }
  SmtpReplyReader bytewise;
  std::vector<std::string> bytes;
  for (char b : c.bytes) bytes.push_back(std::string(1, b));
  EXPECT_EQ(Read(bytes, bytewise), c.replies);
  for (std::size_t cut = 1; cut < c.bytes.size(); ++cut) {
    SmtpReplyReader reader;
    EXPECT_EQ(Read({c.bytes.substr(0, cut), c.bytes.substr(cut)}, reader), c.replies) << "cut at " << cut;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Replies, SmtpReplyCases,
    ::testing::Values(
        Case{"OneLine", "220 mail.example.org ready\r\n", {{"220 mail.example.org ready", "220 mail.example.org ready", false}}, 0},
        Case{"ListEndsAtItsLastLine",
             "250-mail.example.org\r\n250-SIZE 1000\r\n250 HELP\r\n",
             {{"250-mail.example.org\r\n250-SIZE 1000\r\n250 HELP", "250 HELP", false}},
             0},
        Case{"SeveralRepliesInOnePiece",
             "250 OK\r\n250 2.1.0 sender\r\n354 go on\r\n",
             {{"250 OK", "250 OK", false}, {"250 2.1.0 sender", "250 2.1.0 sender", false}, {"354 go on", "354 go on", false}},
             0},
        Case{"BareLineFeedEndsALine", "250 OK\n550 no\n", {{"250 OK", "250 OK", false}, {"550 no", "550 no", false}}, 0},
        Case{"AShortLineIsAReplyOfItsOwn", "25\r\n-\r\n", {{"25", "25", false}, {"-", "-", false}}, 0},
        Case{"AnUnfinishedLineWaits", "250 OK\r\n221 by", {{"250 OK", "250 OK", false}}, 6},
        Case{"AnUnfinishedListWaits", "250-one\r\n250-two\r\n", {}, 18},
        // An empty line ends a list, and it is the last line: no code, so no "250".
        Case{"AnEmptyLineEndsAListWithoutACode", "250-one\r\n\r\n", {{"250-one\r\n", "", false}}, 0},
        // Whatever the "-" is followed by, the line continues the reply.
        Case{"AContinuationOfAnotherCode",
             "250-one\r\n550 two\r\n",
             {{"250-one\r\n550 two", "550 two", false}},
             0}),
    [](const ::testing::TestParamInfo<Case>& info) { return std::string(info.param.name); });

TEST(SmtpReplyReader, ALineOverTheCapIsCutOffWithoutWaitingForItsEnd) {
  SmtpReplyReader reader;
  const std::string longest(SmtpReplyReader::kLongestLine - 1, 'x');
  // A line of the longest length, its CR counted, is still a line.
  EXPECT_EQ(Read({"250 " + longest.substr(4) + "\r\n"}, reader),
            (std::vector<Got>{{"250 " + longest.substr(4), "250 " + longest.substr(4), false}}));
  // One byte more, and it is cut off as soon as it is over the cap, its end never awaited.
  reader.Feed("250 " + std::string(SmtpReplyReader::kLongestLine - 4, 'y'));
  EXPECT_FALSE(reader.Next());
  reader.Feed("y");
  auto cut = reader.Next();
  ASSERT_TRUE(cut);
  EXPECT_TRUE(cut->TooLong);
  EXPECT_EQ(cut->Text.size(), SmtpReplyReader::kLongestLine + 1);
  EXPECT_EQ(reader.Pending(), 0u);
  // The reader goes on with what follows.
  EXPECT_EQ(Read({"221 bye\r\n"}, reader), (std::vector<Got>{{"221 bye", "221 bye", false}}));
}

TEST(SmtpReplyReader, AListOverTheReplyCapIsCutOffAndNoneBelowIt) {
  const std::string line = "250-" + std::string(96, 'z') + "\r\n";  // 102 bytes
  std::string list;
  while (list.size() + line.size() <= SmtpReplyReader::kLongestReply) list += line;
  SmtpReplyReader reader;
  // Just below the cap the list still ends as a reply.
  EXPECT_EQ(Read({list.substr(0, list.size() - line.size()) + "250 end\r\n"}, reader).size(), 1u);
  auto got = Read({list, line}, reader);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_TRUE(got[0].TooLong);
  EXPECT_LE(got[0].Text.size(), SmtpReplyReader::kLongestReply + line.size());
  // An endless list never makes the reader hold more than the cap.
  for (int i = 0; i < 2000; ++i) {
    reader.Feed(line);
    while (auto r = reader.Next()) EXPECT_TRUE(r->TooLong);
    EXPECT_LE(reader.Pending(), SmtpReplyReader::kLongestReply + line.size());
  }
}

TEST(SmtpReplyReader, ClearForgetsAnUnfinishedReply) {
  SmtpReplyReader reader;
  reader.Feed("250-half\r\n250 a");
  reader.Clear();
  EXPECT_EQ(reader.Pending(), 0u);
  EXPECT_EQ(Read({"220 new\r\n"}, reader), (std::vector<Got>{{"220 new", "220 new", false}}));
}

}  // namespace
