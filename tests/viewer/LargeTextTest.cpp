// Large texts in the viewer: a part of the text in the box with the rest a click away, Find's
// hits marked wherever they lie, and a line of one long word broken anywhere. Nothing of the
// text is lost on the way.
#include <gtest/gtest.h>

#include "ViewerCommandsSupport.h"
#include "composer/frmSend.h"
#include "platform/richtext/RichText.h"
#include "platform/ui/Keys.h"
#include "viewer/PartlyShownText.h"
#include "viewer/frmSearch.h"

namespace ui = platform::ui;
using platform::richtext::TextAsSet;

namespace {

using orvane::test::ViewerCommandsTest;

// About `bytes` of lines, each ended by `eol`, with `word` on the last one.
std::string Lines(std::size_t bytes, const std::string& eol, const std::string& extra, const std::string& word) {
  std::string text;
  for (unsigned n = 0; text.size() + 100 < bytes; ++n)
    text += "line " + std::to_string(n) + " of the report" + extra + " with words enough for a paragraph" + eol;
  return text + "the end names " + word + eol;
}

class LargeText : public ViewerCommandsTest {
 protected:
  // The message stored in mailbox 1 and found there by the Find window: its viewer.
  frmDisp* Found(const std::string& body, const std::string& word) {
    frmMain& main = Main(1);
    AddMessage(1, "large", "U", body);
    main.mnuSearch_Click();
    frmSearch& s = ui::SingleInstance<frmSearch>();
    s.txtToFind.SetText(word);
    s.chkCase.SetValue(ui::vbUnchecked);
    s.cmdFind.Press();
    auto viewers = Viewers();
    return viewers.empty() ? nullptr : viewers.back();
  }
  static void ClickAt(frmDisp& f, long position) {
    f.txtRecv.SetSelStart(position);
    f.txtRecv_MouseUp(ui::vbLeftButton, 0, 0, 0);
  }
};

struct LineKind {
  const char* name;
  std::string eol;
  std::string extra;
};

class LargeTextLines : public LargeText, public ::testing::WithParamInterface<LineKind> {};

// Line ends other than CR LF count differently in the box, and text that is not UTF-8 is read
// as Windows-1252: the hit is marked all the same, in the part shown around it.
TEST_P(LargeTextLines, FindMarksAHitBeyondTheFirstPartAndKeepsTheWholeText) {
  const LineKind& k = GetParam();
  const std::string body = Lines(3u << 20, k.eol, k.extra, "zanzibar");
  frmDisp* f = Found(body, "zanzibar");
  ASSERT_NE(f, nullptr) << k.name;
  EXPECT_EQ(f->txtRecv.SelText(), "zanzibar") << k.name;
  EXPECT_TRUE(f->ShowsTextInPart());
  const std::string shown = f->txtRecv.Text();
  EXPECT_LE(shown.size(), 2u << 20);
  EXPECT_EQ(shown.rfind("[The text begins ", 0), 0u);
  EXPECT_EQ(f->WholeShownText(), TextAsSet(body)) << k.name;

  // The line before the part shows the text from its start.
  ClickAt(*f, 3);
  const std::string start = f->txtRecv.Text();
  const std::string whole = TextAsSet(body);
  EXPECT_EQ(start.compare(0, 4096, whole, 0, 4096), 0) << k.name;
  EXPECT_EQ(f->WholeShownText(), whole) << k.name;
}

INSTANTIATE_TEST_SUITE_P(Kinds, LargeTextLines,
                         ::testing::Values(LineKind{"CR LF", "\r\n", ""}, LineKind{"LF", "\n", ""},
                                           LineKind{"CR", "\r", ""}, LineKind{"UTF-8", "\r\n", " caf\xC3\xA9 \xE2\x82\xAC"},
                                           LineKind{"Windows-1252", "\r\n", " caf\xE9 \x80"}),
                         orvane::test::CaseNumber());

TEST_F(LargeText, TheRestIsAClickAwayUntilTheWholeTextIsShown) {
  const std::string body = Lines(PartlyShownText::kPartBytes * 3 / 2, "\r\n", "", "zanzibar");
  frmDisp* f = Open(orvane::test::Message("Subject: large", body));
  ASSERT_NE(f, nullptr);
  std::string shown = f->txtRecv.Text();
  EXPECT_LE(shown.size(), 2u << 20);
  EXPECT_EQ(body.compare(0, 1000, shown, 0, 1000), 0);
  EXPECT_EQ(f->WholeShownText(), body);
  int clicks = 0;
  while (f->ShowsTextInPart() && clicks < 10) {
    const std::string before = f->txtRecv.Text();
    const std::size_t offer = before.rfind("\r\n[The text goes on for ");
    ASSERT_NE(offer, std::string::npos);
    ClickAt(*f, long(before.size()) - 3);
    ++clicks;
    const std::string after = f->txtRecv.Text();
    EXPECT_GT(after.size(), before.size());
    EXPECT_EQ(after.compare(0, offer, body, 0, offer), 0);
    EXPECT_EQ(f->WholeShownText(), body);
  }
  EXPECT_GE(clicks, 1);
  EXPECT_FALSE(f->ShowsTextInPart());
  EXPECT_EQ(f->txtRecv.Text(), body);

  // Replying quotes the whole text, also while only a part is shown.
  frmDisp* g = Open(orvane::test::Message("Subject: large", body));
  ASSERT_TRUE(g->ShowsTextInPart());
  Press(*g, "Redo");
  frmSend* compose = nullptr;
  for (ui::Form* form : ui::Form::LoadedForms())
    if (auto* s = dynamic_cast<frmSend*>(form)) compose = s;
  ASSERT_NE(compose, nullptr);
  EXPECT_NE(compose->txtRecv.Text().find("> the end names zanzibar"), std::string::npos);
}

TEST_F(LargeText, AHitInTheFirstPartIsMarkedWithoutShowingMore) {
  const std::string body = "a needle first\r\n" + Lines(3u << 20, "\r\n", "", "zanzibar");
  frmDisp* f = Found(body, "needle");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->txtRecv.SelText(), "needle");
  EXPECT_EQ(f->txtRecv.SelStart(), 2);
  EXPECT_EQ(f->txtRecv.Text().rfind("a needle first\r\n", 0), 0u);
}

TEST_F(LargeText, ALineOfOneLongWordBreaksAnywhereAndKeepsItsCharacters) {
  std::string run;
  for (unsigned i = 0; run.size() < 300000; ++i) run += char('a' + i % 26);
  const std::string body = "first line\r\n" + run + "\r\nthe end names zanzibar\r\n";
  frmDisp* f = Found(body, "zanzibar");
  ASSERT_NE(f, nullptr);
  EXPECT_TRUE(f->txtRecv.BreaksAnywhere());
  EXPECT_FALSE(f->ShowsTextInPart());
  EXPECT_EQ(f->txtRecv.Text(), body);
  EXPECT_EQ(f->txtRecv.SelText(), "zanzibar");
  // A text of words breaks between them again, and goes in at once after the long run.
  f->ShowText("short words only", ShownAs::PlainText);
  EXPECT_FALSE(f->txtRecv.BreaksAnywhere());
}

TEST(PartlyShownTextCut, PartsEndAfterALineEndAndNeverSplitACharacter) {
  const std::size_t part = PartlyShownText::kPartBytes;
  // Not much longer than a part: whole.
  EXPECT_EQ(PartlyShownText::CutPoint(std::string(part + 10, 'x'), 0, part), part + 10);
  // After the last line end before the part's end.
  std::string lines(3 * part, 'x');
  lines[part - 100] = '\n';
  EXPECT_EQ(PartlyShownText::CutPoint(lines, 0, part), part - 99);
  // No line end near: at a character's start, a CR LF pair kept together.
  std::string euros;
  while (euros.size() < 3 * part) euros += "\xE2\x82\xAC";
  std::size_t cut = PartlyShownText::CutPoint(euros, 0, part);
  EXPECT_EQ(cut % 3, 0u);
  std::string crlf(3 * part, 'x');
  crlf[part - 1] = '\r';
  crlf[part] = '\n';
  EXPECT_EQ(PartlyShownText::CutPoint(crlf, 0, part), part + 1);
}

}  // namespace
