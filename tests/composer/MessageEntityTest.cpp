// The outgoing message, built without a window: the entity's forms byte for byte, the
// attachment parts, the text encodings, the Date line and the Outbox copy.
#include <gtest/gtest.h>

#include "ComposerFixture.h"
#include "composer/MessageEntity.h"
#include "core/OrvaneEncryption.h"

using orvane::test::ComposerTest;
using orvane::test::ScopedTimeZone;

namespace {

const std::string kDelim = "--=====================806638704==_0\r\n";
const std::string kClose = "--=====================806638704==_0--";
const std::string kMultipartHead = "Content-Type: multipart/mixed;boundary=\"=====================806638704==_0\"\r\n\r\n";
const std::string kTextHead = "Content-Type: text/plain;charset=us-ascii\r\n\r\n";

struct EntityCase {
  // Printed when a row fails, because the generated test names carry just the row's index.
  const char* name;
  EntityInput input;
  std::string expected;
};

// The default attachments text is the closing line alone, which stands for no attachments. With
// rich text off, that yields the plain form; real parts go in front of the closing line, as in
// kNotesPart + kClose.
EntityInput Input(std::string text, bool rich = false, std::string attachments = kClose) {
  EntityInput in;
  in.Text = std::move(text);
  in.RichText = rich;
  in.Attachments = std::move(attachments);
  return in;
}

// Takes the input by value and returns it, so the helpers nest in one expression, such as
// WithQuote(WithSignature(Input("Hi"), ...), ...). It also turns the Signature flag on, which the
// text alone would not do.
EntityInput WithSignature(EntityInput in, std::string signature) {
  in.Signature = true;
  in.PlainSignature = std::move(signature);
  return in;
}

EntityInput WithQuote(EntityInput in, std::string quote) {
  in.Quote = std::move(quote);
  return in;
}

EntityInput WithRtf(EntityInput in, std::string rtf) {
  in.Rtf = std::move(rtf);
  return in;
}

// Must stay below kDelim: constants in one source file are initialised in the order they are
// defined. The empty line at the end is the file's own last line end plus the one the part adds,
// which MIME counts as belonging to the next delimiter.
const std::string kNotesPart = kDelim +
                               "Content-Type: text/plain; name=\"notes.TXT\"\r\n"
                               "Content-Disposition: attachment; filename=\"notes.TXT\"\r\n\r\n"
                               "line one\r\nline two\r\n\r\n";
const std::string kPhotoPart = kDelim +
                               "Content-Type: image/jpeg; name=\"PHOTO.JPEG\"\r\n"
                               "Content-Transfer-Encoding: base64\r\n"
                               "Content-Disposition: attachment; filename=\"PHOTO.JPEG\"\r\n\r\n"
                               "/9j/AA==\r\n";

// Adds the parameter through WithParamInterface because ComposerTest already brings in the gtest
// Test base; TestWithParam would bring in a second one.
class EntityTable : public ComposerTest, public ::testing::WithParamInterface<EntityCase> {};

TEST_P(EntityTable, BuildsTheExpectedBytes) {
  const EntityCase& c = GetParam();
  EXPECT_EQ(BuildMessageEntity(c.input), c.expected) << c.name;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, EntityTable,
    ::testing::Values(
        EntityCase{"plain: one header line, an empty line, the body, nothing after it", Input("Hello\r\nWorld"),
                   kTextHead + "Hello\r\nWorld"},
        EntityCase{"plain with a signature: a line end, then the signature with its quote filled",
                   WithQuote(WithSignature(Input("Hi"), "Ann\r\n%%QUOTE%%"), "Carpe diem"),
                   kTextHead + "Hi\r\nAnn\r\nCarpe diem"},
        EntityCase{"%%quote%% in any case in the text is the quote; an empty quote removes it",
                   WithQuote(Input("a %%quote%% b %%QuOtE%%"), "Q"), kTextHead + "a Q b Q"},
        EntityCase{"one attachment: the text part, the attachment part, the closing line without line end",
                   Input("Hello", false, kNotesPart + kClose),
                   kMultipartHead + kDelim + kTextHead + "Hello\r\n\r\n" + kNotesPart + kClose},
        EntityCase{"two attachments: the parts as given (newest first)",
                   Input("Hello", false, kPhotoPart + kNotesPart + kClose),
                   kMultipartHead + kDelim + kTextHead + "Hello\r\n\r\n" + kPhotoPart + kNotesPart + kClose},
        EntityCase{"multipart with a signature: the signature as typed, its quote not filled",
                   WithQuote(WithSignature(Input("Hello", false, kNotesPart + kClose), "Ann %%QUOTE%%"), "Q"),
                   kMultipartHead + kDelim + kTextHead + "Hello\r\nAnn %%QUOTE%%\r\n" + kNotesPart + kClose},
        EntityCase{"rich text: the text part, the rich part in quoted-printable, the closing line",
                   WithQuote(WithRtf(Input("Hello", true), "{\\rtf1 Hi=%%QUOTE%%}"), "Q"),
                   kMultipartHead + kDelim + kTextHead + "Hello\r\n\r\n" + kDelim +
                       "Content-Transfer-Encoding: Quoted-Printable\r\nContent-Type: application/rtf\r\n"
                       "Content-Disposition: attachment; filename=\"EMail.rtf\"\r\n\r\n"
                       "{\\rtf1 Hi=3DQ}\r\n" + kClose},
        EntityCase{"a body outside ASCII names its charset and travels quoted-printable",
                   Input("Gr\xC3\xBC\xC3\x9F" "e"),
                   "Content-Type: text/plain;charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                   "Gr=C3=BC=C3=9Fe"},
        EntityCase{"the text part of a multipart message outside ASCII too",
                   Input("\xCE\xB1\xCE\xB2", false, kNotesPart + kClose),
                   kMultipartHead + kDelim +
                       "Content-Type: text/plain;charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n"
                       "=CE=B1=CE=B2\r\n\r\n" + kNotesPart + kClose},
        EntityCase{"a long line is wrapped to 80 columns, the quote after the wrapping is not",
                   WithQuote(Input(std::string(50, 'a') + " " + std::string(40, 'b') + " %%QUOTE%%"),
                             std::string(85, 'q')),
                   kTextHead + std::string(50, 'a') + "\r\n" + std::string(40, 'b') + " " + std::string(85, 'q')}));

// Looks for the number inside the boundary rather than for a whole delimiter, so a stray boundary
// parameter would be found as well. The header comes back without its line end, and the body
// starts right after the empty line.
TEST_F(ComposerTest, ThePlainFormHasNoBoundaryAnywhere) {
  std::string entity = BuildMessageEntity(Input("Hello"));
  EXPECT_EQ(entity.find("806638704"), std::string::npos);
  EXPECT_EQ(EntityHeader(entity), "Content-Type: text/plain;charset=us-ascii");
  EXPECT_EQ(EntityBody(entity), "Hello");
}

struct TypeCase {
  const char* name;
  const char* type;
  bool base64;
};

// Four characters cover both lengths of extension: "PHOTO.JPEG" gives "jpeg" without its dot,
// "a.jpg" gives ".jpg" with it. "abc" is shorter than four and must still get the general type.
// The text types are the ones not marked for Base64.
TEST_F(ComposerTest, ContentTypesGoByTheLastFourCharactersInLowerCase) {
  const TypeCase cases[] = {
      {"PHOTO.JPEG", "image/jpeg", true},   {"a.jpg", "image/jpeg", true},      {"x.GIF", "image/gif", true},
      {"y.bmp", "image/bmp", true},         {"z.dib", "image/bmp", true},       {"a.ico", "image/icon", true},
      {"t.tif", "image/tiff", true},        {"u.TIFF", "image/tiff", true},     {"report.htm", "text/html", false},
      {"p.html", "text/html", false},       {"notes.TXT", "text/plain", false}, {"d.rtf", "application/rtf", false},
      {"data", "application/octet-stream", true}, {"abc", "application/octet-stream", true},
      {"archive.zip", "application/octet-stream", true},
  };
  for (const TypeCase& c : cases) {
    AttachmentType t = AttachmentContentType(c.name);
    EXPECT_STREQ(t.ContentType, c.type) << c.name;
    EXPECT_EQ(t.Base64, c.base64) << c.name;
  }
}

// Both slash and backslash end a directory. A quote would close the quoted name early and a line
// end would start a new header line, so they are dropped.
TEST_F(ComposerTest, TheNameIsTheLastPieceOfThePathWithNothingThatBreaksItsLine) {
  EXPECT_EQ(AttachmentName("C:\\mail\\report.htm"), "report.htm");
  EXPECT_EQ(AttachmentName("/home/ann/report.htm"), "report.htm");
  EXPECT_EQ(AttachmentName("/tmp/a\"b\r\nc.txt"), "abc.txt");
  // Nothing is left once the line end is removed, so a fixed name takes its place.
  EXPECT_EQ(AttachmentName("/tmp/\r\n"), "attachment");
  EXPECT_EQ(AttachmentPart("report.htm", "<p>Hi</p>\r\n"),
            kDelim +
                "Content-Type: text/html; name=\"report.htm\"\r\n"
                "Content-Disposition: attachment; filename=\"report.htm\"\r\n\r\n<p>Hi</p>\r\n\r\n");
}

// The three line ends in a row are the end of the filename line, the empty line after the headers,
// and the one that follows the data, here with no data before it.
TEST_F(ComposerTest, AnEmptyFileGivesAPartWithNoData) {
  EXPECT_EQ(AttachmentPart("data", ""),
            kDelim +
                "Content-Type: application/octet-stream; name=\"data\"\r\n"
                "Content-Transfer-Encoding: base64\r\n"
                "Content-Disposition: attachment; filename=\"data\"\r\n\r\n\r\n");
}

TEST_F(ComposerTest, ANameOutsideAsciiIsLabelledWithItsCharset) {
  // The literal is split after \x9C because a hex escape takes in every hex digit that follows,
  // and the "b" would count as one. The type line carries the name as a Base64 encoded word, the
  // disposition line as a percent-encoded filename* value.
  std::string part = AttachmentPart("\xC3\x9C" "bersicht.txt", "x");
  EXPECT_NE(part.find("Content-Type: text/plain; name=\"=?utf-8?B?w5xiZXJzaWNodC50eHQ=?=\"\r\n"), std::string::npos);
  EXPECT_NE(part.find("Content-Disposition: attachment; filename*=utf-8''%C3%9Cbersicht.txt\r\n"), std::string::npos);
}

TEST_F(ComposerTest, TextTravelsAsItIsOnlyWhenSevenBitWithCrLfAndShortLines) {
  struct Case {
    std::string bytes;
    bool unencoded;
  };
  // A line may hold 998 characters besides its line end, so 999 fails. A lone CR or LF, a control
  // character other than tab, or a byte above 127 also forces encoding. So does a line that looks
  // like the delimiter: the boundary is fixed, and such a line would end the part early. The NUL
  // row passes its length of 8, since otherwise the string would stop after "nul" and count as
  // plain text.
  const Case cases[] = {
      {"", true},
      {"one\r\ntwo\r\n", true},
      {"tab\there", true},
      {std::string(998, 'a') + "\r\nb", true},
      {std::string(999, 'a'), false},
      {"one\ntwo", false},
      {"one\rtwo", false},
      {"caf\xC3\xA9", false},
      {std::string("nul\0byte", 8), false},
      {std::string("a\x05" "b"), false},
      {"x\r\n--=====================806638704==_0\r\ny", false},
      {"--=====================806638704==_0--", false},
  };
  for (const Case& c : cases) EXPECT_EQ(TravelsUnencoded(c.bytes), c.unencoded) << c.bytes.size();
  // A text file that cannot travel as it is goes in Base64, and says so.
  std::string part = AttachmentPart("notes.txt", "one\ntwo");
  EXPECT_NE(part.find("Content-Transfer-Encoding: base64\r\n"), std::string::npos);
  // The lone line feed is encoded as the single byte it is, so the receiver gets the file back
  // unchanged instead of with CRLF line ends.
  EXPECT_NE(part.find("\r\n\r\nb25lCnR3bw==\r\n"), std::string::npos);
}

// A space or tab is escaped just before a line end or at the end of the data, where mail servers
// may strip it. CRLF stays a real line break, while a lone CR or LF is treated as data and
// escaped.
TEST_F(ComposerTest, QuotedPrintableKeepsLinesShortAndEscapesWhatMustBe) {
  EXPECT_EQ(QuotedPrintable("a=b"), "a=3Db");
  EXPECT_EQ(QuotedPrintable("end \r\nnext\t"), "end=20\r\nnext=09");
  EXPECT_EQ(QuotedPrintable("lone\nfeed\rreturn"), "lone=0Afeed=0Dreturn");
  EXPECT_EQ(QuotedPrintable("\xE9\x01"), "=E9=01");
  // The 300 equals signs grow to 900 characters, three for each, so both halves need soft line
  // breaks. The 76 allowed characters include the "=" that marks such a break.
  std::string encoded = QuotedPrintable(std::string(200, 'x') + "\r\n" + std::string(300, '='));
  std::size_t start = 0;
  while (start < encoded.size()) {
    std::size_t end = encoded.find("\r\n", start);
    std::size_t length = (end == std::string::npos ? encoded.size() : end) - start;
    EXPECT_LE(length, 76u);
    // The last line has no line end. Without this exit, npos + 2 would wrap round to 1 and the
    // loop would never finish.
    if (end == std::string::npos) break;
    start = end + 2;
  }
}

// Cleaning drops control characters but keeps the tab, and turns a lone line feed into CRLF. The
// rich part needs more: a bare backslash or brace in the quote would be read as RTF markup and
// could unbalance the document's groups.
TEST_F(ComposerTest, TheQuoteGoesInWithoutControlCharactersAndAsRtfTextInTheRichPart) {
  std::string quote = "A \\ {b}\x01\x07 line\nnext\r\n\tend \xC3\xA9\xF0\x9F\x98\x80";
  EXPECT_EQ(CleanQuote(quote), "A \\ {b} line\r\nnext\r\n\tend \xC3\xA9\xF0\x9F\x98\x80");
  EXPECT_EQ(FillQuote("[%%QUOTE%%]", quote), "[A \\ {b} line\r\nnext\r\n\tend \xC3\xA9\xF0\x9F\x98\x80]");
  // RTF writes Unicode as signed 16-bit numbers, so the last character becomes a surrogate pair:
  // 0xD83D is 55357 - 65536 = -10179 and 0xDE00 is 56832 - 65536 = -8704. The "?" after each
  // number is what a reader without Unicode support shows.
  EXPECT_EQ(FillQuoteRtf("{\\rtf1 %%quote%%}", quote),
            "{\\rtf1 A \\\\ \\{b\\} line\\par next\\par \\tab end \\u233?\\u-10179?\\u-8704?}");
  // A byte that is no UTF-8 goes in as a byte of the document's code page.
  EXPECT_EQ(RtfEscape("a\xE9"), "a\\'e9");
}

struct DateCase {
  const char* zone;
  int year, month, day, hour, minute, second;
  const char* expected;
};

// The two Berlin rows show that the offset follows the date being written: +0100 in January, +0200
// in July. The day loses its leading zero, but the hour keeps it, as in "1 Jul 2003 08:05:00".
TEST_F(ComposerTest, TheDateLineCarriesTheRealZoneOffsetAndADayWithoutLeadingZero) {
  const DateCase cases[] = {
      {"Europe/Berlin", 2003, 1, 5, 13, 45, 10, "Sun, 5 Jan 2003 13:45:10 +0100 (CET)"},
      {"Europe/Berlin", 2003, 7, 1, 8, 5, 0, "Tue, 1 Jul 2003 08:05:00 +0200 (CEST)"},
      {"America/New_York", 2026, 12, 31, 23, 59, 59, "Thu, 31 Dec 2026 23:59:59 -0500 (EST)"},
      {"Asia/Kolkata", 2024, 2, 29, 0, 0, 0, "Thu, 29 Feb 2024 00:00:00 +0530 (IST)"},
      {"UTC", 2010, 3, 1, 12, 0, 0, "Mon, 1 Mar 2010 12:00:00 +0000 (UTC)"},
      // A zone known by its offset alone gets no name.
      {"America/Sao_Paulo", 2023, 6, 10, 9, 30, 0, "Sat, 10 Jun 2023 09:30:00 -0300"},
  };
  for (const DateCase& c : cases) {
    // Set before the calls below, since the offset and the zone name in the text depend on the
    // zone in force.
    ScopedTimeZone zone(c.zone);
    auto when = platform::clock::DateTime::FromParts(c.year, c.month, c.day, c.hour, c.minute, c.second);
    // Ends the test here if the parts gave no date, before the empty optional is dereferenced.
    ASSERT_TRUE(when);
    EXPECT_EQ(OutgoingDateText(*when), c.expected) << c.zone;
  }
}

TEST_F(ComposerTest, TheOutboxCopyOfAPlainMessage) {
  ScopedTimeZone zone("UTC");
  // The sender's name comes from the setting numbered after the account, here 2, and wins over the
  // general "Name" stored next to it.
  SaveRegSetting("N2", "Ann Example");
  SaveRegSetting("Name", "Someone Else");
  SaveRegSetting("email", "ann@example.org");
  SaveRegSetting("R2", "reply@example.org");
  auto now = *platform::clock::DateTime::FromParts(2003, 1, 5, 13, 45, 10);
  std::string entity = BuildMessageEntity(Input("Hello"));
  MessageRecord copy = MakeOutboxCopy(entity, "bob@example.org", "Greetings", 2, false, now);
  EXPECT_EQ(copy.To, "bob@example.org");
  EXPECT_EQ(copy.From, "Ann Example");
  // The reply address stored under "R2" does not appear in the copy; the field holds a marker
  // instead. It ends in 0 when the flag passed to MakeOutboxCopy is false and in 1 when it is
  // true.
  EXPECT_EQ(copy.ReplyTo, "OUTBOX1990");
  EXPECT_EQ(copy.Subject, "Greetings");
  EXPECT_EQ(copy.Body, "Hello");
  EXPECT_EQ(copy.DateSent, now);
  EXPECT_EQ(copy.DateText, "Sun, 5 Jan 2003 13:45:10 +0000 (UTC)");
  // The address in angle brackets is always "email"; the account follows "> ".
  EXPECT_EQ(copy.HeaderBlock,
            "Content-Type: text/plain;charset=us-ascii\r\n"
            "Reply-To: OUTBOX1990\r\n"
            "To: bob@example.org\r\n"
            "Subject: Greetings\r\n"
            "From: Ann Example <ann@example.org> 2\r\n"
            "Date: Sun, 5 Jan 2003 13:45:10 +0000 (UTC)");
}

TEST_F(ComposerTest, TheOutboxCopyKeepsEachHeaderFieldOnItsLine) {
  auto now = *platform::clock::DateTime::FromParts(2003, 1, 5, 13, 45, 10);
  std::string entity = BuildMessageEntity(Input("x", true));
  MessageRecord copy = MakeOutboxCopy(entity, "a@example.org", "two\r\nlines", 0, true, now);
  EXPECT_EQ(copy.ReplyTo, "OUTBOX1991");
  // CR and LF each become a space, hence the two spaces. Left in, they would make "lines" start a
  // header line of its own.
  EXPECT_EQ(copy.Subject, "two  lines");
  // Neither "N0" nor "Name" nor "email" is set: they read "False".
  EXPECT_NE(copy.HeaderBlock.find("\r\nFrom: False <False> 0\r\n"), std::string::npos);
  EXPECT_EQ(copy.HeaderBlock.substr(0, copy.HeaderBlock.find("\r\n")),
            "Content-Type: multipart/mixed;boundary=\"=====================806638704==_0\"");
}

// ------------------------------------------------------------------------------ recipients

struct RecipientCase {
  const char* to;
  const char* cc;
  bool ok;
  // Compared just for accepted input, so a refused row leaves it empty.
  const char* list;
};

TEST_F(ComposerTest, RecipientsFromTheToAndCcBoxes) {
  // N is a nickname for B; "team" holds two addresses.
  NicknameLookup lookup = [](const std::string& nick) -> std::optional<std::string> {
    if (nick == "N") return std::string("b@example.org");
    if (nick == "team") return std::string("t1@example.org;t2@example.org, Tea <t3@example.org>");
    if (nick == "empty") return std::string();
    return std::nullopt;
  };
  const RecipientCase cases[] = {
      {"a@example.org", "", true, "a@example.org"},
      {"a@example.org, N", "c@example.org", true, "a@example.org, b@example.org, c@example.org"},
      {"", "c@example.org", true, "c@example.org"},
      {"N", "", true, "b@example.org"},
      {"a@example.org, xy", "", true, "a@example.org"},
      {"N, xy", "", false, ""},
      {"", "", false, ""},
      {"unknown", "", false, ""},
      {"empty", "", false, ""},
      {"a@example.orgx4x", "", true, "a@example.org, a@example.org, a@example.org, a@example.org"},
      {"a@example.orgx1x", "", true, "a@example.org"},
      {"c@example.org, a@example.orgx2x", "", true, "c@example.org, a@example.org, a@example.org"},
      {"bob@example.box", "", true, "bob@example.box"},
      {"a@example.orgx101x", "", true, "a@example.orgx101x"},
      {"a@example.org,c@example.org", "", true, "a@example.org, c@example.org"},
      {"a@example.org ;  c@example.org;", "", true, "a@example.org, c@example.org"},
      {"Ann <ann@example.org>", "", true, "ann@example.org"},
      {"team", "", true, "t1@example.org, t2@example.org, t3@example.org"},
      {" N ", "", true, "b@example.org"},
  };
  for (const RecipientCase& c : cases) {
    Recipients r = SettleRecipients(c.to, c.cc, lookup);
    EXPECT_EQ(r.Ok, c.ok) << c.to << " / " << c.cc;
    if (c.ok) EXPECT_EQ(r.List, c.list) << c.to << " / " << c.cc;
  }
}

// The suffix is an "x", digits and an "x" at the very end, after an address. Without digits, as in
// "xx" or ".box", or without an address, as in "x3x", the text stays as typed. A count of 0 still
// leaves the address once.
TEST_F(ComposerTest, TheRepeatRuleOnlyForAFinalCountOfAtMostAHundred) {
  EXPECT_EQ(ApplyRepeatRule("a@example.orgx3x"), "a@example.org, a@example.org, a@example.org");
  EXPECT_EQ(ApplyRepeatRule("a@example.orgx0x"), "a@example.org");
  std::string hundred = ApplyRepeatRule("a@example.orgx100x");
  // An address holds one "@", so counting them counts the copies; 100 is the highest count that is
  // accepted.
  EXPECT_EQ(std::count(hundred.begin(), hundred.end(), '@'), 100);
  // This count does not fit in 32 bits. It must be left as typed, not wrapped round to a number
  // that might pass the limit.
  EXPECT_EQ(ApplyRepeatRule("a@example.orgx1000000000000x"), "a@example.orgx1000000000000x");
  EXPECT_EQ(ApplyRepeatRule("xavier@example.orgxx"), "xavier@example.orgxx");
  EXPECT_EQ(ApplyRepeatRule("x3x"), "x3x");
  EXPECT_EQ(ApplyRepeatRule("max@example.xox, b@example.box"), "max@example.xox, b@example.box");
}

}  // namespace
