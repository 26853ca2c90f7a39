// Real messages from Python's email test data parse into the fields Python's own parser
// (email.message_from_bytes) finds for them. Expected values were computed once with
// /usr/bin/python3; white-space runs are compared as single blanks.
#include <gtest/gtest.h>

#include "core/HeaderParser.h"
#include "core/TextRoutines.h"
#include "support/TestEnvironment.h"

namespace {

// Turns each run of spaces and tabs into one space and drops blanks at both ends, so " a\t\tb "
// gives "a b". Tabs are stored as spaces, which is why looking for ' ' at the end of out is enough
// to spot a run. Line breaks are not blanks here: one left over from a folded header makes the
// comparison fail.
std::string Squeeze(const std::string& s) {
  std::string out;
  for (char c : s) {
    bool blank = c == ' ' || c == '\t';
    if (blank && (out.empty() || out.back() == ' ')) continue;
    out += blank ? ' ' : c;
  }
  while (!out.empty() && out.back() == ' ') out.pop_back();
  return out;
}

// When hasDate is false, date is not read and the parsed DateSent must be zero.
struct Expected {
  const char *file, *to, *from, *subject, *messageId, *replyTo, *contentType, *boundary;
  HeaderDate date;
  bool hasDate;
};

const Expected kMessages[] = {
    {"msg_01.txt", "bbb@zzz.org", "bbb@ddd.com (John X. Doe)", "This is a test message", "<15090.61304.110929.45684@aaa.zzz.org>", "", "text/plain", "", {2001, 5, 4, 14, 5, 44}, true},
    {"msg_02.txt", "ppp@zzz.org", "ppp-request@zzz.org", "Ppp digest, Vol 1 #2 - 5 msgs", "", "", "multipart/mixed", "192.168.1.2.889.32614.987812255.500.21814", {2001, 4, 20, 20, 18, 0}, true},
    {"msg_05.txt", "baz", "foo", "bar", "<20010803162810.0CA8AA7ACC@mail.example.com>", "", "multipart/report", "D1690A7AC1.996856090/mail.example.com", {}, false},
    {"msg_25.txt", "<linuxuser-admin@www.linux.org.uk>", "Mail Delivery Subsystem <MAILER-DAEMON@zinfandel.lacita.com>", "Returned mail: Too many hops 19 (17 max): from <linuxuser-admin@www.linux.org.uk> via [199.164.235.226], to <scoffman@wellpartner.com>", "<200104061723.JAB03225@zinfandel.lacita.com>", "", "multipart/report", "", {2001, 4, 6, 9, 23, 6}, true},
    {"msg_43.txt", "<webmaster@python.org>", "MAILER DAEMON <>", "Banned file: auto__mail.python.bat in mail from you", "<edab.7804f5cb8070@python.org>", "", "multipart/report", "----------=_1101526904-1956-5", {2004, 11, 26, 19, 41, 44}, true},
    {"msg_45.txt", "<baz@bar.foo>", "<foo@bar.baz>", "test", "", "", "multipart/signed", "borderline", {}, false},
};

TEST(PythonEmailFixtures, HeadersParseLikePythonsParser) {
  for (const auto& e : kMessages) {
    std::string raw = orvane::test::ReadFileBytes(orvane::test::FixturePath(std::string("core/python-email/") + e.file));
    // A fixture that reads as nothing ends the whole test here, so the later messages are not
    // tried.
    ASSERT_FALSE(raw.empty()) << e.file;
    // The header ends before the first blank line, looked for with bare "\n" line ends. With no
    // blank line, find gives npos and substr takes the whole text.
    std::size_t cut = raw.find("\n\n");
    std::string header = raw.substr(0, cut);
    MessageRecord m = ParseHeaderBlock(header);
    EXPECT_EQ(header.find('\t'), std::string::npos) << e.file;
    EXPECT_EQ(Squeeze(m.To), e.to) << e.file;
    EXPECT_EQ(Squeeze(m.From), e.from) << e.file;
    EXPECT_EQ(Squeeze(m.Subject), e.subject) << e.file;
    EXPECT_EQ(Squeeze(m.MessageId), e.messageId) << e.file;
    EXPECT_EQ(Squeeze(m.ReplyTo), e.replyTo) << e.file;
    // Media types ignore case, so the value is lowered first; a boundary is case-sensitive and is
    // compared as it stands.
    EXPECT_EQ(LowerCase(HeaderMainValue(m.ContentType)), e.contentType) << e.file;
    EXPECT_EQ(GetHeaderParam(m.ContentType, "boundary"), e.boundary) << e.file;
    EXPECT_EQ(!m.DateSent.IsZero(), e.hasDate) << e.file;
    // Expected holds no time zone, so just the six calendar and clock numbers are compared.
    if (e.hasDate) {
      EXPECT_EQ(m.DateSent, MakeDateTime(e.date.year, e.date.month, e.date.day, e.date.hour, e.date.minute, e.date.second))
          << e.file;
    }
  }
}

}  // namespace
