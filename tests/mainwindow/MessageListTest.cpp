// The message list: rows from the index file, the caption counts and the tray, the date column,
// sizes, damaged indexes, sorting by a heading and the pointer over the list.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <thread>

#include <QApplication>
#include <QScrollBar>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTreeView>

#include "MessageListFixture.h"
#include "core/MainWindowSync.h"
#include "core/Status.h"
#include "platform/files/Files.h"
#include "viewer/frmPreview.h"

namespace ui = platform::ui;
namespace cc = platform::commctl;

namespace {

using orvane::test::MessageListTest;

// Index entries or whole messages are put into a mailbox, the list is built from them, and the
// rows, the caption and the tray are compared with what the stored data should give. The settings
// and the selected account have to be in place before the refresh, which reads them while it
// builds the rows. Two groups of cases are tables run through one test body each; the other tests
// stand alone. The last test shows the window and sends real Qt events, since following new
// messages depends on the scroll position.
struct CountCase {
  std::vector<std::string> statuses;
  std::string caption, tip;
  int image;
};

// Joining the fixture with the parameter interface gives one body both the mailbox helpers and the
// current table row.
class CaptionCounts : public MessageListTest, public ::testing::WithParamInterface<CountCase> {};

TEST_P(CaptionCounts, CaptionTipAndTrayImage) {
  const CountCase& c = GetParam();
  for (std::size_t i = 0; i < c.statuses.size(); ++i) {
    Entry e;
    e.subject = "m" + std::to_string(i);
    e.status = c.statuses[i];
    AddEntry(1, e);
  }
  frmMain& f = Showing(1);
  f.RefreshMessageList();
  EXPECT_EQ(f.Caption(), c.caption);
  EXPECT_EQ(TrayIconData.Tip, c.tip);
  EXPECT_EQ(TrayIconIndex, c.image);
  // The row count is asserted before any key is looked up, so a list that came out short stops the
  // test here.
  ASSERT_EQ(f.lstEmails.ListItems().Count(), int(c.statuses.size()));
  for (std::size_t i = 0; i < c.statuses.size(); ++i) {
    auto& row = f.lstEmails.ListItems()("MSG" + std::to_string(i));
    EXPECT_EQ(row.SubItems(1), c.statuses[i]);
    // A "U" anywhere in the status makes a message new, so "XU" gets the "New" icon and is counted
    // as well.
    std::string icon = c.statuses[i].find('U') != std::string::npos ? "New" : "Old";
    EXPECT_EQ(row.Icon(), icon);
    EXPECT_EQ(row.SmallIcon(), icon);
  }
}

// In the mix U, R, R, Q, R only the first is new, giving 1 of 5: queued counts as not new. The
// tray image is 12 as soon as one message is unread and 13 otherwise.
INSTANTIATE_TEST_SUITE_P(
    StatusMixes, CaptionCounts,
    ::testing::Values(
        CountCase{{}, "You have no messages. You have no new messages.", "You have no unread messages.", 13},
        CountCase{{"U", "R", "R", "Q", "R"}, "You have 5 messages. You have 1 new message.",
                  "You have 1 unread message.", 12},
        CountCase{{"U", "U", "R"}, "You have 3 messages. You have 2 new messages.", "You have 2 unread messages.", 12},
        CountCase{{"R"}, "You have 1 messages. You have no new messages.", "You have no unread messages.", 13},
        CountCase{{"Q", "XU"}, "You have 2 messages. You have 1 new message.", "You have 1 unread message.", 12}),
    orvane::test::CaseNumber());

TEST_F(MessageListTest, RowTextsAndSizes) {
  // Sizes are whole kilobytes rounded down, but at least 1KB for anything above zero: 1023 gives
  // 1KB, 2047 still 1KB and 2048 gives 2KB. Zero and negative lengths show 0KB.
  struct Size {
    std::int32_t length;
    const char* text;
  } sizes[] = {{0, "0KB"},       {1, "1KB"},       {1023, "1KB"}, {1024, "1KB"},
               {2047, "1KB"},    {2048, "2KB"},    {1048576, "1024KB"}, {-5, "0KB"}};
  for (const Size& s : sizes) {
    Entry e;
    e.length = s.length;
    // The entry of length 0 also carries the empty subject, so the one loop covers the replacement
    // text too.
    e.subject = s.length == 0 ? "" : "Hello";
    AddEntry(1, e);
  }
  frmMain& f = Showing(1);
  f.RefreshMessageList();
  for (std::size_t i = 0; i < std::size(sizes); ++i) {
    SCOPED_TRACE(sizes[i].length);
    auto& row = f.lstEmails.ListItems()("MSG" + std::to_string(i));
    // The row's own text is the subject; its sub-items are 1 status, 2 sender, 3 date and 4 size.
    EXPECT_EQ(row.SubItems(4), sizes[i].text);
    EXPECT_EQ(row.Text(), sizes[i].length == 0 ? "(No Subject)" : "Hello");
    EXPECT_EQ(row.SubItems(2), "ann@example.org");
  }
}

// The setting's first character is for the Outbox and the second for other accounts; "0" picks the
// sent date and "1" the received one. With "01" the Outbox shows the sent date and account 1 the
// received date.
struct DateCase {
  const char* dsodr;
  int account;
  std::vector<std::string> names;
  const char* heading;
  const char* shown;
};

class DateColumn : public MessageListTest, public ::testing::WithParamInterface<DateCase> {};

TEST_P(DateColumn, HeadingAndDate) {
  const DateCase& c = GetParam();
  // For "missing" nothing is written, so the default is tested: the sent date for every account.
  if (std::string(c.dsodr) != "missing") Store("dsodr", c.dsodr);
  // The default entry has different sent and received dates, so the cell reveals which one was
  // taken.
  AddEntry(c.account, Entry{});
  frmMain& f = Showing(c.account, c.names);
  f.RefreshMessageList();
  EXPECT_EQ(f.lstEmails.ColumnHeaders()("Date").Text(), c.heading);
  // The stored seconds are dropped: 09:45:00 is shown as 09:45.
  EXPECT_EQ(f.lstEmails.ListItems()("MSG0").SubItems(3), c.shown);
}

// The leading space is part of each entry in the account list, and the Outbox has to be recognised
// in spite of it.
const std::vector<std::string> kNames{" Outbox", " MyEmails", " Work"};
INSTANTIATE_TEST_SUITE_P(
    Choices, DateColumn,
    ::testing::Values(DateCase{"01", 1, kNames, "Date Received", "2026-01-11 09:45"},
                      DateCase{"01", 0, kNames, "Date Sent", "2026-01-10 08:30"},
                      DateCase{"10", 1, kNames, "Date Sent", "2026-01-10 08:30"},
                      DateCase{"10", 0, kNames, "Date Received", "2026-01-11 09:45"},
                      DateCase{"0", 1, kNames, "Date Received", "2026-01-11 09:45"},  // one character: "01"
                      DateCase{"0", 0, kNames, "Date Sent", "2026-01-10 08:30"},
                      DateCase{"missing", 1, kNames, "Date Sent", "2026-01-10 08:30"},
                      DateCase{"missing", 0, kNames, "Date Sent", "2026-01-10 08:30"},
                      // The Outbox by its name in any letter case, at any position.
                      DateCase{"01", 2, {" Inbox", " Work", " OUTBOX"}, "Date Sent", "2026-01-10 08:30"},
                      DateCase{"01", 1, {" Inbox", " outbox"}, "Date Sent", "2026-01-10 08:30"}),
    orvane::test::CaseNumber());

TEST_F(MessageListTest, DateThatDoesNotReadShowsNothing) {
  // Without this setting account 1 would show the sent date, which is valid in both entries, and
  // the bad date would never be read.
  Store("dsodr", "01");
  Entry bad;
  bad.received = "yesterday";
  AddEntry(1, Entry{});
  AddEntry(1, bad);
  frmMain& f = Showing(1);
  f.RefreshMessageList();
  // The good row next to the bad one shows that an unreadable date empties its own cell only.
  EXPECT_EQ(f.lstEmails.ListItems()("MSG0").SubItems(3), "2026-01-11 09:45");
  EXPECT_EQ(f.lstEmails.ListItems()("MSG1").SubItems(3), "");
}

TEST_F(MessageListTest, DamagedIndexes) {
  std::string path = MailboxFilePath(1, 1);
  // Count 3 with two records: the third row can be shown but not read.
  AddEntry(1, Entry{});
  Entry second;
  second.subject = "two";
  AddEntry(1, second);
  std::string bytes = orvane::test::ReadFileBytes(path);
  // The index starts with its record count, low byte first, so this turns 2 into 3 without adding
  // a record.
  bytes[0] = 3;
  orvane::test::WriteFileBytes(path, bytes);
  frmMain& f = Showing(1);
  f.RefreshMessageList();
  ASSERT_EQ(f.lstEmails.ListItems().Count(), 3);
  auto& third = f.lstEmails.ListItems()("MSG2");
  EXPECT_EQ(third.Text(), "(No Subject)");
  EXPECT_EQ(third.SubItems(1), "");
  EXPECT_EQ(third.SubItems(2), "");
  EXPECT_EQ(third.SmallIcon(), "Old");
  // The unreadable row counts as a message but, having no status, not as a new one.
  EXPECT_EQ(f.Caption(), "You have 3 messages. You have 2 new messages.");

  // A count far beyond what the file can hold gives no more rows than it could.
  bytes.replace(0, 4, std::string("\xf0\xff\xff\x7f", 4));
  orvane::test::WriteFileBytes(path, bytes);
  f.RefreshMessageList();
  // The number of rows is limited by the size of the file, not by the count it claims, which would
  // otherwise ask for some two thousand million rows.
  EXPECT_LE(f.lstEmails.ListItems().Count(), int(bytes.size() / 19 + 1));
  // The records that do exist must still be read correctly under the wrong count.
  EXPECT_EQ(f.lstEmails.ListItems()("MSG1").Text(), "two");

  // No index file, or no account selected: an empty list.
  platform::files::DeleteFile(path);
  f.RefreshMessageList();
  EXPECT_EQ(f.lstEmails.ListItems().Count(), 0);
  EXPECT_EQ(f.Caption(), "You have no messages. You have no new messages.");
  // An entry is stored first, so that the empty list below comes from having no account selected
  // and not from an empty mailbox.
  AddEntry(1, Entry{});
  f.List1.SetListIndex(-1);
  f.RefreshMessageList();
  EXPECT_EQ(f.lstEmails.ListItems().Count(), 0);
  EXPECT_EQ(TrayIconIndex, 13);
}

TEST_F(MessageListTest, CountsSurviveAStatusTextInTheCaption) {
  AddMessage(1, "a");
  AddMessage(1, "b");
  AddMessage(1, "c", "R");
  frmMain& f = Showing(1);
  f.RefreshMessageList();
  EXPECT_EQ(f.Caption(), "You have 3 messages. You have 2 new messages.");
  // This text holds no numbers, so the counts have to be kept somewhere other than in the caption
  // for the next change to come out right.
  f.SetCaption("Not connected to the Internet");
  MessageRecord m;
  ASSERT_TRUE(LoadMessage(1, 0, m, true));  // marks one read
  EXPECT_EQ(f.Caption(), "You have 3 messages. You have 1 new messages.");
  f.SetCaption("Not connected to the Internet");
  // The new message is unread, so the totals go from 3 and 1 to 4 and 2, without a refresh being
  // called.
  AddMessage(1, "d");
  EXPECT_EQ(f.Caption(), "You have 4 messages. You have 2 new messages.");
}

TEST_F(MessageListTest, SortingByHeadingKeepsKeysWithTheirMessages) {
  // The received dates are the ones that differ below, so the date column must be made to show
  // them.
  Store("dsodr", "01");
  const char* subjects[] = {"delta", "alpha", "charlie", "bravo"};
  const char* senders[] = {"zed@x", "amy@x", "kim@x", "bob@x"};
  const char* received[] = {"2026-01-04 10:00:00", "2026-01-02 10:00:00", "2026-01-01 10:00:00", "2026-01-03 10:00:00"};
  const std::int32_t lengths[] = {9 * 1024, 10 * 1024, 1, 0};
  for (int i = 0; i < 4; ++i) {
    Entry e;
    e.subject = subjects[i];
    e.from = senders[i];
    e.received = received[i];
    e.length = lengths[i];
    AddEntry(1, e);
  }
  frmMain& f = Showing(1);
  f.RefreshMessageList();
  auto order = [&] {
    std::vector<std::string> shown;
    // A number picks a row by its place on screen, counted from 1, while a string picks it by key.
    // Reading the keys by place gives the order shown.
    for (int i = 1; i <= f.lstEmails.ListItems().Count(); ++i) shown.push_back(f.lstEmails.ListItems()(i).Key());
    return shown;
  };
  auto& cols = f.lstEmails.ColumnHeaders();
  EXPECT_EQ(f.lstEmails.SortKey(), 0);  // Subject is the sort column, sorting off
  // The first click on a heading sorts upwards, a second one on the same heading turns the order
  // round, and a click on another heading starts upwards again.
  f.lstEmails_ColumnClick(cols("Date"));
  EXPECT_TRUE(f.lstEmails.Sorted());
  EXPECT_EQ(f.lstEmails.SortOrder(), cc::lvwAscending);
  EXPECT_EQ(order(), (std::vector<std::string>{"MSG2", "MSG1", "MSG3", "MSG0"}));
  f.lstEmails_ColumnClick(cols("Date"));
  EXPECT_EQ(f.lstEmails.SortOrder(), cc::lvwDescending);
  EXPECT_EQ(order(), (std::vector<std::string>{"MSG0", "MSG3", "MSG1", "MSG2"}));
  f.lstEmails_ColumnClick(cols("From"));
  EXPECT_EQ(f.lstEmails.SortKey(), 2);
  EXPECT_EQ(f.lstEmails.SortOrder(), cc::lvwAscending);
  EXPECT_EQ(order(), (std::vector<std::string>{"MSG1", "MSG3", "MSG2", "MSG0"}));
  // Sizes sort as text: "10KB" before "9KB".
  f.lstEmails_ColumnClick(cols("Size"));
  // The texts are 9KB, 10KB, 1KB and 0KB for messages 0 to 3. As text, 10KB also comes before 1KB,
  // because "0" sorts before "K", so the order is 3, 1, 2, 0.
  EXPECT_EQ(order(), (std::vector<std::string>{"MSG3", "MSG1", "MSG2", "MSG0"}));
  // Keys stay with their messages wherever they are shown.
  EXPECT_EQ(SubjectsByKey(f), (std::vector<std::string>{"delta", "alpha", "charlie", "bravo"}));

  // A rebuild of a sorted list keeps it sorted.
  Entry late;
  late.subject = "echo";
  // "5KB" falls between "1KB" and "9KB", so the new MSG4 appears fourth instead of at the end.
  late.length = 5 * 1024;
  AddEntry(1, late);
  f.RefreshMessageList();
  EXPECT_EQ(order(), (std::vector<std::string>{"MSG3", "MSG1", "MSG2", "MSG4", "MSG0"}));
}

TEST_F(MessageListTest, RebuildForgetsThePreviewedMessage) {
  AddEntry(1, Entry{});
  frmMain& f = Showing(1);
  auto& preview = ui::SingleInstance<frmPreview>();
  // A rebuild deals the keys again, so a remembered MSG0 could afterwards stand for a different
  // message; the note has to be emptied.
  preview.lblSEL.SetCaption("1MSG0");
  f.RefreshMessageList();
  EXPECT_EQ(preview.lblSEL.Caption(), "");
}

TEST_F(MessageListTest, PointerOverTheList) {
  // The list is not built here, so the hint cannot depend on a row being under the pointer.
  frmMain& f = Showing(1);
  f.lstEmails_MouseMove(0, 0, 100, 100);
  EXPECT_EQ(f.StatusBar1.Panels()(3).Text(), "Holds list of emails in the current email box, Long click to view");
}

// During a check the list follows the new messages until the user presses a button or a key in
// it; the rows then stay where they are until the check ends, and the next check is followed
// again. A press between checks holds nothing.
TEST_F(MessageListTest, APressOrAKeyDuringACheckStopsTheListFollowingUntilTheCheckEnds) {
  SaveRegSetting("mlOC", "0");  // a release opens nothing
  SaveRegSetting("PreviewWindow", "0");
  frmMain& f = Showing(1);
  f.RefreshMessageList();
  // Row rectangles and scroll values mean something only in a window that has been laid out;
  // modeless, so that the test can go on running.
  f.Show(ui::vbModeless);
  QTreeView* v = f.lstEmails.TreeView();
  // The counter runs on through all cases, since it is both the next message's number and the
  // source of its unique id.
  long stored = 0;
  // Messages stored as a check stores them, the event loop running between them.
  auto arrive = [&](int n) {
    for (int i = 0; i < n; ++i, ++stored) {
      MessageRecord m;
      m.Subject = "new " + std::to_string(stored);
      m.Body = "x";
      // Adding to 100000000 keeps the number at nine digits, so every id has the same 16
      // characters in length.
      MainWindowSync::MessageStored(stored, m, false, "U", "STOREID" + std::to_string(100000000 + stored));
      QApplication::processEvents();
    }
  };
  auto newestShown = [&] {
    f.lstEmails.TreeView();
    // In the unsorted list the newest message is the last row; it counts as shown when any part of
    // it lies within the viewport.
    const QModelIndex last = v->model()->index(v->model()->rowCount() - 1, 0);
    return v->viewport()->rect().intersects(v->visualRect(last));
  };
  // Lets the list's throttled scroll run (a few times its interval).
  auto settle = [&] {
    // Processing events returns early when none are waiting, so the sleep is what lets the timer
    // run out: 20 rounds give at least 200 ms.
    for (int i = 0; i < 20; ++i) {
      QApplication::processEvents(QEventLoop::AllEvents, 10);
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  };
  auto press = [&] {
    const QPoint at(5, 5);
    QWidget* viewport = v->viewport();
    // Mouse events go to the viewport, where an item view receives them, while the key events
    // below go to the view itself. On release the state lists no button as held, as Qt reports it.
    QMouseEvent down(QEvent::MouseButtonPress, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                     Qt::NoModifier);
    QApplication::sendEvent(viewport, &down);
    QMouseEvent up(QEvent::MouseButtonRelease, at, viewport->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                   Qt::NoModifier);
    QApplication::sendEvent(viewport, &up);
  };
  auto key = [&] {
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(v, &down);
    QKeyEvent up(QEvent::KeyRelease, Qt::Key_Up, Qt::NoModifier);
    QApplication::sendEvent(v, &up);
  };
  // The two actions are lambdas of different types with captures, so std::function is needed to
  // hold them in one table.
  struct Case {
    const char* what;
    std::function<void()> take;
  };
  const Case cases[] = {
      {"a press", press},
      {"a key", key},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Between checks a press or a key holds nothing.
    c.take();
    // The action above came before the check began and must leave no hold behind, or the first
    // expectation in this case would fail.
    f.Transfer.BeginExchange();
    // Sixty rows are meant to overflow the window, so the newest is visible only if the list has
    // scrolled along.
    arrive(60);
    settle();
    EXPECT_TRUE(newestShown());
    c.take();
    // The position is read after the action, because a press or the Up key may itself move the
    // view.
    const int held = v->verticalScrollBar()->value();
    arrive(60);
    settle();
    EXPECT_EQ(v->verticalScrollBar()->value(), held);
    EXPECT_FALSE(newestShown());
    // Ending the check lifts the hold. The next one has to catch up with the 60 rows that arrived
    // unseen as well as its own 5.
    EndTransfer();
    f.Transfer.BeginExchange();
    arrive(5);
    settle();
    EXPECT_TRUE(newestShown()) << "the next check is followed";
    // The check is closed so that the next case again starts with its action between checks.
    EndTransfer();
  }
  f.Hide();
}

}  // namespace
