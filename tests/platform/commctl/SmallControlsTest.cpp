/*
 * Drives the image list, status bar, progress bar and tab strip through their own interfaces and
 * compares the outcome with the Qt widgets underneath. The image list needs no window; the other
 * controls are built on a Host, declared first so that it outlives them. Positions count from 1,
 * and Add with index 0 appends. The image list reports failures as ControlError numbers, which
 * ErrorOf collects, while the progress bar refuses a value by returning false.
 */
#include <QDateTime>
#include <QLabel>
#include <QLocale>
#include <QProgressBar>
#include <QTabBar>
#include <QTest>
#include <gtest/gtest.h>

#include "Host.h"
#include "platform/commctl/ImageList.h"
#include "platform/commctl/ProgressBar.h"
#include "platform/commctl/StatusBar.h"
#include "platform/commctl/TabStrip.h"
#include "support/TestEnvironment.h"

namespace {

using namespace platform::commctl;
using orvane::test::Host;

// The fill makes a non-null icon, so isNull() can tell a found picture from a missing one. QPixmap
// needs a running GUI application: call this from a test body, not from a static initialiser.
QIcon Swatch() {
  QPixmap p(16, 16);
  p.fill(Qt::green);
  return QIcon(p);
}

// Turns a thrown ControlError into its number so that it can be compared in one line. 0 means
// nothing was thrown; exceptions of other types pass through and fail the test.
int ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const ControlError& e) {
    return e.Number();
  }
  return 0;
}

// The main window's image list: 16 pictures numbered from 1, the tenth without a key.
TEST(ImageListTest, PicturesByIndexAndByKey) {
  ImageList iml;
  const char* keys[] = {"Send Mail", "Hide", "Help", "Save", "Check Mail", "Play Sound", "About", "Delete",
                        "New", "", "Old", "Mail", "Nomail", "Options", "Sticky", "IE"};
  for (const char* k : keys) iml.Add(0, k, Swatch());
  EXPECT_EQ(iml.Count(), 16);
  // Keys match as a whole: "Mail" is picture 12, not "Send Mail" at 1 or "Check Mail" at 5. Letter
  // case is ignored, as "nomail" shows.
  EXPECT_EQ(iml.Item("Mail").Index(), 12);
  EXPECT_EQ(iml.Item("nomail").Index(), 13);
  EXPECT_EQ(iml.Item(10).Key(), "");
  EXPECT_FALSE(iml.PictureFor("New").isNull());
  EXPECT_FALSE(iml.PictureFor("13").isNull());  // an index as text
  // One past the last of 16. PictureFor answers an unknown name or index with a null icon, where
  // Item throws.
  EXPECT_TRUE(iml.PictureFor("17").isNull());
  EXPECT_TRUE(iml.PictureFor("Unknown").isNull());
  // The tenth picture has an empty key, yet an empty name must not find it.
  EXPECT_TRUE(iml.PictureFor("").isNull());
  // Inserting at 1 moves every later picture up, so "Mail" goes from 12 to 13 and back once
  // "First" is removed. Code that stores an index has to allow for this.
  iml.Add(1, "First", Swatch());
  EXPECT_EQ(iml.Item("Mail").Index(), 13);
  iml.Remove("First");
  EXPECT_EQ(iml.Item("Mail").Index(), 12);
  // Clashes with "Help", since uniqueness ignores letter case just as lookup does.
  EXPECT_EQ(ErrorOf([&] { iml.Add(0, "HELP", Swatch()); }), kKeyNotUnique);
  EXPECT_EQ(ErrorOf([&] { iml.Item(0); }), kIndexOutOfBounds);
  EXPECT_EQ(ErrorOf([&] { iml.Item("Missing"); }), kElementNotFound);
}

TEST(ImageListTest, LoadsPicturesFromFiles) {
  const std::string dir = orvane::test::MakeTempDir("images");
  QPixmap p(16, 16);
  p.fill(Qt::red);
  ASSERT_TRUE(p.save(QString::fromStdString(dir + "/new.png")));
  // This file exists but holds no image, which separates kInvalidPicture from kFileNotFound.
  orvane::test::WriteFileBytes(dir + "/broken.png", "not a picture");
  ImageList iml;
  EXPECT_FALSE(iml.AddFile(0, "New", dir + "/new.png").Picture().isNull());
  EXPECT_EQ(ErrorOf([&] { iml.AddFile(0, "Gone", dir + "/missing.png"); }), kFileNotFound);
  EXPECT_EQ(ErrorOf([&] { iml.AddFile(0, "Bad", dir + "/broken.png"); }), kInvalidPicture);
  // The two failed calls must leave no empty entry behind.
  EXPECT_EQ(iml.Count(), 1);
}

// The main window's status bar: time, date and a text panel.
TEST(StatusBarTest, PanelsFromOneWithTextTimeAndDate) {
  Host host;
  StatusBar sb{host};
  sb.Panels().Add(0, "", "", sbrTime);
  sb.Panels().Add(0, "", "", sbrDate);
  Panel& text = sb.Panels().Add(0, "Hint");
  text.SetAutoSize(sbrSpring);
  text.SetText("Holds list of emails in the current email box, Long click to view");
  EXPECT_EQ(sb.Panels().Count(), 3);
  EXPECT_EQ(sb.Panels()(3).Text(), "Holds list of emails in the current email box, Long click to view");
  EXPECT_EQ(sb.Panels()("hint").Index(), 3);

  QLocale locale;
  // The clock can move on while the panel is being read, so the text is taken before and after,
  // and a match with either one passes.
  auto nowText = [&] { return locale.toString(QTime::currentTime(), QLocale::ShortFormat).toStdString(); };
  std::string before = nowText();
  std::string shown = sb.Panels()(1).ShownText();
  std::string after = nowText();
  EXPECT_TRUE(shown == before || shown == after) << shown;
  EXPECT_EQ(sb.Panels()(2).ShownText(), locale.toString(QDate::currentDate(), QLocale::ShortFormat).toStdString());
  EXPECT_EQ(sb.Panels()(1).Text(), "");  // a clock panel keeps its own text apart

  // Looks through the real child labels, because Text() alone would not prove that the panel's
  // text reached the screen.
  QList<QLabel*> labels = sb.Widget()->findChildren<QLabel*>();
  bool hintShown = false;
  for (QLabel* l : labels) hintShown = hintShown || l->text().startsWith("Holds list");
  EXPECT_TRUE(hintShown);
  sb.SetToolTipText("Orvane Mail v1.0.0");
  EXPECT_EQ(sb.ToolTipText(), "Orvane Mail v1.0.0");
  sb.Panels().Remove(1);
  EXPECT_EQ(sb.Panels()("Hint").Index(), 2);
  // findChildren still sees a label that merely waits for deferred deletion, so the removed
  // panel's label must be gone from the widget when Remove returns.
  EXPECT_EQ(sb.Widget()->findChildren<QLabel*>().size(), 2);
}

TEST(ProgressBarTest, ARunOfChangesIsPaintedOnceWithTheWindow) {
  // A transfer moves the bar several times per message; each change painted at once cost more
  // than the transfer.
  Host host;
  ProgressBar bar{host};
  auto* q = static_cast<QProgressBar*>(bar.Widget());
  // Counts paint events on their way to the bar. Returning false lets each event continue, so the
  // bar still draws itself.
  struct PaintCounter : QObject {
    int paints = 0;
    bool eventFilter(QObject*, QEvent* e) override {
      if (e->type() == QEvent::Paint) ++paints;
      return false;
    }
  } counter;
  // The bar's first paint must be over before counting starts, or it would be mistaken for one
  // caused by SetValue.
  ASSERT_TRUE(orvane::test::WaitFor([&] { return q->isVisible(); }));
  QApplication::processEvents();
  q->installEventFilter(&counter);
  // The loop never returns to the event loop, so requested updates are merged and wait. A count
  // above 0 right after it means that a change was painted at once.
  for (int v : {0, 30, 60, 100, 0, 100}) bar.SetValue(v);
  EXPECT_EQ(counter.paints, 0);
  orvane::test::WaitFor([&] { return counter.paints > 0; }, 1000);
  EXPECT_LE(counter.paints, 2);
  EXPECT_EQ(q->value(), q->maximum());
  q->removeEventFilter(&counter);
}

TEST(ProgressBarTest, RangeAndValue) {
  Host host;
  ProgressBar bar{host};
  EXPECT_EQ(bar.Min(), 0);
  EXPECT_EQ(bar.Max(), 100);
  EXPECT_TRUE(bar.SetValue(40));
  EXPECT_EQ(bar.Value(), 40);
  auto* q = static_cast<QProgressBar*>(bar.Widget());
  // Compares shares of the range, not raw values, so the widget may use a scale of its own: on 0
  // to 100 this is 40 * 100 / 100 = 40.
  EXPECT_EQ(q->value() * 100 / (q->maximum() - q->minimum()), 40);
  // Outside the range: refused, the bar keeps its value.
  EXPECT_FALSE(bar.SetValue(101));
  EXPECT_FALSE(bar.SetValue(-1));
  EXPECT_EQ(bar.Value(), 40);
  EXPECT_TRUE(bar.SetValue(100));
  // Lowering Max below the current value pulls the value down with it, here from 100 to 50.
  bar.SetMax(50);
  EXPECT_EQ(bar.Value(), 50);
  bar.SetMin(60);  // not below Max: refused
  EXPECT_EQ(bar.Min(), 0);
  EXPECT_TRUE(bar.SetValue(0));
}

// The options window's tab strip: three tabs; the pages follow the Click.
TEST(TabStripTest, TabsFromOneAndClickOnEverySelection) {
  Host host;
  TabStrip tbs{host};
  int clicks = 0;
  // Connected before the first Add, so that a click raised while the tabs are built would be
  // counted.
  tbs.Click = [&] { ++clicks; };
  tbs.Tabs().Add(0, "", "Orvane Options");
  tbs.Tabs().Add(0, "", "More Orvane Options");
  tbs.Tabs().Add(0, "still", "Still More Options");
  EXPECT_EQ(clicks, 0);  // building the tabs clicks nothing
  EXPECT_EQ(tbs.Tabs().Count(), 3);
  // The first tab added becomes the selected one by itself, without raising Click.
  ASSERT_NE(tbs.SelectedItem(), nullptr);
  EXPECT_EQ(tbs.SelectedItem()->Index(), 1);
  EXPECT_TRUE(tbs.Tabs()(1).Selected());

  // The user's click.
  QTabBar* bar = tbs.TabBar();
  // QTabBar counts from zero, so tabRect(1) is the second tab.
  QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(1).center());
  EXPECT_EQ(clicks, 1);
  EXPECT_EQ(tbs.SelectedItem()->Caption(), "More Orvane Options");

  // In code (Ctrl+Tab moves to the next tab, after the last to the first).
  int next = tbs.SelectedItem()->Index() % tbs.Tabs().Count() + 1;
  // From tab 2 of 3, next is 2 % 3 + 1 = 3; from the last tab it would be 3 % 3 + 1 = 1. Selecting
  // in code raises Click just as the mouse does, through either setter.
  tbs.SetSelectedItem(tbs.Tabs()(next));
  EXPECT_EQ(clicks, 2);
  EXPECT_EQ(tbs.SelectedItem()->Key(), "still");
  tbs.Tabs()(1).SetSelected(true);
  EXPECT_EQ(clicks, 3);
  EXPECT_EQ(tbs.SelectedItem()->Index(), 1);
  tbs.Tabs()("still").SetCaption("Still More");
  EXPECT_EQ(bar->tabText(2), QString("Still More"));
}

}  // namespace
