// Real messages (Python's own email test data) and messages built with Python's email package:
// the parts the viewer lists, the part it shows first and the text it shows are those Python's
// parser finds (tests/fixtures/viewer/make-fixtures.py wrote them down once).
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "core/HeaderParser.h"
#include "platform/text/Text.h"
#include "viewer/MimeParts.h"
#include "viewer/ViewerTestSupport.h"

namespace {

using namespace orvane::test;

// Holds what one .expected file says. A key missing from the file leaves its field at the default,
// so an empty status means that none was recorded, and the tests then skip that check.
struct Expected {
  std::string kind, shows, status, text;
  std::vector<std::string> items;
  int selected = -1;
};

Expected ReadExpected(const std::string& path) {
  std::string all = ReadFileBytes(path);
  Expected e;
  // The marker is seven characters long, both line ends included, which is the 7 added below. All
  // after it is kept byte for byte, so text holding lines such as "item: x" is never read as keys.
  // Without the marker the whole file is head and the text stays empty.
  std::size_t textAt = all.find("\ntext:\n");
  std::string head = all.substr(0, textAt);
  e.text = textAt == std::string::npos ? std::string() : all.substr(textAt + 7);
  std::size_t pos = 0;
  // The last line sets pos to head.size() + 1, which ends the loop. When pos equals head.size()
  // the line is merely empty and is skipped for want of a colon.
  while (pos <= head.size()) {
    std::size_t end = head.find('\n', pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    // Only the first ": " splits the line, so a value may hold more of them: "item: a: b" gives
    // the key "item" and the value "a: b".
    std::size_t colon = line.find(": ");
    if (colon != std::string::npos) {
      std::string key = line.substr(0, colon), value = line.substr(colon + 2);
      if (key == "kind") e.kind = value;
      else if (key == "item") e.items.push_back(value);
      else if (key == "selected") e.selected = std::stoi(value);
      else if (key == "shows") e.shows = value;
      else if (key == "status") e.status = value;
    }
    pos = end + 1;
  }
  return e;
}

struct Fixture {
  std::string message, expected;
};

std::vector<Fixture> Fixtures() {
  std::vector<Fixture> out;
  for (const char* folder : {"viewer/python-email", "core/python-email", "viewer/built"}) {
    for (const std::string& name : platform::files::ListFiles(FixturePath(folder) + "/*")) {
      // rfind with position 0 tests for a prefix. The size checks come first because size() - 4
      // would wrap round on a shorter name.
      bool message = (name.rfind("msg_", 0) == 0 && name.size() > 4 && name.substr(name.size() - 4) == ".txt") ||
                     (name.size() > 4 && name.substr(name.size() - 4) == ".eml");
      if (!message) continue;
      // The folder is dropped here: msg_01.txt from either python-email folder leads to
      // viewer/expected/msg_01.expected, so messages with the same stem share one expectation.
      std::string stem = name.substr(0, name.rfind('.'));
      out.push_back({std::string(folder) + "/" + name, "viewer/expected/" + stem + ".expected"});
    }
  }
  return out;
}

// What a text looks like after a trip through the text box: line ends as CR LF, bytes that are
// not UTF-8 taken as Windows-1252.
std::string AsShown(const std::string& text) {
  return platform::text::FromQString(platform::text::ToQString(Crlf(text)));
}

TEST(PythonFixtures, EveryMessageHasItsExpectation) {
  auto fixtures = Fixtures();
  // Guards the other tests, whose loops would pass without checking anything if the folders
  // yielded no messages.
  EXPECT_GE(fixtures.size(), 30u);
  for (const Fixture& f : fixtures) EXPECT_TRUE(platform::files::FileExists(FixturePath(f.expected))) << f.expected;
}

TEST(PythonFixtures, PartsAndShownTextAsPythonFindsThem) {
  for (const Fixture& fixture : Fixtures()) {
    SCOPED_TRACE(fixture.message);
    Expected e = ReadExpected(FixturePath(fixture.expected));
    MessageRecord m = MessageFromRaw(ReadFileBytes(FixturePath(fixture.message)));
    std::string ct = GetHeaderField(m.HeaderBlock, "content-type");
    std::string cte = GetHeaderField(m.HeaderBlock, "content-transfer-encoding");
    std::string boundary = BoundaryOf(ct);
    // A body counts as multipart only if its type says so, the body as a whole is not base64 and a
    // delimiter line really occurs in it. Failing any of these, it is tested as a single part.
    bool multipart = LowerMainValue(cte) != "base64" && LowerMainValue(ct).rfind("multipart/", 0) == 0 &&
                     HasDelimiterLine(m.Body, boundary);
    // The two branches compare different things, so a wrong kind ends the whole test here, leaving
    // the later fixtures unchecked.
    ASSERT_EQ(multipart ? "multipart" : "single", e.kind);
    if (!multipart) {
      SinglePartView v = ViewOfSinglePart(ct, cte, GetHeaderField(m.HeaderBlock, "content-disposition"), m.Body);
      std::string shown = v.bodyAsIs ? m.Body : v.text;
      EXPECT_EQ(v.base64, e.shows == "base64-notice");
      // For HTML the expected text is put through the same HtmlToText, so this compares the source
      // that reaches the conversion and not the conversion itself.
      EXPECT_EQ(shown, e.shows == "html" ? HtmlToText(e.text) : e.text);
      if (!e.status.empty()) {
      EXPECT_EQ(v.status, e.status);
    }
      continue;
    }
    auto parts = WalkMultipart(m.Body, boundary);
    std::vector<std::string> items;
    for (const MimePart& p : parts) items.push_back(p.item);
    EXPECT_EQ(items, e.items);
    int chosen = DefaultPartIndex(parts);
    // A negative index from DefaultPartIndex means no preferred part, and the first one is then
    // expected.
    EXPECT_EQ(chosen < 0 ? 0 : chosen, e.selected);
    // The expectations above let the loop go on after a mismatch, so an index past the end of the
    // parts found has to be stopped here.
    if (parts.empty() || e.selected >= int(parts.size())) continue;
    const MimePart& p = parts[e.selected];
    // As the part file holds it: the part's text and CR LF.
    PartText part = SplitPartFile(m.Body.substr(p.start, p.length) + "\r\n");
    PartView clicked = ViewOfPart(part);
    SettledView settled = SettledViewOfPart(part);
    EXPECT_EQ(settled.text, e.shows == "html" ? HtmlToText(e.text) : e.text);
    EXPECT_EQ(settled.base64, e.shows == "base64-attachment");
    if (!e.status.empty()) {
      // For a base64 attachment the recorded status is compared with the view from the click,
      // otherwise with the settled view.
      EXPECT_EQ(settled.base64 ? clicked.status : settled.status, e.status);
    }
  }
}

class PythonFixturesInWindow : public ViewerTest {};

TEST_F(PythonFixturesInWindow, EachOpensWithItsPartsAndText) {
  for (const Fixture& fixture : Fixtures()) {
    SCOPED_TRACE(fixture.message);
    Expected e = ReadExpected(FixturePath(fixture.expected));
    MessageRecord m = MessageFromRaw(ReadFileBytes(FixturePath(fixture.message)));
    frmDisp* f = Open(m);
    ASSERT_NE(f, nullptr);
    if (e.kind == "multipart") {
      EXPECT_TRUE(f->cboMIME.Visible());
      EXPECT_EQ(Items(*f), e.items);
      // With no items there is no selection to compare.
      if (!e.items.empty()) {
      EXPECT_EQ(f->cboMIME.ListIndex(), e.selected);
    }
      EXPECT_EQ(PartFileNames(*f).size(), e.items.size());
    } else {
      EXPECT_FALSE(f->cboMIME.Visible());
    }
    std::string expectedText = e.shows == "html" ? HtmlToText(e.text) : e.text;
    if (e.shows == "rtf") {
      // Rendered: the words without the RTF's control words.
      EXPECT_NE(f->txtRecv.Text().find("Hello bold world"), std::string::npos);
    } else {
      EXPECT_EQ(f->txtRecv.Text(), AsShown(expectedText));
    }
    if (!e.status.empty()) {
      EXPECT_EQ(f->StatusLine(), e.status);
    }
    // An equality, so the picture must also be hidden for every other kind of content.
    EXPECT_EQ(f->Picture1.Visible(), e.shows == "base64-notice" || e.shows == "base64-attachment");
    f->Unload();
  }
}

}  // namespace
