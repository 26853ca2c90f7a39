// Unit conversions, colours, key codes and the Shift state.
#include <gtest/gtest.h>

#include <algorithm>

#include <QFontDatabase>
#include <Qt>

#include "platform/ui/Keys.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Units.h"

using namespace platform::ui;

// Checks the conversions between Qt's values and the numbers the forms work with (twips, packed
// colours, key codes, shift masks), then how Screen judges window positions and names fonts. The
// table tests stream the failing input, so that a failure names its row. The unit tests count on a
// screen of 15 twips to the pixel, and the key state test swaps the shift query and has to put it
// back. The tests that read the installed fonts take what the machine offers, while the
// FontFamilyNames cases feed fixed names.
TEST(Units, OffscreenScreenIsFifteenTwipsPerPixel) {
  EXPECT_EQ(TwipsPerPixelX(), 15);
  EXPECT_EQ(TwipsPerPixelY(), 15);
  EXPECT_EQ(Screen.TwipsPerPixelX(), 15);
  EXPECT_GT(Screen.Width(), 0);
  // The width is in twips, so a screen of whole pixels gives a multiple of 15.
  EXPECT_EQ(Screen.Width() % 15, 0);
}

// The rows sit on both sides of the half: 7/15 is 0.47 and gives 0, 8/15 is 0.53 and gives 1.
// Negative values round to the nearest pixel too: -1000/15 is -66.67 and gives -67, where cutting
// off the fraction would give -66.
TEST(Units, TwipsAndPixelsConvertByRounding) {
  struct Case { int twips; int pixels; } cases[] = {
      {0, 0}, {15, 1}, {7, 0}, {8, 1}, {22, 1}, {23, 2}, {1440, 96}, {7470, 498}, {-15, -1}, {-1000, -67},
  };
  for (auto c : cases) {
    EXPECT_EQ(PixelsFromTwipsX(c.twips), c.pixels) << c.twips;
    EXPECT_EQ(PixelsFromTwipsY(c.twips), c.pixels) << c.twips;
  }
  EXPECT_EQ(TwipsFromPixelsX(498), 7470);
}

TEST(Units, ColourValuesHaveRedInTheLowByte) {
  // A value is red + 256 * green + 65536 * blue: 4227072 is 128 * 256 + 64 * 65536, so green 128
  // and blue 64. Rows with unequal parts catch a swap of red and blue, which white would hide.
  struct Case { long value; int r, g, b; } cases[] = {
      {0, 0, 0, 0}, {255, 255, 0, 0}, {65280, 0, 255, 0}, {16711680, 0, 0, 255},
      {16777215, 255, 255, 255}, {4227072, 0, 128, 64}, {8454143, 255, 255, 128}, {32768, 0, 128, 0},
  };
  for (auto c : cases) {
    QColor q = QColorFromValue(c.value);
    EXPECT_EQ(q.red(), c.r) << c.value;
    EXPECT_EQ(q.green(), c.g) << c.value;
    EXPECT_EQ(q.blue(), c.b) << c.value;
    EXPECT_EQ(ValueFromQColor(q), c.value);
  }
}

TEST(Keys, QtKeysMapToKeyCodesAndBack) {
  struct Case { int qt; int code; } cases[] = {
      {Qt::Key_A, 65}, {Qt::Key_Z, 90}, {Qt::Key_0, 48}, {Qt::Key_Return, 13}, {Qt::Key_Escape, 27},
      {Qt::Key_Backspace, 8}, {Qt::Key_Tab, 9}, {Qt::Key_Delete, 46}, {Qt::Key_Insert, 45},
      {Qt::Key_F1, 112}, {Qt::Key_F12, 123}, {Qt::Key_Left, 37}, {Qt::Key_Down, 40}, {Qt::Key_Space, 32},
  };
  for (auto c : cases) {
    EXPECT_EQ(KeyCodeFromQtKey(c.qt), c.code) << c.qt;
    EXPECT_EQ(QtKeyFromKeyCode(c.code), c.qt == Qt::Key_Return ? int(Qt::Key_Return) : c.qt);
  }
  // The keypad's Enter shares code 13 with Return, so the way back from 13 cannot tell them apart;
  // the table above expects Return.
  EXPECT_EQ(KeyCodeFromQtKey(Qt::Key_Enter), 13);
  EXPECT_EQ(ShiftFromQtModifiers(int(Qt::ShiftModifier | Qt::ControlModifier)), vbShiftMask | vbCtrlMask);
  EXPECT_EQ(ButtonFromQtButtons(int(Qt::RightButton)), vbRightButton);
}

TEST(Keys, KeyStateComesFromTheReplaceableQuery) {
  SetShiftStateQuery([] { return int(vbShiftMask); });
  // The mask has one Shift bit and no side, so the left and the right key both read as held. Held
  // shows as a negative result, not as 1.
  EXPECT_LT(GetKeyState(VK_LSHIFT), 0);
  EXPECT_LT(GetKeyState(VK_RSHIFT), 0);
  EXPECT_EQ(GetKeyState(VK_CONTROL), 0);
  SetShiftStateQuery([] { return int(vbCtrlMask); });
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);
  EXPECT_LT(GetKeyState(VK_CONTROL), 0);
  EXPECT_EQ(CurrentShiftState(), vbCtrlMask);
  // Null takes the test's query out again; left in place, it would report Ctrl as held to later
  // tests in this process.
  SetShiftStateQuery(nullptr);
  EXPECT_EQ(GetKeyState(VK_SHIFT), 0);  // nothing is held in a test run
}

TEST(ScreenArea, ARectangleMeetsTheScreenOnlyWithEnoughOfItOnIt) {
  const int w = Screen.Width(), h = Screen.Height();
  // The last argument of MeetsAnyScreen, 300 twips, is the least overlap, needed across and down
  // alike. Exactly 300 is enough: a left edge at w - 300 passes, and so does a window at -4230 +
  // 300, whose right edge lies at 300. At w - 150 the height would do, but the width fails the
  // row.
  struct Case { int left, top, width, height; bool meets; } cases[] = {
      {0, 0, 4230, 2955, true},
      {w - 300, h - 300, 4230, 2955, true},   // a corner of 300 twips on the screen
      {w - 150, 100, 4230, 2955, false},      // only 150 twips across
      {w + 30000, 100, 4230, 2955, false},    // on a monitor that is gone
      {-4230 + 300, -2955 + 300, 4230, 2955, true},
      {100, -90000, 4230, 2955, false},
      {100, 100, 150, 150, true},             // a window smaller than the margin, wholly on it
  };
  for (const Case& c : cases)
    EXPECT_EQ(Screen.MeetsAnyScreen(c.left, c.top, c.width, c.height, 300), c.meets) << c.left << "," << c.top;
}

TEST(ScreenArea, AnInstalledFontResolvesToItselfAndAnUnknownOneToAnInstalledFont) {
  auto fonts = Screen.FontList();
  // front() below needs at least one font, so an empty list has to stop the test here.
  ASSERT_FALSE(fonts.empty());
  EXPECT_EQ(Screen.ResolvedFont(fonts.front()), fonts.front());
  EXPECT_FALSE(Screen.ResolvedFont("No Such Font Family").empty());
}

TEST(ScreenArea, FontFamiliesAreNamedWithoutTheirFoundryOnceAndSortedWithoutRegardToCase) {
  struct Case {
    std::vector<std::string> qt;
    std::vector<std::string> names;
  };
  // Names that differ only in case count as one and the first spelling stays: "Lato", "lato" gives
  // "Lato". A foundry is cut only as a closing bracket group after a space, so "Family[x]" and the
  // unclosed "Family [" are kept whole.
  const std::vector<Case> cases = {
      {{"Nimbus Sans [urw]", "Nimbus Sans [UKWN]", "Nimbus Sans Narrow [UKWN]", "Nimbus Sans Narrow [urw]",
        "Nimbus Sans [URW ]"},
       {"Nimbus Sans", "Nimbus Sans Narrow"}},
      {{"C059 [UKWN]", "DejaVu Sans", "C059 [urw]", "bitstream charter", "Z003 [urw]"},
       {"bitstream charter", "C059", "DejaVu Sans", "Z003"}},
      {{"Lato", "lato", "Lato Black"}, {"Lato", "Lato Black"}},
      // Brackets that are no foundry stay.
      {{"[Odd] Family", "Family [", "Family[x]", "Sans"}, {"[Odd] Family", "Family [", "Family[x]", "Sans"}},
      {{}, {}},
  };
  for (const Case& c : cases) EXPECT_EQ(FontFamilyNames(c.qt), c.names) << testing::PrintToString(c.qt);
}

// On a desktop where two foundries offer a family (the URW fonts of ghostscript), the list holds
// the family alone and that name draws the family; elsewhere there is nothing to check.
TEST(ScreenArea, AFamilyOfferedByTwoFoundriesIsListedAloneAndResolvesToItself) {
  const std::vector<std::string> fonts = Screen.FontList();
  for (const std::string& f : fonts) EXPECT_EQ(f.find(" ["), std::string::npos) << f;
  for (const QString& qt : QFontDatabase::families()) {
    const qsizetype open = qt.lastIndexOf(QLatin1String(" ["));
    // Skips families without a foundry at the end, and a name that would be empty once it is cut
    // off.
    if (open <= 0 || !qt.endsWith(QLatin1Char(']'))) continue;
    const std::string family = qt.left(open).toStdString();
    EXPECT_EQ(std::count(fonts.begin(), fonts.end(), family), 1) << family;
    EXPECT_EQ(Screen.ResolvedFont(family), family);
    // The full Qt name, foundry included, has to lead to the bare family as well.
    EXPECT_EQ(Screen.ResolvedFont(qt.toStdString()), family);
  }
}
