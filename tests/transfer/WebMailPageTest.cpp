// What the web-mail exchange reads out of the service's pages: the count of new messages, the
// rows of the listing, the link to the next listing page, and the message on a message page
// with its clean-up rules.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "mainwindow/BuildConfig.h"
#include "transfer/WebMailPage.h"

namespace {

// Runs the web-mail page parsers on HTML strings built in place, with no window, engine or server.
// CountCase and MessageCase are tables for parameterized tests, where an empty optional means the
// page must be refused, while a count of 0 or an empty body is a valid answer. Row and MessagePage
// wrap test text in the markup the parsers search for, and listings are walked by passing each
// row's Next into the following search. The last test calls the tag and entity helpers directly,
// to pin the edge cases of cleaning up a message.
struct CountCase {
  const char* name;
  std::string page;
  std::optional<long long> count;
};

class NewCount : public ::testing::TestWithParam<CountCase> {};

TEST_P(NewCount, IsReadFromTheListing) { EXPECT_EQ(WebMailNewCount(GetParam().page), GetParam().count); }

// Zero and nothing are different results: a page without any count text gives 0, but a count that
// is there and can't be read ("several", "-2") gives nullopt. WelcomePage holds the same "7
// messages, 3 new" that elsewhere would give 3, yet 0 is expected because of its title.
INSTANTIATE_TEST_SUITE_P(
    Pages, NewCount,
    ::testing::Values(CountCase{"Number", "<td>Inbox: 7 messages, 3 new</td>", 3},
                      CountCase{"BlanksAround", "7 messages,    12   new", 12},
                      CountCase{"AnyCase", "7 MESSAGES, 2 NEW", 2},
                      CountCase{"WordNo", "7 messages, no new", 0},
                      CountCase{"WordNoInCapitals", "7 messages, No new", 0},
                      CountCase{"NoCountText", "<html>Inbox</html>", 0},
                      CountCase{"WelcomePage", "<TITLE>Hotmail - Welcome</TITLE> 7 messages, 3 new", 0},
                      CountCase{"NotANumber", "7 messages, several new", std::nullopt},
                      CountCase{"Negative", "7 messages, -2 new", std::nullopt}),
    [](const ::testing::TestParamInfo<CountCase>& info) { return std::string(info.param.name); });

// Builds one listing row in the order the parser walks it: icon, message link, sender, subject
// cell, date. The subject cell is passed in whole, so a test can vary its padding or leave it
// blank.
std::string Row(const std::string& icon, const std::string& path, const std::string& subjectCell) {
  return "<tr><td><img src=\"http://" + std::string(WebMailImageHost) + "/" + icon +
         "\"></td><td><a href=\"" + path + "\">Ann</a></td><td>&nbsp;ann@example.com&nbsp;</td>" + subjectCell +
         "<td>&nbsp;12/25/01&nbsp;</td></tr>\n";
}

TEST(WebMailListing, RowsGiveTheirPathAndSubjectInTurn) {
  const std::string page = "<table>" +
                           Row("newmail.gif", "/cgi-bin/getmsg?disk=d&msg=1", "<td>&nbsp;word&nbsp;</td>") +
                           Row("oldmail.gif", "/cgi-bin/getmsg?disk=d&msg=2", "<td>&nbsp;old&nbsp;</td>") +
                           Row("newmail.gif", "/cgi-bin/getmsg?disk=d&msg=3", "<td>&nbsp;&nbsp;</td>") + "</table>";
  WebMailRow first = FindNewMessageRow(page, 0, WebMailImageHost);
  ASSERT_EQ(first.Result, WebMailRow::Kind::Found);
  EXPECT_EQ(first.Path, "/cgi-bin/getmsg?disk=d&msg=1");
  EXPECT_EQ(first.Subject, "word");
  // The search resumes at first.Next; starting at 0 again would find message 1 a second time.
  WebMailRow second = FindNewMessageRow(page, first.Next, WebMailImageHost);
  ASSERT_EQ(second.Result, WebMailRow::Kind::Found);
  EXPECT_EQ(second.Path, "/cgi-bin/getmsg?disk=d&msg=3");  // the old message's row is passed over
  // A cell with only &nbsp; padding is an empty subject, not a broken row.
  EXPECT_EQ(second.Subject, "");
  EXPECT_EQ(FindNewMessageRow(page, second.Next, WebMailImageHost).Result, WebMailRow::Kind::NoMore);
  // Another image host's icon is no new-mail icon.
  EXPECT_EQ(FindNewMessageRow(page, 0, "192.0.2.99").Result, WebMailRow::Kind::NoMore);
}

TEST(WebMailListing, ARowWithoutItsMarkersIsBroken) {
  const std::string icon = "<img src=\"http://" + std::string(WebMailImageHost) + "/newmail.gif\">";
  // Each page has a valid new-mail icon and then lacks one later marker: any link, a link to
  // getmsg, or the subject cell. Broken must stay distinct from NoMore, or a damaged listing would
  // look like the normal end of the mail.
  for (const std::string& page :
       {icon + "</td><td>no link here",
        icon + "></td><td><a href=\"/cgi-bin/other\">x</a>",
        icon + "></td><td><a href=\"/cgi-bin/getmsg?disk=d&msg=1\">Ann</a></td><td>no subject cell"}) {
    EXPECT_EQ(FindNewMessageRow(page, 0, WebMailImageHost).Result, WebMailRow::Kind::Broken) << page;
  }
}

TEST(WebMailListing, TheNextPageLinkGivesItsPath) {
  EXPECT_EQ(NextListingPagePath("Page 1 of 2 | <a href=\"/cgi-bin/HoTMaiL?disk=d&page=2\">Next Page</a>"),
            "/cgi-bin/HoTMaiL?disk=d&page=2");
  EXPECT_EQ(NextListingPagePath("Page 2 of 2"), std::nullopt);
  // The link text alone is not enough: this path is not a listing path, so it must not be
  // followed.
  EXPECT_EQ(NextListingPagePath("<a href=\"/elsewhere\">Next Page</a>"), std::nullopt);
}

// A message page as the service writes it.
std::string MessagePage(const std::string& header, const std::string& body) {
  // The cell boundary "</td></tr><tr><td>" occurs twice, once after the header's pre block and
  // once after the body. The closing "Back" cell supplies the second one, which the OneCellMarker
  // case below shows to be required.
  return "<html><body><table><tr><td><tt><pre>\n" + header + "\n</pre></tt></td></tr><tr><td><blockquote>" + body +
         "</blockquote></td></tr><tr><td><a href=\"/back\">Back</a></td></tr></table></body></html>";
}

struct MessageCase {
  const char* name;
  std::string page;
  std::optional<std::string> header;  // nothing: no message on the page
  std::string body;
};

class MessagePages : public ::testing::TestWithParam<MessageCase> {};

TEST_P(MessagePages, GiveTheirMessage) {
  const MessageCase& c = GetParam();
  std::optional<MessageRecord> msg = ParseMessagePage(c.page);
  // Stops here on a mismatch, so past the early return both optionals hold a value and can be
  // dereferenced.
  ASSERT_EQ(msg.has_value(), c.header.has_value());
  if (!msg) return;
  EXPECT_EQ(msg->HeaderBlock, *c.header);
  EXPECT_EQ(msg->Body, c.body);
}

INSTANTIATE_TEST_SUITE_P(
    Pages, MessagePages,
    ::testing::Values(
        MessageCase{"Plain",
                    MessagePage("From: Ann &lt;ann@example.com&gt;  <a href=\"/add\">Save Address</a> to Addresses\n"
                                "Subject: Tea &amp; cake",
                                "\n\nDear Bob,\n<b>tea</b>&nbsp;at &quot;five&quot; &lt;ok&gt;\n\n"),
                    "From: Ann <ann@example.com>\r\nSubject: Tea & cake",
                    "Dear Bob,\r\ntea   at \"five\" <ok>"},
        MessageCase{"Html", MessagePage("Subject: x\nContent-Type: text/html", "<p>a &amp; b</p>\r\n"),
                    "Subject: x\r\nContent-Type: text/html", "<p>a &amp; b</p>"},
        MessageCase{"EntitiesAreReadOnce", MessagePage("Subject: x", "&amp;lt; &amp;nbsp;"), "Subject: x",
                    "&lt; &nbsp;"},
        MessageCase{"ABodyThatBeginsInsideATag", MessagePage("Subject: x", "b=1>text<i>more</i>"), "Subject: x",
                    "textmore"},
        MessageCase{"AnOpenTagCutsTheBody", MessagePage("Subject: x", "kept <not closed"), "Subject: x", "kept "},
        MessageCase{"NoPre", "<html><tt>Subject: x</tt></td></tr><tr><td>aaaaaaaaaaaabody</td></tr><tr><td></html>",
                    std::nullopt, ""},
        MessageCase{"NoEndOfPre", "<html><pre>Subject: x</td></tr><tr><td>body</td></tr><tr><td></html>",
                    std::nullopt, ""},
        MessageCase{"OneCellMarker", "<pre>\nSubject: x\n</pre></tt></td></tr><tr><td><blockquote>body", std::nullopt,
                    ""},
        MessageCase{"CellsTooClose", "<pre>\nSubject: x\n</pre></tt></td></tr><tr><td></td></tr><tr><td>",
                    std::nullopt, ""}),
    [](const ::testing::TestParamInfo<MessageCase>& info) { return std::string(info.param.name); });

TEST(WebMailText, TagsAndEntities) {
  EXPECT_EQ(WithoutTags("a<b>c</b>d"), "acd");
  // A tag that is never closed takes the rest of the text with it.
  EXPECT_EQ(WithoutTags("a<b c"), "a");
  // A lone ">" is kept here, so dropping the "b=1>" at the start of a body is a rule of
  // ParseMessagePage, not of this helper.
  EXPECT_EQ(WithoutTags("a>b"), "a>b");
  EXPECT_EQ(WithEntitiesDecoded("&LT;&Gt;&amp;&QUOT;&nbsp;", false), "<>&\"&nbsp;");
  // With the flag set each &nbsp; becomes three blanks, six for the two here; with false, as
  // above, it stays as written.
  EXPECT_EQ(WithEntitiesDecoded("&nbsp;&NBSP;", true), "      ");
}

}  // namespace
