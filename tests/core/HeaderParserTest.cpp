/*
 * Checks how a raw mail header block turns into a MessageRecord, and how single fields, parameters
 * and dates are picked out of header text. ParseHeaderBlock both returns the record and rewrites
 * the string it is handed, so the tests give it a named, modifiable string. GetHeaderParam then
 * works on a field value that has already been unfolded, as the Content-Type test shows. The
 * larger tables stream their input text into a failure, which tells you the row that broke.
 */
#include <gtest/gtest.h>

#include "core/HeaderParser.h"

namespace {

// The outer empty lines go whether they end in LF or CRLF, the lone LF between the two fields
// becomes CRLF, and no line end is left after the last field. Without a Date field DateSent is not
// looked at here; DateReceived stays zero because the headers alone do not set it.
TEST(ParseHeaderBlock, NormalisesLineEndsAndOuterEmptyLines) {
  std::string h = "\n\r\nSubject: a\nTo: b@c\n\n\r\n";
  MessageRecord m = ParseHeaderBlock(h);
  EXPECT_EQ(h, "Subject: a\r\nTo: b@c");
  EXPECT_EQ(m.HeaderBlock, h);
  EXPECT_EQ(m.Subject, "a");
  EXPECT_EQ(m.To, "b@c");
  EXPECT_TRUE(m.Body.empty());
  EXPECT_TRUE(m.DateReceived.IsZero());
}

// Folded lines. The TAB continuation and the single-blank continuation are mended: RFC 5322
// unfolding keeps the white space between the words, and any leading blank continues a field.
TEST(GetHeaderField, FoldedLines) {
  // The fourth row shows what each fold leaves behind: a line end with two blanks gives one blank
  // before "big", while a line end with TAB and blank gives two before "world". The last row
  // allows a blank between the name and its colon.
  struct Case {
    const char* block;
    const char* subject;
  } cases[] = {
      {"Subject: Hello\r\n\tworld", "Hello world"},
      {"Subject: Hello\r\n    world", "Hello world"},
      {"Subject: Hello\r\n world", "Hello world"},
      {"Subject: Hello\r\n  big\r\n\t world\r\nTo: x", "Hello big  world"},
      {"Subject:Hello", "Hello"},
      {"Subject:   Hello   ", "Hello"},
      {"SUBJECT : Hello", "Hello"},
  };
  for (const auto& c : cases) {
    std::string h = c.block;
    EXPECT_EQ(ParseHeaderBlock(h).Subject, c.subject) << c.block;
  }
}

// The boundary sits on the continuation line, so losing that line would leave a multipart body
// that cannot be split. The value "==abc" also holds equal signs of its own, so only the first one
// may separate name from value.
TEST(ParseHeaderBlock, FoldedContentTypeKeepsItsBoundary) {
  std::string h = "Content-Type: multipart/mixed;\r\n\tboundary=\"==abc\"\r\nSubject: s";
  MessageRecord m = ParseHeaderBlock(h);
  EXPECT_EQ(m.ContentType, "multipart/mixed; boundary=\"==abc\"");
  EXPECT_EQ(GetHeaderParam(m.ContentType, "boundary"), "==abc");
  std::string h2 = "Content-Type: multipart/alternative;\r\n boundary=xyz";
  EXPECT_EQ(GetHeaderParam(ParseHeaderBlock(h2).ContentType, "boundary"), "xyz");
}

// A field name matches only a whole name followed by its colon: "to" is not "Topic:" (mended;
// the old rule took the Topic line's value as To).
TEST(GetHeaderField, NameMatchesWholeFieldNamesOnly) {
  // Topic stands before To, so a match on the first letters would find the wrong line. The last
  // line has colons only inside its time, which must not make it a "from" field.
  std::string h = "Topic: cars\r\nTo: a@b\r\nX-To: no\r\nReply-To: r@b\r\nFrom x@y Tue 10:00:00";
  MessageRecord m = ParseHeaderBlock(h);
  EXPECT_EQ(m.To, "a@b");
  EXPECT_EQ(m.ReplyTo, "r@b");
  EXPECT_EQ(GetHeaderField(h, "from"), "");
  EXPECT_EQ(GetHeaderField(h, "topic"), "cars");
  // The asked name may carry its own colon.
  EXPECT_EQ(GetHeaderField(h, "To:"), "a@b");
  EXPECT_EQ(GetHeaderField(h, "missing"), "");
  EXPECT_EQ(GetHeaderField("", "to"), "");
  // The first field of a name wins; a continuation line never starts a field.
  EXPECT_EQ(GetHeaderField("Subject: one\r\n To: fake\r\nSubject: two", "subject"), "one To: fake");
  EXPECT_EQ(GetHeaderField("Subject: one\r\n To: fake\r\nTo: real", "to"), "real");
}

// The results run from 3 for high through 2 for normal to 1 for low, with 0 when nothing usable is
// found. A word in brackets changes what a bare digit gives: "2 (High)" is 3 but "2" is 2, and "4
// (Low)" is 1 but "4" is 2.
TEST(ParseHeaderBlock, Priority) {
  struct Case {
    const char* block;
    int priority;
  } cases[] = {
      {"X-Priority: 3 (Normal)", 2},
      {"X-Priority: 2 (High)", 3},
      {"X-Priority: 1 (Highest)", 3},
      {"X-Priority: 4 (Low)", 1},
      {"X-Priority: 5 (Lowest)", 1},
      {"X-Priority: 1", 3},
      {"X-Priority: 2", 2},
      {"X-Priority: 3", 2},
      {"X-Priority: 4", 2},
      {"X-Priority: 5", 1},
      {"X-Priority: Urgent", 0},
      {"X-Priority: 0", 0},
      {"X-Priority: 7", 0},
      {"X-Priority: 1\r\nPriority: low", 3},
      {"X-MSMail-Priority: High", 3},
      {"Priority: normal", 2},
      {"Subject: none", 0},
  };
  for (const auto& c : cases) {
    std::string h = c.block;
    EXPECT_EQ(ParseHeaderBlock(h).Priority, c.priority) << c.block;
  }
}

// Parameter names are compared whole and without regard to case, so "xcharset" does not answer for
// "charset" nor "filename" for "name". A semicolon inside quotes does not end the value, and
// backslash escapes are undone.
TEST(GetHeaderParam, Table) {
  struct Case {
    const char* value;
    const char* name;
    const char* result;
  } cases[] = {
      {"multipart/mixed; boundary=\"abc\"", "boundary", "abc"},
      {"text/plain;charset=us-ascii", "CHARSET", "us-ascii"},
      {"text/plain; xcharset=a", "charset", ""},
      {"text/plain;\tcharset=utf-8", "charset", "utf-8"},
      {"text/plain;   charset=utf-8  ; format=flowed", "charset", "utf-8"},
      {"attachment; filename=\"a;b.txt\"; size=3", "filename", "a;b.txt"},
      {"attachment; filename=\"a;b.txt\"; size=3", "size", "3"},
      {"attachment; filename=\"say \\\"hi\\\".txt\"", "filename", "say \"hi\".txt"},
      {"attachment; filename=x.txt", "name", ""},
      {"application/octet-stream; name=x.bin", "name", "x.bin"},
      {"boundary=first", "boundary", "first"},
      {"text/plain; charset = koi8-r", "charset", "koi8-r"},
      {"text/plain", "charset", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(GetHeaderParam(c.value, c.name), c.result) << c.value;
}

TEST(HeaderMainValue, Table) {
  EXPECT_EQ(HeaderMainValue(" text/html ;charset=x"), "text/html");
  EXPECT_EQ(HeaderMainValue("  base64  "), "base64");
  EXPECT_EQ(HeaderMainValue(""), "");
}

// Dates. A date without weekday, one with double blanks and one without zone are mended (they
// are valid or common RFC 5322 dates); an unknown month now fails instead of becoming January.
TEST(ParseHeaderDate, Table) {
  // The zone is accepted but not applied: 10:15:00 -0500 stays 10:15:00. Missing seconds become 0,
  // and two-digit years give 01 as 2001 and 99 as 1999. A day the month lacks, such as 30 Feb, is
  // refused.
  struct Case {
    const char* text;
    bool ok;
    HeaderDate expect;
  } cases[] = {
      {"Tue, 25 Dec 2001 10:15:00 -0500", true, {2001, 12, 25, 10, 15, 0}},
      {"Mon, 3 Sep 2001 01:02:03 +0000", true, {2001, 9, 3, 1, 2, 3}},
      {"Fri, 10 Aug 2001 23:59 GMT", true, {2001, 8, 10, 23, 59, 0}},
      {"25 Dec 2001 10:15:00 -0500", true, {2001, 12, 25, 10, 15, 0}},
      {"Tue,  25  Dec 2001  10:15:00 -0500", true, {2001, 12, 25, 10, 15, 0}},
      {"Tue, 25 Dec 2001 10:15:00", true, {2001, 12, 25, 10, 15, 0}},
      {"Tue, 25 DEC 01 10:15:00 -0500", true, {2001, 12, 25, 10, 15, 0}},
      {"Tue, 25 Dec 99 10:15:00 -0500", true, {1999, 12, 25, 10, 15, 0}},
      {"Tue, 25 Foo 2001 10:15:00 -0500", false, {}},
      {"Tue, 30 Feb 2001 10:15:00 -0500", false, {}},
      {"Tue, 25 Dec 2001 25:15:00 -0500", false, {}},
      {"Tue, 25 Dec 2001 10:1x:00 -0500", false, {}},
      {"yesterday", false, {}},
      {"", false, {}},
  };
  for (const auto& c : cases) {
    HeaderDate d;
    bool ok = ParseHeaderDateParts(c.text, d);
    EXPECT_EQ(ok, c.ok) << c.text;
    // The parts are compared only after a success; what a failed parse leaves in d is not part of
    // the contract tested here.
    if (ok && c.ok) {
      EXPECT_EQ(d.year, c.expect.year) << c.text;
      EXPECT_EQ(d.month, c.expect.month) << c.text;
      EXPECT_EQ(d.day, c.expect.day) << c.text;
      EXPECT_EQ(d.hour, c.expect.hour) << c.text;
      EXPECT_EQ(d.minute, c.expect.minute) << c.text;
      EXPECT_EQ(d.second, c.expect.second) << c.text;
    }
    // This form has no success flag, so a zero date is its sign of failure and must agree with ok.
    EXPECT_EQ(ParseHeaderDate(c.text).IsZero(), !c.ok) << c.text;
  }
  std::string h = "Date: Tue, 25 Dec 2001 10:15:00 -0500";
  MessageRecord m = ParseHeaderBlock(h);
  EXPECT_EQ(m.DateText, "Tue, 25 Dec 2001 10:15:00 -0500");
  EXPECT_EQ(m.DateSent, MakeDateTime(2001, 12, 25, 10, 15, 0));
}

}  // namespace
