#include <functional>

#include <QApplication>
#include <QHeaderView>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QStyledItemDelegate>
#include <QTreeView>
#include <gtest/gtest.h>

#include "Host.h"
#include "platform/commctl/ImageList.h"
#include "platform/commctl/ListView.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Units.h"

namespace {

using namespace platform::commctl;
using orvane::test::Host;
using orvane::test::WaitFor;

// The message list as the main window builds it.
struct MessageList : ::testing::Test {
  Host host;
  ListView lv{host};
  MessageList() {
    lv.Move(0, 0, 7000, 4000);
    auto& c = lv.ColumnHeaders();
    c.Add(0, "Subject", "Subject", 2000);
    c.Add(0, "Flags", "Flags", 557, lvwColumnCenter);
    c.Add(0, "From", "From", 1440, lvwColumnCenter);
    c.Add(0, "Date", "Date Received", 1670, lvwColumnCenter);
    c.Add(0, "Size", "Size", 720, lvwColumnRight);
  }
  ListItem& Row(int i, const std::string& subject, const std::string& flags, const std::string& from,
                const std::string& date, const std::string& size) {
    ListItem& item = lv.ListItems().Add(0, "MSG" + std::to_string(i), subject, "Old", "Old");
    item.SetSubItems(1, flags);
    item.SetSubItems(2, from);
    item.SetSubItems(3, date);
    item.SetSubItems(4, size);
    return item;
  }
  void FiveRows() {
    Row(0, "hello", "U", "bob@example.org", "2026-01-05 10:00", "9KB");
    Row(1, "Agenda", "R", "Alice@example.org", "2025-12-31 23:59", "10KB");
    Row(2, "zebra", "R", "carol@example.org", "2026-01-05 09:59", "1KB");
    Row(3, "apple", "Q", "alice@example.org", "2026-02-01 00:00", "0KB");
    Row(4, "Hello", "R", "dave@example.org", "2026-01-01 12:00", "1024KB");
  }
  std::string Order() {
    std::string keys;
    for (int i = 1; i <= lv.ListItems().Count(); ++i) keys += (i > 1 ? " " : "") + lv.ListItems()(i).Key();
    return keys;
  }
  QTreeView* view() { return lv.TreeView(); }
  QPoint RowPoint(int row) { return view()->visualRect(view()->model()->index(row, 0)).center(); }
};

TEST_F(MessageList, ColumnsByKeyAndPositionWithWidthsInTwips) {
  auto& c = lv.ColumnHeaders();
  EXPECT_EQ(c.Count(), 5);
  EXPECT_EQ(c("Size").Index(), 5);
  EXPECT_EQ(c("size").Text(), "Size");  // keys ignore letter case
  EXPECT_EQ(c(4).Key(), "Date");
  EXPECT_EQ(c("Flags").SubItemIndex(), 1);
  EXPECT_DOUBLE_EQ(c("Flags").Width(), 557);  // what was set reads back exactly
  c("Subject").SetWidth((7130 - 3100) * 0.6);
  EXPECT_DOUBLE_EQ(c("Subject").Width(), 2418);
  EXPECT_EQ(view()->header()->sectionSize(0), platform::ui::PixelsFromTwipsX(2418));
  c("Date").SetText("Date Sent");
  EXPECT_EQ(view()->model()->headerData(3, Qt::Horizontal).toString(), QString("Date Sent"));
  EXPECT_EQ(c.Find("Nope"), nullptr);
  try {
    c.Add(0, "FLAGS", "again");
    ADD_FAILURE() << "a second column keyed Flags";
  } catch (const ControlError& e) {
    EXPECT_EQ(e.Number(), kKeyNotUnique);
  }
}

TEST_F(MessageList, RowsByKeyAndPositionWithSubItems) {
  FiveRows();
  auto& items = lv.ListItems();
  EXPECT_EQ(items.Count(), 5);
  EXPECT_EQ(items("MSG3").Text(), "apple");
  EXPECT_EQ(items("msg3").SubItems(1), "Q");
  EXPECT_EQ(items("MSG3").Index(), 4);
  EXPECT_EQ(items(1).Key(), "MSG0");
  EXPECT_EQ(items("MSG0").SubItems(4), "9KB");
  EXPECT_EQ(items("MSG0").SubItems(7), "");  // a column never set
  EXPECT_EQ(view()->model()->data(view()->model()->index(1, 2)).toString(), QString("Alice@example.org"));

  items.Remove("MSG1");
  EXPECT_EQ(items.Count(), 4);
  EXPECT_EQ(items("MSG3").Index(), 3);
  EXPECT_EQ(items.Find("MSG1"), nullptr);
  ListItem& again = items.Add(2, "MSG1", "back");
  EXPECT_EQ(again.Index(), 2);
  EXPECT_EQ(Order(), "MSG0 MSG1 MSG2 MSG3 MSG4");

  struct Bad {
    std::function<void()> call;
    int number;
  } bad[] = {
      {[&] { items.Add(0, "MSG2"); }, kKeyNotUnique},
      {[&] { items("MSG9"); }, kElementNotFound},
      {[&] { items(6); }, kIndexOutOfBounds},
      {[&] { items.Add(7, "MSG7"); }, kIndexOutOfBounds},
      {[&] { items.Remove(0); }, kIndexOutOfBounds},
  };
  for (const auto& b : bad) {
    try {
      b.call();
      ADD_FAILURE() << "no error " << b.number;
    } catch (const ControlError& e) {
      EXPECT_EQ(e.Number(), b.number);
    }
  }
  items.Clear();
  EXPECT_EQ(items.Count(), 0);
  EXPECT_EQ(lv.SelectedItem(), nullptr);
}

TEST_F(MessageList, SortsByAnyColumnAsTextBothWays) {
  FiveRows();
  struct Case {
    int key;
    int order;
    const char* keys;
  } cases[] = {
      // Letter case does not count; equal texts keep their order.
      {0, lvwAscending, "MSG1 MSG3 MSG0 MSG4 MSG2"},
      {0, lvwDescending, "MSG2 MSG0 MSG4 MSG3 MSG1"},
      {2, lvwAscending, "MSG3 MSG1 MSG0 MSG2 MSG4"},
      // The date format orders by time.
      {3, lvwAscending, "MSG1 MSG4 MSG2 MSG0 MSG3"},
      {3, lvwDescending, "MSG3 MSG0 MSG2 MSG4 MSG1"},
      // Sizes order as text: 10KB before 9KB.
      {4, lvwAscending, "MSG3 MSG4 MSG1 MSG2 MSG0"},
  };
  lv.SetSorted(true);
  for (const auto& c : cases) {
    lv.SetSortKey(c.key);
    lv.SetSortOrder(c.order);
    EXPECT_EQ(Order(), c.keys) << "column " << c.key << " order " << c.order;
  }
  // Keys never change: MSG3 is still message 3, wherever it is shown.
  EXPECT_EQ(lv.ListItems()("MSG3").Text(), "apple");
  EXPECT_TRUE(view()->header()->isSortIndicatorShown());
  EXPECT_EQ(view()->header()->sortIndicatorSection(), 4);
}

TEST_F(MessageList, SortedListPlacesNewRowsAndUnsortedKeepsTheirOrder) {
  FiveRows();
  lv.SetSortKey(0);
  lv.SetSortOrder(lvwAscending);
  EXPECT_EQ(Order(), "MSG0 MSG1 MSG2 MSG3 MSG4");  // not sorted until Sorted is on
  lv.SetSorted(true);
  Row(5, "banana", "U", "x", "2026-03-01 00:00", "2KB");
  EXPECT_EQ(lv.ListItems()("MSG5").Index(), 3);  // after Agenda and apple
  lv.SetSorted(false);
  Row(6, "aaa", "U", "x", "", "");
  EXPECT_EQ(lv.ListItems()("MSG6").Index(), 7);
}

TEST_F(MessageList, RowsOfAnUpdateReachTheViewWhenItEnds) {
  Row(9, "old", "R", "x", "", "");
  lv.BeginUpdate();
  lv.ListItems().Clear();
  FiveRows();
  lv.SetSortKey(0);
  lv.SetSorted(true);  // sorts the rows, not yet the view
  EXPECT_EQ(lv.ListItems()("MSG3").Text(), "apple");
  lv.ListItems().Remove("MSG2");
  EXPECT_EQ(Order(), "MSG1 MSG3 MSG0 MSG4");
  lv.EndUpdate();
  ASSERT_EQ(view()->model()->rowCount(), 4);
  EXPECT_EQ(view()->model()->index(0, 0).data().toString(), "Agenda");
  EXPECT_EQ(view()->model()->index(3, 4).data().toString(), "1024KB");
  // Outside an update every row reaches the view at once again.
  Row(7, "avocado", "U", "x", "", "");
  EXPECT_EQ(view()->model()->rowCount(), 5);
  EXPECT_EQ(view()->model()->index(1, 0).data().toString(), "apple");
}

// Every notice of new rows lays the whole list out: rows appended to a shown list one pass of
// the loop at a time (a check, message by message) reach the view a few at a time, and every
// other change or look at the view's rows sees them all, in their places.
TEST_F(MessageList, RowsAppendedToAShownListReachTheViewInFewNotices) {
  for (int i = 0; i < 2000; ++i) Row(i, "old " + std::to_string(i), "R", "f", "d", "1KB");
  auto* model = static_cast<QTreeView*>(lv.Widget())->model();
  int notices = 0;
  QObject::connect(model, &QAbstractItemModel::rowsInserted, [&] { ++notices; });
  for (int i = 2000; i < 2300; ++i) {
    Row(i, "new " + std::to_string(i), "U", "f", "d", "1KB");
    QApplication::processEvents();
  }
  ASSERT_TRUE(WaitFor([&] { return model->rowCount() == 2300; }));
  EXPECT_LE(notices, 30);
  EXPECT_EQ(model->index(2299, 0).data().toString(), "new 2299");

  struct Step {
    const char* what;
    std::function<void()> change;
    const char* first;  // the view's row 2000, column 0, afterwards
  } steps[] = {
      {"a row removed before them", [&] { lv.ListItems().Remove(1); }, "new 2001"},
      {"a row inserted before them", [&] { lv.ListItems().Add(1, "MID", "mid", "", ""); }, "new 2000"},
      {"one of them selected", [&] { lv.ListItems()("MSG2301").SetSelected(true); }, "new 2000"},
      {"the view looked at", [&] { lv.TreeView(); }, "new 2000"},
  };
  for (const Step& step : steps) {
    Row(2300, "new 2300", "U", "f", "d", "1KB");
    Row(2301, "new 2301", "U", "f", "d", "1KB");
    step.change();
    ASSERT_EQ(model->rowCount(), lv.ListItems().Count()) << step.what;
    for (int row : {0, 1, 2000, lv.ListItems().Count() - 1})
      EXPECT_EQ(model->index(row, 0).data().toString().toStdString(), lv.ListItems()(row + 1).Text())
          << step.what << ", row " << row;
    EXPECT_EQ(model->index(2000, 0).data().toString().toStdString(), step.first) << step.what;
    lv.ListItems().Remove("MSG2300");
    lv.ListItems().Remove("MSG2301");
  }
  EXPECT_EQ(model->rowCount(), lv.ListItems().Count());
}

// What the screen shows of the list after its rows change is what drawing it afresh shows: a
// changed cell in sight is drawn anew, one out of sight when it comes into sight.
TEST_F(MessageList, WhatTheScreenShowsAfterAChangeIsTheListAsItIs) {
  for (int i = 0; i < 300; ++i) Row(i, "subject " + std::to_string(i), "U", "f", "d", "1KB");
  auto onScreen = [&] {
    QApplication::processEvents();
    return host.window.screen()->grabWindow(host.window.winId()).toImage().convertToFormat(QImage::Format_RGB32);
  };
  auto afresh = [&] { return host.window.grab().toImage().convertToFormat(QImage::Format_RGB32); };
  ASSERT_TRUE(WaitFor([&] { return onScreen() == afresh(); }));
  struct Step {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"a flag in sight", [&] { lv.ListItems()("MSG2").SetSubItems(1, "R"); }},
      {"a subject in sight", [&] { lv.ListItems()("MSG0").SetText("another subject"); }},
      {"a bold row in sight", [&] { lv.ListItems()("MSG3").SetBold(true); }},
      {"a row out of sight, then scrolled to", [&] {
         lv.ListItems()("MSG250").SetSubItems(1, "R");
         lv.ListItems()("MSG250").SetText("changed far down");
         QApplication::processEvents();
         lv.ListItems()("MSG250").EnsureVisible();
       }},
      {"a row appended and scrolled to", [&] {
         Row(300, "the newest", "U", "f", "d", "1KB").EnsureVisibleSoon();
       }},
  };
  for (const Step& step : steps) {
    step.change();
    EXPECT_TRUE(onScreen() == afresh()) << step.what;
  }
}

TEST_F(MessageList, SelectionFollowsItsRowThroughASort) {
  FiveRows();
  lv.SetMultiSelect(true);
  lv.ListItems()("MSG2").SetSelected(true);
  lv.ListItems()("MSG4").SetSelected(true);
  lv.SetSorted(true);
  lv.SetSortKey(0);
  EXPECT_TRUE(lv.ListItems()("MSG2").Selected());
  EXPECT_TRUE(lv.ListItems()("MSG4").Selected());
  EXPECT_FALSE(lv.ListItems()("MSG0").Selected());
  ASSERT_NE(lv.SelectedItem(), nullptr);
  EXPECT_EQ(lv.SelectedItem()->Key(), "MSG4");  // the row with the focus
}

TEST_F(MessageList, SingleSelectionReplacesAndSelectedItemFollows) {
  FiveRows();
  EXPECT_EQ(lv.SelectedItem(), nullptr);
  lv.ListItems()("MSG1").SetSelected(true);
  lv.ListItems()("MSG3").SetSelected(true);
  EXPECT_FALSE(lv.ListItems()("MSG1").Selected());
  EXPECT_EQ(lv.SelectedItem()->Key(), "MSG3");
  lv.SetSelectedItem(&lv.ListItems()("MSG0"));
  EXPECT_EQ(lv.SelectedItem()->Key(), "MSG0");
  EXPECT_FALSE(lv.ListItems()("MSG3").Selected());
  lv.SetSelectedItem(nullptr);
  EXPECT_EQ(lv.SelectedItem(), nullptr);
}

TEST_F(MessageList, IconsBoldAndColourReachTheView) {
  ImageList images;
  QPixmap red(16, 16);
  red.fill(Qt::red);
  images.Add(0, "New", QIcon(red));
  images.Add(0, "Old", QIcon(red));
  lv.SetSmallIcons(&images);
  FiveRows();
  ListItem& first = lv.ListItems()("MSG0");
  first.SetSmallIcon("New");
  first.SetBold(true);
  first.SetForeColor(255);
  lv.ListItems()("MSG1").SetSmallIcon("Missing");
  auto* m = view()->model();
  EXPECT_FALSE(m->data(m->index(0, 0), Qt::DecorationRole).value<QIcon>().isNull());
  EXPECT_FALSE(m->data(m->index(1, 0), Qt::DecorationRole).isValid());
  EXPECT_TRUE(m->data(m->index(0, 0), Qt::FontRole).value<QFont>().bold());
  EXPECT_EQ(m->data(m->index(0, 0), Qt::ForegroundRole).value<QBrush>().color(), QColor(255, 0, 0));
  EXPECT_EQ(Qt::Alignment(m->data(m->index(0, 4), Qt::TextAlignmentRole).toInt()) & Qt::AlignHorizontal_Mask, Qt::AlignRight);
}

TEST_F(MessageList, RowSizesFollowTextFontAndIcon) {
  // The list remembers sizes it measured; each must still be what Qt measures for the row as
  // it is now.
  ImageList images;
  QPixmap big(40, 40);
  big.fill(Qt::red);
  images.Add(0, "Big", QIcon(big));
  lv.SetSmallIcons(&images);
  FiveRows();
  ListItem& first = lv.ListItems()("MSG0");
  QStyledItemDelegate plain;
  auto same = [&](int column) {
    QStyleOptionViewItem option;
    option.initFrom(view());
    option.font = view()->font();
    option.decorationSize = view()->iconSize().isValid() ? view()->iconSize() : QSize(16, 16);
    QModelIndex index = view()->model()->index(0, column);
    return view()->itemDelegate()->sizeHint(option, index) == plain.sizeHint(option, index);
  };
  struct Step {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"as added", [] {}},
      {"longer text", [&] { first.SetText("a much longer subject line than before, to be measured again"); }},
      {"bold", [&] { first.SetBold(true); }},
      {"icon", [&] { first.SetSmallIcon("Big"); }},
      {"no icon", [&] { first.SetSmallIcon(""); }},
      {"sub-item", [&] { first.SetSubItems(2, "someone.with.a.long.name@example.org"); }},
  };
  for (const Step& step : steps) {
    step.change();
    for (int column = 0; column < 5; ++column) EXPECT_TRUE(same(column)) << step.what << ", column " << column;
  }
  // A layout after a change measures the row as it is now.
  const int before = static_cast<QAbstractItemView*>(view())->sizeHintForColumn(0);
  first.SetText(std::string(200, 'W'));
  view()->doItemsLayout();
  EXPECT_GT(static_cast<QAbstractItemView*>(view())->sizeHintForColumn(0), before);
}

TEST_F(MessageList, EnsureVisibleScrollsTheRowIntoView) {
  for (int i = 0; i < 500; ++i) Row(i, "s" + std::to_string(i), "R", "f", "d", "1KB");
  ListItem& last = lv.ListItems()(500);
  QModelIndex index = view()->model()->index(499, 0);
  EXPECT_FALSE(view()->viewport()->rect().intersects(view()->visualRect(index)));
  last.EnsureVisible();
  EXPECT_TRUE(view()->viewport()->rect().intersects(view()->visualRect(index)));
}

TEST_F(MessageList, EnsureVisibleSoonScrollsOnceTheWaitingEventsAreHandled) {
  for (int i = 0; i < 500; ++i) Row(i, "s" + std::to_string(i), "R", "f", "d", "1KB");
  auto shown = [&](int row) {
    return view()->viewport()->rect().intersects(view()->visualRect(view()->model()->index(row, 0)));
  };
  // Many rows asked for in one go: the last one is scrolled to, after the pass.
  for (int i = 250; i <= 500; ++i) lv.ListItems()(i).EnsureVisibleSoon();
  EXPECT_FALSE(shown(499));
  QApplication::processEvents();
  EXPECT_TRUE(shown(499));
  EXPECT_FALSE(shown(249));
  // A row removed before the pass is not scrolled to; a plain EnsureVisible after it wins.
  lv.ListItems()(1).EnsureVisible();
  lv.ListItems()(300).EnsureVisibleSoon();
  lv.ListItems().Remove(300);
  QApplication::processEvents();
  EXPECT_TRUE(shown(0));
  lv.ListItems()(400).EnsureVisibleSoon();
  lv.ListItems()(2).EnsureVisible();
  QApplication::processEvents();
  EXPECT_TRUE(shown(1));
  EXPECT_FALSE(shown(398));
  // Rows asked for while the list is being filled are scrolled to once the fill is over.
  lv.BeginUpdate();
  Row(500, "late", "R", "f", "d", "1KB").EnsureVisibleSoon();
  QApplication::processEvents();
  lv.EndUpdate();
  QApplication::processEvents();
  EXPECT_TRUE(shown(499));
}

TEST_F(MessageList, MouseEventsCarryButtonShiftAndTwips) {
  FiveRows();
  lv.SetMultiSelect(true);
  std::vector<std::string> events;
  int upButton = 0, upShift = 0;
  float upX = -1, upY = -1;
  int selectedAtUp = 0;
  lv.MouseDown = [&](int b, int, float, float) { events.push_back("down" + std::to_string(b)); };
  lv.MouseUp = [&](int b, int s, float x, float y) {
    events.push_back("up" + std::to_string(b));
    upButton = b;
    upShift = s;
    upX = x;
    upY = y;
    selectedAtUp = 0;
    for (int i = 1; i <= lv.ListItems().Count(); ++i) selectedAtUp += lv.ListItems()(i).Selected();
  };
  lv.Click = [&] { events.push_back("click"); };
  lv.ItemClick = [&](ListItem& item) { events.push_back("item " + item.Key()); };

  QPoint p = RowPoint(1);
  QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, p);
  EXPECT_EQ(events, (std::vector<std::string>{"down1", "up1", "click", "item MSG1"}));
  QPoint inControl = view()->viewport()->mapTo(view(), p);
  EXPECT_EQ(upX, float(platform::ui::TwipsFromPixelsX(inControl.x())));
  EXPECT_EQ(upY, float(platform::ui::TwipsFromPixelsY(inControl.y())));
  EXPECT_EQ(lv.SelectedItem()->Key(), "MSG1");

  // Ctrl adds rows to the selection; the release sees all of them.
  QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(3));
  QTest::mouseClick(view()->viewport(), Qt::LeftButton, Qt::ControlModifier, RowPoint(4));
  EXPECT_EQ(upShift, platform::ui::vbCtrlMask);
  EXPECT_EQ(selectedAtUp, 3);

  QTest::mouseClick(view()->viewport(), Qt::RightButton, Qt::NoModifier, RowPoint(4));
  EXPECT_EQ(upButton, platform::ui::vbRightButton);
}

TEST_F(MessageList, DoubleClickColumnClickAndKeys) {
  FiveRows();
  int dbl = 0;
  std::string column;
  int key = 0;
  lv.DblClick = [&] { ++dbl; };
  lv.ColumnClick = [&](ColumnHeader& c) { column = c.Key(); };
  lv.KeyDown = [&](int& code, int) { key = code; };
  QTest::mouseDClick(view()->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(2));
  // A double click ends with the button let go (QTest leaves it held for the next test).
  QTest::mouseRelease(view()->viewport(), Qt::LeftButton, Qt::NoModifier, RowPoint(2));
  EXPECT_EQ(dbl, 1);

  QHeaderView* h = view()->header();
  QTest::mouseClick(h->viewport(), Qt::LeftButton, Qt::NoModifier,
                    QPoint(h->sectionViewportPosition(3) + h->sectionSize(3) / 2, h->height() / 2));
  EXPECT_EQ(column, "Date");
  EXPECT_EQ(Order(), "MSG0 MSG1 MSG2 MSG3 MSG4");  // a heading click alone sorts nothing

  view()->setFocus();
  QTest::keyClick(view(), Qt::Key_Delete);
  EXPECT_EQ(key, platform::ui::vbKeyDelete);
}

TEST_F(MessageList, HoverSelectionSelectsTheRowUnderThePointer) {
  FiveRows();
  lv.SetHoverSelection(true);
  // The pointer stays where an earlier test left it, and a move to where it already is moves
  // nothing: pass over another row on the way.
  QTest::mouseMove(view()->viewport(), RowPoint(4));
  QTest::mouseMove(view()->viewport(), RowPoint(2));
  ASSERT_TRUE(WaitFor([&] { return lv.ListItems()("MSG2").Selected(); }));
  ASSERT_NE(lv.SelectedItem(), nullptr);
  EXPECT_EQ(lv.SelectedItem()->Key(), "MSG2");
}

TEST_F(MessageList, OptionsReadBack) {
  lv.SetGridLines(true);
  lv.SetFullRowSelect(true);
  lv.SetHoverSelection(true);
  lv.SetMultiSelect(true);
  EXPECT_TRUE(lv.GridLines() && lv.FullRowSelect() && lv.HoverSelection() && lv.MultiSelect());
  EXPECT_EQ(view()->selectionMode(), QAbstractItemView::ExtendedSelection);
  lv.SetMultiSelect(false);
  EXPECT_EQ(view()->selectionMode(), QAbstractItemView::SingleSelection);
  EXPECT_EQ(lv.View(), lvwReport);
}

// A press picks the row that was drawn under the pointer, however the rows moved since the last
// paint (rows arriving and scrolled to, rows sorted in above); where no row was drawn it picks
// none. A press or a key drops a scroll asked for before it.
TEST_F(MessageList, APressPicksTheRowDrawnUnderThePointer) {
  lv.SetMultiSelect(true);
  QTreeView* v = lv.TreeView();
  ASSERT_TRUE(QTest::qWaitForWindowExposed(&host.window));
  auto draw = [&] { v->viewport()->repaint(); };
  // Rows arrive and the list is scrolled to the newest, with no paint between.
  auto arrive = [&](int from, int to, const std::string& prefix) {
    for (int i = from; i < to; ++i) Row(i, prefix + std::to_string(1000 + i), "U", "f", "d", "1KB").EnsureVisibleSoon();
    QCoreApplication::sendPostedEvents(v, QEvent::MetaCall);
  };
  auto press = [&](QPoint p) { QTest::mouseClick(v->viewport(), Qt::LeftButton, Qt::NoModifier, p); };
  auto picked = [&] {
    std::string keys;
    for (ListItem* item : lv.SelectedItems()) keys += item->Key() + " ";
    return keys;
  };
  auto under = [&](QPoint p) {
    ListItem* item = lv.ItemAtRow(v->indexAt(p).row());
    return item ? item->Key() : std::string();
  };
  const QPoint at(20, v->viewport()->height() / 2);

  draw();  // the empty list
  arrive(0, 600, "s");
  ASSERT_NE(under(at), "");
  press(at);
  EXPECT_EQ(picked(), "") << "the list was drawn empty";

  draw();
  std::string shown = under(at);
  arrive(600, 900, "s");
  ASSERT_NE(under(at), shown) << "the rows moved under the pointer";
  press(at);
  EXPECT_EQ(picked(), shown + " ");
  EXPECT_EQ(under(at), shown) << "the list is back as it was drawn";

  // Rows sorted in above the ones drawn.
  lv.SetSorted(true);
  draw();
  shown = under(at);
  for (int i = 900; i < 950; ++i) Row(i, "a" + std::to_string(i), "U", "f", "d", "1KB");
  lv.TreeView();
  ASSERT_NE(under(at), shown);
  press(at);
  EXPECT_EQ(picked(), shown + " ");
  lv.SetSorted(false);

  // Below the last row drawn nothing was there to pick, whatever came since.
  lv.ListItems().Clear();
  for (int i = 0; i < 2; ++i) Row(i, "few", "R", "f", "d", "1KB");
  lv.TreeView();
  draw();
  for (int i = 2; i < 40; ++i) Row(i, "later", "R", "f", "d", "1KB");
  lv.TreeView();
  ASSERT_NE(under(at), "");
  press(at);
  EXPECT_EQ(picked(), "");
  press(view()->visualRect(view()->model()->index(1, 0)).center());
  EXPECT_EQ(picked(), "MSG1 ");

  // A scroll asked for before a key or a press is not done.
  for (auto* input : {"key", "press"}) {
    SCOPED_TRACE(input);
    lv.ListItems()(1).EnsureVisible();
    draw();
    lv.ListItems()(40).EnsureVisibleSoon();
    if (std::string(input) == "key") QTest::keyClick(v, Qt::Key_Shift);
    else press(view()->visualRect(view()->model()->index(0, 0)).center());
    QApplication::processEvents();
    EXPECT_EQ(v->verticalScrollBar()->value(), 0);
  }
}

}  // namespace

// The list's colours colour its rows, never the column headings (white on white otherwise).
TEST_F(MessageList, ColoursLeaveTheHeadingsAlone) {
  QHeaderView* h = view()->header();
  const QColor headingText = h->palette().color(QPalette::ButtonText);
  const QColor headingButton = h->palette().color(QPalette::Button);
  lv.SetForeColor(16777215);
  lv.SetBackColor(4227072);
  EXPECT_EQ(h->palette().color(QPalette::ButtonText), headingText);
  EXPECT_EQ(h->palette().color(QPalette::Button), headingButton);
  EXPECT_EQ(platform::ui::ValueFromQColor(view()->palette().color(QPalette::Text)), 16777215);
}
