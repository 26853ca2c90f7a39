// Links in the message text: the word rules, and what a click on a word opens.
#include <gtest/gtest.h>

#include "viewer/Links.h"
#include "viewer/ViewerCommandsSupport.h"

namespace {

using namespace orvane::test;

// Checks the rules that turn the word around a caret into a link, then what a click in a real
// viewer does with that link. The table tests call LinkUnderCaret on plain strings, so they need
// no window. The viewer tests place the caret, call the mouse handler and look at two results:
// compose windows for mail addresses and recorded launches for web addresses. Both add up within a
// test, and links work only once EnableLinks is saved as "1".
struct WordCase {
  std::string text;  // "|" marks the caret and is taken out
  LinkTarget::Kind kind;
  std::string target;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// WordCase; a failing case then prints its text.
void PrintTo(const WordCase& c, std::ostream* os) { *os << c.text; }

class LinkWords : public ::testing::TestWithParam<WordCase> {};

TEST_P(LinkWords, FollowTheWordRules) {
  std::string text = GetParam().text;
  std::size_t caret = text.find('|');
  ASSERT_NE(caret, std::string::npos);
  text.erase(caret, 1);
  LinkTarget link = LinkUnderCaret(text, long(caret));
  EXPECT_EQ(link.kind, GetParam().kind);
  EXPECT_EQ(link.target, GetParam().target);
}

const LinkTarget::Kind None = LinkTarget::None, Mail = LinkTarget::Mail, Web = LinkTarget::Web;

INSTANTIATE_TEST_SUITE_P(
    Cases, LinkWords,
    ::testing::Values(
        // Mail addresses.
        WordCase{"write to a|nn@example.org today", Mail, "ann@example.org"},
        WordCase{"write to a|nn@example.org, today", Mail, "ann@example.org"},
        WordCase{"write to \"a|nn@example.org\" today", Mail, "ann@example.org"},
        WordCase{"write to \"a|nn@example.org today", Mail, "\"ann@example.org"},
        WordCase{"see MaIlTo:A|nn@Example.org now", Mail, "Ann@Example.org"},
        WordCase{"at the\r\nstart a|nn@example.org\r\nnext", Mail, "ann@example.org"},
        WordCase{"line\nann@ex|ample.org end", Mail, "ann@example.org"},
        WordCase{"no dot a|nn@example here", None, ""},
        WordCase{"dropped a|nn@example. here", None, ""},
        WordCase{"two a|@b@c.org here", Web, "http://a@b@c.org"},
        WordCase{"only @ a|@b@c here", None, ""},
        // Web addresses.
        WordCase{"go to w|ww.example.org. now", Web, "http://www.example.org"},
        WordCase{"go to H|TTPS://Example.org/x?a=1 now", Web, "HTTPS://Example.org/x?a=1"},
        WordCase{"get f|tp://files.example.org/a now", Web, "ftp://files.example.org/a"},
        WordCase{"run s|etup.exe now", Web, "http://setup.exe"},
        WordCase{"open /|etc/passwd.txt now", Web, "http:///etc/passwd.txt"},
        WordCase{"tab in\ta.b|c now", Web, "http://in\ta.bc"},
        WordCase{"dot .|profile now", None, ""},
        WordCase{"trailing e|nd. now", None, ""},
        WordCase{"plain w|ord here", None, ""},
        // Where the caret stands.
        WordCase{"the last www.example.o|rg", None, ""},
        WordCase{"before |www.example.org now", None, ""},
        WordCase{"after w|ww.example.org now", Web, "http://www.example.org"},
        WordCase{"|www.example.org now", None, ""},
        WordCase{"w|ww.example.org now", Web, "http://www.example.org"},
        WordCase{"at the end www.example.org| now", None, ""},
        WordCase{"before a line end www.example.org|\r\nnext", None, ""},
        WordCase{"a \"\" |x", None, ""},
        WordCase{"a \"|\" x", None, ""}),
    CaseNumber());

// The text has 19 characters, so 99 lies past its end; in the empty text, offset 0 is in range but
// there is no word.
TEST(LinkWords, CaretOutsideTheTextIsNoLink) {
  EXPECT_EQ(LinkUnderCaret("www.example.org now", -1).kind, LinkTarget::None);
  EXPECT_EQ(LinkUnderCaret("www.example.org now", 99).kind, LinkTarget::None);
  EXPECT_EQ(LinkUnderCaret("", 0).kind, LinkTarget::None);
}

class LinksInTheViewer : public ViewerCommandsTest {
 protected:
  // A viewer of account 2 showing `text`, the caret placed at `caret` (nothing selected).
  frmDisp* Showing(const std::string& text) {
    frmDisp* f = Open(Message("From: a@example.org\r\nSubject: s", text), 3, 2);
    EXPECT_NE(f, nullptr);
    return f;
  }
  // The handler is called directly with zero coordinates, so the caret and selection set here
  // decide which word is meant.
  static void ClickAt(frmDisp& f, long caret, int button = platform::ui::vbLeftButton, long selected = 0) {
    f.txtRecv.SetSelStart(caret);
    f.txtRecv.SetSelLength(selected);
    f.txtRecv_MouseUp(button, 0, 0, 0);
  }
};

TEST_F(LinksInTheViewer, AreOffUnlessEnabled) {
  const std::string text = "mail ann@example.org or see www.example.org now";
  // The order matters because the counts add up: "1" comes last, so the three settings before it
  // must leave both at 0. The empty entry saves nothing and tests the default.
  for (const char* setting : {"", "0", "True", "1"}) {
    if (*setting) SaveRegSetting("EnableLinks", setting);
    frmDisp* f = Showing(text);
    ClickAt(*f, 7);
    ClickAt(*f, 30);
    bool on = std::string(setting) == "1";
    EXPECT_EQ(ComposeWindows().size(), on ? 1u : 0u) << setting;
    EXPECT_EQ(launches.size(), on ? 1u : 0u) << setting;
  }
}

TEST_F(LinksInTheViewer, AMailAddressOpensAComposeWindowForTheViewersAccount) {
  SaveRegSetting("EnableLinks", "1");
  frmDisp* f = Showing("mail MAILTO:Ann@Example.org, please");
  ClickAt(*f, 7);
  auto windows = ComposeWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->txtTo.Text(), "Ann@Example.org");
  EXPECT_EQ(windows[0]->txtSubject.Text(), "");
  EXPECT_EQ(windows[0]->txtRecv.Text(), "");
  // The account number given to Open in Showing arrives here as text.
  EXPECT_EQ(windows[0]->Tag, "2");
  EXPECT_TRUE(windows[0]->Visible());
  EXPECT_TRUE(launches.empty());
}

TEST_F(LinksInTheViewer, AWebAddressGoesToTheOpenerAsOneArgumentAndNeverAsAFile) {
  SaveRegSetting("EnableLinks", "1");
  frmDisp* f = Showing("see www.example.org/a?b=c&d. or setup.exe or ftp://f.example.org/x now");
  ClickAt(*f, 6);
  ClickAt(*f, 34);
  ClickAt(*f, 50);
  ASSERT_EQ(launches.size(), 3u);
  EXPECT_EQ(launches[0].program, "xdg-open");
  // The whole address is one list element, so its "?" and "&" reach the opener unsplit; only the
  // final dot is gone.
  EXPECT_EQ(launches[0].arguments, std::vector<std::string>{"http://www.example.org/a?b=c&d"});
  // With the scheme in front, the opener gets a web address even where the word looks like a file
  // name.
  EXPECT_EQ(launches[1].arguments, std::vector<std::string>{"http://setup.exe"});
  EXPECT_EQ(launches[2].arguments, std::vector<std::string>{"ftp://f.example.org/x"});
  EXPECT_TRUE(ComposeWindows().empty());
}

TEST_F(LinksInTheViewer, OnlyAPlainLeftClickOpens) {
  SaveRegSetting("EnableLinks", "1");
  frmDisp* f = Showing("see www.example.org now and ann@example.org too");
  ClickAt(*f, 6, platform::ui::vbRightButton);
  ClickAt(*f, 6, platform::ui::vbMiddleButton);
  ClickAt(*f, 6, platform::ui::vbLeftButton, 5);  // a selection was made
  ClickAt(*f, 30, platform::ui::vbRightButton);
  EXPECT_TRUE(launches.empty());
  EXPECT_TRUE(ComposeWindows().empty());
  // The same caret as in the refused clicks now opens the link, so it was the button or the
  // selection that stopped them, not the position.
  ClickAt(*f, 6);
  EXPECT_EQ(launches.size(), 1u);
}

}  // namespace
