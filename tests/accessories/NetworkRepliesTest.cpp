// The readers of what the network accessories' servers send: reply lines of the
// password-change service, the time server's four bytes and the offset worked out from them,
// the quote text and the update server's tagged reply.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "accessories/NetworkReplies.h"

namespace {

// Takes out all finished lines after each piece, as a caller reading from a socket would. A line
// cut between two pieces therefore has to wait inside the reader until its end arrives.
std::vector<std::string> LinesOf(const std::vector<std::string>& pieces) {
  PasswordReplyReader reader;
  std::vector<std::string> lines;
  for (const std::string& piece : pieces) {
    reader.Feed(piece);
    while (auto line = reader.NextLine()) lines.push_back(*line);
  }
  return lines;
}

TEST(PasswordReplyReader, LinesEndAtAnyLineEndHoweverTheyAreCut) {
  const std::string dialogue = "200 hello\r\n200 next\n200 third\r200 fourth\r\n";
  const std::vector<std::string> want = {"200 hello", "200 next", "200 third", "200 fourth"};
  EXPECT_EQ(LinesOf({dialogue}), want);
  // The cuts include the one at 10, between the CR and LF of the first line; the LF that then
  // opens the second piece must not produce an empty line.
  for (std::size_t cut = 1; cut < dialogue.size(); ++cut)
    EXPECT_EQ(LinesOf({dialogue.substr(0, cut), dialogue.substr(cut)}), want) << "cut at " << cut;
  std::vector<std::string> bytes;
  for (char c : dialogue) bytes.emplace_back(1, c);
  EXPECT_EQ(LinesOf(bytes), want);
  // A line without its end is not a reply yet.
  EXPECT_TRUE(LinesOf({"200 hello"}).empty());
}

TEST(PasswordReplyReader, DroppingTheRestKeepsOnlyTheLineTaken) {
  PasswordReplyReader reader;
  // Two whole lines and the start of a third. After the first is taken, DropRest must also discard
  // the unfinished "200 hal", or the next piece would be joined to it as "200 hal200 next".
  reader.Feed("200 hello\r\n200 who are you?\r\n200 hal");
  EXPECT_EQ(reader.NextLine(), "200 hello");
  reader.DropRest();
  EXPECT_FALSE(reader.NextLine());
  // A CR at the end of the piece: its LF, when it comes, still belongs to the line taken.
  reader.Feed("200 next\r");
  EXPECT_EQ(reader.NextLine(), "200 next");
  reader.DropRest();
  // The reader has to remember across DropRest that a CR came last; otherwise this LF would give
  // an empty line ahead of "200 last".
  reader.Feed("\n200 last\r\n");
  EXPECT_EQ(reader.NextLine(), "200 last");
}

TEST(PasswordReplyReader, AnEndlessLineIsAnOverflow) {
  PasswordReplyReader reader;
  // Exactly kMaxLine characters without a line end are still allowed. The two fed next go past the
  // limit, and the overflow is reported apart from NextLine, which gives nothing in both cases.
  reader.Feed(std::string(PasswordReplyReader::kMaxLine, '2'));
  EXPECT_FALSE(reader.NextLine());
  EXPECT_FALSE(reader.Overflowed());
  reader.Feed("22");
  EXPECT_FALSE(reader.NextLine());
  EXPECT_TRUE(reader.Overflowed());
  // Reset clears the overlong text as well as the overflow, so the same reader can serve a new
  // dialogue.
  reader.Reset();
  reader.Feed("200 ok\r\n");
  EXPECT_EQ(reader.NextLine(), "200 ok");
}

TEST(PasswordReplies, TextsThatWouldInjectACommandAndWhatIsShown) {
  EXPECT_TRUE(FitsOnACommandLine("bob smith"));
  EXPECT_TRUE(FitsOnACommandLine(""));
  // A CR or LF inside a value would end the command early and make the rest a command of its own,
  // as with the NEWPASS here. The length 3 keeps the NUL in the last string, which a plain literal
  // would cut to "a".
  for (const std::string& bad : {std::string("bob\r\nNEWPASS x"), std::string("a\nb"), std::string("a\rb"),
                                 std::string("a\0b", 3)})
    EXPECT_FALSE(FitsOnACommandLine(bad));
  EXPECT_TRUE(IsPasswordReplyOk("200 Your password please."));
  EXPECT_FALSE(IsPasswordReplyOk("500 Old password is incorrect."));
  EXPECT_FALSE(IsPasswordReplyOk("20"));
  // Without its 0x1B the escape sequence is left as the harmless text "[2J", and both occurrences
  // of the secret are masked, not just the first.
  EXPECT_EQ(ShowableReply("500 bad\x01 \x1b[2Jsecret99 and secret99", {"secret99", ""}),
            "500 bad [2J*** and ***");
}

struct TimeCase {
  std::string bytes;
  std::optional<std::int64_t> unixSeconds;
};

TEST(TimeReply, FourBigEndianBytesInTheirEra) {
  // The protocol counts seconds from 1900, and 0x83AA7E80 is 2208988800, the seconds from 1900 to
  // 1970, so it reads as 0. The count wraps at 2^32, so small values belong to the next era: zero
  // bytes give 4294967296 - 2208988800 = 2085978496. Replies of 3, 5 or 0 bytes are refused. The
  // explicit lengths keep zero bytes in the strings.
  const std::vector<TimeCase> cases = {
      {std::string("\x83\xAA\x7E\x80", 4), 0},                     // 1970-01-01
      {std::string("\xEE\xCC\xE7\x88", 4), 1797417224},             // 2026-12-16
      {std::string("\xFF\xFF\xFF\xFF", 4), 2085978495},             // the last second of the first era
      {std::string("\x00\x00\x00\x00", 4), 2085978496},             // 2036-02-07 06:28:16, the next era
      {std::string("\x10\x00\x00\x00", 4), std::int64_t(2085978496) + 0x10000000},
      {std::string("\x80\x00\x00\x00", 4), -61505152},  // 1968, the earliest value read
      {"abc", std::nullopt},
      {"abcde", std::nullopt},
      {"", std::nullopt},
  };
  for (const TimeCase& c : cases) EXPECT_EQ(ReadTimeReply(c.bytes), c.unixSeconds) << testing::PrintToString(c.bytes);
  // The round trip covers both eras: 4000000000 lies past the wrap and travels as 1914021504.
  for (std::int64_t t : {std::int64_t(0), std::int64_t(1797417224), std::int64_t(2085978496), std::int64_t(4000000000)})
    EXPECT_EQ(ReadTimeReply(TimeReplyFor(t)), t);
}

TEST(TimeReply, OffsetInUtcWithTheServersSecondAndHalfTheTrip) {
  struct Case { std::int64_t server, arrivalMs, tripMs, offset; };
  // The expected offset is the server's second plus half a second plus half the trip, less the
  // arrival time, rounded to the nearest second with halves going toward zero. For arrival 998000
  // that is 1000.5 - 998 = 2.5, giving 2; for 1001000 it is -0.5, giving 0. The half second stands
  // for the unknown part of the server's second.
  const std::vector<Case> cases = {
      {1000, 1000000, 0, 0},      // the same second, read at its start
      {1000, 1000999, 0, 0},      // ... and at its end
      {1000, 1001000, 0, 0},      // the next second here: still within the server's second
      {1000, 1001600, 0, -1},     // the local clock is a second ahead
      {1000, 998000, 0, 2},       // two seconds behind
      {1000, 1000000, 1200, 1},   // half of a 1.2 s trip and the half second make 1.1 s
      {1000, 1000000, 800, 1},    // 0.9 s rounds up
      {1000, 1000100, 780, 1},    // 0.79 s: 0.5 + 0.39, ...
      {1000, 1000200, 500, 1},    // ... 0.55 s rounds up
      {1000, 1000300, 400, 0},    // 0.4 s rounds down
      {1000 + 86400 + 3661, 1000000, 0, 90061},
      {1000, -1000, 0, 1001},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClockOffsetSeconds(c.server, c.arrivalMs, c.tripMs), c.offset)
        << c.server << " " << c.arrivalMs << " " << c.tripMs;
}

// The minutes take the sign of the hours, and the flag then adds one hour: -3 and 30 make -12600
// seconds, and with the flag -9000, which is -2:30.
TEST(TimeReply, ZonesAndTheirHalfHours) {
  EXPECT_EQ(ZoneOffsetSeconds(0, 0, false), 0);
  EXPECT_EQ(ZoneOffsetSeconds(-5, 0, true), -4 * 3600);
  EXPECT_EQ(ZoneOffsetSeconds(-5, 30, false), -(5 * 3600 + 1800));  // not -4:30
  EXPECT_EQ(ZoneOffsetSeconds(-3, 30, false), -(3 * 3600 + 1800));  // Newfoundland
  EXPECT_EQ(ZoneOffsetSeconds(5, 30, false), 5 * 3600 + 1800);
  EXPECT_EQ(ZoneOffsetSeconds(-3, 30, true), -(2 * 3600 + 1800));
  EXPECT_EQ(ZoneOffsetSeconds(12, 0, true), 13 * 3600);
}

TEST(QuoteText, ControlCharactersGoAndTheQuoteStopsAtItsCap) {
  std::string quote;
  // CR, LF and tab stay, while the bell, escape, DEL and NUL go. The NUL is added as a character
  // because a string built from a literal stops at the first one.
  EXPECT_TRUE(AppendQuotePiece(quote, std::string("Be\x07 kind,\r\n\tif\x1b[31m you can.\x7f") + '\0'));
  EXPECT_EQ(quote, "Be kind,\r\n\tif[31m you can.");
  quote.clear();
  EXPECT_TRUE(AppendQuotePiece(quote, std::string(kMaxQuote - 1, 'q')));
  // One character of room is left, so "x" is kept, "yz" is lost, and false tells the caller that
  // the quote is full.
  EXPECT_FALSE(AppendQuotePiece(quote, "xyz"));
  EXPECT_EQ(quote.size(), kMaxQuote);
  EXPECT_EQ(quote.back(), 'x');
  EXPECT_FALSE(AppendQuotePiece(quote, "more"));
  EXPECT_EQ(quote.size(), kMaxQuote);
}

TEST(UpdateReply, TagsAnyCaseInTheBody) {
  struct Case {
    std::string body;
    bool complete;
    std::optional<std::string> build, version, info;
  };
  // The replies are read for build 2, so INFO2 is its own news tag and wins over INFO in either
  // order. INFO20 and INFO3 must match neither tag. A missing END makes the reply incomplete, yet
  // its tags are still read. A tag that is never closed gives no value, while VERSION{} gives an
  // empty one.
  const std::vector<Case> cases = {
      {"BUILD{3}\r\nVERSION{1.00}\r\nINFO{For all}\r\nEND\r\n", true, "3", "1.00", "For all"},
      {"build{3}\r\nversion{0.99}\r\nEND", true, "3", "0.99", std::nullopt},
      {"BUILD{2}VERSION{1.23}INFO2{Yours}INFO{All}\r\nEND", true, "2", "1.23", "Yours"},
      {"BUILD{2}INFO{All}INFO2 {Yours}\r\nEND", true, "2", std::nullopt, "Yours"},
      {"BUILD{2}INFO20{Not yours}INFO{All}\r\nEND", true, "2", std::nullopt, "All"},
      {"BUILD{2}INFO3{Not yours}\r\nEND", true, "2", std::nullopt, std::nullopt},
      {"BUILD{3}\r\nVERSION{1.00}", false, "3", "1.00", std::nullopt},
      {"BUILD{3\r\nEND", true, std::nullopt, std::nullopt, std::nullopt},
      {"VERSION{}\r\nEND", true, std::nullopt, "", std::nullopt},
      // Any text may stand between a news tag and its "{".
      {"BUILD{2}INFO2 news for you: {Yours}INFO{All}\r\nEND", true, "2", std::nullopt, "Yours"},
      {"BUILD{2}INFO{All}INFO2 news for you: {Yours}\r\nEND", true, "2", std::nullopt, "Yours"},
      {"BUILD{2}INFO: {All}\r\nEND", true, "2", std::nullopt, "All"},
      {"BUILD{2}info news\r\n{All}\r\nEND", true, "2", std::nullopt, "All"},
      {"BUILD{2}INFO3 {Not yours}INFO: {All}\r\nEND", true, "2", std::nullopt, "All"},
      // The build's own tag without a "{" after it: no news, the general tag is not read.
      {"BUILD{2}INFO{All}INFO2 nothing\r\nEND", true, "2", std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    UpdateReply r = ReadUpdateReply(c.body, 2);
    EXPECT_EQ(r.Complete, c.complete) << c.body;
    EXPECT_EQ(r.Build, c.build) << c.body;
    EXPECT_EQ(r.Version, c.version) << c.body;
    EXPECT_EQ(r.Info, c.info) << c.body;
  }
}

TEST(UpdateReply, BuildValuesAreReadAsNumbers) {
  struct Case { const char* text; std::optional<double> value; };
  // Blanks around the number, a sign and leading zeros are accepted, but a point needs digits on
  // both sides. "3.", ".5", "1e3" and "inf" are all numbers to strtod, so a plain call to it would
  // not meet these cases.
  const std::vector<Case> cases = {
      {"3", 3}, {"3.5", 3.5}, {" 2.01 ", 2.01}, {"2", 2}, {"-1", -1}, {"+4", 4}, {"007", 7},
      {"", std::nullopt}, {"x", std::nullopt}, {"3.", std::nullopt}, {".5", std::nullopt},
      {"3.5.1", std::nullopt}, {"1e3", std::nullopt}, {"3,5", std::nullopt}, {"inf", std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(ReadBuildNumber(c.text), c.value) << c.text;
}

TEST(UpdateReply, VersionsRoundHalvesToEvenAndTheEmailIsEncoded) {
  // Halves go to the even neighbour: 0.5 gives 0, and both 1.5 and 2.5 give 2, where std::round
  // would give 1, 2 and 3. Just above the half, 2.50001 goes up to 3. Text that is no plain number
  // gives nullopt rather than 0.
  EXPECT_EQ(RoundedVersion("1.23"), 1);
  EXPECT_EQ(RoundedVersion("1.22"), 1);
  EXPECT_EQ(RoundedVersion("0.99"), 1);
  EXPECT_EQ(RoundedVersion("0.5"), 0);
  EXPECT_EQ(RoundedVersion("1.5"), 2);
  EXPECT_EQ(RoundedVersion("2.5"), 2);
  EXPECT_EQ(RoundedVersion("2.50001"), 3);
  EXPECT_EQ(RoundedVersion(" 7 "), 7);
  EXPECT_EQ(RoundedVersion("1.2.3"), std::nullopt);
  EXPECT_EQ(RoundedVersion("abc"), std::nullopt);
  EXPECT_EQ(RoundedVersion(".5"), std::nullopt);
  EXPECT_EQ(PercentEncode("a.b-c_d~e@example.com"), "a.b-c_d~e%40example.com");
  // Unencoded, the blank and the CR LF would break up the request line and "&" would start another
  // field; encoded, the whole text stays one value.
  EXPECT_EQ(PercentEncode("x HTTP/1.1\r\nHost: evil&y=1"), "x%20HTTP%2F1.1%0D%0AHost%3A%20evil%26y%3D1");
}

}  // namespace
