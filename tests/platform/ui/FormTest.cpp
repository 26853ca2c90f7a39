// Forms: life cycle, unloading with its reasons, geometry, window state, styles, accessors,
// modal show through the prompter, activation and keys.
#include <gtest/gtest.h>

#include <QGuiApplication>
#include <QMainWindow>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include "UiTestSupport.h"
#include "platform/ui/UI.h"

using namespace platform::ui;
using orvane::test::TestPrompter;

namespace {

// Records its events in the order they arrive and lets a test refuse an unload at either of its
// two stages. The constructor raises none of them, so the log starts empty.
class LogForm : public Form {
 public:
  std::vector<std::string> log;
  // A value other than 0 is handed back from the matching handler and stops the unload.
  int cancelQuery = 0;
  int cancelUnload = 0;
  int lastMode = -1;
  TextBox txt{*this};
  CommandButton cmdOK{*this, "&OK"};
  CommandButton cmdCancel{*this, "&Cancel"};

 protected:
  void Form_Initialize() override { log.push_back("Initialize"); }
  void Form_Load() override { log.push_back("Load"); }
  void Form_Activate() override { log.push_back("Activate"); }
  void Form_Deactivate() override { log.push_back("Deactivate"); }
  void Form_Resize() override { log.push_back("Resize"); }
  void Form_QueryUnload(int& cancel, int mode) override {
    // The reason is kept even when the unload is then refused, so tests can read it in both cases.
    lastMode = mode;
    log.push_back("QueryUnload " + std::to_string(mode));
    cancel = cancelQuery;
  }
  void Form_Unload(int& cancel) override {
    log.push_back("Unload");
    cancel = cancelUnload;
  }
  void Form_KeyDown(int& keyCode, int shift) override {
    log.push_back("KeyDown " + std::to_string(keyCode) + " " + std::to_string(shift));
    // Writing 0 swallows the key, so the control with the focus does not see it.
    if (keyCode == vbKeyF5) keyCode = 0;
  }
};

// Global, because the counts must outlast the forms they count. A test that uses them sets both to
// 0 first.
int g_constructed = 0;
int g_destroyed = 0;

// Shows when forms owned by the library are built and destroyed, which a test cannot see from a
// reference alone.
class CountedForm : public Form {
 public:
  CountedForm() { ++g_constructed; }
  ~CountedForm() override { ++g_destroyed; }
  TextBox txt{*this};
  int loads = 0;

 protected:
  void Form_Load() override { ++loads; }
};

}  // namespace

TEST(Form, LoadsOnceAndRunsInitializeFirst) {
  LogForm f;
  EXPECT_FALSE(f.IsLoaded());
  f.Load();
  // The second call finds the form loaded and raises nothing.
  f.Load();
  EXPECT_TRUE(f.IsLoaded());
  EXPECT_FALSE(f.Visible());
  // Initialize belongs to the first load. A virtual call in the base constructor would not reach
  // this override.
  EXPECT_EQ(f.log, (std::vector<std::string>{"Initialize", "Load"}));
}

TEST(Form, ShowLoadsThenResizesThenActivates) {
  LogForm f;
  ASSERT_TRUE(orvane::test::ShowAndActivate(f));
  // The window system reports activation through the event loop, so the test waits for it.
  QTRY_VERIFY_WITH_TIMEOUT(std::count(f.log.begin(), f.log.end(), "Activate") == 1, 3000);
  // Guards the indexed reads below.
  ASSERT_GE(f.log.size(), 4u);
  EXPECT_EQ(f.log[0], "Initialize");
  EXPECT_EQ(f.log[1], "Load");
  auto resize = std::find(f.log.begin(), f.log.end(), "Resize");
  auto activate = std::find(f.log.begin(), f.log.end(), "Activate");
  // find returns the first match, so this compares the first resize with the first activation. The
  // count below then shows that opening the form raises a single resize.
  EXPECT_LT(resize, activate);
  EXPECT_EQ(std::count(f.log.begin(), f.log.end(), "Resize"), 1);
  EXPECT_TRUE(f.Visible());
}

TEST(Form, ActivatingAnotherFormDeactivatesTheFirst) {
  LogForm a, b;
  ASSERT_TRUE(orvane::test::ShowAndActivate(a));
  QTRY_VERIFY_WITH_TIMEOUT(Form::ActiveForm() == &a, 3000);
  ASSERT_TRUE(orvane::test::ShowAndActivate(b));
  QTRY_VERIFY_WITH_TIMEOUT(Form::ActiveForm() == &b, 3000);
  // Losing the activation is the last thing a hears of, and b's opening gives it no second
  // Activate.
  EXPECT_EQ(a.log.back(), "Deactivate");
  EXPECT_EQ(std::count(a.log.begin(), a.log.end(), "Activate"), 1);
  // Focusing a form activates its window, so the two swap roles again.
  a.SetFocus();
  QTRY_VERIFY_WITH_TIMEOUT(Form::ActiveForm() == &a, 3000);
  EXPECT_EQ(std::count(a.log.begin(), a.log.end(), "Activate"), 2);
  EXPECT_EQ(b.log.back(), "Deactivate");
}

// Each reason gets a form of its own, and the log is cleared after the show so that it holds just
// the two unload events. The mode passed in must reach the first handler unchanged.
TEST(Form, UnloadRunsQueryUnloadThenUnloadWithTheReason) {
  struct Case { int mode; } cases[] = {{vbFormControlMenu}, {vbFormCode}, {vbAppWindows}, {vbAppTaskManager}};
  for (auto c : cases) {
    LogForm f;
    f.Show();
    f.log.clear();
    EXPECT_TRUE(f.Unload(c.mode));
    EXPECT_EQ(f.log, (std::vector<std::string>{"QueryUnload " + std::to_string(c.mode), "Unload"}));
    EXPECT_FALSE(f.IsLoaded());
    EXPECT_FALSE(f.Visible());
  }
}

// An unload can be refused at two points. In both cases Unload returns false and the form stays
// loaded and shown, so the caller can try again, as the last step does.
TEST(Form, CancelInQueryUnloadOrUnloadKeepsTheFormOpen) {
  LogForm f;
  f.Show();
  f.cancelQuery = 1;
  EXPECT_FALSE(f.Unload());
  EXPECT_TRUE(f.IsLoaded());
  EXPECT_TRUE(f.Visible());
  f.cancelQuery = 0;
  f.cancelUnload = 1;
  EXPECT_FALSE(f.Unload());
  EXPECT_TRUE(f.Visible());
  f.cancelUnload = 0;
  EXPECT_TRUE(f.Unload());
  EXPECT_FALSE(f.Visible());
}

TEST(Form, TheCloseBoxIsTheUserReasonAndCanBeRefused) {
  LogForm f;
  f.Show();
  f.cancelQuery = 1;
  // Qt's close runs the same path as the user's close box: refused, it leaves the window open;
  // accepted, it unloads the form and does not merely hide it.
  f.Window()->close();
  EXPECT_EQ(f.lastMode, vbFormControlMenu);
  EXPECT_TRUE(f.Visible());
  f.cancelQuery = 0;
  f.Window()->close();
  EXPECT_FALSE(f.Visible());
  EXPECT_FALSE(f.IsLoaded());
}

TEST(Form, UnloadInsideUnloadIsHarmless) {
  class Reentrant : public Form {
   public:
    int unloads = 0;
   protected:
    void Form_Unload(int&) override {
      ++unloads;
      // The inner call reports success without raising Form_Unload again; otherwise the handler
      // would call itself without end.
      EXPECT_TRUE(Unload(*this));  // a handler that closes the window that is closing
    }
  } f;
  f.Show();
  EXPECT_TRUE(f.Unload());
  EXPECT_EQ(f.unloads, 1);
  EXPECT_FALSE(f.IsLoaded());
}

TEST(Form, AFormUnloadedCanBeLoadedAgain) {
  LogForm f;
  f.Show();
  f.Unload();
  f.log.clear();
  f.Show();
  // Initialize is missing this time, because it runs once for an object and not once for each
  // load.
  EXPECT_EQ(f.log.front(), "Load");
  EXPECT_TRUE(f.Visible());
}

TEST(Form, GeometryReadsBackExactlyWhatWasSet) {
  // The last case is not made of whole pixels: 3001 twips are a little over 200. It reads back
  // exactly only if the twips themselves are kept and not worked out again from the window.
  struct Case { int left, top, width, height; } cases[] = {
      {1005, 1200, 8625, 7455}, {2310, 2265, 8610, 6270}, {0, 0, 4230, 2955}, {7, 8, 3001, 2999},
  };
  // A hidden form and a shown one must agree, although a shown one also gets size events from the
  // window.
  for (bool shown : {false, true}) {
    for (auto c : cases) {
      LogForm f;
      if (shown) f.Show();
      f.Move(c.left, c.top, c.width, c.height);
      EXPECT_EQ(f.Left(), c.left);
      EXPECT_EQ(f.Top(), c.top);
      EXPECT_EQ(f.Width(), c.width);
      EXPECT_EQ(f.Height(), c.height);
      // One twip is less than a pixel, so the window may not change at all, yet the new width must
      // be remembered.
      f.SetWidth(c.width + 1);
      EXPECT_EQ(f.Width(), c.width + 1);
      EXPECT_EQ(f.Left(), c.left);
    }
  }
}

TEST(Form, SettingTheSizeInResizeRaisesResizeAgain) {
  class Snapping : public Form {
   public:
    int resizes = 0;
   protected:
    // Setting a size here raises Resize again from inside the handler. That ends by itself, since
    // the nested call finds the size at its minimum and changes nothing.
    void Form_Resize() override {
      ++resizes;
      if (WindowState() == vbMinimized) return;
      if (Width() < 3735) SetWidth(3735);
      if (Height() < 6000) SetHeight(6000);
    }
  } f;
  f.Show();
  f.Move(1000, 1000, 3000, 5000);
  EXPECT_EQ(f.Width(), 3735);
  EXPECT_EQ(f.Height(), 6000);
  // Window events that arrive late must not bring the smaller size back.
  QTest::qWait(50);
  EXPECT_EQ(f.Width(), 3735);
  EXPECT_EQ(f.Height(), 6000);
}

TEST(Form, WindowStateKeepsTheNormalBounds) {
  LogForm f;
  f.Move(1005, 1200, 8625, 7455);
  f.Show();
  f.SetWindowState(vbMaximized);
  // The window system carries out the change in its own time.
  QTRY_COMPARE_WITH_TIMEOUT(f.WindowState(), int(vbMaximized), 3000);
  // While maximised, the normal bounds still give the place the window will return to.
  EXPECT_EQ(f.NormalLeft(), 1005);
  EXPECT_EQ(f.NormalTop(), 1200);
  EXPECT_EQ(f.NormalWidth(), 8625);
  EXPECT_EQ(f.NormalHeight(), 7455);
  // Set while maximised: taken on restore.
  f.SetWidth(9000);
  // The new width goes to the normal bounds; the maximised window is not resized.
  EXPECT_EQ(f.NormalWidth(), 9000);
  f.SetWindowState(vbNormal);
  QTRY_COMPARE_WITH_TIMEOUT(f.WindowState(), int(vbNormal), 3000);
  EXPECT_EQ(f.Width(), 9000);
  EXPECT_EQ(f.Left(), 1005);
  // Minimising must not store the size of the minimised window as the normal one.
  f.SetWindowState(vbMinimized);
  EXPECT_EQ(f.WindowState(), vbMinimized);
  EXPECT_EQ(f.NormalWidth(), 9000);
}

TEST(Form, WindowStateSetBeforeShowApplies) {
  LogForm f;
  f.Move(100, 100, 5000, 4000);
  // There is no shown window to maximise yet, so the state is remembered. It reads back at once
  // and takes effect with Show.
  f.SetWindowState(vbMaximized);
  EXPECT_EQ(f.WindowState(), vbMaximized);
  f.Show();
  QTRY_COMPARE_WITH_TIMEOUT(f.WindowState(), int(vbMaximized), 3000);
  EXPECT_EQ(f.NormalWidth(), 5000);
}

TEST(Form, MousePointerShowsOverTheWindow) {
  struct Case { int pointer; int shape; } cases[] = {
      {vbHourglass, Qt::WaitCursor}, {vbArrowHourglass, Qt::BusyCursor}, {vbArrow, Qt::ArrowCursor},
  };
  LogForm f;
  for (auto c : cases) {
    f.SetMousePointer(c.pointer);
    EXPECT_EQ(f.MousePointer(), c.pointer);
    EXPECT_EQ(int(f.Window()->cursor().shape()), c.shape);
  }
  // The default pointer looks like vbArrow but stays a value of its own when read back.
  f.SetMousePointer(vbDefault);
  EXPECT_EQ(f.Window()->cursor().shape(), Qt::ArrowCursor);
  EXPECT_EQ(f.MousePointer(), vbDefault);
}

TEST(Form, StylesSetWindowFlags) {
  LogForm f;
  f.Show();
  // Qt hides a window when its flags are changed, so the form has to show it again itself.
  f.SetAlwaysOnTop(true);
  EXPECT_TRUE(f.Window()->windowFlags() & Qt::WindowStaysOnTopHint);
  EXPECT_TRUE(f.Visible());  // changing flags keeps a shown window shown
  f.SetAlwaysOnTop(false);
  EXPECT_FALSE(f.Window()->windowFlags() & Qt::WindowStaysOnTopHint);
  f.SetBorderStyle(vbBSNone);
  EXPECT_TRUE(f.Window()->windowFlags() & Qt::FramelessWindowHint);
  f.SetShowInTaskbar(false);
  // The mask strips the hints and leaves the window type. A tool window gets no taskbar entry.
  EXPECT_EQ(f.Window()->windowFlags() & Qt::WindowType_Mask, Qt::Tool);
  f.SetBorderStyle(vbFixedDialog);
  EXPECT_FALSE(f.Window()->windowFlags() & Qt::FramelessWindowHint);
  // A fixed dialog has its frame back but still no maximise button.
  EXPECT_FALSE(f.Window()->windowFlags() & Qt::WindowMaximizeButtonHint);
}

TEST(Form, CentresOnTheScreenAndOnAnotherForm) {
  LogForm f, owner;
  f.Move(0, 0, 6150, 4920);
  f.CenterOnScreen();
  EXPECT_EQ(f.Left(), (Screen.Width() - 6150) / 2);
  EXPECT_EQ(f.Top(), (Screen.Height() - 4920) / 2);
  owner.Move(1500, 1500, 8000, 6000);
  f.Move(0, 0, 4000, 2000);
  f.CenterOn(owner);
  // 1500 plus half of the 4000 left over gives 3500, for the top as well.
  EXPECT_EQ(f.Left(), 1500 + (8000 - 4000) / 2);
  EXPECT_EQ(f.Top(), 1500 + (6000 - 2000) / 2);
}

// A window that would open (partly) off the work area is moved onto it, keeping its size where
// that fits; one already on it stays where it was put.
TEST(Form, OpensOnTheScreensWorkArea) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect px = screen->availableGeometry();
  // The work area leaves out panels and docks. It is turned into twips so that it can be compared
  // with the form's own units.
  const QRect area(TwipsFromPixelsX(px.x()), TwipsFromPixelsY(px.y()), TwipsFromPixelsX(px.width()),
                   TwipsFromPixelsY(px.height()));
  const int w = 3990, h = 3000;  // whole pixels
  // opens is the rectangle expected after Show. A window is pushed back just far enough: one 3990
  // wide that starts 1000 before area.right() moves left by 2989, because QRect counts its right
  // edge as the last unit inside. One wider than the area is also cut to its width.
  struct Case {
    const char* name;
    int left, top, width, height;
    QRect opens;  // twips
  } cases[] = {
      {"on it", area.x() + 300, area.y() + 300, w, h, QRect(area.x() + 300, area.y() + 300, w, h)},
      {"past the right edge", area.right() - 1000, area.y() + 300, w, h,
       QRect(area.x() + area.width() - w, area.y() + 300, w, h)},
      {"below the bottom", area.x() + 300, area.y() + area.height() + 5000, w, h,
       QRect(area.x() + 300, area.y() + area.height() - h, w, h)},
      {"left of and above it", area.x() - 90000, area.y() - 600, w, h, QRect(area.x(), area.y(), w, h)},
      {"larger than it", area.x() + 600, area.y(), area.width() + 3000, h, QRect(area.x(), area.y(), area.width(), h)},
  };
  for (const Case& c : cases) {
    LogForm f;
    f.Move(c.left, c.top, c.width, c.height);
    f.Show();
    EXPECT_EQ(QRect(f.Left(), f.Top(), f.Width(), f.Height()), c.opens) << c.name;
    // Moved by the program once open, it goes where it is put.
    f.SetLeft(area.right() - 1000);
    EXPECT_EQ(f.Left(), area.right() - 1000) << c.name;
  }
}

TEST(Form, SingleInstanceLoadsOnFirstTouchAndIsForgottenOnUnload) {
  // Other tests use the same counters.
  g_constructed = g_destroyed = 0;
  EXPECT_FALSE(IsSingleInstanceLoaded<CountedForm>());
  // The first call builds the form and loads it; later calls return the same object.
  CountedForm& a = SingleInstance<CountedForm>();
  EXPECT_TRUE(a.IsLoaded());
  EXPECT_FALSE(a.Visible());  // touching a control loads it hidden
  EXPECT_EQ(&SingleInstance<CountedForm>(), &a);
  EXPECT_EQ(a.loads, 1);
  EXPECT_EQ(g_constructed, 1);
  a.txt.SetText("kept while loaded");
  a.Unload();
  // The form is forgotten as soon as it unloads, although the object itself lives a little longer.
  EXPECT_FALSE(IsSingleInstanceLoaded<CountedForm>());
  // The object is destroyed from the event loop, so the test has to let that run.
  QTRY_COMPARE_WITH_TIMEOUT(g_destroyed, 1, 3000);
  CountedForm& b = SingleInstance<CountedForm>();
  // A new object took the old one's place, so the text set earlier is gone.
  EXPECT_EQ(b.txt.Text(), "");
  EXPECT_EQ(g_constructed, 2);
  b.Unload();
  QTRY_COMPARE_WITH_TIMEOUT(g_destroyed, 2, 3000);
}

// Code that unloads such a form may go on using its reference until the event loop runs again.
// DemoForm's cmdAsk_Click depends on this when it reads the answer from a dialog that has already
// unloaded itself.
TEST(Form, PerUseFormsAreDestroyedAfterUnloadNotDuringIt) {
  g_constructed = g_destroyed = 0;
  CountedForm& a = NewForm<CountedForm>();
  CountedForm& b = NewForm<CountedForm>();
  EXPECT_NE(&a, &b);
  EXPECT_TRUE(a.IsLoaded());
  a.txt.SetText("x");
  a.Unload();
  EXPECT_EQ(a.txt.Text(), "x");  // still there until the event loop runs
  EXPECT_EQ(g_destroyed, 0);
  QTRY_COMPARE_WITH_TIMEOUT(g_destroyed, 1, 3000);
  // The list covers the whole program, so a form left loaded by another test would upset this
  // count.
  EXPECT_EQ(Form::LoadedForms().size(), 1u);
  b.Unload();
  QTRY_COMPARE_WITH_TIMEOUT(g_destroyed, 2, 3000);
}

TEST(Form, ModalShowGoesThroughThePrompter) {
  TestPrompter prompter;
  LogForm f;
  f.SetCaption("Enter Password");
  // The answer runs inside Show and plays the user. The form is already loaded when it gets here,
  // so its controls can be filled in before it is hidden.
  prompter.modalAnswers.push_back([](Form& form) {
    auto& lf = static_cast<LogForm&>(form);
    EXPECT_TRUE(lf.IsLoaded());
    lf.txt.SetText("secret");
    lf.Hide();
  });
  f.Show(vbModal);
  EXPECT_EQ(prompter.record, (std::vector<std::string>{"Modal:Enter Password"}));
  // Hiding keeps the form loaded, so its text can still be read.
  EXPECT_EQ(f.txt.Text(), "secret");
}

TEST(Form, TheModalLoopRunsTimersAndEndsWhenTheFormHides) {
  TestPrompter prompter;
  prompter.runRealModalLoop = true;
  LogForm f;
  int ticks = 0;
  QTimer timer;
  timer.setInterval(5);
  QObject::connect(&timer, &QTimer::timeout, [&] {
    // Hiding on the third tick must end the loop at once.
    if (++ticks == 3) f.Hide();
  });
  timer.start();
  // Never hang the test; the guard drops the timer when the test ends before it fires.
  QObject guard;
  QTimer::singleShot(3000, &guard, [&] { f.Hide(); });
  f.Show(vbModal);
  // A loop that ran on would have counted more.
  EXPECT_EQ(ticks, 3);
  EXPECT_FALSE(f.Visible());
  // Leaving the loop hides the form without unloading it, and it is no longer modal.
  EXPECT_TRUE(f.IsLoaded());
  EXPECT_FALSE(f.IsModal());
}

TEST(Form, TheModalLoopEndsWhenTheFormUnloads) {
  TestPrompter prompter;
  prompter.runRealModalLoop = true;
  LogForm f;
  // Timers fire once the modal loop runs, by which time the Click handler below has been attached.
  QTimer::singleShot(10, [&] { f.cmdOK.Press(); });
  f.cmdOK.Click = [&] { f.Unload(); };
  QObject guard;  // drops the timer when the test ends before it fires
  QTimer::singleShot(3000, &guard, [&] { f.Hide(); });
  f.Show(vbModal);
  EXPECT_FALSE(f.IsLoaded());
  // The window must not stay modal, or it would block the others when shown again.
  EXPECT_EQ(f.Window()->windowModality(), Qt::NonModal);
}

TEST(Form, EnterPressesTheDefaultButtonAndEscTheCancelButton) {
  LogForm f;
  std::vector<std::string> clicks;
  f.cmdOK.Click = [&] { clicks.push_back("OK"); };
  f.cmdCancel.Click = [&] { clicks.push_back("Cancel"); };
  f.cmdOK.SetDefault(true);
  f.cmdCancel.SetCancel(true);
  ASSERT_TRUE(orvane::test::ShowAndActivate(f));
  // The focus is in the text box, so the form has to pass both keys on to its buttons.
  f.txt.SetFocus();
  QTest::keyClick(f.txt.Widget(), Qt::Key_Return);
  QTest::keyClick(f.txt.Widget(), Qt::Key_Escape);
  f.cmdCancel.SetEnabled(false);
  QTest::keyClick(f.txt.Widget(), Qt::Key_Escape);  // a disabled button is not pressed
  EXPECT_EQ(clicks, (std::vector<std::string>{"OK", "Cancel"}));
}

TEST(Form, KeyPreviewShowsKeysToTheFormFirst) {
  LogForm f;
  std::vector<int> seen;
  // Records what still reaches the text box once the form has had its look.
  f.txt.KeyDown = [&](int& code, int) { seen.push_back(code); };
  ASSERT_TRUE(orvane::test::ShowAndActivate(f));
  f.txt.SetFocus();
  QTest::keyClick(f.txt.Widget(), Qt::Key_Tab, Qt::ControlModifier);
  // Without the preview the form hears of no key at all.
  EXPECT_EQ(std::count_if(f.log.begin(), f.log.end(), [](auto& s) { return s.rfind("KeyDown", 0) == 0; }), 0);
  f.SetKeyPreview(true);
  QTest::keyClick(f.txt.Widget(), Qt::Key_Tab, Qt::ControlModifier);
  QTest::keyClick(f.txt.Widget(), Qt::Key_F5);  // the form swallows F5
  // 9 is Tab, and the 2 says that Ctrl was held.
  EXPECT_EQ(f.log[f.log.size() - 2], "KeyDown 9 2");
  EXPECT_EQ(f.log.back(), "KeyDown 116 0");
  // Each Ctrl+Tab counts as two key presses, hence four codes. F5 is missing because the form set
  // its code to 0.
  EXPECT_EQ(seen, (std::vector<int>{vbKeyControl, 9, vbKeyControl, 9}));  // Ctrl itself is a key too
}

TEST(Form, ActiveControlIsTheFocusedControl) {
  LogForm f;
  ASSERT_TRUE(orvane::test::ShowAndActivate(f));
  f.txt.SetFocus();
  // The focus can arrive late, so both checks wait for it.
  QTRY_VERIFY_WITH_TIMEOUT(f.ActiveControl() == &f.txt, 3000);
  f.cmdOK.SetFocus();
  QTRY_VERIFY_WITH_TIMEOUT(f.ActiveControl() == &f.cmdOK, 3000);
}

TEST(Form, QueryUnloadAllReportsACancel) {
  LogForm a, b;
  a.Load();
  b.Load();
  b.cancelQuery = 1;
  // True means that some form refused. Both forms have been asked, although one of them said no.
  EXPECT_TRUE(Form::QueryUnloadAll(vbAppWindows));
  EXPECT_EQ(a.lastMode, vbAppWindows);
  EXPECT_EQ(b.lastMode, vbAppWindows);
  EXPECT_TRUE(a.IsLoaded());  // asking does not unload
  b.cancelQuery = 0;
  EXPECT_FALSE(Form::QueryUnloadAll(vbAppWindows));
}

TEST(Form, HidingTheActiveFormDeactivatesIt) {
  LogForm f;
  ASSERT_TRUE(orvane::test::ShowAndActivate(f));
  QTRY_VERIFY_WITH_TIMEOUT(Form::ActiveForm() == &f, 3000);
  // Hiding counts as losing the activation even though no other form takes it, so no form is
  // active afterwards.
  f.Hide();
  EXPECT_EQ(f.log.back(), "Deactivate");
  EXPECT_EQ(Form::ActiveForm(), nullptr);
  f.Show();
  // Showing the form again activates it a second time.
  QTRY_COMPARE_WITH_TIMEOUT(std::count(f.log.begin(), f.log.end(), "Activate"), 2, 3000);
}

TEST(Form, AnOwnedFormOutlivesItsOwner) {
  // On the heap, so that it can be deleted while the form it owns is still in use.
  auto* owner = new LogForm;
  LogForm owned;
  owner->Show();
  owned.Show(vbModeless, *owner);
  EXPECT_EQ(owned.Window()->parentWidget(), owner->Window());
  // Having a parent does not make it a child area; it is still a window of its own.
  EXPECT_TRUE(owned.Window()->isWindow());
  // Qt deletes child widgets along with their parent, so the owned window has to be detached
  // first.
  delete owner;
  EXPECT_EQ(owned.Window()->parentWidget(), nullptr);
  owned.SetCaption("still here");
  EXPECT_EQ(owned.Caption(), "still here");
}

// Qt takes the focus away from a widget that is destroyed. That must not reach LostFocus, whose
// handler could touch a form that is half gone.
TEST(Form, DestroyingAFormWithAFocusedControlRaisesNothing) {
  // Declared outside the block, so it can still be read after the form has been destroyed.
  int lost = 0;
  {
    auto f = std::make_unique<LogForm>();
    f->txt.LostFocus = [&] { ++lost; };
    ASSERT_TRUE(orvane::test::ShowAndActivate(*f));
    f->txt.SetFocus();
    QTRY_VERIFY_WITH_TIMEOUT(f->txt.HasFocus(), 3000);
  }
  EXPECT_EQ(lost, 0);
}

TEST(Form, SizesCountTheFrameOfTheBorderStyle) {
  // The frame sizes are in pixels. A sizable form of 4230 by 2955 twips covers 282 by 197 pixels,
  // which leaves 274 by 167 inside the frame.
  struct Case { int style; int frameW, frameH; } cases[] = {
      {vbSizable, 8, 30}, {vbFixedSingle, 6, 28}, {vbFixedDialog, 6, 28}, {vbBSNone, 0, 0}, {vbFixedToolWindow, 6, 22},
  };
  for (auto c : cases) {
    LogForm f;
    f.SetBorderStyle(c.style);
    f.Move(0, 0, 4230, 2955);
    EXPECT_EQ(f.Window()->width(), 4230 / 15 - c.frameW) << c.style;
    EXPECT_EQ(f.Window()->height(), 2955 / 15 - c.frameH) << c.style;
    EXPECT_EQ(f.Width(), 4230);
    EXPECT_EQ(f.Height(), 2955);
    // The inner width leaves out the frame: 274 pixels make 4110 twips for a sizable form.
    EXPECT_EQ(f.ScaleWidth(), f.Window()->width() * 15);
  }
}

// SingleInstance has to return a usable reference even when loading ends in an unload. The object
// stays alive until the event loop runs, but it is already forgotten as the single instance.
TEST(Form, AFormThatUnloadsItselfInLoadIsSafeToReach) {
  class Refusing : public Form {
   protected:
    void Form_Load() override { Unload(*this); }
  };
  Refusing& r = SingleInstance<Refusing>();
  EXPECT_FALSE(r.IsLoaded());
  EXPECT_FALSE(IsSingleInstanceLoaded<Refusing>());
  r.Show();  // loads again, and unloads again
  EXPECT_FALSE(r.Visible());
  // Lets the delayed destruction happen inside this test.
  QTest::qWait(10);
}

TEST(Form, AHiddenLoadedFormLaysOutWhenItsSizeIsSet) {
  // Keeps the width seen by each resize, so the test can tell whether the layout ran while the
  // form was still hidden.
  class Layout : public Form {
   public:
    Label bar{*this};
    std::vector<int> widths;
   protected:
    void Form_Load() override { SetWidth(9000); }  // a stored width restored while loading
    void Form_Resize() override {
      widths.push_back(Width());
      bar.SetWidth(ScaleWidth() - 380);
    }
  } f;
  f.Load();
  EXPECT_FALSE(f.Visible());
  // Guards the call to back, and shows that setting the size raised a resize without a visible
  // window.
  ASSERT_FALSE(f.widths.empty());
  EXPECT_EQ(f.widths.back(), 9000);
  // The frame takes 8 pixels, or 120 twips, and the margin 380, so the bar is 8500 wide.
  EXPECT_EQ(f.bar.Width(), 9000 - 8 * 15 - 380);
  f.Show();
  // Showing the form must not bring back an earlier width or lay it out differently.
  EXPECT_EQ(f.widths.back(), 9000);
  EXPECT_EQ(f.bar.Width(), 9000 - 8 * 15 - 380);
}
