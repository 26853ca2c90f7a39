// The message list: the rows of the selected mailbox, the counts in the caption and the tray,
// sorting by a heading and the pointer over the list.
#include <algorithm>

#include "core/MainWindowSync.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "core/Tray.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "viewer/frmPreview.h"

namespace cc = platform::commctl;
namespace ui = platform::ui;

namespace {

// "0KB" for nothing, "1KB" for anything under a kilobyte, else whole kilobytes.
std::string SizeText(std::int64_t length) {
  std::int64_t kb = length / 1024;
  if (kb <= 0) kb = length > 0 ? 1 : 0;
  return std::to_string(kb) + "KB";
}

// yyyy-mm-dd hh:nn, which sorts as text in time order; "" for a text that is no date-time.
std::string ListDateText(const std::string& stored) {
  auto d = platform::clock::ParseGeneralDate(stored);
  if (!d) return {};
  return std::to_string(d->Year()) + "-" + TwoDigits(d->Month()) + "-" + TwoDigits(d->Day()) + " " +
         TwoDigits(d->Hour()) + ":" + TwoDigits(d->Minute());
}

// The smallest index record takes 19 bytes: a damaged count never gives more rows than the file
// could hold.
constexpr std::size_t kSmallestRecord = 19;

}  // namespace

void frmMain::WireMessageList() {
  lstEmails.ColumnClick = [this](cc::ColumnHeader& c) { lstEmails_ColumnClick(c); };
  lstEmails.MouseMove = [this](int b, int s, float x, float y) { lstEmails_MouseMove(b, s, x, y); };
  lstEmails.MouseUp = [this](int b, int s, float x, float y) { lstEmails_MouseUp(b, s, x, y); };
  lstEmails.DblClick = [this] { lstEmails_DblClick(); };
  // A press or a key in the list during a check stops the list following the new messages
  // until the check ends: the rows the user looks at, and is about to pick, stay put.
  lstEmails.MouseDown = [this](int, int, float, float) {
    if (Transfer.ExchangeRunning()) lstEmails.TakeUserHold();
  };
  lstEmails.KeyDown = [this](int&, int) {
    if (Transfer.ExchangeRunning()) lstEmails.TakeUserHold();
  };
  // The Actions menu's own items (mnuAct, mnuView, mnuDelete) are wired with the other menus.
  mnuRgtOpen.Click = [this] { mnuRgtOpen_Click(); };
  mnuRgtDel.Click = [this] { mnuRgtDel_Click(); };
  mnuRgtHead.Click = [this] { mnuRgtHead_Click(); };
  mnuRgtInfo.Click = [this] { mnuRgtInfo_Click(); };
  mnuRgtMarkRead.Click = [this] { mnuRgtMarkRead_Click(); };
  mnuRgtUnr.Click = [this] { mnuRgtUnr_Click(); };
  mnuRgtQueue.Click = [this] { mnuRgtQueue_Click(); };
  mnuRgtSep1.Click = [this](int i) { mnuRgtSep1_Click(i); };
  mnuSep2.Click = [this](int i) { mnuSep2_Click(i); };
  mnuRgtSep2.Click = [this](int i) { mnuRgtSep2_Click(i); };
  mnuSep3.Click = [this](int i) { mnuSep3_Click(i); };
}

std::string frmMain::RebuiltCountCaption(long messages, long unread) {
  std::string n = messages == 0 ? std::string("no") : std::to_string(messages);
  if (unread == 0) return "You have " + n + " messages. You have no new messages.";
  if (unread == 1) return "You have " + n + " messages. You have 1 new message.";
  return "You have " + n + " messages. You have " + std::to_string(unread) + " new messages.";
}

std::string frmMain::UpdatedCountCaption(long messages, long unread) {
  std::string n = messages == 0 ? std::string("no") : std::to_string(messages);
  return "You have " + n + " messages. You have " + (unread == 0 ? std::string("no") : std::to_string(unread)) +
         " new messages.";
}

void frmMain::ShowUnreadInTray(long unread) {
  if (unread > 0) {
    SetTrayTip(unread == 1 ? "You have 1 unread message." : "You have " + std::to_string(unread) + " unread messages.");
    SetTrayIcon(12);
  } else {
    SetTrayIcon(13);
    SetTrayTip("You have no unread messages.");
  }
}

void frmMain::RefreshMessageList() {
  auto step = [](auto&& f) {
    try {
      f();
    } catch (...) {
    }
  };
  std::string d = GetRegSetting("dsodr");
  if (d.size() < 2) d = "01";
  const long account = List1.ListIndex();
  bool outbox = false;
  step([&] { outbox = account >= 0 && LowerCase(List1.List(int(account))) == " outbox"; });
  const bool received = (outbox ? d[1] : d[0]) == '0';
  step([&] { lstEmails.ColumnHeaders()("Date").SetText(received ? "Date Received" : "Date Sent"); });
  // The preview's message may no longer be the one under that key.
  step([&] {
    if (ui::IsSingleInstanceLoaded<frmPreview>()) ui::SingleInstance<frmPreview>().lblSEL.SetCaption("");
  });

  // Rows go in unsorted and unseen by the view; one sort at the end puts them in order, and
  // the view takes them all at once.
  const bool sorted = lstEmails.Sorted();
  if (sorted) step([&] { lstEmails.SetSorted(false); });
  auto& items = lstEmails.ListItems();
  step([&] { items.Clear(); });
  lstEmails.BeginUpdate();

  long unread = 0;
  if (account >= 0) {
    // One pass over the index file for all rows.
    OrvaneMsgIO::MailboxIndex index = OrvaneMsgIO::ReadAllEmailInfo(account);
    std::int64_t count = std::int32_t(index.RecordCount);  // as GetMessageCount reads it
    if (!index.Opened || index.FileSize < 4 || count < 0) count = 0;
    count = std::min<std::int64_t>(count, std::int64_t(index.FileSize / kSmallestRecord + 1));
    static const OrvaneMsgIO::IndexRecord unreadable{{}, {}, {}, {}, {}, {}, {}, 0, 0, false};
    for (std::int64_t i = 0; i < count; ++i) {
      const OrvaneMsgIO::IndexRecord& r =
          std::size_t(i) < index.Records.size() ? index.Records[std::size_t(i)] : unreadable;
      // An entry that cannot be read still gives a row, counted as read.
      const bool isUnread = r.Status.find('U') != std::string::npos;
      const char* icon = isUnread ? "New" : "Old";
      step([&] {
        cc::ListItem& row = items.Add(0, "MSG" + std::to_string(i), r.Subject.empty() ? "(No Subject)" : r.Subject,
                                      icon, icon);
        row.SetSubItems(1, r.Status);
        row.SetSubItems(2, r.From);
        row.SetSubItems(3, r.Readable ? ListDateText(received ? r.Received : r.Date) : std::string());
        row.SetSubItems(4, r.Readable ? SizeText(r.Length) : std::string());
        // What the commands check the row's message by: the store id at its number.
        row.Tag = r.StoreId;
      });
      if (isUnread) ++unread;
    }
  }
  if (sorted) step([&] { lstEmails.SetSorted(true); });
  lstEmails.EndUpdate();

  MessageCount = items.Count();
  UnreadCount = unread;
  step([&] { SetCaption(RebuiltCountCaption(MessageCount, UnreadCount)); });
  step([&] { ShowUnreadInTray(UnreadCount); });
  step([&] {
    if (items.Count() > 1) items.Item(items.Count()).EnsureVisible();
  });
  // Where the texts lie is found while the user looks at the list: the first open reads only
  // its message.
  if (account >= 0) OrvaneMsgIO::FindTextPlacesWhileIdle(account);
}

void frmMain::lstEmails_ColumnClick(cc::ColumnHeader& column) {
  try {
    const int key = column.Index() - 1;
    int order = cc::lvwAscending;
    if (key == lstEmails.SortKey()) order = lstEmails.SortOrder() == cc::lvwAscending ? cc::lvwDescending : cc::lvwAscending;
    // Key and order first, then one sort.
    lstEmails.SetSorted(false);
    lstEmails.SetSortKey(key);
    lstEmails.SetSortOrder(order);
    lstEmails.SetSorted(true);
  } catch (...) {
  }
}

void frmMain::lstEmails_MouseMove(int, int, float, float) {
  try {
    if (MainWindowActive && ActiveControl() != &lstEmails) lstEmails.SetFocus();
  } catch (...) {
  }
  try {
    StatusBar1.Panels()(3).SetText("Holds list of emails in the current email box, Long click to view");
  } catch (...) {
  }
}
