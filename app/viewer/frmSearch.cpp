/*
 * Lets the user pick an account and a starting message, then searches forward from there and opens
 * the first hit in a viewer. The list positions serve directly as account and message numbers, so
 * both lists must keep every entry in its place. A hit travels to the viewer through the SearchHit
 * globals, which are set before ShowMessage is called. The search does not wrap round to messages
 * before the starting one.
 */
#include "viewer/frmSearch.h"

#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "viewer/ShowMessage.h"
#include "viewer/ShownText.h"

namespace ui = platform::ui;

bool SearchHitPending = false;
long SearchHitStart = 0;
long SearchHitLength = 0;
long SearchHitPart = -1;

namespace {

// Returns -1 when the main window is not loaded, the same value that stands for no choice in the
// lists.
long MainWindowAccount() {
  return ui::IsSingleInstanceLoaded<frmMain>() ? ui::SingleInstance<frmMain>().List1.ListIndex() : -1;
}

}  // namespace

frmSearch::frmSearch() {
  Name = "frmSearch";
  SetCaption("Search");
  SetBorderStyle(ui::vbFixedToolWindow);
  SetMinButton(false);
  SetMaxButton(false);
  SetShowInTaskbar(false);
  SetWidth(4620);
  SetHeight(1590);

  lblToFind.Name = "lblToFind";
  lblToFind.Move(120, 90, 1080, 255);
  txtToFind.Name = "txtToFind";
  txtToFind.Move(1200, 60, 2160, 285);
  lblUser.Name = "lblUser";
  lblUser.Move(120, 450, 1080, 255);
  cboUser.Name = "cboUser";
  cboUser.Move(1200, 420, 2160, 315);
  lblMsg.Name = "lblMsg";
  lblMsg.Move(120, 810, 1080, 255);
  cboMsg.Name = "cboMsg";
  cboMsg.Move(1200, 780, 2160, 315);
  chkCase.Name = "chkCase";
  chkCase.Move(3480, 480, 1020, 255);
  cmdFind.Name = "cmdFind";
  cmdFind.Move(3480, 60, 1020, 345);
  cmdFind.SetDefault(true);

  cboUser.Click = [this] { cboUser_Click(); };
  cmdFind.Click = [this] { cmdFind_Click(); };
}

void frmSearch::FillSubjectList(long account) {
  filledFor_ = account;
  cboMsg.Clear();
  // One read of the index for the whole list.
  auto index = OrvaneMsgIO::ReadAllEmailInfo(account);
  std::size_t count = std::min<std::size_t>(index.RecordCount, index.Records.size());
  for (std::size_t i = 0; i < count; ++i) {
    const auto& r = index.Records[i];
    // An unreadable record still gets an item, since leaving it out would shift the later items
    // off their message numbers.
    std::string subject = r.Readable ? r.Subject.substr(0, 255) : std::string();
    cboMsg.AddItem(subject.empty() ? "(No Subject)" : subject);
  }
  if (cboMsg.ListCount() > 0) cboMsg.SetListIndex(0);
}

void frmSearch::FillAccountList() {
  cboUser.Clear();
  for (long k = 0;; ++k) {
    std::string name = GetRegSetting("E" + std::to_string(k));
    // The first missing name ends the list, so a later account is not listed under a wrong number.
    if (name.empty() || name == "False") break;
    cboUser.AddItem(name);
  }
}

void frmSearch::FollowAccountRemoval(long removed) {
  const long chosen = cboUser.ListIndex();
  // Later accounts move down by one: with account 1 removed, a choice of 3 becomes 2 and a choice
  // of 0 stays. The choice is read before the list is cleared.
  const long now = chosen == removed ? MainWindowAccount() : chosen > removed ? chosen - 1 : chosen;
  FillAccountList();
  // -2 matches neither an account nor the -1 of no choice, so the check below can tell whether a
  // Click has already filled the subjects.
  filledFor_ = -2;
  cboUser.SetListIndex(int(now));
  if (filledFor_ != now) FillSubjectList(now);
}

void frmSearch::Form_Load() {
  FillAccountList();
  const long account = MainWindowAccount();
  filledFor_ = -2;
  cboUser.SetListIndex(int(account));  // its Click fills the subject list
  // Filled once for the main window's account, also when no Click came.
  if (filledFor_ != account) FillSubjectList(account);
}

void frmSearch::cboUser_Click() { FillSubjectList(cboUser.ListIndex()); }

void frmSearch::cmdFind_Click() {
  FindInMessages(txtToFind.Text(), chkCase.Value() != ui::vbUnchecked, cboMsg.ListIndex(), cboUser.ListIndex());
}

void FindInMessages(const std::string& text, bool ignoreCase, long startIndex, long account) {
  OrvaneMsgIO::MailboxScan scan;
  if (!scan.Open(account) && scan.LockRefused()) return;  // the user gave up the mailbox's password
  const long count = scan.Count();
  // A start outside the mailbox means the first message: with 10 messages, both -1 and 12 begin at
  // 0.
  long begin = startIndex < 0 || startIndex >= count ? 0 : startIndex;
  for (long i = begin; i < count; ++i) {
    MessageRecord record;
    if (!scan.Load(i, record)) continue;
    ShownHit hit;
    if (!FindInShownText(record, text, ignoreCase, hit)) continue;

    // The message opened is the one read now; the others examined keep their status.
    OrvaneMsgIO::MarkReadIfUnread(account, i, scan.StoreId(i));
    SearchHitStart = hit.start;
    SearchHitLength = hit.length;
    SearchHitPart = hit.part;
    SearchHitPending = true;
    frmSearch* window = ui::IsSingleInstanceLoaded<frmSearch>() ? &ui::SingleInstance<frmSearch>() : nullptr;
    // Moves on only if a next item exists: after a hit at 4, item 5 needs at least 6 items. A hit
    // in the last message leaves the choice unchanged.
    if (window && window->cboMsg.ListCount() >= i + 2) window->cboMsg.SetListIndex(int(i + 1));
    ShowMessage(record, i, account, scan.StoreId(i));
    // Focus returns to the search window, if it is loaded, so that Find can be pressed again at
    // once.
    if (ui::IsSingleInstanceLoaded<frmSearch>()) ui::SingleInstance<frmSearch>().SetFocus();
    return;
  }
  platform::dialogs::MsgBox("String not found in current scope", platform::dialogs::vbOKOnly);
}
