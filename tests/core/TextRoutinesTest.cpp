/*
 * Checks text, number and string-table helpers against tables of inputs and expected results,
 * looping with non-fatal checks so that one failing row does not hide the rows after it. Two
 * groups compare code with code instead: WrapLongLines must lead to the same sent text as WrapText
 * alone, and ReplaceNoCase must match a slow in-place loop on generated texts. Link fields pass
 * through two stages, GetMailtoField to split and decode and then OneLineLinkField to blank out
 * control characters. The ShellOpen test swaps the process-wide launcher for a recorder and has to
 * put the old one back.
 */
#include <gtest/gtest.h>

#include "core/Numbers.h"
#include "core/StringTable.h"
#include "core/TextRoutines.h"

namespace {

// Eighty characters is the longest line that passes without a line end. WrapText takes its
// argument by reference and leaves it empty, so the expected text must be copied before the call.
TEST(WrapText, ShortTextUnchangedAndCallerEmptied) {
  std::string t(80, 'a');
  std::string copy = t;
  EXPECT_EQ(WrapText(t), copy);
  EXPECT_TRUE(t.empty());
}

TEST(WrapText, Table) {
  std::string blankAt30 = std::string(29, 'a') + " " + std::string(70, 'b');
  // A line over 80 characters is still kept when its own line end comes soon enough. Here the CR
  // is character 86, so all 85 letters stay together; in the last row the CR is character 91 and
  // the line is cut after 75.
  std::string line85 = std::string(85, 'c') + "\r\n";
  // Counting starts again after a kept line end. This part has 91 characters and no line end, so
  // its blank at position 51 is replaced by CR LF rather than kept beside it. Without a blank, as
  // in the row of 81 letters, 75 characters and a dash are followed by the remaining 6.
  std::string tail = std::string(50, 'd') + " " + std::string(40, 'e');
  struct Case {
    std::string in, out;
  } cases[] = {
      {blankAt30, std::string(29, 'a') + "\r\n" + std::string(70, 'b')},
      {std::string(81, 'x'), std::string(75, 'x') + "-\r\n" + std::string(6, 'x')},
      {line85 + tail, line85 + std::string(50, 'd') + "\r\n" + std::string(40, 'e')},
      // a 90-character line (CR LF at position 91) is no longer kept whole
      {std::string(90, 'f') + "\r\n" + "g", std::string(75, 'f') + "-\r\n" + std::string(15, 'f') + "\r\ng"},
  };
  for (auto& c : cases) {
    // WrapText needs a string it may empty; working on a copy leaves the table row intact.
    std::string in = c.in;
    EXPECT_EQ(WrapText(in), c.out);
  }
}

// Lengths are characters, not bytes, and a cut never falls inside a character.
TEST(WrapText, CountsAndCutsCharacters) {
  auto times = [](const std::string& piece, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += piece;
    return out;
  };
  const std::string alpha = "\xCE\xB1";        // two bytes
  const std::string euro = "\xE2\x82\xAC";     // three bytes
  const std::string face = "\xF0\x9F\x98\x80"; // four bytes
  // The first case adds ten more bytes to this, making 122 bytes but only 70 characters, so
  // counting bytes would break a line that has to stay whole.
  std::string greekLine = times(alpha + alpha + alpha + " ", 16);  // 64 characters, 112 bytes
  // The mixed row has 40 + 41 = 81 characters, one too many, so the cut comes after 40 three-byte
  // and 35 four-byte characters. In the line-end row the CR is character 90, the last position
  // that still saves a long line.
  struct Case {
    const char* what;
    std::string in, out;
  } cases[] = {
      {"a 64-character Greek line stays whole", greekLine + greekLine.substr(0, 10),
       greekLine + greekLine.substr(0, 10)},
      {"80 two-byte characters are not broken", times(alpha, 80), times(alpha, 80)},
      {"81 without a blank: 75 characters and a dash", times(alpha, 81), times(alpha, 75) + "-\r\n" + times(alpha, 6)},
      {"three- and four-byte characters", times(euro, 40) + times(face, 41),
       times(euro, 40) + times(face, 35) + "-\r\n" + times(face, 6)},
      {"the blank search counts characters", times(alpha, 70) + " " + times(alpha, 20),
       times(alpha, 70) + "\r\n" + times(alpha, 20)},
      {"a line end at character 90 keeps the line", times(euro, 89) + "\r\n" + times("b", 5),
       times(euro, 89) + "\r\n" + times("b", 5)},
      {"bytes that are no UTF-8 count one each", std::string(81, '\xE9'),
       std::string(75, '\xE9') + "-\r\n" + std::string(6, '\xE9')},
  };
  for (auto& c : cases) {
    std::string in = c.in;
    EXPECT_EQ(WrapText(in), c.out) << c.what;
  }
}

TEST(ReplaceNoCase, Table) {
  // Text formed by a replacement can match again together with what follows it: four CR LF pairs
  // shrink to three, two and then one. A match lying wholly inside the inserted text is not taken
  // again, which is why "a" to "aa" ends at six letters.
  struct Case {
    const char *text, *find, *with, *out;
  } cases[] = {
      {"%20a%20b", "%20", " ", " a b"},
      {"Content-Type: x", "content-type", "CT", "CT: x"},
      {"\r\n\r\n\r\n\r\nx", "\r\n\r\n", "\r\n", "\r\nx"},
      {"aaa", "a", "aa", "aaaaaa"},
      {"abc", "b", "", "ac"},
      {"none", "x", "y", "none"},
      {"aXa", "x", "x", "axa"},
  };
  for (auto& c : cases) EXPECT_EQ(ReplaceNoCase(c.text, c.find, c.with), c.out) << c.text;
}

// The opening mark is found regardless of case, and its first occurrence counts. A missing closing
// mark gives the rest of the text, a missing opening mark gives an empty result. Putting ". " in
// front of the mark is what selects the second sentence.
TEST(TextBetween, Table) {
  EXPECT_EQ(TextBetween("a\r\nBoundary=abc", "boundary=", "\r\n"), "abc");
  EXPECT_EQ(TextBetween("x", "boundary=", "\r\n"), "");
  EXPECT_EQ(TextBetween("You have 3 messages. You have no new messages.", "You have ", " message"), "3");
  EXPECT_EQ(TextBetween("You have 3 messages. You have no new messages.", ". You have ", " new"), "no");
}

// Reading stops at the first character that is no hex digit, so "4G" gives 4 and an empty text
// gives 0; "3D" is 3 * 16 + 13 = 61.
TEST(HexToInt, Table) {
  EXPECT_EQ(HexToInt("3D"), 61);
  EXPECT_EQ(HexToInt("3d"), 61);
  EXPECT_EQ(HexToInt("4G"), 4);
  EXPECT_EQ(HexToInt("FF"), 255);
  EXPECT_EQ(HexToInt(""), 0);
}

TEST(TwoDigits, Table) {
  EXPECT_EQ(TwoDigits(5), "05");
  EXPECT_EQ(TwoDigits(12), "12");
  EXPECT_EQ(TwoDigits(0), "00");
}

TEST(GetReplyAddress, Table) {
  // A reply address wins only if an address can be found in it; otherwise the sender is used. With
  // no "@" in either, the result is empty.
  struct Case {
    const char *from, *replyTo, *out;
  } cases[] = {
      {"John Doe <john@example.com>", "", "john@example.com"},
      {"john@example.com (John Doe)", "", "john@example.com"},
      {"john@example.com John", "", "john@example.com"},
      {"john@example.com", "", "john@example.com"},
      {"From: john@example.com", "", "john@example.com"},
      {"John Doe", "", ""},
      {"a@b", "Reply <r@b>", "r@b"},
      {"a@b", "not an address", "a@b"},
      // the bracketed address, not the text up to the last character
      {"Name <a@b> (x)", "", "a@b"},
      // a name in front of a bare address: the word holding the "@"
      {"John john@example.com", "", "john@example.com"},
      {"(John) john@example.com", "", "john@example.com"},
  };
  for (auto& c : cases) EXPECT_EQ(GetReplyAddress(c.from, c.replyTo), c.out) << c.from;
}

// An empty field name asks for the address in front of the "?". Field names ignore case but must
// match as a whole, so "xbody" does not answer for "body".
TEST(GetMailtoField, Table) {
  std::string url = "a@b.c?subject=Hi%20there&body=x";
  EXPECT_EQ(GetMailtoField(url, "SUBJECT"), "Hi there");
  EXPECT_EQ(GetMailtoField(url, ""), "a@b.c");
  EXPECT_EQ(GetMailtoField(url, "cc"), "");
  EXPECT_EQ(GetMailtoField(url, "body"), "x");
  EXPECT_EQ(GetMailtoField("a@b?xbody=1&body=2", "body"), "2");
  EXPECT_EQ(GetMailtoField("a%20b@c", ""), "a b@c");
}

// Every escape is decoded, once the fields are apart: an escaped separator is text.
TEST(GetMailtoField, DecodesEveryEscape) {
  // Decoding is a single pass: "%2541" becomes "%41" and stops there. In "100%%20off%2" the first
  // "%" has no two hex digits after it and stays, "%20" becomes a blank, and the cut-off "%2"
  // stays. Decoded bytes that do not form valid UTF-8 are read as Latin-1 and converted, so E9
  // becomes C3 A9.
  struct Case {
    const char* what;
    // Some expected texts are split before a final "e" because a hex escape in a literal takes in
    // every hex digit that follows it.
    std::string url, field, out;
  } cases[] = {
      {"UTF-8 letters", "?subject=Gr%C3%BC%C3%9Fe", "subject", "Gr\xC3\xBC\xC3\x9F" "e"},
      {"lower-case hex digits", "?subject=Gr%c3%bc%c3%9fe", "subject", "Gr\xC3\xBC\xC3\x9F" "e"},
      {"line breaks of a body", "?body=one%0D%0Atwo%0Athree", "body", "one\r\ntwo\nthree"},
      {"an escaped & does not split", "?body=a%26b&subject=s", "body", "a&b"},
      {"an escaped & in the subject", "?subject=Tom%20%26%20Jerry&body=x", "subject", "Tom & Jerry"},
      {"an escaped field name is no field", "?x=1%26body%3D2", "body", ""},
      {"an escaped ? does not end the address", "who%3F@example.org?subject=s", "", "who?@example.org"},
      {"an escaped ? in the body", "?body=why%3F", "body", "why?"},
      {"an escaped %", "?subject=100%25", "subject", "100%"},
      {"a % without two hex digits stays", "?subject=100%%20off%2", "subject", "100% off%2"},
      {"a % before no hex digit", "?subject=%zz%4", "subject", "%zz%4"},
      {"%20 still gives a blank", "?subject=Hi%20there", "subject", "Hi there"},
      {"+ is not a blank", "?subject=a+b", "subject", "a+b"},
      {"an escaped address", "%61lice%40example.org", "", "alice@example.org"},
      {"a lone Latin-1 byte", "?subject=caf%E9", "subject", "caf\xC3\xA9"},
      {"a cut UTF-8 sequence as Latin-1", "?subject=%C3x", "subject", "\xC3\x83x"},
      {"an overlong form as Latin-1", "?subject=%C0%AF", "subject", "\xC3\x80\xC2\xAF"},
      {"a four-byte character", "?subject=%F0%9F%98%80", "subject", "\xF0\x9F\x98\x80"},
      {"a decoded % is not decoded again", "?subject=%2541", "subject", "%41"},
      {"unescaped UTF-8 stays", "?subject=\xC3\xBC", "subject", "\xC3\xBC"},
  };
  for (const Case& c : cases) EXPECT_EQ(GetMailtoField(c.url, c.field), c.out) << c.what;
}

// A mail link's To, Cc and Subject reach a one-line header box without control characters:
// each becomes a blank, except TAB; everything else stays as decoded.
TEST(OneLineLinkField, EveryControlCharacterButTabBecomesABlank) {
  struct Case {
    // Blanks are put in one for one, not merged, so CR LF leaves two. A C1 control takes two bytes
    // in UTF-8 but gives a single blank, so the replacement must work on characters; working on
    // bytes would also damage letters that begin with C2.
    const char* what;
    std::string url, field, out;
  } cases[] = {
      {"a NUL in the subject", "?subject=Hi%00there", "subject", "Hi there"},
      {"a NUL in the address", "ann@example.org%00bob@example.org", "", "ann@example.org bob@example.org"},
      {"CR LF in the cc", "?cc=bob@example.org%0D%0ABcc:%20eve@example.org", "cc",
       "bob@example.org  Bcc: eve@example.org"},
      {"ESC and BEL", "?subject=a%1Bb%07c", "subject", "a b c"},
      {"the last C0 byte", "?subject=a%1Fb", "subject", "a b"},
      {"DEL", "?subject=a%7Fb", "subject", "a b"},
      {"a C1 control as UTF-8", "?subject=a%C2%85b", "subject", "a b"},
      {"a C1 control as Latin-1", "?subject=a%85b", "subject", "a b"},
      {"TAB stays", "?subject=a%09b", "subject", "a\tb"},
      {"letters just past the C1 range stay", "?subject=%C2%A0%C3%BC", "subject", "\xC2\xA0\xC3\xBC"},
      {"a blank stays", "?subject=a%20b", "subject", "a b"},
  };
  // The control characters exist only after decoding, so OneLineLinkField has to run on the result
  // of GetMailtoField and not on the raw link.
  for (const Case& c : cases) EXPECT_EQ(OneLineLinkField(GetMailtoField(c.url, c.field)), c.out) << c.what;
}

// Long lines reach a text box wrapped as sending wraps them; wrapping the result for sending
// gives what wrapping the text itself gives.
TEST(WrapLongLines, WrapsOnlyTheLongLines) {
  const std::string word(3000, 'w');
  // At 251 characters this is far over the width WrapText allows but under the limit of 1000 used
  // below, so WrapLongLines must leave it alone.
  const std::string shortLine = std::string(200, 's') + " " + std::string(50, 't');
  struct Case {
    const char* what;
    std::string in;
    bool changes;
  } cases[] = {
      {"a short text", "Hello\r\nthere", false},
      {"a line up to the limit", shortLine, false},
      {"one long word", word, true},
      {"a long word among short lines", "Hi\r\n" + word + "\r\n" + shortLine + "\nbye", true},
      {"a long line of words", [] {
         // Ends at 5004 characters (417 times 12) with no line end, so it counts as one line.
         std::string s;
         while (s.size() < 5000) s += "lorem ipsum ";
         return s;
       }(), true},
      {"lines ended by CR or LF", "a\r" + word + "\n\n" + word + "\r\n", true},
  };
  for (const Case& c : cases) {
    std::string out = WrapLongLines(c.in, 1000);
    EXPECT_EQ(out != c.in, c.changes) << c.what;
    // No line left longer than the limit; short lines and the line ends as they were.
    std::size_t start = 0;
    // Runs one step past the last character so that a final line without a line end is measured
    // too. Between CR and LF it sees an empty line, which does no harm.
    for (std::size_t i = 0; i <= out.size(); ++i)
      if (i == out.size() || out[i] == '\r' || out[i] == '\n') {
        EXPECT_LE(i - start, 1000u) << c.what;
        start = i + 1;
      }
    // As sent: the box gives its lines back ending CR LF, then the text is wrapped.
    auto asSent = [](std::string text) {
      std::string crlf;
      for (std::size_t i = 0; i < text.size(); ++i) {
        // Skips the CR of a pair and lets its LF write the CR LF; a lone CR or LF also becomes one
        // pair. "a\r\nb\rc" thus turns into three lines, not four.
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        if (text[i] == '\r' || text[i] == '\n') crlf += "\r\n";
        else crlf += text[i];
      }
      return WrapText(crlf);
    };
    // Wrapping for the box must not change what is sent: wrapping twice has to equal wrapping
    // once.
    EXPECT_EQ(asSent(out), asSent(c.in)) << c.what;
  }
  // WrapText empties its argument, and word is const, so it gets a copy. For a text that is one
  // long line both functions must agree exactly.
  std::string one = word;
  EXPECT_EQ(WrapLongLines(word, 1000), WrapText(one));
}

TEST(Numbers, StrictParser) {
  // Blanks around the number and a sign directly before the digits are accepted. A fraction, an
  // exponent, a hex prefix, trailing letters or a blank after the sign make the whole text fail
  // instead of giving the leading digits. The largest long long still parses; a value beyond it
  // yields nothing.
  struct Case {
    const char* text;
    bool ok;
    long long value;
  } cases[] = {
      {"12", true, 12},     {"  -7 ", true, -7}, {"+3", true, 3},  {"", false, 0},   {" ", false, 0},
      {"1.5", false, 0},    {"1e3", false, 0},   {"0x10", false, 0}, {"12a", false, 0}, {"- 1", false, 0},
      {"99999999999999999999", false, 0},      {"9223372036854775807", true, 9223372036854775807LL},
      {"False", false, 0},
  };
  for (auto& c : cases) {
    auto v = ParseWholeNumber(c.text);
    EXPECT_EQ(v.has_value(), c.ok) << c.text;
    // The check above does not end the test on failure, so an empty result must not be
    // dereferenced here.
    if (v && c.ok) {
      EXPECT_EQ(*v, c.value) << c.text;
    }
    EXPECT_EQ(IsNumber(c.text), c.ok) << c.text;
  }
  // A number outside the range gives no value; it is not clamped to the nearest bound.
  EXPECT_FALSE(WholeNumberInRange("70000", 0, 65535));
  EXPECT_EQ(*WholeNumberInRange("8000", 0, 65535), 8000);
}

// The blank in front of text 20 and the one after text 111 belong to the texts, so trimming
// entries would fail here. Number 1 gives an empty text.
TEST(StringTable, TextsKeepTheirBlanks) {
  EXPECT_EQ(LoadInterfaceText(20), " Outbox");
  EXPECT_EQ(LoadInterfaceText(111), "Error: Server said ");
  EXPECT_EQ(LoadInterfaceText(10), "&Check Mail");
  EXPECT_EQ(LoadInterfaceText(113), "Done checking mail");
  EXPECT_EQ(LoadInterfaceText(122), "Resend Message");
  EXPECT_EQ(LoadInterfaceText(1), "");
}

}  // namespace

#include "platform/shell/Shell.h"
#include "support/TestEnvironment.h"

namespace {

TEST(ShellOpen, WebAddressesAndOwnFilesOnly) {
  std::vector<std::vector<std::string>> launched;
  // The recorder keeps the program first and its arguments after it, starts nothing and reports
  // success. It holds a reference to a local variable, so it must not stay installed after this
  // test.
  auto previous = platform::shell::SetLauncher(
      [&](const std::string& program, const std::vector<std::string>& args, const std::string&) {
        std::vector<std::string> call{program};
        call.insert(call.end(), args.begin(), args.end());
        launched.push_back(call);
        return true;
      });
  // The file has to exist: the path that leads to no file, further down, must launch nothing.
  std::string own = orvane::test::MakeTempDir("open") + "/saved.txt";
  orvane::test::WriteFileBytes(own, "x");
  ShellOpen("https://example.org/a?b=c");
  ShellOpen(own);
  ShellOpen("/nonexistent/file.desktop");
  ShellOpen("-x");
  ShellOpen("javascript:alert(1)");
  // Restored before the fatal check below, which could otherwise leave the function with the
  // recorder still in place.
  platform::shell::SetLauncher(previous);
  // Fatal, because the next lines index both entries. Only the web address and the existing file
  // may have been launched.
  ASSERT_EQ(launched.size(), 2u);
  EXPECT_EQ(launched[0].back(), "https://example.org/a?b=c");
  EXPECT_NE(launched[1].back().find("saved.txt"), std::string::npos);
}

}  // namespace

namespace {

// The rule as written, one replacement at a time in place.
std::string ReplaceNoCaseByTheRule(std::string s, const std::string& f, const std::string& p) {
  std::size_t from = 0;
  for (;;) {
    std::size_t i = FindNoCase(s, f, from);
    if (i == std::string::npos) return s;
    s.replace(i, f.size(), p);
    // Goes back far enough to catch a match that starts in the inserted text and ends at least one
    // character past it. Signed arithmetic is needed because the result can be negative: with i =
    // 0, two characters put in and four taken out it is -1, and the search restarts at 0.
    long long next = static_cast<long long>(i + p.size()) - static_cast<long long>(f.size()) + 1;
    from = next < 0 ? 0 : std::size_t(next);
  }
}

TEST(ReplaceNoCase, AgreesWithTheRuleOnRandomTexts) {
  // A fixed seed gives the same texts on each run, so a failure can be repeated.
  unsigned seed = 12345;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  // Few different characters make matches and overlaps frequent, and both cases of "a" exercise
  // the case-blind search.
  const char* alphabet = "aAb\r\n";
  const char* finds[] = {"a", "aa", "ab", "\r\n\r\n", "aba", "AAA"};
  const char* withs[] = {"", "a", "b", "\r\n", "aa", "xyz", "ba"};
  for (int round = 0; round < 3000; ++round) {
    std::string text;
    // Lengths run from 0 to 23, so empty texts are covered as well.
    std::size_t len = next() % 24;
    for (std::size_t i = 0; i < len; ++i) text += alphabet[next() % 5];
    const char* f = finds[next() % 6];
    const char* p = withs[next() % 7];
    ASSERT_EQ(ReplaceNoCase(text, f, p), ReplaceNoCaseByTheRule(text, f, p)) << text << " / " << f << " / " << p;
  }
}

}  // namespace
