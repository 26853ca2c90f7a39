// The commands on the rows of the message list: opening, the popup menu, Delete Selected, View
// Header and Message Info, the marks, and Copy and Move with their target menus. A row keyed
// "MSG" + i is message i of the mailbox selected in List1.
#include <algorithm>
#include <cmath>
#include <unordered_map>
#include <vector>

#include "core/MainWindowSync.h"
#include "core/OrvaneMsgIO.h"
#include "core/StoreLockWait.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "core/TextRoutines.h"
#include "core/Tray.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Units.h"
#include "viewer/ShowMessage.h"
#include "viewer/frmPreview.h"

namespace cc = platform::commctl;
namespace ui = platform::ui;
using platform::dialogs::MsgBox;

namespace {

template <typename F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

// The row of message i, or nullptr.
cc::ListItem* RowOf(frmMain& f, long i) { return f.lstEmails.ListItems().Find("MSG" + std::to_string(i)); }

// The message numbers of the selected rows, lowest first (rows visited by number, not by place:
// the row keyed "MSG" + i, i from 0 to the number of rows - 1). Found from the selection, so
// the cost follows the rows selected, not the mailbox.
std::vector<long> SelectedNumbers(frmMain& f) {
  std::vector<long> numbers;
  const long rows = f.lstEmails.ListItems().Count();
  for (cc::ListItem* row : f.lstEmails.SelectedItems()) {
    const std::string& key = row->Key();
    if (key.size() < 4 || key.size() > 13 || key.compare(0, 3, "MSG") != 0 ||
        key.find_first_not_of("0123456789", 3) != std::string::npos || (key.size() > 4 && key[3] == '0'))
      continue;
    const long i = std::stol(key.substr(3));
    if (i < rows) numbers.push_back(i);
  }
  std::sort(numbers.begin(), numbers.end());
  return numbers;
}

// A copy counts as stored only when the store says so.
bool Stored(int storeResult) { return storeResult != 0; }

// A selected row with the store id its message had when the row was made.
struct SelectedRow {
  long number;
  cc::ListItem* row;
};
std::vector<SelectedRow> SelectedRows(frmMain& f) {
  std::vector<SelectedRow> rows;
  for (long i : SelectedNumbers(f))
    if (cc::ListItem* row = RowOf(f, i)) rows.push_back({i, row});
  return rows;
}

// The list no longer shows the mailbox as it is (another program, or anything else, changed
// the store): nothing was done to any message. The list is read again and the user told.
void ListWasOutOfDate(frmMain& f, const std::string& nothingDone) {
  Step([&] { f.RefreshMessageList(); });
  Step([&] {
    MsgBox("The message list was out of date: the mailbox had changed since it was shown, so " + nothingDone +
               ". The list now shows the mailbox as it is.",
           platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
  });
}

// True when every row's message is still the one at its number in the store; otherwise the
// list is refreshed and the user told that nothing was done.
bool RowsStillCurrent(frmMain& f, long account, const std::vector<SelectedRow>& rows, const std::string& nothingDone) {
  if (rows.empty()) return true;
  auto index = OrvaneMsgIO::ReadAllEmailInfo(account);
  for (const SelectedRow& r : rows) {
    const std::size_t i = std::size_t(r.number);
    const std::string now = i < index.Records.size() && index.Records[i].Readable ? index.Records[i].StoreId : "";
    if (now != r.row->Tag) {
      ListWasOutOfDate(f, nothingDone);
      return false;
    }
  }
  return true;
}

// After a delete that took out the messages `gone` (lowest first) of a list that had a row for
// each record: their rows go and the rows after them take their new numbers, so the list shows
// what a rebuild would show without the whole index read again.
void RemoveDeletedRows(frmMain& f, const std::vector<long>& gone) {
  auto& items = f.lstEmails.ListItems();
  const long rows = items.Count();
  for (auto it = gone.rbegin(); it != gone.rend(); ++it)
    if (cc::ListItem* row = RowOf(f, *it)) Step([&] { items.Remove(row->Index()); });
  std::size_t passed = 0;
  for (long i = gone.front() + 1; i < rows; ++i) {
    while (passed < gone.size() && gone[passed] < i) ++passed;
    if (passed < gone.size() && gone[passed] == i) continue;
    if (cc::ListItem* row = RowOf(f, i)) Step([&] { row->SetKey("MSG" + std::to_string(i - long(passed))); });
  }
  long unread = 0;
  for (int k = 1; k <= items.Count(); ++k)
    if (items(k).SubItems(1).find('U') != std::string::npos) ++unread;
  // The preview's message may no longer be the one under that key.
  Step([&] {
    if (ui::IsSingleInstanceLoaded<frmPreview>()) ui::SingleInstance<frmPreview>().lblSEL.SetCaption("");
  });
  f.MessageCount = items.Count();
  f.UnreadCount = unread;
  Step([&] { f.SetCaption(frmMain::RebuiltCountCaption(f.MessageCount, f.UnreadCount)); });
  Step([&] { frmMain::ShowUnreadInTray(f.UnreadCount); });
  Step([&] {
    if (items.Count() > 1) items.Item(items.Count()).EnsureVisible();
  });
  OrvaneMsgIO::FindTextPlacesWhileIdle(f.List1.ListIndex());
}

}  // namespace

// --- releasing a button over the list, double click, the popup

void frmMain::lstEmails_MouseUp(int button, int shift, float x, float y) {
  try {
    if (button == ui::vbLeftButton && GetRegSetting("mlOC") != "0") mnuView_Click();
    if (GetRegSetting("PreviewWindow") == "1" && lstEmails.SelectedItem() != nullptr) {
      if (!PreviewCurrentMessage()) return;
    }
    // The popup's target lists follow the account list at every release.
    auto rebuild = [&](ui::MenuArray& targets) {
      for (int index : targets.Indexes())
        if (index >= 1) targets.Unload(index);
      for (int k = 1; k <= List1.ListCount(); ++k) targets.Load(k).SetCaption(List1.List(k - 1));
    };
    rebuild(mnuRgtSep1);
    rebuild(mnuRgtSep2);
    if (button != ui::vbRightButton) return;
    Step([&] { mnuQueue.SetVisible(List1.ListIndex() >= 0 && List1.List(List1.ListIndex()) == LoadInterfaceText(20)); });
    int px = int(std::lround(double(Left()) + lstEmails.Left() + x + 100)) / ui::TwipsPerPixelX();
    int py = int(std::lround(double(Top()) + lstEmails.Top() + y + 600)) / ui::TwipsPerPixelY();
    ui::TrackPopupMenu(mnuMsgRght, px, py);
  } catch (...) {
  }
}

void frmMain::lstEmails_DblClick() {
  try {
    if (GetRegSetting("mlOC") == "0") mnuView_Click();
  } catch (...) {
  }
}

void frmMain::mnuAct_Click() {
  try {
    for (ui::MenuArray* targets : {&mnuSep2, &mnuSep3}) {
      for (int index : targets->Indexes())
        if (index >= 1) targets->Unload(index);
      for (int k = 1; k <= List1.ListCount(); ++k) targets->Load(k).SetCaption(List1.List(k - 1));
    }
  } catch (...) {
  }
}

// --- opening

void frmMain::mnuView_Click() {
  const long account = List1.ListIndex();
  // Opening marks the message read: each row must still be the message at its number. One
  // record read per row, so an open still costs the message, not the mailbox.
  const std::vector<SelectedRow> rows = SelectedRows(*this);
  for (const SelectedRow& r : rows) {
    if (OrvaneMsgIO::GetMessageStoreId(r.number, account) != r.row->Tag) {
      ListWasOutOfDate(*this, "no message was opened");
      return;
    }
  }
  for (const SelectedRow& r : rows) {
    // Copied: a window that opens lets other events run, which may rebuild the rows.
    const long number = r.number;
    const std::string storeId = r.row->Tag;
    MessageRecord msg;
    const LoadOfId loaded = LoadMessageOfId(account, number, storeId, msg, true);
    if (loaded == LoadOfId::OtherThere) {
      ListWasOutOfDate(*this, "no further message was opened");
      return;
    }
    if (loaded == LoadOfId::Loaded) Step([&] { ShowMessage(msg, number, account, storeId); });
  }
}

void frmMain::mnuRgtOpen_Click() { mnuView_Click(); }

// --- Delete Selected

void frmMain::mnuDelete_Click() {
  try {
    if (MsgBox(LoadInterfaceText(91), platform::dialogs::vbOKCancel) != platform::dialogs::vbOK) return;
    const long account = List1.ListIndex();
    std::vector<long> numbers;
    std::vector<std::string> storeIds;
    for (const SelectedRow& r : SelectedRows(*this)) {
      numbers.push_back(r.number);
      storeIds.push_back(r.row->Tag);
    }
    // All of them in one go, each file rewritten once; each must still be the message its row
    // was made for.
    OrvaneMsgIO::DeleteResult result;
    if (!numbers.empty()) result = OrvaneMsgIO::DeleteMessages(account, numbers, storeIds);
    if (result.OutOfDate) {
      ListWasOutOfDate(*this, "nothing was deleted");
      return;
    }
    // The rows follow what the delete did when the list had a row for each record it found;
    // otherwise the list is read again.
    if (result.Deleted > 0 && long(result.DeletedNumbers.size()) == result.Deleted &&
        result.CountBefore == lstEmails.ListItems().Count())
      RemoveDeletedRows(*this, result.DeletedNumbers);
    else
      RefreshMessageList();
    const std::string problem = OrvaneMsgIO::DeleteProblemText(result, long(numbers.size()));
    if (!problem.empty())
      Step([&] { MsgBox(problem, platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation); });
  } catch (...) {
  }
}

void frmMain::mnuRgtDel_Click() { mnuDelete_Click(); }

// --- View Header and View Message Info

namespace {

// The first selected row's message, loaded and marked read as the list's commands do; false
// when there is none, or when the row no longer stands for the message at its number (the list
// is then read again and the user told: no other message is shown or marked).
bool LoadFirstSelected(frmMain& f, MessageRecord& msg) {
  const std::vector<SelectedRow> rows = SelectedRows(f);
  if (rows.empty()) return false;
  const LoadOfId loaded = LoadMessageOfId(f.List1.ListIndex(), rows.front().number, rows.front().row->Tag, msg, true);
  if (loaded == LoadOfId::OtherThere) ListWasOutOfDate(f, "no message was shown");
  return loaded == LoadOfId::Loaded;
}

}  // namespace

void frmMain::mnuRgtHead_Click() {
  try {
    MessageRecord msg;
    if (!LoadFirstSelected(*this, msg)) return;
    MsgBox(msg.HeaderBlock, platform::dialogs::vbOKOnly);
  } catch (...) {
  }
}

void frmMain::mnuRgtInfo_Click() {
  try {
    MessageRecord msg;
    if (!LoadFirstSelected(*this, msg)) return;
    MsgBox("To: " + msg.To + "\r\nFrom: " + msg.From + "\r\nSubject: " + msg.Subject + "\r\nTime: " + msg.DateText +
               "\r\nReply to: " + msg.ReplyTo + "\r\nUIDL: " + msg.Uidl + "\r\nLength: " +
               std::to_string(msg.Body.size()) + " bytes",
           platform::dialogs::vbOKOnly);
  } catch (...) {
  }
}

// --- marks

namespace {

// A mark that did not reach the index leaves its row as it was; the user is told once.
void ReportMarksNotWritten(long count, const std::string& lockProblem) {
  if (count <= 0) return;
  std::string what = count == 1 ? std::string("One message's mark") : std::to_string(count) + " messages' marks";
  const std::string why = lockProblem.empty() ? std::string("the disk reported an error") : lockProblem;
  Step([&] {
    MsgBox(what + " could not be written to the mailbox (" + why + "); " +
               (count == 1 ? "it keeps the mark it had." : "they keep the marks they had."),
           platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
  });
}

// Names the rows whose records cannot be read, which were left unmarked: by their place in the
// list as shown.
void ReportUnreadable(const std::vector<cc::ListItem*>& rows, bool othersMarked) {
  if (rows.empty()) return;
  std::vector<int> places;
  for (cc::ListItem* row : rows) places.push_back(row->Index());
  std::sort(places.begin(), places.end());
  std::string list;
  for (std::size_t k = 0; k < places.size(); ++k) {
    if (k > 0) list += k + 1 == places.size() ? " and " : ", ";
    list += std::to_string(places[k]);
  }
  const bool one = places.size() == 1;
  Step([&] {
    MsgBox(std::string(one ? "The message in row " : "The messages in rows ") + list +
               " of the list could not be marked: " + (one ? "its entry" : "their entries") +
               " in the mailbox's index cannot be read." + (othersMarked ? " The other messages were marked." : ""),
           platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
  });
}

}  // namespace

namespace {

// The marks' one write: each selected row that `wanted` gives a new status, checked against the
// store and written with one read of the index and one sync. `shown(row, status)` then shows
// each mark that reached the index; the others are counted and reported.
template <typename Wanted, typename Shown>
void Mark(frmMain& f, Wanted&& wanted, Shown&& shown) {
  const long account = f.List1.ListIndex();
  std::vector<SelectedRow> rows;
  std::vector<OrvaneMsgIO::StatusChange> changes;
  std::vector<std::string> oldStatuses;
  std::vector<cc::ListItem*> unreadable;
  for (const SelectedRow& r : SelectedRows(f)) {
    const std::string status = r.row->SubItems(1);
    std::string next;
    if (!wanted(status, next)) continue;
    // A row of a record that did not read when the list was made, and still does not, cannot
    // be marked; the others are.
    if (r.row->Tag.empty() && OrvaneMsgIO::GetMessageStoreId(r.number, account).empty()) {
      unreadable.push_back(r.row);
      continue;
    }
    OrvaneMsgIO::StatusChange change;
    change.Number = r.number;
    change.Status = next;
    change.CheckStoreId = true;
    change.StoreId = r.row->Tag;
    changes.push_back(change);
    rows.push_back(r);
    oldStatuses.push_back(status);
  }
  if (changes.empty()) {
    ReportUnreadable(unreadable, false);
    return;
  }
  OrvaneMsgIO::StatusResult result;
  Step([&] { result = OrvaneMsgIO::SetMessagesStatus(account, changes); });
  if (result.OutOfDate) {
    ListWasOutOfDate(f, "no message was marked");
    return;
  }
  long failed = 0;
  for (std::size_t k = 0; k < rows.size(); ++k) {
    if (k >= result.Done.size() || !result.Done[k]) {
      ++failed;
      continue;
    }
    shown(*rows[k].row, oldStatuses[k]);
  }
  ReportUnreadable(unreadable, failed < long(rows.size()));
  ReportMarksNotWritten(failed, result.LockProblem);
}

}  // namespace

void frmMain::mnuRgtMarkRead_Click() {
  Step([&] { Bar.SetValue(0); });
  Mark(
      *this,
      [](const std::string& status, std::string& next) {
        next = "R";
        return status == "U" || status == "Q";
      },
      [](cc::ListItem& row, const std::string& status) {
        Step([&] { row.SetSmallIcon("Old"); });
        if (status == "U") {
          long n = 0, m = 0;
          MainWindowSync::ShownCounts(n, m);
          m = m > 0 ? m - 1 : 0;
          MainWindowSync::WriteUpdatedCounts(n, m);
          Step([&] { ShowUnreadInTray(m); });
        }
        Step([&] { row.SetSubItems(1, "R"); });
      });
  Step([&] { Bar.SetValue(0); });
}

void frmMain::mnuRgtUnr_Click() {
  Step([&] { Bar.SetValue(0); });
  Mark(
      *this,
      [](const std::string& status, std::string& next) {
        next = "U";
        return status != "U";
      },
      [](cc::ListItem& row, const std::string&) {
        Step([&] { row.SetSmallIcon("New"); });
        long n = 0, m = 0;
        MainWindowSync::ShownCounts(n, m);
        ++m;
        MainWindowSync::WriteUpdatedCounts(n, m);
        Step([&] { SetTrayIcon(12); });  // the tip stays as it is
        Step([&] { row.SetSubItems(1, "U"); });
      });
  Step([&] { Bar.SetValue(0); });
}

void frmMain::mnuRgtQueue_Click() {
  Mark(
      *this,
      [](const std::string& status, std::string& next) {
        next = "Q";
        return status != "Q";
      },
      [](cc::ListItem& row, const std::string&) { Step([&] { row.SetSubItems(1, "Q"); }); });
}

// --- Copy and Move

namespace {

// Tells the user which messages did not reach the target mailbox.
void ReportNotStored(frmMain& f, long target, long count, bool moving, const std::string& lockProblem = {}) {
  if (count <= 0) return;
  std::string box;
  Step([&] { box = f.List1.List(int(target)); });
  std::string what = count == 1 ? std::string("One message") : std::to_string(count) + " messages";
  std::string rest = moving ? (count == 1 ? " It was left where it was." : " They were left where they were.") : "";
  const std::string why = lockProblem.empty() ? std::string() : " (" + lockProblem + ")";
  Step([&] {
    MsgBox(what + " could not be stored in the mailbox" + box + why + "." + rest,
           platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
  });
}

}  // namespace

static void CopySelected(frmMain& f, int index) {
  if (index < 1) return;
  const long target = index - 1;
  const long account = f.List1.ListIndex();
  // A row whose number now holds another message would copy that one.
  const std::vector<SelectedRow> rows = SelectedRows(f);
  if (!RowsStillCurrent(f, account, rows, "nothing was copied")) return;
  std::vector<std::pair<long, std::string>> wanted;
  for (const SelectedRow& r : rows) wanted.emplace_back(r.number, r.row->Tag);
  Step([&] { f.Bar.SetValue(0); });
  long failed = 0;
  bool changed = false;
  // A target that cannot be locked takes none of the rest either: they are not tried, so the
  // window waits for its lock once.
  std::string lockProblem;
  for (const auto& w : wanted) {
    if (!lockProblem.empty()) {
      ++failed;
      continue;
    }
    const long number = w.first;
    const std::string& storeId = w.second;
    Step([&] {
      // A copy of an encrypted message is its stored, encrypted text: no password is asked and
      // no decrypted body reaches the disk.
      MessageRecord msg;
      const LoadOfId loaded = LoadMessageOfId(account, number, storeId, msg, true, /*decrypt=*/false);
      if (loaded == LoadOfId::OtherThere) changed = true;
      if (loaded != LoadOfId::Loaded) return;
      OrvaneMsgIO::ForgetLockProblem();
      if (!Stored(StoreMessage(target, OrvaneMsgIO::kNewMessage, msg))) {
        ++failed;
        lockProblem = OrvaneMsgIO::TakeLockProblem();
      }
    });
    if (changed) break;
  }
  Step([&] { f.Bar.SetValue(0); });
  ReportNotStored(f, target, failed, false, lockProblem);
  if (changed) ListWasOutOfDate(f, "the messages not copied yet were left out");
}

namespace {

// After a move whose copies were stored but whose sources could not all be taken out.
void ReportCopiedButKept(frmMain& f, long target, long copied, const OrvaneMsgIO::DeleteResult& result) {
  std::string box;
  Step([&] { box = f.List1.List(int(target)); });
  const bool one = copied == 1;
  std::string why;
  if (!result.LockProblem.empty()) why = " (" + result.LockProblem + ")";
  else if (result.NoRoom) why = " for lack of room on the disk";
  else if (result.LockRefused) why = " (its lock was not opened)";
  else if (result.OutOfDate) why = ": the mailbox had changed meanwhile";
  else if (result.ChangedMeanwhile) why = ": another program wrote to this mailbox meanwhile";
  else why = " (the disk reported an error)";
  Step([&] {
    MsgBox(std::string(one ? "The message was copied" : "The messages were copied") + " into the mailbox" + box +
               ", but " + (one ? "it" : "they") + " could not be removed from this mailbox" + why + "; " +
               (one ? "it is" : "they are") + " still here as well.",
           platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
  });
}

}  // namespace

static void MoveSelected(frmMain& f, int index) {
  if (index < 1) return;
  const long target = index - 1;
  const long account = f.List1.ListIndex();
  const std::vector<SelectedRow> rows = SelectedRows(f);
  // A move deletes its sources: they must still be the messages their rows were made for.
  if (!RowsStillCurrent(f, account, rows, "nothing was moved")) return;
  std::vector<std::pair<long, std::string>> wanted;
  for (const SelectedRow& r : rows) wanted.emplace_back(r.number, r.row->Tag);
  Step([&] { f.Bar.SetValue(0); });
  // First every copy; then the sources whose copies are stored go in one delete, each checked
  // by its store id.
  std::vector<long> numbers;
  std::vector<std::string> storeIds;
  long kept = 0;
  bool changed = false;
  std::string lockProblem;
  for (std::size_t k = 0; k < wanted.size() && !changed; ++k) {
    // As in a copy: after a target that cannot be locked, the rest stay where they are untried.
    if (!lockProblem.empty()) {
      ++kept;
      continue;
    }
    const long number = wanted[k].first;
    const std::string& storeId = wanted[k].second;
    Step([&] { f.Bar.SetValue(double(k) * 100.0 / double(wanted.size())); });
    Step([&] {
      MessageRecord msg;
      const LoadOfId loaded = LoadMessageOfId(account, number, storeId, msg, true, /*decrypt=*/false);
      if (loaded == LoadOfId::OtherThere) changed = true;
      if (loaded != LoadOfId::Loaded) return;
      // The source goes only once its copy is stored.
      OrvaneMsgIO::ForgetLockProblem();
      if (!Stored(StoreMessage(target, OrvaneMsgIO::kNewMessage, msg))) {
        ++kept;
        lockProblem = OrvaneMsgIO::TakeLockProblem();
        return;
      }
      numbers.push_back(number);
      storeIds.push_back(storeId);
    });
  }
  // Where the sources are now: the copies let other events run, and another program may have
  // changed the mailbox meanwhile.
  if (!numbers.empty()) {
    std::unordered_map<std::string, long> now;
    auto index = OrvaneMsgIO::ReadAllEmailInfo(account);
    for (std::size_t i = index.Records.size(); i-- > 0;)
      if (index.Records[i].Readable) now[index.Records[i].StoreId] = long(i);
    std::vector<long> found;
    std::vector<std::string> foundIds;
    for (std::size_t k = 0; k < numbers.size(); ++k) {
      auto it = now.find(storeIds[k]);
      if (it == now.end()) continue;  // gone already: nothing of it is left to take out
      found.push_back(it->second);
      foundIds.push_back(storeIds[k]);
    }
    numbers = std::move(found);
    storeIds = std::move(foundIds);
  }
  OrvaneMsgIO::DeleteResult result;
  if (!numbers.empty()) Step([&] { result = OrvaneMsgIO::DeleteMessages(account, numbers, storeIds); });
  Step([&] { f.RefreshMessageList(); });
  Step([&] { f.Bar.SetValue(0); });
  ReportNotStored(f, target, kept, true, lockProblem);
  if (!numbers.empty() && result.Deleted < long(numbers.size())) ReportCopiedButKept(f, target, long(numbers.size()), result);
  else if (result.TextsLeft) {
    const std::string problem = OrvaneMsgIO::DeleteProblemText(result, long(numbers.size()));
    if (!problem.empty()) Step([&] { MsgBox(problem, platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation); });
  }
  if (changed) ListWasOutOfDate(f, "the messages not moved yet were left where they were");
}

void frmMain::mnuRgtSep1_Click(int index) { CopySelected(*this, index); }
void frmMain::mnuSep2_Click(int index) { CopySelected(*this, index); }
void frmMain::mnuRgtSep2_Click(int index) { MoveSelected(*this, index); }
void frmMain::mnuSep3_Click(int index) {
  if (index < 1) return;
  Step([&] { Bar.SetValue(0); });
  MoveSelected(*this, index);
}
