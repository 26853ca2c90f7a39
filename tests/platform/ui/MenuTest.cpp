// Menus: captions, checks, states, shortcuts, separators, title-open Click, menu arrays with
// gaps, popups from hidden or disabled titles.
#include <gtest/gtest.h>

#include <QAction>
#include <QMenu>
#include <QLineEdit>
#include <QMenuBar>
#include <QApplication>
#include <QTest>
#include <QTimer>

#include "UiTestSupport.h"
#include "platform/ui/UI.h"

using namespace platform::ui;

namespace {

// Fields are built in declaration order, so each parent menu must stand above its items. The same
// order fixes where items appear in a menu and where titles appear in MenuTitles(), so inserting
// or moving a field changes the lists and positions the tests expect.
class MenuForm : public Form {
 public:
  Menu mnuFile{*this, "&File"};
  Menu mnuSave{mnuFile, "&Save Settings", "Ctrl+T"};
  Menu mnuSep{mnuFile, "-"};
  Menu mnuQuit{mnuFile, "&Quit", "Ctrl+F4"};
  Menu mnuPlug{*this, "&Plugins"};
  Menu mnuPSetup{mnuPlug, "&Setup Plugins"};
  // The array starts with its item 0, the separator, and sits before mnuAfter so the tests can see
  // that loaded items go in at the array's place and not at the end of the menu.
  MenuArray mnuPSep{mnuPlug, "-"};
  Menu mnuAfter{mnuPlug, "After"};
  Menu in{*this, ""};
  Menu mnuMsgRght{in, "Message Options"};
  Menu mnuRgtOpen{mnuMsgRght, "&Open"};
  TextBox txt{*this};
};

// Lists a menu's entries in display order. A separator reads as "-" whatever text its action
// carries, and "&" mnemonics are kept, so expected lists must include them. Hidden items are
// listed too.
std::vector<std::string> Texts(QMenu* m) {
  std::vector<std::string> out;
  for (QAction* a : m->actions()) out.push_back(a->isSeparator() ? "-" : a->text().toStdString());
  return out;
}

}  // namespace

TEST(Menu, CaptionsChecksAndStates) {
  MenuForm f;
  EXPECT_EQ(f.mnuSave.Caption(), "&Save Settings");
  EXPECT_EQ(f.mnuSave.Action()->text(), "&Save Settings");
  EXPECT_TRUE(f.mnuSep.IsSeparator());
  EXPECT_TRUE(f.mnuSep.Action()->isSeparator());
  f.mnuSave.SetChecked(true);
  EXPECT_TRUE(f.mnuSave.Checked());
  f.mnuSave.SetEnabled(false);
  EXPECT_FALSE(f.mnuSave.Enabled());
  f.mnuSave.SetVisible(false);
  EXPECT_FALSE(f.mnuSave.Visible());
  EXPECT_EQ(f.mnuSave.Action()->shortcut(), QKeySequence("Ctrl+T"));
  // Any caption other than "-" turns a separator into an ordinary item.
  f.mnuSep.SetCaption("Now an item");
  EXPECT_FALSE(f.mnuSep.Action()->isSeparator());
  // mnuSave is still listed although it was hidden above, because hiding leaves its action in the
  // menu.
  EXPECT_EQ(Texts(f.mnuFile.QtMenu()), (std::vector<std::string>{"&Save Settings", "Now an item", "&Quit"}));
}

// The check belongs to the program: Click runs, but the state stays as SetChecked left it, from
// either starting value. The third choice is made while the item is disabled and must not count,
// hence two clicks.
TEST(Menu, ChoosingAnItemNeverTogglesItsCheck) {
  MenuForm f;
  int clicks = 0;
  f.mnuSave.Click = [&] { ++clicks; };
  f.mnuSave.SetChecked(true);
  ChooseMenuItem(f.mnuSave);
  EXPECT_TRUE(f.mnuSave.Checked());
  f.mnuSave.SetChecked(false);
  ChooseMenuItem(f.mnuSave);
  EXPECT_FALSE(f.mnuSave.Checked());
  f.mnuSave.SetEnabled(false);
  ChooseMenuItem(f.mnuSave);
  EXPECT_EQ(clicks, 2);
}

TEST(Menu, OpeningATitleRaisesItsClickFirst) {
  MenuForm f;
  std::vector<std::string> log;
  f.mnuFile.Click = [&] {
    log.push_back("title");
    f.mnuSave.SetCaption("Rebuilt");
  };
  ASSERT_TRUE(orvane::test::ShowAndActivate(f));
  QMenu* m = f.mnuFile.QtMenu();
  // Emitting the signal runs the title's Click at once without opening a real popup, which would
  // wait for input. The handler must finish before the menu is drawn, so items it rebuilds show
  // their new captions.
  emit m->aboutToShow();
  EXPECT_EQ(log, (std::vector<std::string>{"title"}));
  EXPECT_EQ(f.mnuSave.Action()->text(), "Rebuilt");
}

TEST(Menu, ShortcutsRunTheItem) {
  MenuForm f;
  int quits = 0;
  f.mnuQuit.Click = [&] { ++quits; };
  // Qt matches a window's shortcuts only while that window is active, so showing the form is not
  // enough here.
  ASSERT_TRUE(orvane::test::ShowAndActivate(f));
  f.txt.SetFocus();
  QTest::keyClick(f.txt.Widget(), Qt::Key_F4, Qt::ControlModifier);
  EXPECT_EQ(quits, 1);
}

TEST(MenuArray, LoadsAndUnloadsWithGapsInIndexOrder) {
  MenuForm f;
  std::vector<int> clicks;
  f.mnuPSep.Click = [&](int i) { clicks.push_back(i); };
  // Index 3 is loaded before 1 and index 2 is skipped, so the list below proves that items are
  // placed by index, not by load order. With 0, 1 and 3 present, UBound and Count both come to 3.
  f.mnuPSep.Load(3).SetCaption("Plug 2");
  f.mnuPSep.Load(1).SetCaption("Plug 0");
  EXPECT_EQ(Texts(f.mnuPlug.QtMenu()), (std::vector<std::string>{"&Setup Plugins", "-", "Plug 0", "Plug 2", "After"}));
  EXPECT_TRUE(f.mnuPSep.Exists(3));
  EXPECT_FALSE(f.mnuPSep.Exists(2));
  EXPECT_EQ(f.mnuPSep.UBound(), 3);
  EXPECT_EQ(f.mnuPSep.Count(), 3);
  EXPECT_EQ(f.mnuPSep(3).Index, 3);
  ChooseMenuItem(f.mnuPSep[3]);
  ChooseMenuItem(f.mnuPSep[1]);
  EXPECT_EQ(clicks, (std::vector<int>{3, 1}));
  // Unload all but item 0, as a rebuild does, then build again.
  for (int i : f.mnuPSep.Indexes())
    if (i != 0) f.mnuPSep.Unload(i);
  f.mnuPSep.Unload(0);  // the design-time item stays
  EXPECT_EQ(Texts(f.mnuPlug.QtMenu()), (std::vector<std::string>{"&Setup Plugins", "-", "After"}));
  // An index never used before fits in after the rebuild, directly behind item 0.
  f.mnuPSep.Load(2).SetCaption("Again");
  EXPECT_EQ(Texts(f.mnuPlug.QtMenu()), (std::vector<std::string>{"&Setup Plugins", "-", "Again", "After"}));
}

TEST(Menu, PopupOfAHiddenDisabledTitleShowsItsItemsAtThePosition) {
  MenuForm f;
  f.in.SetVisible(false);
  f.in.SetEnabled(false);
  f.Move(1500, 1500, 6000, 4500);
  f.Show();
  int opens = 0;
  f.mnuRgtOpen.Click = [&] { ++opens; };
  std::vector<QPoint> at;
  // The executor replaces the real popup, so the test doesn't block. It captures locals by
  // reference and must be cleared before they go; that is done ahead of the ASSERT, which leaves
  // the test early on failure.
  SetPopupExecutor([&](Menu& m, int x, int y) {
    at.emplace_back(x, y);
    EXPECT_EQ(&m, &f.mnuMsgRght);
    ChooseMenuItem(f.mnuRgtOpen);
  });
  f.PopupMenu(f.mnuMsgRght, vbPopupMenuLeftButton, 300, 150);
  f.mnuMsgRght.PopupAtScreenPixels(10, 20);
  SetPopupExecutor(nullptr);
  ASSERT_EQ(at.size(), 2u);
  // PopupMenu takes twips relative to the form: at 15 twips to a pixel, (300, 150) becomes (20,
  // 10), which is then mapped to the screen. PopupAtScreenPixels passes its position through
  // unchanged.
  EXPECT_EQ(at[0], f.ContainerWidget()->mapToGlobal(QPoint(20, 10)));
  EXPECT_EQ(at[1], QPoint(10, 20));
  EXPECT_EQ(opens, 2);
}

TEST(Menu, TheRealPopupRunsForADisabledTitle) {
  MenuForm f;
  f.in.SetEnabled(false);
  f.Show();
  int opens = 0;
  f.mnuRgtOpen.Click = [&] { ++opens; };
  QMenu* m = f.mnuMsgRght.QtMenu();
  // The timers are set before the popup opens because the call below returns only once the popup
  // closes; they fire in its event loop.
  QTimer::singleShot(50, [&] {
    QMenu* popup = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    if (popup) f.mnuRgtOpen.Action()->trigger(), popup->close();
  });
  QObject guard;  // a later test's popup is not this one's to close
  // If the first timer misses the popup, this closes it after two seconds, so the test fails on
  // the click count instead of hanging.
  QTimer::singleShot(2000, &guard, [] {
    if (QApplication::activePopupWidget()) QApplication::activePopupWidget()->close();
  });
  f.mnuMsgRght.PopupAtScreenPixels(100, 100);
  EXPECT_EQ(opens, 1);
  EXPECT_TRUE(m != nullptr);
}

TEST(Menu, AMenuOfItsOwnServesADropDown) {
  // A menu without a form or parent menu works as a root. It is declared before its items, so it
  // is destroyed after them.
  Menu dropDown;
  Menu add{dropDown, "Add Selected Word"};
  Menu check{dropDown, "Check Spelling"};
  EXPECT_EQ(Texts(dropDown.QtMenu()), (std::vector<std::string>{"Add Selected Word", "Check Spelling"}));
  int n = 0;
  check.Click = [&] { ++n; };
  ChooseMenuItem(check);
  EXPECT_EQ(n, 1);
  EXPECT_EQ(dropDown.Items().size(), 2u);
}

TEST(Menu, TheTitlesOfAFormAreFoundByPosition) {
  MenuForm f;
  auto titles = f.MenuTitles();
  ASSERT_EQ(titles.size(), 3u);
  EXPECT_EQ(titles[1], &f.mnuPlug);
  std::vector<std::pair<int, int>> at;
  SetPopupExecutor([&](Menu& m, int x, int y) {
    EXPECT_EQ(&m, &f.mnuPlug);
    at.emplace_back(x, y);
  });
  // Popped up while the window is hidden, as from the tray.
  TrackPopupMenu(*f.MenuTitles()[1], (Screen.Width() - 1300) / Screen.TwipsPerPixelX(), 30);
  SetPopupExecutor(nullptr);
  ASSERT_EQ(at.size(), 1u);
  // With a screen 1920 pixels wide, Width() is 28800 twips, and (28800 - 1300) / 15 gives pixel
  // 1833.
  EXPECT_EQ(at[0].first, (Screen.Width() - 1300) / 15);
}

TEST(Menu, MenuShortcutsComeBeforeATextBoxsCtrlKeysButNotItsEditingKeys) {
  class Compose : public Form {
   public:
    Menu mnuMessage{*this, "&Message"};
    Menu mnuAttach{mnuMessage, "&Attach File", "Ctrl+A"};
    Menu mnuDelete{mnuMessage, "&Delete Selected", "Del"};
    TextBox txtSubject{*this};
  } f;
  int attach = 0, del = 0;
  f.mnuAttach.Click = [&] { ++attach; };
  f.mnuDelete.Click = [&] { ++del; };
  ASSERT_TRUE(orvane::test::ShowAndActivate(f));
  f.txtSubject.SetText("abc");
  f.txtSubject.SetFocus();
  QTRY_VERIFY_WITH_TIMEOUT(f.txtSubject.HasFocus(), 3000);
  QTest::keyClick(f.txtSubject.Widget(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(attach, 1);
  EXPECT_EQ(f.txtSubject.SelLength(), 0);  // not select-all
  // With the caret at the start, Delete removes "a" and leaves "bc"; the menu's Del shortcut must
  // not take the key.
  f.txtSubject.SetSelStart(0);
  QTest::keyClick(f.txtSubject.Widget(), Qt::Key_Delete);
  EXPECT_EQ(del, 0);
  EXPECT_EQ(f.txtSubject.Text(), "bc");
  f.mnuAttach.SetEnabled(false);
  QTest::keyClick(f.txtSubject.Widget(), Qt::Key_A, Qt::ControlModifier);
  EXPECT_EQ(attach, 1);
  EXPECT_EQ(f.txtSubject.SelLength(), 2);  // a disabled item leaves the key to the box
}
