// The demonstration form driven offscreen through real events.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMimeData>
#include <QTest>
#include <QTimer>
#include <gtest/gtest-spi.h>
#include <QUrl>

#include "DemoForm.h"
#include "UiTestSupport.h"

using namespace platform::ui;
using orvane::test::DemoDialog;
using orvane::test::DemoForm;
using orvane::test::TestPrompter;

namespace {
// Looks for an exact entry anywhere in the log. It says nothing about order or repeats; tests that
// care about those compare the whole log.
bool Logged(const DemoForm& f, const std::string& entry) {
  return std::find(f.log.begin(), f.log.end(), entry) != f.log.end();
}
}  // namespace

TEST(DemoForm, ClicksKeysAndDefaultButtons) {
  DemoForm f;
  ASSERT_TRUE(orvane::test::ShowAndActivate(f));
  // Opening the form has already logged its load, resize and activation, which would spoil the
  // exact comparison below.
  f.log.clear();
  QTest::mouseClick(f.cmdOK.Widget(), Qt::LeftButton);
  f.txtName.SetFocus();
  QTest::keyClicks(f.txtName.Widget(), "hi!");
  // The focus stays in the text box, so Return and Escape must find their way to the default and
  // the cancel button.
  QTest::keyClick(f.txtName.Widget(), Qt::Key_Return);
  QTest::keyClick(f.txtName.Widget(), Qt::Key_Escape);
  EXPECT_EQ(f.txtName.Text(), "hi");  // "!" is swallowed by KeyPress
  EXPECT_EQ(f.log, (std::vector<std::string>{"cmdOK_Click", "txtName_Change h", "txtName_Change hi", "cmdOK_Click",
                                             "cmdCancel_Click"}));
}

// The handler reads chkBold on each key, so checking the box affects the letters typed afterwards:
// 'a' and 'b' arrive as "AB".
TEST(DemoForm, KeyPressFollowsTheCheckBox) {
  DemoForm f;
  ASSERT_TRUE(orvane::test::ShowAndActivate(f));
  QTest::mouseClick(f.chkBold.Widget(), Qt::LeftButton, {}, QPoint(6, 8));  // on the box
  EXPECT_TRUE(Logged(f, "chkBold_Click 1"));
  f.txtName.SetFocus();
  QTest::keyClicks(f.txtName.Widget(), "ab");
  EXPECT_EQ(f.txtName.Text(), "AB");
}

TEST(DemoForm, ListSelectionBackspaceAndFileDrops) {
  DemoForm f;
  ASSERT_TRUE(orvane::test::ShowAndActivate(f));
  QMimeData files;
  files.setUrls({QUrl::fromLocalFile("/home/u/a.txt"), QUrl::fromLocalFile("/home/u/b.txt")});
  // A Qt list is a scroll area whose rows live in its viewport, so drops and mouse events are sent
  // there, while keys go to the list itself.
  auto* w = static_cast<QListWidget*>(f.lstItems.Widget());
  ASSERT_TRUE(orvane::test::DropOn(w->viewport(), files));
  ASSERT_EQ(f.lstItems.ListCount(), 2);
  // Selecting row 1 decides what Backspace removes: b.txt goes and a.txt stays as row 0.
  QTest::mouseClick(w->viewport(), Qt::LeftButton, {}, w->visualItemRect(w->item(1)).center());
  EXPECT_TRUE(Logged(f, "lstItems_Click 1"));
  f.lstItems.SetFocus();
  QTest::keyClick(w, Qt::Key_Backspace);
  EXPECT_EQ(f.lstItems.ListCount(), 1);
  EXPECT_EQ(f.lstItems.List(0), "/home/u/a.txt");
  QTest::mouseDClick(w->viewport(), Qt::LeftButton, {}, w->visualItemRect(w->item(0)).center());
  // A double click ends with the button let go (QTest leaves it held for the next test).
  QTest::mouseRelease(w->viewport(), Qt::LeftButton, {}, w->visualItemRect(w->item(0)).center());
  EXPECT_TRUE(Logged(f, "lstItems_DblClick"));
}

TEST(DemoForm, TextDropAppendsAnAddress) {
  DemoForm f;
  f.Show();
  QMimeData text;
  text.setText("ann@example.org");
  ASSERT_TRUE(orvane::test::DropOn(f.txtName.Widget(), text));
  // The same text dropped twice is kept twice. The first drop fills the empty box, the second is
  // joined on with ", ".
  ASSERT_TRUE(orvane::test::DropOn(f.txtName.Widget(), text));
  EXPECT_EQ(f.txtName.Text(), "ann@example.org, ann@example.org");
  // Data without a text format makes the handler return early, so the box keeps its content.
  QMimeData nothing;
  nothing.setData("application/octet-stream", "x");
  orvane::test::DropOn(f.txtName.Widget(), nothing);
  EXPECT_EQ(f.txtName.Text(), "ann@example.org, ann@example.org");
}

TEST(DemoForm, CombosAndScrollBar) {
  DemoForm f;
  ASSERT_TRUE(orvane::test::ShowAndActivate(f));
  // Form_Load set the value to 5. The Qt label is read directly to show that the caption reached
  // the widget.
  EXPECT_EQ(static_cast<QLabel*>(f.lblInterval.Widget())->text(), "Every 5 minutes");
  f.hsbInterval.SetValue(1);
  EXPECT_EQ(f.lblInterval.Caption(), "Every 1 minute");
  f.hsbInterval.SetFocus();
  // Page Down moves by the large change of 5, so 1 becomes 6.
  QTest::keyClick(f.hsbInterval.Widget(), Qt::Key_PageDown);
  EXPECT_EQ(f.hsbInterval.Value(), 6);
  EXPECT_EQ(f.lblInterval.Caption(), "Every 6 minutes");
  auto* combo = static_cast<QComboBox*>(f.cboFonts.Widget());
  f.cboFonts.SetFocus();
  // Loading adds the fonts without selecting one, so the first Down lands on index 0.
  QTest::keyClick(combo, Qt::Key_Down);
  EXPECT_EQ(f.cboFonts.ListIndex(), 0);
  EXPECT_TRUE(Logged(f, "cboFonts_Click Arial"));
  f.txtTo.AddItem("ann");
  f.txtTo.SetFocus();
  // Typed text goes to the line edit inside an editable combo box, and Change follows it letter by
  // letter; the entry looked up is the one after the second letter.
  QTest::keyClicks(static_cast<QComboBox*>(f.txtTo.Widget())->lineEdit(), "bo");
  EXPECT_TRUE(Logged(f, "txtTo_Change bo"));
}

TEST(DemoForm, ResizeSnapsToTheMinimumAndLaysOut) {
  DemoForm f;
  f.Show();
  // Both sizes lie under the minimum. Form_Resize corrects them before Move returns, so they are
  // read without waiting.
  f.Move(0, 0, 3000, 5000);
  EXPECT_EQ(f.Width(), 3735);
  EXPECT_EQ(f.Height(), 6000);
  f.Window()->resize(700, 500);  // as the user would
  // 708 pixels at 15 twips each make 10620, which leaves 4395 for the list.
  const int width = (700 + 8) * 15;  // with the frame of a sizable window
  QTRY_COMPARE_WITH_TIMEOUT(f.Width(), width, 3000);
  EXPECT_EQ(f.lstItems.Width(), width - 6225);
  EXPECT_EQ(f.shpBorder.Width(), width);
  // Form_Resize runs for this too but returns before the layout, so the list keeps its width.
  f.SetWindowState(vbMinimized);
  EXPECT_EQ(f.log.back(), "Form_Resize");
  EXPECT_EQ(f.lstItems.Width(), width - 6225);
}

TEST(DemoForm, MenusPopupAndArrays) {
  DemoForm f;
  ASSERT_TRUE(orvane::test::ShowAndActivate(f));
  f.txtName.SetFocus();
  // The shortcut works while the text box has the focus and runs mnuBold.Click, which flips the
  // check box.
  QTest::keyClick(f.txtName.Widget(), Qt::Key_B, Qt::ControlModifier);
  EXPECT_EQ(f.chkBold.Value(), vbChecked);
  // Emitting the signal stands for opening the menu. It runs mnuEdit.Click, which brings the check
  // mark up to date.
  emit f.mnuEdit.QtMenu()->aboutToShow();
  EXPECT_TRUE(f.mnuBold.Checked());
  // Load creates the element with index 2, and the handler gets that same index when the item is
  // chosen.
  f.mnuRecent.Load(2).SetCaption("/tmp/x.stk");
  ChooseMenuItem(f.mnuRecent[2]);
  EXPECT_TRUE(Logged(f, "mnuRecent_Click 2"));
  f.lstItems.AddItem("one");
  // The executor takes the place of the real popup and picks an item at once, so no open menu
  // waits for input.
  SetPopupExecutor([&](Menu& m, int, int) { ChooseMenuItem(f.mnuOptDelete); });
  auto* w = static_cast<QListWidget*>(f.lstItems.Widget());
  QTest::mouseClick(w->viewport(), Qt::RightButton, {}, QPoint(5, 5));
  // The executor refers to this test's form, so it must be removed before the form goes.
  SetPopupExecutor(nullptr);
  EXPECT_TRUE(Logged(f, "mnuOptDelete_Click"));
}

TEST(DemoForm, AModalDialogAnsweredByThePrompter) {
  TestPrompter prompter;
  DemoForm f;
  f.Show();
  f.txtName.SetText("first");
  // The answers are used in the order queued, one for each modal show. This one finds the text
  // copied from txtName, changes it and presses OK; the next one cancels.
  prompter.modalAnswers.push_back([](Form& form) {
    auto& dlg = dynamic_cast<DemoDialog&>(form);
    EXPECT_EQ(dlg.txtAnswer.Text(), "first");
    dlg.txtAnswer.SetText("42");
    dlg.cmdOK.Press();
  });
  prompter.modalAnswers.push_back([](Form& form) { dynamic_cast<DemoDialog&>(form).cmdCancel.Press(); });
  QTest::mouseClick(f.cmdAsk.Widget(), Qt::LeftButton);
  EXPECT_EQ(f.lblStatus.Caption(), "Answer: 42");
  QTest::mouseClick(f.cmdAsk.Widget(), Qt::LeftButton);
  EXPECT_EQ(f.lblStatus.Caption(), "Cancelled");
  EXPECT_EQ(prompter.record, (std::vector<std::string>{"Modal:Demo Question", "Modal:Demo Question"}));
}

TEST(DemoForm, TheRealModalLoopWithKeys) {
  TestPrompter prompter;
  prompter.runRealModalLoop = true;
  DemoForm f;
  f.Show();
  f.txtName.SetText("x");
  // The timers are set before the click, because the click does not return until the modal loop
  // has ended.
  QTimer::singleShot(50, [] {
    // The dialog is created inside cmdAsk_Click, so the test has to search the loaded forms for
    // it.
    for (Form* form : Form::LoadedForms()) {
      if (auto* dlg = dynamic_cast<DemoDialog*>(form)) {
        dlg->txtAnswer.SetText("typed");
        dlg->txtAnswer.SetFocus();
        QTest::keyClick(dlg->txtAnswer.Widget(), Qt::Key_Return);  // the default button
      }
    }
  });
  QObject guard;  // a later test's dialog is not this one's to hide
  // If the key never closes the dialog, hiding it after three seconds ends the loop, and the test
  // fails on the caption.
  QTimer::singleShot(3000, &guard, [] {
    for (Form* form : Form::LoadedForms())
      if (dynamic_cast<DemoDialog*>(form)) form->Hide();
  });
  QTest::mouseClick(f.cmdAsk.Widget(), Qt::LeftButton);
  EXPECT_EQ(f.lblStatus.Caption(), "Answer: typed");
}

TEST(DemoForm, ClosingAsksAboutNotesAndCanBeCancelled) {
  TestPrompter prompter;
  DemoForm f;
  f.Show();
  f.txtNotes.SetText("line one\r\nline two");
  // The close box meets No and leaves the form open; Quit then meets Yes and unloads it. The two
  // routes report different modes.
  prompter.msgBoxAnswers = {platform::dialogs::vbNo, platform::dialogs::vbYes};
  f.Window()->close();
  EXPECT_TRUE(f.Visible());
  EXPECT_EQ(f.queryUnloadMode, vbFormControlMenu);
  ChooseMenuItem(f.mnuQuit);
  EXPECT_EQ(f.queryUnloadMode, vbFormCode);
  EXPECT_FALSE(f.IsLoaded());
  EXPECT_EQ(prompter.record, (std::vector<std::string>{"MsgBox:Discard the notes?", "MsgBox:Discard the notes?"}));
}

TEST(DemoForm, AnUnexpectedPromptFailsTheTestInsteadOfHanging) {
  TestPrompter prompter;  // no answers queued
  DemoForm f;
  f.Show();
  f.txtNotes.SetText("unsaved");
  bool failed = false;
  {
    ::testing::TestPartResultArray results;
    ::testing::ScopedFakeTestPartResultReporter reporter(::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &results);
    // The prompter reports the unanswered box as a test failure. The reporter collects it in
    // results, so it does not count against this test.
    f.Unload();
    failed = results.size() == 1 && results.GetTestPartResult(0).failed();
  }
  // Checked outside the block, because while the reporter lives a failed expectation would land in
  // results too.
  EXPECT_TRUE(failed);
  EXPECT_TRUE(f.IsLoaded());  // the unanswered box counts as No
}
