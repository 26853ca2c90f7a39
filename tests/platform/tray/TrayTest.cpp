/*
 * Exercises the tray icon's remembered state, the mouse messages made from its activations, and
 * the flashing of windows, on a desktop that offers no tray. The icon tests feed activations in by
 * hand through HandleActivation and collect what reaches the MouseMessage callback. The flashing
 * tests replace the process-wide alerter with a recorder, apart from the last one, which runs the
 * real one.
 */
#include <QPixmap>
#include <QWidget>
#include <gtest/gtest.h>

#include "platform/tray/FlashWindow.h"
#include "platform/tray/TrayIcon.h"

using namespace platform::tray;

namespace {

QIcon Picture(Qt::GlobalColor colour) {
  QPixmap pixmap(16, 16);
  pixmap.fill(colour);
  return QIcon(pixmap);
}

// Add reports success although no tray is there to show the icon: the result speaks of the
// object's own state.
TEST(TrayIcon, KeepsItsStateWithOrWithoutADesktopTray) {
  TrayIcon tray;
  EXPECT_FALSE(tray.IsAdded());
  EXPECT_TRUE(tray.Add(Picture(Qt::red), "Orvane Mail 1.0"));
  EXPECT_TRUE(tray.IsAdded());
  EXPECT_EQ(tray.Tip(), "Orvane Mail 1.0");
  EXPECT_TRUE(tray.ModifyTip("You have 1 unread message."));
  EXPECT_EQ(tray.Tip(), "You have 1 unread message.");
  QIcon blue = Picture(Qt::blue);
  EXPECT_TRUE(tray.ModifyIcon(blue));
  // Copies of a QIcon share their cache key, so equal keys mean the very same icon was kept.
  EXPECT_EQ(tray.Icon().cacheKey(), blue.cacheKey());
  EXPECT_TRUE(tray.Remove());
  EXPECT_FALSE(tray.IsAdded());
  EXPECT_FALSE(tray.Remove());  // the second remove changes nothing
}

// A false result means the icon was not added at that moment, not that the value was lost. The
// second Add also returns false, yet its tip replaces "first".
TEST(TrayIcon, ChangesBeforeAddOrAfterRemoveAreKeptForTheNextAdd) {
  TrayIcon tray;
  EXPECT_FALSE(tray.ModifyTip("early"));
  EXPECT_FALSE(tray.ModifyIcon(Picture(Qt::green)));
  EXPECT_EQ(tray.Tip(), "early");
  EXPECT_TRUE(tray.Add(Picture(Qt::red), "first"));
  EXPECT_FALSE(tray.Add(Picture(Qt::red), "second"));  // already there
  EXPECT_EQ(tray.Tip(), "second");
  tray.Remove();
  EXPECT_FALSE(tray.ModifyTip("while gone"));
  EXPECT_EQ(tray.Tip(), "while gone");
  EXPECT_TRUE(tray.Add(QIcon(), "no picture"));  // no picture: nothing to show, no failure
}

TEST(TrayIcon, TipsAreCutTo63Bytes) {
  struct Case {
    std::string tip, shown;
  } cases[] = {
      {std::string(63, 'a'), std::string(63, 'a')},
      {std::string(64, 'a'), std::string(63, 'a')},
      {std::string(200, 'b'), std::string(63, 'b')},
      {"", ""},
      // A two-byte character at bytes 63-64 would be cut in two: it goes whole.
      {std::string(62, 'a') + "\xc3\xa9" + "z", std::string(62, 'a')},
      {std::string(61, 'a') + "\xc3\xa9" + "z", std::string(61, 'a') + "\xc3\xa9"},
      // Bytes that are not UTF-8 are cut by count.
      {std::string(62, 'a') + "\xe9\xe9", std::string(62, 'a') + "\xe9"},
  };
  // Both ways of setting a tip are tried, since each has to apply the same cut.
  for (const Case& c : cases) {
    TrayIcon tray;
    tray.Add(Picture(Qt::red), c.tip);
    EXPECT_EQ(tray.Tip(), c.shown) << c.tip;
    tray.ModifyTip(c.tip);
    EXPECT_EQ(tray.Tip(), c.shown) << c.tip;
  }
}

// An activation turns into a pair of messages, both carrying the same shift value. Shift counts 1,
// Control 2 and Alt 4, so Shift with Control gives 3. An unknown reason sends nothing.
TEST(TrayIcon, ActivationsBecomeMouseMessagesWithTheShiftState) {
  struct Case {
    QSystemTrayIcon::ActivationReason reason;
    Qt::KeyboardModifiers modifiers;
    std::vector<std::pair<int, int>> messages;
  } cases[] = {
      {QSystemTrayIcon::Trigger, Qt::NoModifier, {{0x0201, 0}, {0x0202, 0}}},
      {QSystemTrayIcon::Trigger, Qt::ShiftModifier, {{0x0201, 1}, {0x0202, 1}}},
      {QSystemTrayIcon::DoubleClick, Qt::NoModifier, {{0x0203, 0}, {0x0202, 0}}},
      {QSystemTrayIcon::Context, Qt::NoModifier, {{0x0204, 0}, {0x0205, 0}}},
      {QSystemTrayIcon::Context, Qt::ShiftModifier | Qt::ControlModifier, {{0x0204, 3}, {0x0205, 3}}},
      {QSystemTrayIcon::MiddleClick, Qt::AltModifier, {{0x0207, 4}, {0x0208, 4}}},
      {QSystemTrayIcon::Unknown, Qt::NoModifier, {}},
  };
  for (const Case& c : cases) {
    TrayIcon tray;
    std::vector<std::pair<int, int>> got;
    tray.MouseMessage = [&](int message, int shift) { got.emplace_back(message, shift); };
    tray.Add(Picture(Qt::red), "tip");
    tray.HandleActivation(c.reason, c.modifiers);
    EXPECT_EQ(got, c.messages) << c.reason;
  }
}

TEST(TrayIcon, NoMessagesOnceRemoved) {
  TrayIcon tray;
  int calls = 0;
  tray.MouseMessage = [&](int, int) { ++calls; };
  tray.Add(Picture(Qt::red), "tip");
  tray.Remove();
  tray.HandleActivation(QSystemTrayIcon::Trigger, Qt::NoModifier);
  EXPECT_EQ(calls, 0);
}

// The handler removes the icon during the first message, and the second of the pair still arrives.
// Removal therefore holds back later activations, not the one being delivered, and the repeated
// Remove does no harm.
TEST(TrayIcon, AHandlerMayRemoveTheIcon) {
  TrayIcon tray;
  std::vector<int> got;
  tray.MouseMessage = [&](int message, int) {
    got.push_back(message);
    tray.Remove();
  };
  tray.Add(Picture(Qt::red), "tip");
  tray.HandleActivation(QSystemTrayIcon::Context, Qt::NoModifier);
  EXPECT_EQ(got, (std::vector<int>{0x0204, 0x0205}));
  EXPECT_FALSE(tray.IsAdded());
}


// The setter returns the override that was in force before, with nullopt for none. Ending on
// nullopt matters because the override is static and would carry over into later tests.
TEST(TrayIcon, TheOffscreenDesktopHasNoTrayUnlessATestSaysSo) {
  EXPECT_FALSE(TrayIcon::TrayAvailable());
  EXPECT_EQ(TrayIcon::SetTrayAvailableForTesting(true), std::nullopt);
  EXPECT_TRUE(TrayIcon::TrayAvailable());
  EXPECT_EQ(TrayIcon::SetTrayAvailableForTesting(false), std::optional<bool>(true));
  EXPECT_FALSE(TrayIcon::TrayAvailable());
  EXPECT_EQ(TrayIcon::SetTrayAvailableForTesting(std::nullopt), std::optional<bool>(false));
  EXPECT_FALSE(TrayIcon::TrayAvailable());  // the desktop's own answer again
}
// The installed lambda holds this object's address, so the destructor must put the earlier alerter
// back before the record goes away.
struct RecordingAlerter {
  RecordingAlerter() {
    previous = SetAlerter([this](QWidget* w, int ms) { calls.emplace_back(w, ms); });
  }
  ~RecordingAlerter() { SetAlerter(previous); }
  std::vector<std::pair<QWidget*, int>> calls;
  Alerter previous;
};

TEST(FlashWindow, InvertRaisesTheUrgencyHintOfTheTopWindowAndClearStopsIt) {
  RecordingAlerter alerter;
  QWidget window;
  QWidget* child = new QWidget(&window);
  // The result tells whether the window was flashing before the call, hence false first and true
  // next. The child stands for its top window, which is where the state is kept.
  EXPECT_FALSE(FlashWindow(child, true));
  EXPECT_TRUE(IsFlashing(&window));
  EXPECT_TRUE(FlashWindow(&window, true));
  ASSERT_EQ(alerter.calls.size(), 2u);
  EXPECT_EQ(alerter.calls[0].first, &window);
  EXPECT_EQ(alerter.calls[0].second, kFlashMilliseconds);
  EXPECT_TRUE(FlashWindow(&window, false));
  EXPECT_FALSE(IsFlashing(&window));
  EXPECT_FALSE(FlashWindow(&window, false));
  EXPECT_EQ(alerter.calls.size(), 2u);  // clearing raises nothing
}

TEST(FlashWindow, NoWindowIsHarmless) {
  RecordingAlerter alerter;
  EXPECT_FALSE(FlashWindow(nullptr, true));
  EXPECT_FALSE(IsFlashing(nullptr));
  EXPECT_TRUE(alerter.calls.empty());
}

// No result is compared: the test passes if the real alerter copes with a shown window and with
// one that was never shown.
TEST(FlashWindow, RealAlertOnTheOffscreenDesktop) {
  QWidget window;
  window.show();
  FlashWindow(&window, true);
  FlashWindow(&window, false);
  QWidget hidden;
  FlashWindow(&hidden, true);
  SUCCEED();
}

}  // namespace
