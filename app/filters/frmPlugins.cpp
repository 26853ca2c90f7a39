/*
 * Shows the plug-in table one row at a time and writes edits back as they are made, with no
 * separate save. Selecting a row loads its flags and name into the controls, and a change to a
 * control goes straight to PluginTable for the selected row. The list and PluginClasses are kept
 * in step by row, since the row number is also the key into the table. While code rather than the
 * user fills the controls, showing_ is above zero and the change handlers return early.
 */
#include "filters/frmPlugins.h"

#include <QEvent>
#include <algorithm>
#include <functional>

#include "filters/PluginMenus.h"
#include "filters/PluginTable.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/plugins/Plugins.h"

namespace dlg = platform::dialogs;
namespace plugins = platform::plugins;
namespace ui = platform::ui;

namespace {

// Runs one piece of work and drops whatever it throws, so the statement after the call still runs.
// Callers rely on this to lower showing_ again and to unload the window even if the menu rebuild
// throws.
template <class F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

// Ties a check box to the key of its stored flag and to its bit in the flags a plug-in reports.
// Wiring, showing, saving, adding and covering all loop over kBoxes, so a hook left out there gets
// none of them.
struct HookBox {
  ui::CheckBox frmPlugins::*Box;
  const char* Key;
  PluginTable::Hook Bit;
};
// In the order the window shows a plug-in's flags.
const HookBox kBoxes[] = {{&frmPlugins::chkInit, "init", PluginTable::kInit},
                          {&frmPlugins::chkStart, "start", PluginTable::kStart},
                          {&frmPlugins::chkAFilter, "afilter", PluginTable::kAFilter},
                          {&frmPlugins::chkCFilter, "cfilter", PluginTable::kCFilter},
                          {&frmPlugins::chkDispProc, "dispproc", PluginTable::kDispProc},
                          {&frmPlugins::chkSendProc, "sendproc", PluginTable::kSendProc},
                          {&frmPlugins::chkCheck, "check", PluginTable::kCheck}};

class MoveWatcher : public QObject {
 public:
  explicit MoveWatcher(std::function<void()> moved) : moved_(std::move(moved)) {}
  // Returns false so that the event still reaches the watched box.
  bool eventFilter(QObject*, QEvent* e) override {
    if (e->type() == QEvent::Move || e->type() == QEvent::Resize) moved_();
    return false;
  }

 private:
  std::function<void()> moved_;
};

}  // namespace

frmPlugins::frmPlugins() {
  Name = "frmPlugins";
  SetCaption("Orvane Mail Plug-Ins");
  SetBorderStyle(ui::vbFixedDialog);
  SetMaxButton(false);
  SetMinButton(false);
  Move(0, 0, 3540, 3405);
  struct Placed {
    ui::Control& control;
    const char* name;
    int left, top, width, height;
  };
  // Placed holds references, so the loop names and moves the form's own controls, not copies.
  for (const Placed& p : {Placed{lstPlugins, "lstPlugins", 0, 0, 1695, 2595}, {cmdAdd, "cmdAdd", 0, 2640, 1695, 375},
                          {cmdRemove, "cmdRemove", 0, 3000, 1695, 375}, {cmdConfig, "cmdConfig", 1800, 0, 1695, 375},
                          {chkAbout, "chkAbout", 1800, 360, 1695, 375}, {Picture1, "Picture1", 1800, 735, 1695, 1440},
                          {cmdAdvanced, "cmdAdvanced", 0, 0, 1695, 375}, {chkInit, "chkInit", 1800, 840, 735, 255},
                          {chkAFilter, "chkAFilter", 2760, 840, 735, 255}, {chkStart, "chkStart", 1800, 1200, 855, 255},
                          {chkDispProc, "chkDispProc", 2760, 1200, 855, 255},
                          {chkCFilter, "chkCFilter", 1800, 1560, 735, 255},
                          {chkSendProc, "chkSendProc", 2760, 1560, 855, 255}, {chkCheck, "chkCheck", 1800, 1920, 855, 195},
                          {Label1, "Label1", 1800, 2400, 1695, 255}, {txtName, "txtName", 1800, 2640, 1695, 285},
                          {cmdClose, "cmdClose", 1800, 3000, 1695, 375}}) {
    p.control.Name = p.name;
    p.control.Move(p.left, p.top, p.width, p.height);
  }
  Picture1.SetBorderStyle(ui::vbBSNoBorder);
  Picture1.ZOrder(0);
  lstPlugins.Click = [this] { lstPlugins_Click(); };
  txtName.Change = [this] { txtName_Change(); };
  cmdAdd.Click = [this] { cmdAdd_Click(); };
  cmdRemove.Click = [this] { cmdRemove_Click(); };
  cmdConfig.Click = [this] { cmdConfig_Click(); };
  chkAbout.Click = [this] { chkAbout_Click(); };
  cmdAdvanced.Click = [this] { cmdAdvanced_Click(); };
  cmdClose.Click = [this] { cmdClose_Click(); };
  for (const HookBox& h : kBoxes) {
    ui::CheckBox& box = this->*h.Box;
    const char* key = h.Key;
    box.Click = [this, &box, key] { HookBox_Click(box, key); };
  }
  // The boxes reach past the panel's design size, and the layout widens and moves them.
  boxWatcher_ = std::make_unique<MoveWatcher>([this] { CoverHookBoxes(); });
  for (const HookBox& h : kBoxes) (this->*h.Box).Widget()->installEventFilter(boxWatcher_.get());
  // The boxes were placed before the watcher existed, so the first fit is made here. By the design
  // numbers, chkDispProc ends at 2760 + 855 = 3615 while the panel ends at 1800 + 1695 = 3495, so
  // the panel widens to 1815.
  CoverHookBoxes();
}

// Takes the union of the panel's present rectangle and all hook boxes, so the panel can grow but
// never shrinks here. Move is skipped when the union equals what the panel already has.
void frmPlugins::CoverHookBoxes() {
  int left = Picture1.Left(), top = Picture1.Top();
  int right = left + Picture1.Width(), bottom = top + Picture1.Height();
  for (const HookBox& h : kBoxes) {
    const ui::CheckBox& box = this->*h.Box;
    left = std::min(left, box.Left());
    top = std::min(top, box.Top());
    right = std::max(right, box.Left() + box.Width());
    bottom = std::max(bottom, box.Top() + box.Height());
  }
  if (left != Picture1.Left() || top != Picture1.Top() || right - left != Picture1.Width() ||
      bottom - top != Picture1.Height())
    Picture1.Move(left, top, right - left, bottom - top);
}

// List and PluginClasses are filled in the same loop so that their rows match. Selecting is a
// separate step: if reading throws, the rows added before that can still be selected.
void frmPlugins::Form_Load() {
  Step([&] {
    lstPlugins.Clear();
    PluginClasses.clear();
    for (const PluginTable::Entry& e : PluginTable::ReadAll()) {
      lstPlugins.AddItem(e.Name);
      PluginClasses.push_back(e.Class);
    }
  });
  Step([&] {
    if (lstPlugins.ListCount() > 0) lstPlugins.SetListIndex(0);
  });
}

// Flags and name load in separate steps, so a failure in one doesn't stop the other. With no row
// selected the controls keep what they show.
void frmPlugins::lstPlugins_Click() {
  const int r = lstPlugins.ListIndex();
  if (r < 0) return;
  ++showing_;
  Step([&] {
    for (const HookBox& h : kBoxes) {
      // A flag that is neither "1" nor "0" leaves its box as it was.
      const std::string value = PluginTable::FlagValue(r, h.Key);
      if (value == "1") (this->*h.Box).SetValue(1);
      else if (value == "0") (this->*h.Box).SetValue(0);
    }
  });
  Step([&] { txtName.SetText(PluginTable::Read(r).Name); });
  --showing_;
}

void frmPlugins::HookBox_Click(ui::CheckBox& box, const char* key) {
  if (showing_) return;
  const int r = lstPlugins.ListIndex();
  if (r < 0) return;
  // A box value other than 1 is stored as false.
  Step([&] { PluginTable::SetFlag(r, key, box.Value() == 1); });
}

void frmPlugins::txtName_Change() {
  if (showing_) return;
  const int r = lstPlugins.ListIndex();
  if (r < 0) return;
  Step([&] {
    // The table is written first; if that throws, the list row keeps the old name.
    PluginTable::SetName(r, txtName.Text());
    lstPlugins.SetList(r, txtName.Text());
  });
}

// Asks the plug-in to describe itself before anything is stored: GetPlugInfo fills name, version
// and flags through the references. An empty class name ends quietly.
void frmPlugins::cmdAdd_Click() {
  const std::string progId = dlg::InputBox("Please enter the Class Name of the plug-in you want to add");
  if (progId.empty()) return;
  const std::string failure = "There was an error initializing the plug-in. Make sure it exists on your system.";
  std::string name, version, unused;
  std::int32_t flags = 0;
  try {
    auto object = plugins::CreateObject(progId);
    bool accepted = object->Invoke("GetPlugInfo", {plugins::Arg::Ref(name), plugins::Arg::Ref(version),
                                                   plugins::Arg::Ref(unused), plugins::Arg::Ref(flags)})
                        .IsTrue();
    // A refusal is thrown so that it ends in the same message as a plug-in that can't be created.
    if (!accepted) throw plugins::PluginError(plugins::PluginError::Kind::CallFailed, "refused");
  } catch (...) {
    dlg::MsgBox(failure, dlg::vbOKOnly);
    return;
  }
  try {
    // Shown only: nothing is written into the selected plug-in's entry.
    ++showing_;
    for (const HookBox& h : kBoxes) (this->*h.Box).SetValue((flags & h.Bit) ? 1 : 0);
    --showing_;
    // The row is added only after the table has taken the entry, so a failed write leaves the list
    // as it was.
    auto number = PluginTable::Append(progId, name, version, flags);
    if (!number) throw std::runtime_error("the table could not be written");
    lstPlugins.AddItem(name);
    // Sized from the list, so the new ProgID lands at the new row's index: with three rows after
    // the add, at index 2.
    PluginClasses.resize(std::size_t(lstPlugins.ListCount()));
    PluginClasses.back() = progId;
  } catch (...) {
    // The throw may come before or after showing_ was lowered, so it is set to 0 rather than
    // decremented.
    showing_ = 0;
    dlg::MsgBox(failure, dlg::vbOKOnly);
  }
}

void frmPlugins::cmdRemove_Click() {
  const int r = lstPlugins.ListIndex();
  if (r < 0) return;
  std::string error;
  // The table goes first; on failure the list and PluginClasses stay untouched and still match it.
  if (!PluginTable::Remove(r, &error)) {
    dlg::MsgBox("The plug-in was not removed. " + error, dlg::vbOKOnly | dlg::vbExclamation);
    return;
  }
  ++showing_;
  Step([&] { lstPlugins.RemoveItem(r); });
  --showing_;
  // Erasing moves later ProgIDs down one, as the list rows do: after removing row 1 of three, the
  // old row 2 is row 1.
  if (std::size_t(r) < PluginClasses.size()) PluginClasses.erase(PluginClasses.begin() + r);
}

// The message covers both a throw and a Config call that returns false, as done stays false in
// either case.
void frmPlugins::cmdConfig_Click() {
  const int r = lstPlugins.ListIndex();
  if (r < 0) return;
  bool done = false;
  try {
    auto object = plugins::CreateObject(std::size_t(r) < PluginClasses.size() ? PluginClasses[std::size_t(r)] : "");
    done = object->Invoke("Config").IsTrue();
  } catch (...) {
  }
  if (!done) dlg::MsgBox("There was an error configuring the plug-in. Make sure it exists on your system.", dlg::vbOKOnly);
}

void frmPlugins::chkAbout_Click() {
  const int r = lstPlugins.ListIndex();
  if (r < 0) return;
  try {
    auto object = plugins::CreateObject(std::size_t(r) < PluginClasses.size() ? PluginClasses[std::size_t(r)] : "");
    // The result is ignored here, unlike Config's; only a throw brings the message.
    object->Invoke("About");
  } catch (...) {
    dlg::MsgBox("There was an error activating the plug-in. Make sure it exists on your system.", dlg::vbOKOnly);
  }
}

// The button is a child of the panel, so it disappears along with it.
void frmPlugins::cmdAdvanced_Click() { Picture1.SetVisible(false); }

void frmPlugins::cmdClose_Click() {
  Step([&] {
    if (ui::IsSingleInstanceLoaded<frmMain>()) RebuildPluginMenus(ui::SingleInstance<frmMain>());
  });
  ui::Unload(*this);
}
