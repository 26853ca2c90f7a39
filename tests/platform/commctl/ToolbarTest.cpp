/*
 * Clicks real QToolButtons with simulated mouse events and checks what the toolbar reports back.
 * Buttons().Add creates an entry, Button() gives its Qt widget or null for a separator, and a
 * click returns through ButtonClick, or ButtonMenuClick for a menu entry, where the handlers
 * record it. The ViewerToolbar fixture supplies a filled bar with an image list; the other tests
 * build their own small bars. Setting a button's value in code changes its state without raising
 * an event.
 */
#include <QAction>
#include <QMenu>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "Host.h"
#include "platform/commctl/ImageList.h"
#include "platform/commctl/Toolbar.h"

namespace {

using namespace platform::commctl;
using orvane::test::Host;

QIcon Swatch(Qt::GlobalColor c) {
  QPixmap p(16, 16);
  p.fill(c);
  return QIcon(p);
}

// The viewer's toolbar: positions matter to other code, keys to the dispatch.
struct ViewerToolbar : ::testing::Test {
  // Order matters: bar is constructed from host and later receives the address of images, so it is
  // declared after both and destroyed before them.
  Host host;
  ImageList images;
  Toolbar bar{host};
  std::vector<std::string> clicks;
  ViewerToolbar() {
    images.Add(0, "Save", Swatch(Qt::red));
    images.Add(0, "Delete", Swatch(Qt::blue));
    bar.SetImageList(&images);
    // Empty keys become separators, and these take up positions too: 8, 11, 13 and 16 of the 17.
    // An empty key may repeat, while a repeated real key is refused.
    const char* keys[] = {"Save", "Redo", "Forward", "Print", "Headers", "Add", "bar", "", "Prev", "Next", "",
                          "Delete", "", "GoBack", "GoForward", "", "Go Home"};
    for (const char* k : keys) {
      std::string key = k;
      // The last argument names the image, here the same as the key. Just "Save" and "Delete"
      // exist in the list, so the other buttons stay without an icon.
      auto& b = bar.Buttons().Add(0, key, "", key.empty() ? tbrSeparator : tbrDefault, key);
      b.SetToolTipText(key + " tip");
    }
    bar.ButtonClick = [this](ToolbarButton& b) { clicks.push_back(b.Key()); };
  }
  void Click(ToolbarButton& b) {
    // A separator has no widget to click. A failed ASSERT leaves this helper but not the calling
    // test, which carries on.
    ASSERT_NE(b.Button(), nullptr);
    QTest::mouseClick(b.Button(), Qt::LeftButton);
  }
};

TEST_F(ViewerToolbar, ButtonsByKeyAndOneBasedPosition) {
  auto& buttons = bar.Buttons();
  EXPECT_EQ(buttons.Count(), 17);
  EXPECT_EQ(buttons(12).Key(), "Delete");
  EXPECT_EQ(buttons("Next").Index(), 10);
  EXPECT_EQ(buttons(8).Style(), tbrSeparator);
  EXPECT_EQ(buttons(8).Button(), nullptr);
  EXPECT_EQ(buttons("delete").Index(), 12);  // lookup ignores letter case
  EXPECT_FALSE(buttons("Save").Button()->icon().isNull());
  EXPECT_TRUE(buttons("Redo").Button()->icon().isNull());  // no such image
  EXPECT_EQ(buttons("Save").Button()->toolTip(), QString("Save tip"));
  buttons.Remove(1);
  // Removing the first button moves the rest down by one, so "Delete" goes from 12 to 11.
  EXPECT_EQ(buttons(11).Key(), "Delete");
  try {
    buttons.Add(0, "Next");
    // Reached when Add does not throw; without it a silently accepted duplicate would pass.
    ADD_FAILURE() << "a second Next";
  } catch (const ControlError& e) {
    EXPECT_EQ(e.Number(), kKeyNotUnique);
  }
}

TEST_F(ViewerToolbar, ClickRaisesButtonClickWithTheButton) {
  Click(bar.Buttons()("Delete"));
  // Position 9 is "Prev", directly after the separator at 8, so separators count here as well.
  Click(bar.Buttons()(9));
  EXPECT_EQ(clicks, (std::vector<std::string>{"Delete", "Prev"}));
}

TEST_F(ViewerToolbar, DisabledOrHiddenButtonsDoNothing) {
  auto& redo = bar.Buttons()(2);
  redo.SetEnabled(false);
  Click(redo);
  EXPECT_TRUE(clicks.empty());
  EXPECT_FALSE(redo.Enabled());
  // Positions 13 to 17 are a separator, GoBack, GoForward, another separator and Go Home.
  // SetVisible therefore has to work on entries whose Button() is null.
  for (int i = 13; i <= 17; ++i) bar.Buttons()(i).SetVisible(false);
  // The toolbar lays its buttons out again from the event loop.
  EXPECT_TRUE(orvane::test::WaitFor([&] { return !bar.Buttons()("GoBack").Button()->isVisible(); }));
  EXPECT_FALSE(bar.Buttons()("GoBack").Visible());
  EXPECT_TRUE(bar.Buttons()("Delete").Button()->isVisible());
  // Written by position and read by key: both lookups must reach the same button.
  bar.Buttons()(3).Tag = "resend";
  EXPECT_EQ(bar.Buttons()("Forward").Tag, "resend");
}

TEST_F(ViewerToolbar, ImagesFollowALaterImageList) {
  Host other;
  Toolbar late{other};
  // The image name is given before any list is attached. The button has to remember it, so that
  // SetImageList can fill in the icon later.
  auto& b = late.Buttons().Add(0, "Delete", "", tbrDefault, "Delete");
  EXPECT_TRUE(b.Button()->icon().isNull());
  late.SetImageList(&images);
  EXPECT_FALSE(b.Button()->icon().isNull());
  b.SetImage(1);  // by index
  EXPECT_FALSE(b.Button()->icon().isNull());
}

// The compose window's format buttons.
TEST(ToolbarStyles, CheckButtonsToggleAndGroupButtonsExcludeEachOther) {
  Host host;
  Toolbar bar{host};
  auto& bold = bar.Buttons().Add(0, "Bold", "", tbrCheck);
  bar.Buttons().Add(0, "", "", tbrSeparator);
  auto& left = bar.Buttons().Add(0, "Left", "", tbrButtonGroup);
  auto& center = bar.Buttons().Add(0, "Center", "", tbrButtonGroup);
  auto& right = bar.Buttons().Add(0, "Right", "", tbrButtonGroup);
  std::vector<std::pair<std::string, int>> seen;
  // Value() is read inside the handler, so the new state must already be in place when ButtonClick
  // is raised.
  bar.ButtonClick = [&](ToolbarButton& b) { seen.emplace_back(b.Key(), b.Value()); };

  QTest::mouseClick(bold.Button(), Qt::LeftButton);
  // A second click releases a check button. A group button behaves differently: clicking Right
  // again leaves it pressed but still raises ButtonClick.
  QTest::mouseClick(bold.Button(), Qt::LeftButton);
  QTest::mouseClick(center.Button(), Qt::LeftButton);
  QTest::mouseClick(right.Button(), Qt::LeftButton);
  QTest::mouseClick(right.Button(), Qt::LeftButton);  // stays down
  EXPECT_EQ(seen, (std::vector<std::pair<std::string, int>>{
                      {"Bold", tbrPressed}, {"Bold", tbrUnpressed}, {"Center", tbrPressed}, {"Right", tbrPressed}, {"Right", tbrPressed}}));
  EXPECT_EQ(center.Value(), tbrUnpressed);
  EXPECT_EQ(left.Value(), tbrUnpressed);

  // Set in code: no event, and the group still has one button down.
  seen.clear();
  // Pressing Left releases Right. The Qt buttons are checked along with Value(), since the two
  // could drift apart.
  left.SetValue(tbrPressed);
  EXPECT_EQ(right.Value(), tbrUnpressed);
  EXPECT_TRUE(left.Button()->isChecked());
  EXPECT_FALSE(right.Button()->isChecked());
  bold.SetValue(tbrPressed);
  EXPECT_TRUE(bold.Button()->isChecked());
  EXPECT_TRUE(seen.empty());
}

TEST(ToolbarDropDown, EntriesByKeyAndButtonMenuClick) {
  Host host;
  Toolbar bar{host};
  auto& send = bar.Buttons().Add(0, "Send Mail", "", tbrDropdown);
  std::vector<std::string> clicks;
  std::string menuKey, menuText, parentKey;
  bar.ButtonClick = [&](ToolbarButton& b) { clicks.push_back(b.Key()); };
  // The handler receives the entry alone and finds the button it belongs to through Parent().
  bar.ButtonMenuClick = [&](ButtonMenu& m) {
    menuKey = m.Key();
    menuText = m.Text();
    parentKey = m.Parent().Key();
  };
  // Rebuilt on every activation: cleared, then one entry per nickname.
  for (int round = 0; round < 3; ++round) {
    // Clear has to empty the list on every round: three rounds of two entries must leave 2, not 6.
    send.ButtonMenus().Clear();
    send.ButtonMenus().Add(1, "TB1", "bob");
    send.ButtonMenus().Add(2, "TB2", "alice");
  }
  EXPECT_EQ(send.ButtonMenus().Count(), 2);
  EXPECT_EQ(send.ButtonMenus()("TB2").Index(), 2);

  QToolButton* button = send.Button();
  ASSERT_NE(button->menu(), nullptr);
  // This mode splits the button into a main part and an arrow that opens the menu, so the main
  // part can still be clicked by itself.
  EXPECT_EQ(button->popupMode(), QToolButton::MenuButtonPopup);
  QList<QAction*> entries = button->menu()->actions();
  ASSERT_EQ(entries.size(), 2);
  // Qt's list starts at zero, so entries[1] is the entry whose Index() is 2.
  EXPECT_EQ(entries[1]->text(), QString("alice"));
  // Activates the entry directly, without opening the popup.
  entries[1]->trigger();
  EXPECT_EQ(menuKey, "TB2");
  EXPECT_EQ(menuText, "alice");
  EXPECT_EQ(parentKey, "Send Mail");

  // The button's own part is an ordinary click.
  send.Button()->click();
  // One record, from the button itself: choosing the menu entry must not raise ButtonClick too.
  EXPECT_EQ(clicks, std::vector<std::string>{"Send Mail"});
}

// The compose window's Spell button: a push button with a drop-down menu of four entries.
TEST(ToolbarDropDown, StyleChangesKeepThePosition) {
  Host host;
  Toolbar bar{host};
  bar.Buttons().Add(0, "AB");
  auto& spell = bar.Buttons().Add(0, "Spell");
  bar.Buttons().Add(0, "End");
  // The spell reference stays usable through every style change, but its Qt widget does not, so
  // Button() is asked again after each SetStyle instead of being kept.
  spell.SetStyle(tbrDropdown);
  spell.ButtonMenus().Add(0, "Add", "Add Selected Word");
  EXPECT_EQ(spell.Index(), 2);
  ASSERT_NE(spell.Button(), nullptr);
  EXPECT_NE(spell.Button()->menu(), nullptr);
  spell.SetStyle(tbrSeparator);
  EXPECT_EQ(spell.Button(), nullptr);
  // Even without a widget Spell holds position 2, so "End" stays at 3.
  EXPECT_EQ(bar.Buttons()(3).Key(), "End");
  spell.SetStyle(tbrDefault);
  ASSERT_NE(spell.Button(), nullptr);
  // The menu does not come back with the new widget, although an entry was added while the style
  // was tbrDropdown.
  EXPECT_EQ(spell.Button()->menu(), nullptr);
}

}  // namespace
