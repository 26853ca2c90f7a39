/*
 * Shows one filter at a time and lets the user edit, save, add and delete filters. LoadItem brings
 * filter CurrentFilter from the file into the controls, and SaveItem takes it back through
 * FilterFromControls; edits made in between live in the controls alone and are lost when another
 * filter is loaded. The sound file, the alert text and the two copy targets are kept in the Tag of
 * their check boxes. The mailbox and plug-in lists must be filled before a filter is loaded,
 * because loading ticks their existing rows and a row's position is what identifies its account or
 * class.
 */
#include "filters/frmFilters.h"

#include <QApplication>
#include <QStyle>

#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/TextRoutines.h"
#include "filters/PluginTable.h"
#include "mainwindow/AccountRemoval.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/profile/Profile.h"
#include "platform/sound/Sound.h"

namespace dlg = platform::dialogs;
namespace ui = platform::ui;
using filters::FilterDefinition;

namespace {

// Runs one part of a longer job and drops whatever it throws, so the parts after it still run.
// What the part had done before the exception stays done.
template <class F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

void FillList(ui::ComboBox& list, const std::vector<std::string>& values) {
  list.Clear();
  for (const std::string& v : values) list.AddItem(v);
}

std::vector<std::string> ItemsOf(const ui::ComboBox& list) {
  std::vector<std::string> items;
  for (int i = 0; i < list.ListCount(); ++i) items.push_back(list.List(i));
  return items;
}

}  // namespace

frmFilters::frmFilters() {
  Name = "frmFilters";
  SetCaption("Filtering");
  SetBorderStyle(ui::vbFixedSingle);
  SetMaxButton(false);
  SetMinButton(false);
  Move(0, 0, 10950, 4470);

  Frame1.Name = "Frame1";
  Frame1.Move(120, 60, 5880, 3480);
  Frame1.SetToolTipText("Any keywords you specify here must be met for the action(s) to be taken");
  // Five parallel arrays: index i picks the label, list and two buttons of one keyword row. Combo5
  // and Combo7 are absent because they hold mailboxes, not keywords.
  ui::Label* labels[] = {&lblBody, &lblSubject, &lblFrom, &lblHeader, &lblTo};
  ui::ComboBox* lists[] = {&Combo1, &Combo2, &Combo3, &Combo4, &Combo6};
  ui::CommandButton* adds[] = {&cmdBAdd, &cmdSAdd, &cmdFAdd, &cmdEAdd, &cmdTAdd};
  ui::CommandButton* dels[] = {&cmdBDel, &cmdSDel, &cmdFDel, &cmdEDel, &cmdTDel};
  const char* listNames[] = {"Combo1", "Combo2", "Combo3", "Combo4", "Combo6"};
  const char* addNames[] = {"cmdBAdd", "cmdSAdd", "cmdFAdd", "cmdEAdd", "cmdTAdd"};
  const char* delNames[] = {"cmdBDel", "cmdSDel", "cmdFDel", "cmdEDel", "cmdTDel"};
  for (int i = 0; i < 5; ++i) {
    // The rows start at 300, 680, 1060, 1440 and 1820, so the last one ends at 2135, just above
    // the shared entry box at 2200.
    const int top = 300 + i * 380;
    labels[i]->Move(120, top + 30, 1800, 255);
    lists[i]->Name = listNames[i];
    lists[i]->Move(1920, top, 2200, 315);
    adds[i]->Name = addNames[i];
    adds[i]->Move(4200, top, 600, 315);
    dels[i]->Name = delNames[i];
    dels[i]->Move(4860, top, 600, 315);
    // The handlers take a copy of this pointer; the array and the loop index are gone once the
    // constructor returns, while the list lives as long as the form.
    ui::ComboBox* list = lists[i];
    adds[i]->Click = [this, list] { KeywordAdd(*list); };
    dels[i]->Click = [this, list] { KeywordDel(*list); };
  }
  lblAdd.Move(120, 2260, 1300, 255);
  txtAdd.Name = "txtAdd";
  txtAdd.Move(1440, 2200, 2700, 315);
  lblPlugins.Move(120, 2600, 2200, 255);
  lstPlugins.Name = "lstPlugins";
  lstPlugins.SetStyle(ui::vbListBoxCheckbox);
  lstPlugins.Move(120, 2850, 2200, 550);
  fraBoolean.Name = "fraBoolean";
  fraBoolean.Move(2440, 2600, 1000, 800);
  optAnd.Name = "optAnd";
  optAnd.SetStyle(ui::vbButtonGraphical);
  optAnd.Move(60, 120, 880, 300);
  optOr.Name = "optOr";
  optOr.SetStyle(ui::vbButtonGraphical);
  optOr.Move(60, 440, 880, 300);
  optAnd.SetValue(true);
  lblToFilter.Move(3560, 2600, 2200, 255);
  lstToFilter.Name = "lstToFilter";
  lstToFilter.SetStyle(ui::vbListBoxCheckbox);
  lstToFilter.Move(3560, 2850, 2200, 550);

  Frame2.Name = "Frame2";
  Frame2.Move(6120, 60, 4700, 3480);
  chkSound.Name = "chkSound";
  chkSound.Move(120, 300, 2000, 255);
  cmdBrowse.Name = "cmdBrowse";
  cmdBrowse.Move(2160, 260, 800, 315);
  cmdPlay.Name = "cmdPlay";
  cmdPlay.Move(3000, 260, 800, 315);
  chkAlert.Name = "chkAlert";
  chkAlert.Move(120, 700, 2000, 255);
  cmdEdit.Name = "cmdEdit";
  cmdEdit.Move(2160, 660, 800, 315);
  cmdTry.Name = "cmdTry";
  cmdTry.Move(3000, 660, 800, 315);
  chkDelete.Name = "chkDelete";
  chkDelete.Move(120, 1100, 2000, 255);
  chkCopy.Name = "chkCopy";
  chkCopy.Move(120, 1500, 2000, 255);
  Combo5.Name = "Combo5";
  Combo5.Move(2160, 1460, 2400, 315);
  chkMove.Name = "chkMove";
  chkMove.Move(120, 1900, 2000, 255);
  Combo7.Name = "Combo7";
  Combo7.Move(2160, 1860, 2400, 315);
  chkAReply.Name = "chkAReply";
  chkAReply.Move(120, 2300, 2000, 255);
  lblPlugins2.Move(120, 2600, 2000, 255);
  lstPlugins2.Name = "lstPlugins2";
  lstPlugins2.SetStyle(ui::vbListBoxCheckbox);
  lstPlugins2.Move(120, 2850, 4400, 550);
  // These serve an action that is not ticked yet. The Click handler of the check box beside them
  // enables them and disables them again.
  for (ui::Control* c : {static_cast<ui::Control*>(&cmdBrowse), static_cast<ui::Control*>(&cmdPlay),
                         static_cast<ui::Control*>(&cmdEdit), static_cast<ui::Control*>(&cmdTry),
                         static_cast<ui::Control*>(&Combo5), static_cast<ui::Control*>(&Combo7)})
    c->SetEnabled(false);

  cmdSave.Name = "cmdSave";
  cmdSave.Move(120, 3660, 1500, 375);
  cmdBack.Name = "cmdBack";
  cmdBack.Move(1740, 3660, 500, 375);
  cmdForward.Name = "cmdForward";
  cmdForward.Move(2300, 3660, 500, 375);
  Command1.Name = "Command1";
  Command1.Move(2920, 3660, 1500, 375);
  lblFilterNumber.Name = "lblFilterNumber";
  lblFilterNumber.Move(4560, 3720, 1500, 255);
  Image1.Name = "Image1";
  Image1.Move(6120, 3640, 480, 480);
  // Without an icon the form is still built, and the help image stays without a picture.
  Step([&] {
    QPixmap icon = QApplication::style()->standardIcon(QStyle::SP_MessageBoxQuestion).pixmap(32, 32);
    Image1.SetPicture(ui::Picture(icon));
  });
  Image1.SetDragMode(ui::vbAutomatic);
  Image1.SetToolTipText("Drag and drop this icon to the area on the screen you want help with.");

  cmdSave.Click = [this] { cmdSave_Click(); };
  cmdBack.Click = [this] { cmdBack_Click(); };
  cmdForward.Click = [this] { cmdForward_Click(); };
  Command1.Click = [this] { Command1_Click(); };
  chkSound.Click = [this] { chkSound_Click(); };
  chkAlert.Click = [this] { chkAlert_Click(); };
  chkCopy.Click = [this] { chkCopy_Click(); };
  chkMove.Click = [this] { chkMove_Click(); };
  Combo5.Click = [this] { Combo5_Click(); };
  Combo7.Click = [this] { Combo7_Click(); };
  cmdBrowse.Click = [this] { cmdBrowse_Click(); };
  cmdPlay.Click = [this] { cmdPlay_Click(); };
  cmdEdit.Click = [this] { cmdEdit_Click(); };
  cmdTry.Click = [this] { cmdTry_Click(); };
  optAnd.Click = [this] { optAnd_Click(); };
  optOr.Click = [this] { optOr_Click(); };
  // Each handler keeps its own control pointer, which HelpDrop compares by address to find the
  // text. A control that gets a text there must also be listed here.
  for (ui::Control* c : {static_cast<ui::Control*>(&cmdBack), static_cast<ui::Control*>(&cmdForward),
                         static_cast<ui::Control*>(&cmdSave), static_cast<ui::Control*>(&Command1),
                         static_cast<ui::Control*>(&Image1), static_cast<ui::Control*>(&optAnd),
                         static_cast<ui::Control*>(&optOr)}) {
    c->DragDrop = [this, c](ui::Control&, float, float) { HelpDrop(*c); };
  }
}

// Accounts are read as E0, E1 and so on up to the first value that is empty or "False", so the row
// in either list is the account number that a filter stores as its copy target.
void frmFilters::FillMailboxLists() {
  Combo5.Clear();
  Combo7.Clear();
  for (long i = 0;; ++i) {
    std::string name = GetRegSetting("E" + std::to_string(i));
    if (name == "False" || name.empty()) break;
    Combo5.AddItem(name);
    Combo7.AddItem(name);
  }
  // The main window is asked for only when it is loaded already. Without it no row is preselected
  // and the list of mailboxes to filter stays empty.
  frmMain* main = ui::IsSingleInstanceLoaded<frmMain>() ? &ui::SingleInstance<frmMain>() : nullptr;
  const int selected = main ? main->List1.ListIndex() : -1;
  if (selected >= 0 && selected < Combo5.ListCount()) {
    Combo5.SetListIndex(selected);
    Combo7.SetListIndex(selected);
  }
  Step([&] {
    lstToFilter.Clear();
    if (main)
      for (int i = 0; i < main->List1.ListCount(); ++i) lstToFilter.AddItem(main->List1.List(i));
  });
}

// Expects the account to be gone already from the settings and from the main window's list, since
// both are read again here. The ticks and targets are worked out before that, while the rows still
// have their old numbers.
void frmFilters::FollowAccountRemoval(long removed) {
  // What the window shows is kept, unsaved edits included: the file's filter went through the
  // same renumbering, so the mailboxes shown follow their accounts' new numbers and a mailbox
  // that went is shown no more.
  auto moved = [removed](long box) -> std::optional<long> {
    if (box == removed) return std::nullopt;
    return box > removed ? box - 1 : box;
  };
  // With account 2 removed, ticked rows 1, 2 and 4 become 1 and 3: the first is below it, the
  // second is dropped and the last moves down.
  std::vector<long> ticked;
  for (int r = 0; r < lstToFilter.ListCount(); ++r)
    if (lstToFilter.Selected(r))
      if (auto now = moved(r)) ticked.push_back(*now);
  // A tag that is not a number is handed back untouched. With account 2 removed, "5" becomes "4"
  // and "2" becomes empty, which Save refuses while that copy is ticked.
  auto movedTag = [&](const std::string& tag) {
    auto box = WholeNumberInRange(tag, 0, 2147483647);
    if (!box) return tag;
    auto now = moved(long(*box));
    return now ? std::to_string(*now) : std::string();
  };
  const std::string copyTo = movedTag(chkCopy.Tag), moveTo = movedTag(chkMove.Tag);
  FillMailboxLists();
  Step([&] {
    for (long box : ticked)
      if (box < lstToFilter.ListCount()) lstToFilter.SetSelected(int(box), true);
  });
  // Set only after the lists are refilled, so that a target chosen by the preselection in
  // FillMailboxLists cannot replace the filter's own.
  chkCopy.Tag = copyTo;
  chkMove.Tag = moveTo;
  ShowCopyTargets();
}

// Brings both mailbox lists and their tooltips in line with the tags, so it has to run after the
// tags are set.
void frmFilters::ShowCopyTargets() {
  Step([&] {
    // A copy that is on shows the mailbox it saves, and none when it has none (its mailbox may
    // have been removed): Save then asks for one beside a list that shows none chosen.
    auto choose = [](ui::ComboBox& list, ui::CheckBox& box) {
      // With three mailboxes the tags "0" to "2" pick a row; with none the range is 0 to -1 and no
      // tag does. A copy that is off and has no usable tag leaves its list on the row it had.
      auto row = WholeNumberInRange(box.Tag, 0, list.ListCount() - 1);
      if (row && !box.Tag.empty())
        list.SetListIndex(int(*row));
      else if (box.Value() == 1)
        list.SetListIndex(-1);
    };
    choose(Combo5, chkCopy);
    choose(Combo7, chkMove);
  });
  chkCopy.SetToolTipText("Current Mailbox: " + chkCopy.Tag);
  chkMove.SetToolTipText("Current Mailbox: " + chkMove.Tag);
}

// The lists come first because LoadItem can only tick rows that exist.
void frmFilters::Form_Load() {
  FillMailboxLists();
  Step([&] {
    lstPlugins.Clear();
    lstPlugins2.Clear();
    CFilterClasses.clear();
    AFilterClasses.clear();
    // Name and class are added in the same step, so row r of a list belongs to element r of its
    // class vector. Both the ticking in LoadItem and the reading in FilterFromControls depend on
    // that; sorting a list or adding a row alone would pair names with the wrong classes.
    for (const PluginTable::Entry& e : PluginTable::ReadAll()) {
      if (e.CFilter) {
        lstPlugins.AddItem(e.Name);
        CFilterClasses.push_back(e.Class);
      }
      if (e.AFilter) {
        lstPlugins2.AddItem(e.Name);
        AFilterClasses.push_back(e.Class);
      }
    }
  });
  CurrentFilter = 0;
  LoadItem(0);
}

void frmFilters::ShowLabel() { lblFilterNumber.SetCaption("Filter #" + std::to_string(CurrentFilter)); }

// Shows filter n first and only then compares n with the file's count, so a number past the end
// appears as an empty filter while the user is asked whether to insert it.
void frmFilters::LoadItem(std::int16_t n) {
  const std::string path = filters::FilterFilePath();
  // While an account removal's renumbering of the file waits, the filter is shown as it will be,
  // with the numbers of the accounts as they are now.
  const std::optional<std::string> renumbered = AccountRemoval::FilterFileAsRenumbered(path);
  // The reader refers to the local renumbered text instead of copying it, so it must not be kept
  // beyond this call.
  const filters::KeyReader read =
      renumbered ? filters::KeyReader([&renumbered](const std::string& section, const std::string& key) {
        return platform::profile::LookupProfileValue(*renumbered, section, key).value_or("");
      })
                 : filters::FileKeyReader(path);
  FilterDefinition f;
  // If reading throws, f keeps its defaults and the window shows an empty filter that uses AND.
  Step([&] { f = filters::ReadFilter(read, n); });
  Step([&] {
    FillList(Combo1, f.BodyKeywords);
    FillList(Combo2, f.SubjectKeywords);
    FillList(Combo3, f.FromKeywords);
    FillList(Combo4, f.HeaderKeywords);
    FillList(Combo6, f.ToKeywords);
  });
  Step([&] {
    for (int r = 0; r < lstToFilter.ListCount(); ++r) lstToFilter.SetSelected(r, false);
    // A mailbox number without a row is passed over. Save collects ticked rows only, so such a
    // number is not in the list it writes.
    for (long box : f.Mailboxes)
      if (box >= 0 && box < lstToFilter.ListCount()) lstToFilter.SetSelected(int(box), true);
  });
  // Clears old ticks first, then ticks each row whose class equals a wanted ProgID exactly. Two
  // rows with the same class are both ticked, and a ProgID without a row shows nowhere.
  auto tick = [](ui::ListBox& list, const std::vector<std::string>& classes, const std::vector<std::string>& wanted) {
    for (int r = 0; r < list.ListCount(); ++r) list.SetSelected(r, false);
    for (const std::string& progId : wanted)
      for (std::size_t r = 0; r < classes.size() && int(r) < list.ListCount(); ++r)
        if (classes[r] == progId) list.SetSelected(int(r), true);
  };
  Step([&] { tick(lstPlugins, CFilterClasses, f.ConditionPlugins); });
  Step([&] { tick(lstPlugins2, AFilterClasses, f.ActionPlugins); });
  Step([&] {
    chkSound.SetValue(f.PlaySound ? 1 : 0);
    chkAlert.SetValue(f.ShowAlert ? 1 : 0);
    chkDelete.SetValue(f.Delete ? 1 : 0);
    chkMove.SetValue(f.Move ? 1 : 0);
    chkCopy.SetValue(f.Copy ? 1 : 0);
    chkAReply.SetValue(f.AutoReply ? 1 : 0);
  });
  Step([&] {
    if (f.UseAnd) optAnd_Click();
    else optOr_Click();
  });
  // The tags follow the check boxes, so up to this point they still hold the previous filter's
  // values. ShowCopyTargets below then sets the mailbox lists from the new ones.
  chkSound.Tag = f.SoundFile;
  chkAlert.Tag = f.AlertText;
  chkMove.Tag = f.MoveTo;
  chkCopy.Tag = f.CopyTo;
  Step([&] {
    for (ui::ComboBox* list : {&Combo1, &Combo2, &Combo3, &Combo4, &Combo6})
      if (list->ListCount() > 0) list->SetListIndex(0);
  });
  ShowCopyTargets();

  // Read through the same reader as the filter, so the count and the filter come from the same
  // contents even while a renumbering waits.
  const auto length = filters::FilterLength(read("main", "length"));
  if (!length) {
    // Written again at the next Save when refused now.
    filters::SetFilterLength(path, 1);
    return;
  }
  // With a length of 3 the filters are 0 to 2, so moving on to 3 asks, and Yes raises the length
  // to 4; the section itself is written at the next Save. No steps back to 2, where 3 < 3 is false
  // and the recursion ends. Filter 0 is shown without asking.
  if (n >= 1 && *length < long(n) + 1) {
    if (dlg::MsgBox("Insert new filter?", dlg::vbYesNo) == dlg::vbYes) {
      std::string error;
      if (!filters::SetFilterLength(path, long(n) + 1, &error) && !error.empty())
        dlg::MsgBox("The new filter was not inserted. " + error, dlg::vbOKOnly | dlg::vbExclamation);
    } else {
      CurrentFilter = std::int16_t(n - 1);
      ShowLabel();
      LoadItem(CurrentFilter);
    }
  }
}

// Builds the definition from what the window shows, tags included. It gives nothing when a ticked
// copy has no valid mailbox, and the user has then been told already.
std::optional<FilterDefinition> frmFilters::FilterFromControls() {
  FilterDefinition f;
  f.BodyKeywords = ItemsOf(Combo1);
  f.SubjectKeywords = ItemsOf(Combo2);
  f.FromKeywords = ItemsOf(Combo3);
  f.HeaderKeywords = ItemsOf(Combo4);
  f.ToKeywords = ItemsOf(Combo6);
  f.PlaySound = chkSound.Value() == 1;
  f.ShowAlert = chkAlert.Value() == 1;
  f.Delete = chkDelete.Value() == 1;
  f.Move = chkMove.Value() == 1;
  f.Copy = chkCopy.Value() == 1;
  f.AutoReply = chkAReply.Value() == 1;
  f.SoundFile = chkSound.Tag;
  f.AlertText = chkAlert.Tag;
  f.MoveTo = chkMove.Tag;
  f.CopyTo = chkCopy.Tag;
  f.UseAnd = optAnd.Value();
  // The list shows friendly names but the file needs ProgIDs, so the row is turned back into its
  // class; a row beyond the class vector is skipped.
  for (int r = 0; r < lstPlugins.ListCount(); ++r)
    if (lstPlugins.Selected(r) && std::size_t(r) < CFilterClasses.size()) f.ConditionPlugins.push_back(CFilterClasses[std::size_t(r)]);
  for (int r = 0; r < lstPlugins2.ListCount(); ++r)
    if (lstPlugins2.Selected(r) && std::size_t(r) < AFilterClasses.size()) f.ActionPlugins.push_back(AFilterClasses[std::size_t(r)]);
  for (int r = 0; r < lstToFilter.ListCount(); ++r)
    if (lstToFilter.Selected(r)) f.Mailboxes.push_back(r);
  // A ticked copy needs its mailbox: an empty target would otherwise be read as no mailbox at
  // all, or as mailbox 0 by a careless reader.
  for (auto [on, tag, rows, caption] :
       {std::tuple{f.Copy, f.CopyTo, Combo5.ListCount(), "Copy message to :"},
        std::tuple{f.Move, f.MoveTo, Combo7.ListCount(), "Copy message to:"}}) {
    // With three mailboxes "2" passes, while "3" and an empty tag stop the save. A copy that is
    // not ticked is not checked, and its stored target is kept as it is.
    if (on && !WholeNumberInRange(tag, 0, rows - 1)) {
      dlg::MsgBox(std::string("Choose the mailbox for \"") + caption +
                      "\" in its list before saving. The filter was not saved.",
                  dlg::vbOKOnly | dlg::vbExclamation);
      return std::nullopt;
    }
  }
  return f;
}

// A failure with an error text means the change was refused and nothing was written. One without
// it means a write failed on the way, so some keys may be new already, and the message says the
// save is incomplete.
void frmFilters::SaveItem(std::int16_t n) {
  auto f = FilterFromControls();
  if (!f) return;
  std::string error;
  if (filters::SaveFilter(filters::FilterFilePath(), n, *f, &error)) return;
  if (!error.empty())
    dlg::MsgBox("The filter was not saved. " + error, dlg::vbOKOnly | dlg::vbExclamation);
  else
    dlg::MsgBox("The filter could not be saved completely: the filter file " + filters::FilterFilePath() +
                    " cannot be written.",
                dlg::vbOKOnly | dlg::vbExclamation);
}

void frmFilters::cmdSave_Click() { SaveItem(CurrentFilter); }

void frmFilters::cmdBack_Click() {
  if (CurrentFilter == 0) {
    platform::sound::Beep();
    return;
  }
  --CurrentFilter;
  ShowLabel();
  LoadItem(CurrentFilter);
}

// Going one past the last filter is how a new one is made: LoadItem sees that the number lies
// beyond the length and offers to insert it.
void frmFilters::cmdForward_Click() {
  // Filter numbers are 16-bit: there is no filter after the last one.
  if (CurrentFilter >= filters::kMaxFilterNumber) {
    platform::sound::Beep();
    return;
  }
  ++CurrentFilter;
  ShowLabel();
  LoadItem(CurrentFilter);
}

// A failed deletion returns before anything is reloaded, so the filter shown and its unsaved edits
// stay. After a successful one the later filters have new numbers, and the window starts again at
// filter 0.
void frmFilters::Command1_Click() {
  std::string error;
  if (!filters::DeleteFilter(filters::FilterFilePath(), CurrentFilter, &error)) {
    dlg::MsgBox("The filter was not deleted. " + error, dlg::vbOKOnly | dlg::vbExclamation);
    return;
  }
  CurrentFilter = 0;
  LoadItem(0);
  ShowLabel();
}

// Changes the list in the window only; the file follows at Save. The word is stored in lower case,
// and no check is made for one that is in the list already.
void frmFilters::KeywordAdd(ui::ComboBox& list) {
  const std::string text = txtAdd.Text();
  if (text.empty()) {
    platform::sound::Beep();
    return;
  }
  list.AddItem(LowerCase(text));
  // The first keyword is selected at once, because KeywordDel removes the selected row and would
  // otherwise just beep.
  if (list.ListCount() == 1) list.SetListIndex(0);
  txtAdd.SetText("");
}

void frmFilters::KeywordDel(ui::ComboBox& list) {
  const int shown = list.ListIndex();
  if (shown < 0) {
    platform::sound::Beep();
    return;
  }
  list.RemoveItem(shown);
}

void frmFilters::chkSound_Click() {
  const bool on = chkSound.Value() == 1;
  cmdBrowse.SetEnabled(on);
  cmdPlay.SetEnabled(on);
}

void frmFilters::chkAlert_Click() {
  const bool on = chkAlert.Value() == 1;
  cmdEdit.SetEnabled(on);
  cmdTry.SetEnabled(on);
}

void frmFilters::chkCopy_Click() {
  Combo5.SetEnabled(chkCopy.Value() == 1);
  // Ticked without a mailbox of its own: the list shows none rather than another filter's.
  if (chkCopy.Value() == 1 && !WholeNumberInRange(chkCopy.Tag, 0, Combo5.ListCount() - 1)) Combo5.SetListIndex(-1);
}
// Follows the same rule as chkCopy_Click, for the second copy and its own list.
void frmFilters::chkMove_Click() {
  Combo7.SetEnabled(chkMove.Value() == 1);
  if (chkMove.Value() == 1 && !WholeNumberInRange(chkMove.Tag, 0, Combo7.ListCount() - 1)) Combo7.SetListIndex(-1);
}

// The row number is the mailbox number that Save writes. With no row selected the tag keeps its
// value, so clearing the selection from code does not erase a stored target.
void frmFilters::Combo5_Click() {
  if (Combo5.ListIndex() >= 0) chkCopy.Tag = std::to_string(Combo5.ListIndex());
  chkCopy.SetToolTipText("Current Mailbox: " + chkCopy.Tag);
}

void frmFilters::Combo7_Click() {
  if (Combo7.ListIndex() >= 0) chkMove.Tag = std::to_string(Combo7.ListIndex());
  chkMove.SetToolTipText("Current Mailbox: " + chkMove.Tag);
}

// The chosen path goes into the tag and reaches the file at Save. A dialog that is cancelled,
// returns no name or throws leaves the old path in place.
void frmFilters::cmdBrowse_Click() {
  Step([&] {
    Comm.Flags = dlg::cdlOFNHideReadOnly;
    Comm.Filter = "All Files (*.*)|*.*|Sound Files (*.wav)|*.wav";
    // Counted from 1, so 2 preselects the sound files rather than all files.
    Comm.FilterIndex = 2;
    Comm.FileName = chkSound.Tag;
    Comm.CancelError = false;
    if (Comm.ShowOpen() && !Comm.FileName.empty()) chkSound.Tag = Comm.FileName;
  });
}

void frmFilters::cmdPlay_Click() { PlaySoundFile(chkSound.Tag); }

void frmFilters::cmdEdit_Click() {
  std::string answer = dlg::InputBox("Enter a text string for the alert message", "Text Alert", chkAlert.Tag);
  // An empty answer keeps the old text, so the alert text can be replaced here but not cleared.
  if (!answer.empty()) chkAlert.Tag = answer;
}

// Uses the text in the tag, so an edited message can be tried before it is saved.
void frmFilters::cmdTry_Click() {
  dlg::MsgBox("Filter Message: " + chkAlert.Tag, dlg::vbExclamation | dlg::vbOKOnly);
}

// Sets both buttons itself, so that exactly one is on whether the user clicked or LoadItem called
// it to show a stored filter. FilterFromControls reads optAnd alone and relies on this.
void frmFilters::optAnd_Click() {
  optAnd.SetValue(true);
  optOr.SetValue(false);
}

void frmFilters::optOr_Click() {
  optOr.SetValue(true);
  optAnd.SetValue(false);
}

// Finds the control by address, not by name; a target without a text here opens no box.
void frmFilters::HelpDrop(ui::Control& target) {
  std::string text;
  if (&target == &cmdBack)
    text = "This button will move to the previous filter. If you are at filter number 0, you cannot move back anymore "
           "because you are at the first filter.";
  else if (&target == &cmdForward)
    text = "This button moves forward to the next filter. There is no limit on how many filters you use.";
  else if (&target == &cmdSave)
    text = "This button saves the current filter. If you click Next or Previous your changes will be lost unless you "
           "click this button first.";
  else if (&target == &Command1)
    text = "Click this button to delete the currently displayed filter.";
  else if (&target == &Image1)
    text = "Drag and drop this icon to the area on the screen you want help with.";
  else if (&target == &optAnd)
    text = "When selected, all keywords must appear at least once for actions to be taken.";
  else if (&target == &optOr)
    text = "When selected, at least one keyword must appear at least once for actions to be taken.";
  if (!text.empty()) dlg::MsgBox(text, dlg::vbInformation | dlg::vbOKOnly, "Orvane Mail Help");
}
