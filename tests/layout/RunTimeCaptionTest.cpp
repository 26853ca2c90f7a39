// Captions the program sets while a window is on the screen (the status line during a check)
// are shown within their controls and never lay the window out again; a font changed on an open
// window lays it out once.
#include <gtest/gtest.h>

#include <string>

#include <QApplication>
#include <QMainWindow>

#include "core/Status.h"
#include "mainwindow/MainWindowFixture.h"
#include "platform/ui/Form.h"

namespace {

using orvane::test::MainWindowTest;

class RunTimeCaption : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    StoreAccounts({"Outbox", "MyEmails"});
  }
  frmMain& ShownMain() {
    frmMain& f = Main();
    f.Show();
    QApplication::processEvents();
    return f;
  }
};

TEST_F(RunTimeCaption, StatusAndCountsSetManyTimesRunNoLayoutPass) {
  frmMain& f = ShownMain();
  ASSERT_TRUE(f.Visible());
  const int passes = f.LayoutPasses();
  const int width = f.Window()->width();
  for (int i = 0; i < 500; ++i) {
    SetStatus("Retrieving message " + std::to_string(i + 1) + " of 500 " + std::string(std::size_t(i % 7) * 40, 'W'));
    f.SetCaption("Orvane Mail - You have " + std::to_string(i) + " messages. You have " + std::to_string(i) +
                 " new messages.");
    QApplication::processEvents();
  }
  EXPECT_EQ(f.LayoutPasses(), passes);
  EXPECT_EQ(f.Window()->width(), width);

  // Hidden and shown again after its captions changed: still no pass.
  f.Hide();
  SetStatus(std::string(300, 'x'));
  f.Show();
  QApplication::processEvents();
  EXPECT_EQ(f.LayoutPasses(), passes);
}

TEST_F(RunTimeCaption, FontChosenForOpenWindowRunsOnePass) {
  frmMain& f = ShownMain();
  const int passes = f.LayoutPasses();
  Store("FontName", "DejaVu Sans");
  Store("FontSize", "12");
  // Every control of the window gets the font, one after the other.
  ApplyAppearance(f);
  EXPECT_EQ(f.LayoutPasses(), passes) << "the pass waits for the event loop";
  QApplication::processEvents();
  EXPECT_EQ(f.LayoutPasses(), passes + 1);
  QApplication::processEvents();
  EXPECT_EQ(f.LayoutPasses(), passes + 1);
}

}  // namespace
