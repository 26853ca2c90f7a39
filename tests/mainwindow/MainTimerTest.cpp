// The main timer, the tray icon's callback, the command-line mailto: URLs and Quit.
#include <gtest/gtest.h>

#include <chrono>

#include <QMainWindow>

#include "composer/frmSend.h"
#include "core/Tray.h"
#include "mainwindow/MainWindowFixture.h"
#include "platform/tray/FlashWindow.h"
#include "platform/tray/TrayIcon.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Units.h"
#include "support/net/ScriptedServer.h"

using orvane::test::MainWindowTest;
namespace ui = platform::ui;
using namespace std::chrono_literals;

namespace {

// The pointers belong to the loaded-form list, not to the caller. They come in the list's order,
// and the tests below read element 0 as the window opened first.
std::vector<frmSend*> ComposeWindows() {
  std::vector<frmSend*> out;
  for (ui::Form* f : ui::Form::LoadedForms())
    if (auto* s = dynamic_cast<frmSend*>(f)) out.push_back(s);
  return out;
}

}  // namespace

class MainTimerTest : public MainWindowTest {
 protected:
  // A main window after start-up: accounts loaded, the default one selected.
  frmMain& Started(const std::vector<std::string>& accounts = {"Outbox", "Work"}, int selected = 1) {
    // The accounts and the default selection are stored before the window is created, because
    // start-up reads them. The value of `Def` is the list position: 0 is the Outbox and 1 is the
    // first real account.
    StoreAccounts(accounts);
    Store("Def", std::to_string(selected));
    frmMain& f = Main();
    InitMainWindow();
    return f;
  }
  // Runs ticks one second apart until the check starts or `limit` ticks have passed; returns
  // the ticks it took, or -1.
  int TicksUntilCheck(frmMain& f, int limit) {
    // The baseline is taken anew on each call, so calls noted earlier in a test don't count. A
    // second call in a row therefore measures the distance from the previous check.
    int before = StandInCallCount("cmdCheckMail_Click");
    for (int i = 1; i <= limit; ++i) {
      // The clock moves before the tick, so the handler sees the new time. Tick by itself leaves
      // the clock alone, which matters for code that measures elapsed milliseconds.
      clock->Advance(1000ms);
      Tick(f);
      if (StandInCallCount("cmdCheckMail_Click") > before) return i;
    }
    return -1;
  }
};

TEST_F(MainTimerTest, StartupTasksRunOnTheFirstTickAfterInitialisation) {
  frmMain& f = Started();
  // InitMainWindow has already moved the counter to 1, so the next tick brings it to 2. The tick
  // arithmetic in the tests below starts from that value.
  ASSERT_EQ(TickCounter, 1);
  Tick(f);
  EXPECT_TRUE(StartupDone);
  EXPECT_EQ(f.Timer1.Interval(), 1000);
  EXPECT_EQ(StandInCallCount("mnuGetQuote_Click"), 1);  // "Get Quote on Startup" is checked
  // Another 200 ticks cover more than three counted minutes. They show that the start-up work is
  // tied to StartupDone and doesn't come back when the counter starts a new round.
  Tick(f, 200);
  EXPECT_EQ(StandInCallCount("mnuGetQuote_Click"), 1);
}

TEST_F(MainTimerTest, NoQuoteAtStartupWhenTheItemIsUnchecked) {
  // The setting must be stored before Started, because the first tick after it already decides
  // about the quote. StartupDone is still set, so skipping the quote doesn't leave the start-up
  // work pending.
  Store("AutoQuote", "0");
  frmMain& f = Started();
  Tick(f);
  EXPECT_TRUE(StartupDone);
  EXPECT_EQ(StandInCallCount("mnuGetQuote_Click"), 0);
}

// Main creates the window but InitMainWindow is not called, so the start-up work has to wait. The
// interval stays at 50 here, while a finished start-up leaves it at 1000.
TEST_F(MainTimerTest, ATickBeforeInitialisationOnlyMovesTheCounter) {
  StoreAccounts({"Outbox", "Work"});
  frmMain& f = Main();
  ASSERT_EQ(TickCounter, 0);
  Tick(f);
  EXPECT_EQ(TickCounter, 1);
  EXPECT_FALSE(StartupDone);
  EXPECT_EQ(f.Timer1.Interval(), 50);
}

TEST_F(MainTimerTest, AutomaticCheckAtTheSelectedAccountsInterval) {
  frmMain& f = Started();
  Tick(f);  // start-up tasks
  f.HScroll1.SetValue(5);
  EXPECT_EQ(f.Label3.Caption(), "5 minutes");
  // The counter stands at 2: the first minute ends 58 ticks later, then every 59.
  EXPECT_EQ(TicksUntilCheck(f, 400), 58 + 4 * 59);
  EXPECT_EQ(f.IdleMinutes, 0);
  // The next check is counted from that one.
  EXPECT_EQ(TicksUntilCheck(f, 400), 5 * 59);
}

// The run of 18000 ticks is about 305 counted minutes, so it goes past the point where the count
// stops at 255. Zero must mean disabled there too, not an interval that has long been reached.
TEST_F(MainTimerTest, IntervalZeroNeverChecks) {
  frmMain& f = Started();
  f.HScroll1.SetValue(0);
  EXPECT_EQ(TicksUntilCheck(f, 60 * 300), -1);
  EXPECT_EQ(f.Label3.Caption(), "Disabled");
}

TEST_F(MainTimerTest, NoCheckWhileTheOutboxIsSelectedAndTheAccountIsCheckedAtTheNextMinute) {
  frmMain& f = Started({"Outbox", "Work"}, 0);
  Tick(f);
  f.HScroll1.SetValue(2);
  // 58 + 59 ticks make two counted minutes, equal to the interval. The count goes on while the
  // Outbox is selected, and what is held back is the check alone.
  Tick(f, 58 + 59);
  EXPECT_EQ(f.IdleMinutes, 2);
  EXPECT_EQ(StandInCallCount("cmdCheckMail_Click"), 0);
  Tick(f, 59);
  EXPECT_EQ(f.IdleMinutes, 3);
  // Selecting the account (whose interval is 2 as well): the count has passed it, so the check
  // comes at the next counted minute.
  Store("I1", "2");
  f.List1.SetListIndex(1);
  ASSERT_EQ(f.HScroll1.Value(), 2);
  // The count is 3 and the interval 2, so a comparison for equality would miss it. The check has
  // to fire whenever the count has reached or passed the interval.
  EXPECT_EQ(TicksUntilCheck(f, 300 * 59), 59);
  EXPECT_EQ(f.IdleMinutes, 0);
}

TEST_F(MainTimerTest, TheCountStopsAtItsTopSoALongOutboxStayNeverPutsTheCheckOff) {
  frmMain& f = Started({"Outbox", "Work"}, 0);
  Tick(f);
  f.HScroll1.SetValue(60);
  // This makes 301 counted minutes. A byte that wrapped at 256 would show 45 here, and with an
  // interval of 60 the check would then be 15 minutes away instead of one.
  Tick(f, 58 + 59 * 300);
  EXPECT_EQ(f.IdleMinutes, 255);
  EXPECT_EQ(StandInCallCount("cmdCheckMail_Click"), 0);
  Store("I1", "60");
  f.List1.SetListIndex(1);
  EXPECT_EQ(TicksUntilCheck(f, 300 * 59), 59);
}

// The interval lowered below the minutes already counted: the check comes at the next minute.
TEST_F(MainTimerTest, ALoweredIntervalChecksAtTheNextMinute) {
  frmMain& f = Started();
  Tick(f);  // start-up tasks; the counter stands at 2
  f.HScroll1.SetValue(10);
  // 58 ticks and four times 59 bring the count to 5, still below the interval of 10. Lowering the
  // interval to 3 afterwards keeps those 5 minutes, which is why one more minute is enough.
  Tick(f, 58 + 4 * 59);
  ASSERT_EQ(f.IdleMinutes, 5);
  EXPECT_EQ(StandInCallCount("cmdCheckMail_Click"), 0);
  f.HScroll1.SetValue(3);
  EXPECT_EQ(TicksUntilCheck(f, 300 * 59), 59);
  EXPECT_EQ(f.IdleMinutes, 0);
  // From then on at the new interval.
  EXPECT_EQ(TicksUntilCheck(f, 300 * 59), 3 * 59);
}

TEST_F(MainTimerTest, NoCheckWhileATransferRuns) {
  frmMain& f = Started();
  Tick(f);
  f.HScroll1.SetValue(1);
  // The exchange is marked as running without a server, which is all the timer needs to see. At an
  // interval of 1 the check would be due after 58 ticks, and the running exchange holds it back.
  f.Transfer.BeginExchange();
  Tick(f, 58);
  EXPECT_EQ(f.IdleMinutes, 1);
  EXPECT_EQ(StandInCallCount("cmdCheckMail_Click"), 0);
  f.Transfer.ExchangeEnded();
  f.IdleMinutes = 0;  // the engine resets the count when the exchange ends
  Tick(f, 59);
  EXPECT_EQ(StandInCallCount("cmdCheckMail_Click"), 1);
}

// The ways in which the running check can end. Each one must leave the timer able to start the
// next check.
enum class CheckEnd { Cancelled, ServerRefused, Stalled };

class AutomaticCheckAfterAnEndTest : public MainTimerTest, public ::testing::WithParamInterface<CheckEnd> {};

// The automatic check starts a check that runs past the next interval (that check is skipped),
// then ends one way or another: the next automatic check comes one interval later.
TEST_P(AutomaticCheckAfterAnEndTest, TheNextAutomaticCheckComesAtTheInterval) {
  orvane::test::ScriptedServer server;
  // The refusal is queued ahead of the stall, so in that case the client gets an answer. In the
  // other two cases the server stays silent and the exchange hangs until the test ends it.
  if (GetParam() == CheckEnd::ServerRefused) server.Send("-ERR not now\r\n");
  server.Stall();
  frmMain& f = Started();
  Tick(f);  // start-up tasks; the counter stands at 2
  f.HScroll1.SetValue(2);
  // The account's server box takes host and port together, which points the check at the local
  // scripted server. The boxes are filled after the start-up tick and before the interval is
  // reached.
  f.Text2.SetText("127.0.0.1:" + std::to_string(server.Port()));
  f.txtUser.SetText("bob");
  f.txtPass.SetText("secret");
  // The ticks here stand for seconds of the timer; the socket's events wait for the loop.
  Tick(f, 58 + 59);
  ASSERT_EQ(StandInCallCount("cmdCheckMail_Click"), 1);
  ASSERT_TRUE(f.Transfer.ExchangeRunning());
  // The check reset the count to 0 when it started, so three further minutes give 3, one more than
  // the interval. If the count were kept after the end, the next check would come after 59 ticks.
  Tick(f, 3 * 59);
  EXPECT_EQ(StandInCallCount("cmdCheckMail_Click"), 1);  // due at 2 minutes, skipped: it runs
  EXPECT_EQ(f.IdleMinutes, 3);

  switch (GetParam()) {
    case CheckEnd::Cancelled:
      // The same command that starts a check cancels it while one is running. It adds a noted
      // call, which does no harm because TicksUntilCheck takes its own baseline.
      f.cmdCheckMail_Click();
      break;
    case CheckEnd::ServerRefused:
      // The answer must be scripted before the event loop runs, because the box with the server's
      // refusal appears while WaitUntil is processing the socket's events.
      prompter.ExpectMsgBox(platform::dialogs::vbOK);
      ASSERT_TRUE(orvane::test::WaitUntil([&] { return !f.Transfer.ExchangeRunning(); }));
      break;
    case CheckEnd::Stalled:
      // The connection has to exist before the clock jumps. The jump goes one second past the
      // stall limit, and CheckForStall is called directly so that the timer's counter doesn't move
      // and the tick count below stays exact.
      ASSERT_TRUE(orvane::test::WaitUntil([&] { return server.ConnectionCount() == 1; }));
      clock->Advance(std::chrono::milliseconds(TransferEngine::kStallMilliseconds + 1000));
      f.Transfer.CheckForStall();
      break;
  }
  ASSERT_FALSE(f.Transfer.ExchangeRunning());
  EXPECT_EQ(f.cmdCheckMail.Caption(), "&Check Mail");
  // All ticks so far ended on a full minute, so the interval of 2 takes exactly 118 ticks. Any
  // other number would mean the count was not reset, or that the ended exchange still blocked the
  // timer.
  EXPECT_EQ(TicksUntilCheck(f, 300 * 59), 2 * 59);
}

// The names become part of the test names, so a failure shows which ending broke. A new enumerator
// needs its own case here, because the default would name it Stalled as well.
INSTANTIATE_TEST_SUITE_P(Cases, AutomaticCheckAfterAnEndTest,
                         ::testing::Values(CheckEnd::Cancelled, CheckEnd::ServerRefused, CheckEnd::Stalled),
                         [](const ::testing::TestParamInfo<CheckEnd>& info) -> std::string {
                           switch (info.param) {
                             case CheckEnd::Cancelled: return "Cancelled";
                             case CheckEnd::ServerRefused: return "ServerRefused";
                             default: return "Stalled";
                           }
                         });

TEST_F(MainTimerTest, TrayIconBlinksBetweenUnreadAndNewMailAndFlashesTheWindow) {
  std::vector<bool> flashes;
  // The alerter is a program-wide hook that the fixture doesn't reset. The old one must be put
  // back at the end, since this lambda refers to a local variable of the test.
  auto oldAlerter = platform::tray::SetAlerter([&](QWidget*, int) { flashes.push_back(true); });
  Store("FOpt", "1");
  frmMain& f = Started();
  SetTrayIcon(9);
  // Each tick swaps the two icons, 9 to 12 and back to 9, and asks for one alert, which gives two
  // entries after two ticks. The start-up tick blinks like any other.
  Tick(f);
  EXPECT_EQ(TrayIconIndex, 12);
  Tick(f);
  EXPECT_EQ(TrayIconIndex, 9);
  EXPECT_EQ(flashes.size(), 2u);
  EXPECT_TRUE(platform::tray::IsFlashing(f.Window()));
  // Icon 13 ends the blinking: three ticks later it is unchanged, the window no longer flashes,
  // and the number of alerts is still two.
  SetTrayIcon(13);  // the mail was read
  Tick(f, 3);
  EXPECT_EQ(TrayIconIndex, 13);
  EXPECT_FALSE(platform::tray::IsFlashing(f.Window()));
  EXPECT_EQ(flashes.size(), 2u);
  platform::tray::SetAlerter(oldAlerter);
}

TEST_F(MainTimerTest, NoFlashingWithoutTheFlashOption) {
  int flashes = 0;
  auto oldAlerter = platform::tray::SetAlerter([&](QWidget*, int) { ++flashes; });
  frmMain& f = Started();
  // Without the option the icon is not swapped either. Four ticks are an even number, so the alert
  // count is what proves that nothing blinked in between.
  SetTrayIcon(12);
  Tick(f, 4);
  EXPECT_EQ(TrayIconIndex, 12);
  EXPECT_EQ(flashes, 0);
  platform::tray::SetAlerter(oldAlerter);
}

TEST_F(MainTimerTest, TwoMailtoUrlsOpenTwoComposeWindowsTheSecondFurtherDown) {
  Store("SPosL", "1000");
  Store("SPosT", "2000");
  // The two arguments differ in the case of the scheme, so the match must ignore case. The percent
  // escape in the subject is decoded, and the second URL has no subject and leaves that box empty.
  SetCommandLine({"mailto:ann@example.com?subject=Hello%20there&body=Hi,", "MAILTO:bob@example.org"});
  frmMain& f = Started();
  Tick(f);
  auto windows = ComposeWindows();
  ASSERT_EQ(windows.size(), 2u);
  EXPECT_EQ(windows[0]->txtTo.Text(), "ann@example.com");
  EXPECT_EQ(windows[0]->txtSubject.Text(), "Hello there");
  EXPECT_EQ(windows[1]->txtTo.Text(), "bob@example.org");
  EXPECT_EQ(windows[1]->txtSubject.Text(), "");
  for (frmSend* w : windows) {
    EXPECT_EQ(w->Tag, "1");
    EXPECT_EQ(w->Toolbar1.Buttons()(2).ToolTipText(), "&Send");
    EXPECT_TRUE(w->Visible());
  }
  EXPECT_EQ(windows[0]->Left(), 1000);
  // Each further window moves 320 twips right and down from the stored position: 1000 becomes 1320
  // and 2000 becomes 2320. The new position is stored, so a later window continues from there.
  EXPECT_EQ(windows[1]->Left(), 1320);
  EXPECT_EQ(windows[1]->Top(), 2320);
  EXPECT_EQ(Setting("SPosL"), "1320");
  EXPECT_EQ(Setting("SPosT"), "2320");
  EXPECT_EQ(f.SendAccount, 1);
}

TEST_F(MainTimerTest, ACommaInsideAUrlDoesNotSplitIt) {
  SetCommandLine({"mailto:ann@example.com?subject=one,two"});
  frmMain& f = Started();
  Tick(f);
  auto windows = ComposeWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->txtSubject.Text(), "one,two");
}

// A link's cc fills the Cc box; its bcc has no box to go to and goes into neither To nor Cc;
// control characters of the fields become blanks.
TEST_F(MainTimerTest, AMailLinkFillsCcAndKeepsControlCharactersOutOfTheFields) {
  // Each control character gives one blank and nothing is trimmed: the CR and LF after the subject
  // leave two blanks at its end, and the escape character after the cc address leaves one.
  SetCommandLine({"mailto:ann@example.com%00x?subject=Hi%00there%0D%0A&cc=bob@example.org%1B&bcc=eve@example.org&body=a%00b"});
  frmMain& f = Started();
  Tick(f);
  auto windows = ComposeWindows();
  ASSERT_EQ(windows.size(), 1u);
  EXPECT_EQ(windows[0]->txtTo.Text(), "ann@example.com x");
  EXPECT_EQ(windows[0]->txtCC.Text(), "bob@example.org ");
  EXPECT_EQ(windows[0]->txtSubject.Text(), "Hi there  ");
  for (const std::string& box : {windows[0]->txtTo.Text(), windows[0]->txtCC.Text()})
    EXPECT_EQ(box.find("eve@"), std::string::npos);
}

TEST_F(MainTimerTest, ACommandLineThatIsNoMailtoOpensNothing) {
  // A bare address without the scheme is not taken for a link, although it would be a valid
  // recipient.
  SetCommandLine({"ann@example.com"});
  frmMain& f = Started();
  Tick(f);
  EXPECT_TRUE(ComposeWindows().empty());
}

class TrayTest : public MainTimerTest {
 protected:
  // Sends a tray message the way the tray control does, as the X coordinate of a mouse move. The
  // code is multiplied by the twips per pixel because the handler divides it out again. The Shift
  // state comes from the fixture's query, not from the arguments, and is set on each call so that
  // an earlier one doesn't linger.
  void Message(frmMain& f, int code, bool withShift = false) {
    shift = withShift ? ui::vbShiftMask : 0;
    f.tr_MouseMove(0, 0, float(code * ui::TwipsPerPixelX()), 0);
  }
};

TEST_F(TrayTest, RightClickOpensTheActionsMenuNearTheCorner) {
  frmMain& f = Started();
  Message(f, 0x0205);
  ASSERT_EQ(popups.size(), 1u);
  EXPECT_EQ(popups[0].menu, &f.mnuAct);
  // The position is computed in twips, 1300 from the right edge and 1200 from the bottom, and then
  // turned into the pixels that the popup takes.
  EXPECT_EQ(popups[0].x, (ui::Screen.Width() - 1300) / ui::Screen.TwipsPerPixelX());
  EXPECT_EQ(popups[0].y, (ui::Screen.Height() - 1200) / ui::Screen.TwipsPerPixelY());
}

TEST_F(TrayTest, ShiftRightClickWritesANewMessageOncePerSecond) {
  frmMain& f = Started();
  Message(f, 0x0205, true);
  EXPECT_EQ(ComposeWindows().size(), 1u);
  clock->Advance(500ms);
  Message(f, 0x0205, true);
  Message(f, 0x0205);  // a plain right click within a second of a Shift action: nothing
  EXPECT_EQ(ComposeWindows().size(), 1u);
  EXPECT_TRUE(popups.empty());
  // Now 1100 ms have passed since the Shift action but 600 ms since the ignored clicks. The menu
  // opens, so an ignored click doesn't start the second again.
  clock->Advance(600ms);
  Message(f, 0x0205);
  EXPECT_EQ(popups.size(), 1u);
}

TEST_F(TrayTest, ThreeQuickLeftClicksCheckAllAccountsWithoutRestoring) {
  frmMain& f = Started();
  f.Hide();
  Message(f, 0x0202);
  EXPECT_TRUE(f.Visible());
  f.Hide();
  clock->Advance(400ms);
  Message(f, 0x0202);
  EXPECT_TRUE(f.Visible());
  // The window is hidden before each click so that its visibility tells what that click did. The
  // clicks fall at 0, 400 and 800 ms, and the third starts the check in place of restoring.
  f.Hide();
  clock->Advance(400ms);
  Message(f, 0x0202);
  EXPECT_EQ(StandInCallCount("mnuCheckAll_Click"), 1);
  EXPECT_FALSE(f.Visible());
  // The remembered times are cleared after a triple click. Otherwise a fourth quick click would
  // complete another triple with the last two.
  EXPECT_EQ(f.TrayClickTimes[1], 0u);
  EXPECT_EQ(f.TrayClickTimes[2], 0u);
}

TEST_F(TrayTest, TwoLeftClicksFarApartOnlyRestore) {
  platform::tray::TrayAvailableForTesting tray(true);  // with a tray, Hide hides the window
  frmMain& f = Started();
  f.mnuHide_Click();
  EXPECT_EQ(f.mnuHide.Caption(), "Re&store");
  EXPECT_FALSE(f.Visible());
  Message(f, 0x0202);
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(f.mnuHide.Caption(), "&Hide");
  // With 1500 ms between clicks, no three of them are close enough together to count as a triple.
  clock->Advance(1500ms);
  Message(f, 0x0202);
  clock->Advance(1500ms);
  Message(f, 0x0202);
  EXPECT_EQ(StandInCallCount("mnuCheckAll_Click"), 0);
}

TEST_F(TrayTest, ShiftLeftClickChecksMailThenCountsAsAPlainClick) {
  frmMain& f = Started();
  f.Hide();
  Message(f, 0x0202, true);
  EXPECT_EQ(StandInCallCount("cmdCheckMail_Click"), 1);
  EXPECT_FALSE(f.Visible());
  // Within a second of the first Shift action the key is disregarded, so the second click restores
  // the window and no second check is noted.
  clock->Advance(300ms);
  Message(f, 0x0202, true);
  EXPECT_EQ(StandInCallCount("cmdCheckMail_Click"), 1);
  EXPECT_TRUE(f.Visible());
}

TEST_F(TrayTest, OtherMessagesAreIgnored) {
  frmMain& f = Started();
  f.Hide();
  // These are the neighbours of 0x0202 and 0x0205, the two codes the handler acts on. The window
  // starts hidden so that an unwanted restore would show.
  for (int code : {0x0200, 0x0201, 0x0203, 0x0204, 0x0206}) Message(f, code);
  EXPECT_FALSE(f.Visible());
  EXPECT_TRUE(popups.empty());
}

TEST_F(TrayTest, TheTrayIconsClicksReachTheWindow) {
  frmMain& f = Started();
  f.Hide();
  // This goes through the tray icon object itself and so covers its connection to the window,
  // which the tests that call tr_MouseMove directly pass by.
  TrayIconObject().HandleActivation(QSystemTrayIcon::Trigger, Qt::NoModifier);
  EXPECT_TRUE(f.Visible());
}

TEST_F(MainTimerTest, QuitStoresPlacementAndSortAndEndsTheProgram) {
  frmMain& f = Started();
  f.Move(1500, 1700, 8000, 7000);
  f.lstEmails.SetSortKey(2);
  f.lstEmails.SetSortOrder(1);
  f.lstEmails.SetSorted(true);
  // The program end is a counter in the fixture, so the window is still there after Quit and the
  // stored values can be read.
  f.mnuQuit_Click();
  EXPECT_EQ(Setting("PosL"), "1500");
  EXPECT_EQ(Setting("PosT"), "1700");
  EXPECT_EQ(Setting("PosW"), "8000");
  EXPECT_EQ(Setting("PosH"), "7000");
  EXPECT_EQ(Setting("Ex"), "8000");
  EXPECT_EQ(Setting("Bar"), std::to_string(f.Bar.Width()));
  EXPECT_EQ(Setting("WND"), "0");
  EXPECT_EQ(Setting("LVSO"), "1");
  EXPECT_EQ(Setting("LVSK"), "2");
  EXPECT_EQ(Setting("LVS"), "True");
  EXPECT_FALSE(TrayIconObject().IsAdded());
  EXPECT_EQ(programEnds, 1);
}

TEST_F(MainTimerTest, QuitWhileMaximisedKeepsTheNormalSizeAndStoresTheState) {
  // The stored size differs from both the moved and the maximised size. Finding 7777 and 6666
  // afterwards proves that Quit wrote neither of them, while `Ex` takes the width the window has
  // at that moment.
  Store("PosW", "7777");
  Store("PosH", "6666");
  frmMain& f = Started();
  f.Move(1500, 1700, 8000, 7000);
  f.SetWindowState(ui::vbMaximized);
  ASSERT_EQ(f.WindowState(), ui::vbMaximized);
  f.mnuQuit_Click();
  EXPECT_EQ(Setting("WND"), "2");
  EXPECT_EQ(Setting("PosW"), "7777");
  EXPECT_EQ(Setting("PosH"), "6666");
  EXPECT_EQ(Setting("PosL"), "1500");
  EXPECT_EQ(Setting("PosT"), "1700");
  EXPECT_EQ(Setting("Ex"), std::to_string(f.Width()));
}

TEST_F(MainTimerTest, QuitWhileMinimisedStoresTheRestoredGeometry) {
  frmMain& f = Started();
  f.Move(1500, 1700, 8000, 7000);
  // Quit has to store the geometry from before the window was minimised, otherwise the next start
  // would take over the minimised one. `WND` keeps the state separately.
  f.SetWindowState(ui::vbMinimized);
  f.mnuQuit_Click();
  EXPECT_EQ(Setting("WND"), "1");
  EXPECT_EQ(Setting("PosL"), "1500");
  EXPECT_EQ(Setting("PosT"), "1700");
  EXPECT_EQ(Setting("PosW"), "8000");
  EXPECT_EQ(Setting("PosH"), "7000");
  EXPECT_EQ(Setting("Ex"), "8000");
}

TEST_F(MainTimerTest, QuitRunsOnce) {
  frmMain& f = Started();
  f.mnuQuit_Click();
  // Sets the request by hand after the program has already ended once. The next tick must not run
  // the quit steps again.
  f.QuitRequested = true;
  Tick(f);
  EXPECT_EQ(programEnds, 1);
}

namespace {

// Opens a compose window without blocking the test. The reference stays usable because the window
// remains loaded until the fixture discards all forms.
frmSend& Composing(const std::string& to, const std::string& text) {
  auto& compose = ui::NewForm<frmSend>();
  compose.txtTo.SetText(to);
  compose.txtSubject.SetText("");
  compose.txtRecv.SetText(text);
  compose.Show(ui::vbModeless);
  return compose;
}

}  // namespace

// Quit on the user's wish while compose windows hold unsent mail: one question naming how many
// (empty and sent windows are not counted); No keeps everything as it was, Yes ends the program
// without asking again.
TEST_F(MainTimerTest, QuitWithTypedComposeWindowsAsksOnceAndNoKeepsThem) {
  frmMain& f = Started();
  frmSend& typed = Composing("ann@example.org", "Dear Ann,\r\nsee you at eight.");
  Composing("", "");
  frmSend& sent = Composing("bob@example.org", "already gone");
  // The text is still in the window, so it is the flag and not an empty body that takes it out of
  // the count.
  sent.Sent = true;

  prompter.ExpectMsgBox(platform::dialogs::vbNo);
  ui::ChooseMenuItem(f.mnuQuit);
  ASSERT_EQ(prompter.Prompts().size(), 1u);
  EXPECT_EQ(prompter.Prompts()[0].Text,
            "You haven't saved or sent the email in 1 compose window. Quit Orvane Mail and lose it?");
  EXPECT_EQ(prompter.Prompts()[0].Style,
            platform::dialogs::vbYesNo | platform::dialogs::vbExclamation | platform::dialogs::vbDefaultButton2);
  EXPECT_EQ(programEnds, 0);
  EXPECT_TRUE(typed.IsLoaded());
  EXPECT_EQ(typed.txtRecv.Text(), "Dear Ann,\r\nsee you at eight.");
  // A setting that was never written reads as False, so this shows that a refused Quit had not
  // begun to store the placement.
  EXPECT_EQ(Setting("PosL"), "False");

  // The close box asks at once and, on No, leaves the tray icon and nothing pending.
  Composing("", "second message");
  prompter.ExpectMsgBox(platform::dialogs::vbNo);
  // Unload returns false here and after Yes below: closing the box never unloads the window
  // itself. After Yes, the quit is left to the next timer tick.
  EXPECT_FALSE(f.Unload(ui::vbFormControlMenu));
  ASSERT_EQ(prompter.Prompts().size(), 2u);
  EXPECT_EQ(prompter.Prompts()[1].Text,
            "You haven't saved or sent the emails in 2 compose windows. Quit Orvane Mail and lose them?");
  EXPECT_TRUE(TrayIconObject().IsAdded());
  EXPECT_FALSE(f.QuitRequested);
  // A quit left pending would run on one of these ticks and raise programEnds.
  Tick(f, 3);
  EXPECT_EQ(programEnds, 0);
  EXPECT_TRUE(typed.IsLoaded());

  // Yes at the close box: the tick quits without a second question.
  prompter.ExpectMsgBox(platform::dialogs::vbYes);
  EXPECT_FALSE(f.Unload(ui::vbFormControlMenu));
  EXPECT_FALSE(TrayIconObject().IsAdded());
  Tick(f);
  EXPECT_EQ(prompter.Prompts().size(), 3u);
  EXPECT_EQ(programEnds, 1);
  EXPECT_NE(Setting("PosL"), "False");
}

TEST_F(MainTimerTest, QuitFromTheMenuWithYesEndsTheProgram) {
  frmMain& f = Started();
  Composing("", "typed");
  prompter.ExpectMsgBox(platform::dialogs::vbYes);
  ui::ChooseMenuItem(f.mnuQuit);
  EXPECT_EQ(prompter.Prompts().size(), 1u);
  EXPECT_EQ(programEnds, 1);
}

// The session's end (logout, a terminate request) cannot wait for an answer: it quits at once.
TEST_F(MainTimerTest, TheSessionsEndQuitsAtOnceOverTypedComposeWindows) {
  frmMain& f = Started();
  Composing("ann@example.org", "typed");
  // No tick follows, so the program end must happen inside the Unload call. The result is false as
  // with the close box.
  EXPECT_FALSE(f.Unload(ui::vbAppWindows));
  EXPECT_TRUE(prompter.Prompts().empty());
  EXPECT_EQ(programEnds, 1);
}

TEST_F(MainTimerTest, QuitWithoutUnsentMailAsksNothing) {
  frmMain& f = Started();
  // An open compose window with empty boxes holds nothing to lose, so its presence alone must not
  // bring the question.
  Composing("", "");
  ui::ChooseMenuItem(f.mnuQuit);
  EXPECT_TRUE(prompter.Prompts().empty());
  EXPECT_EQ(programEnds, 1);
}
