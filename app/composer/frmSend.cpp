/*
 * Builds the window in which a mail is written, and turns buttons, menus, drops and keys into
 * changes to the message. Toolbar buttons, and the menu commands that use PressButton, meet in
 * Toolbar1_ButtonClick, which picks the work by the button's key. Attached files live in three
 * places that must change together: the encoded text in Attachments, the names in lstAttach and
 * the paths in AttachmentPaths. Form_Load applies the stored options, Form_Activate refreshes the
 * nickname and signature lists, and Form_Unload asks about unsent mail before it lets the window
 * go.
 */
#include "composer/frmSend.h"

#include <algorithm>
#include <cstdlib>

#include <QFont>
#include <QLayout>
#include <QTextDocument>
#include <QToolBar>
#include <QMainWindow>
#include <QPainter>
#include <QPixmap>
#include <QStyle>

#include "accessories/OptionSettings.h"
#include "accessories/frmOptions.h"
#include "composer/AddressBookFile.h"
#include "composer/ComposeRecovery.h"
#include "composer/ComposeShared.h"
#include "composer/MessageEntity.h"
#include "composer/frmAddressBook.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/TextRoutines.h"
#include "filters/PluginTable.h"
#include "filters/frmPlugins.h"
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "platform/text/Text.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Units.h"

namespace ui = platform::ui;

namespace {
// Where the design puts the body.
constexpr int kDesignBodyTop = 1920;
}  // namespace
namespace cc = platform::commctl;
namespace rt = platform::richtext;
using platform::dialogs::MsgBox;
using platform::dialogs::vbOKOnly;

namespace {

constexpr long kWhite = 16777215;
// 32768 is hex 008000, so only the middle byte, green, is set, at half strength.
constexpr long kDarkGreen = 32768;

}  // namespace

// The toolbar's pictures, drawn here: a letter or a small drawing per tool.
QIcon DrawToolPicture(const std::string& key) {
  // The canvas starts transparent, so a key that neither the branches nor the marks table knows
  // gives an empty picture, not an error.
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  auto letters = [&](QColor colour, const char* text, bool bold, bool italic, bool underline) {
    p.setPen(colour);
    QFont f("DejaVu Sans");
    f.setPixelSize(11);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(text));
  };
  auto lines = [&](int align) {
    p.setPen(QPen(QColor(40, 40, 40), 1.5));
    for (int i = 0; i < 4; ++i) {
      int width = i % 2 ? 8 : 12;
      // Rows alternate between 12 and 8 pixels, and align picks the edge they share. An 8 pixel
      // row starts at 2 on the left, at (16 - 8) / 2 = 4 when centred and at 14 - 8 = 6 on the
      // right.
      int x = align == 0 ? 2 : align == 1 ? (16 - width) / 2 : 14 - width;
      p.drawLine(x, 3 + i * 3, x + width, 3 + i * 3);
    }
  };
  if (key == "Send") {
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(Qt::white);
    p.drawRect(1, 3, 14, 10);
    p.setPen(QPen(QColor(0, 90, 200), 1.5));
    p.drawLine(1, 3, 8, 9);
    p.drawLine(15, 3, 8, 9);
  } else if (key == "Bold") {
    letters(Qt::black, "B", true, false, false);
  } else if (key == "Italic") {
    letters(Qt::black, "I", false, true, false);
  } else if (key == "Underline") {
    letters(Qt::black, "U", false, false, true);
  } else if (key == "Left") {
    lines(0);
  } else if (key == "Center") {
    lines(1);
  } else if (key == "Right") {
    lines(2);
  } else if (key == "Colour") {
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(220, 0, 0));
    p.drawRect(1, 1, 7, 7);
    p.setBrush(QColor(0, 160, 0));
    p.drawRect(8, 1, 7, 7);
    p.setBrush(QColor(0, 0, 220));
    p.drawRect(1, 8, 7, 7);
    p.setBrush(QColor(240, 200, 0));
    p.drawRect(8, 8, 7, 7);
  } else {
    static const struct { const char* key; const char* text; QColor colour; } marks[] = {
        {"Save", "S", QColor(0, 120, 60)},   {"Open", "O", QColor(160, 110, 0)}, {"Print", "P", QColor(80, 80, 80)},
        {"RTF", "R", QColor(150, 0, 150)},   {"Sig", "Si", QColor(0, 90, 160)},  {"Attach", "+", QColor(0, 110, 180)},
        {"Flush", "x", QColor(180, 0, 0)},   {"AB", "AB", QColor(120, 70, 0)},   {"Spell", "ab", QColor(0, 130, 0)},
    };
    for (const auto& m : marks) {
      if (key != m.key) continue;
      p.setPen(Qt::NoPen);
      p.setBrush(m.colour);
      p.drawRoundedRect(0, 0, 16, 16, 3, 3);
      letters(Qt::white, m.text, true, false, false);
    }
  }
  return QIcon(pm);
}

// Every installed font once, the appearance font first: a copy of the options window's font box.
std::vector<std::string> FontList() { return OptionsFontList(); }

frmSend::frmSend() {
  Name = "frmSend";
  SetWidth(7380);
  SetHeight(6360);
  SetBackColor(kDarkGreen);
  // With nothing attached the text is just the closing line. New parts are put in front of it, so
  // it stays last however many files are added.
  Attachments = kClosingLine;
  BuildToolbar();
  PlaceControls();
  // Events are wired last, so values set while the controls are placed, such as the "10" in Text1,
  // reach no handler of a half-built window.
  WireEvents();
}

frmSend::~frmSend() = default;

// The keys given here tie the toolbar together: Toolbar1_ButtonClick compares them, PressButton
// and Form_Load look buttons up by them, and DrawToolPicture chooses the drawing by them. A
// renamed key has to change in all of these.
void frmSend::BuildToolbar() {
  imlSend.Name = "imlSend";
  static const char* pictures[] = {"Save", "Open",  "Send", "Print",  "Bold",  "Italic", "Underline", "Left", "Center",
                                   "Right", "Colour", "RTF", "Sig", "Attach", "Flush", "AB",     "Spell"};
  for (const char* key : pictures) imlSend.Add(0, key, DrawToolPicture(key));
  Toolbar1.Name = "Toolbar1";
  Toolbar1.SetImageList(&imlSend);
  Toolbar1.SetAlign(ui::vbAlignTop);
  AddTools(Toolbar1, {{"Save", "Save Email to File", cc::tbrDefault},
                      {"Open", "Open Email from File", cc::tbrDefault},
                      {"Send", "Send Email", cc::tbrDefault},
                      {"Print", "Print Email", cc::tbrDefault},
                      {"", "", cc::tbrSeparator}});
  AddTools(Toolbar1, FormattingTools());
  AddTools(Toolbar1, {{"", "", cc::tbrSeparator},
                      {"RTF", "Send RTF Coded Email", cc::tbrCheck},
                      {"Sig", "Attach Signature to Email", cc::tbrCheck},
                      {"", "", cc::tbrSeparator},
                      {"Attach", "Attach File to Email", cc::tbrDefault},
                      {"Flush", "Remove All Attachments from Message", cc::tbrDefault},
                      {"", "", cc::tbrSeparator},
                      {"AB", "Launch Address Book", cc::tbrDefault},
                      {"Spell", "Check Spelling on Email", cc::tbrDropdown}});
  // At the window's own width all 23 buttons show: tight buttons, no overflow chevron.
  QToolBar* bar = Toolbar1.ToolBarWidget();
  bar->setStyleSheet("QToolButton { padding: 1px; margin: 0px; }");
  if (bar->layout()) {
    bar->layout()->setSpacing(0);
    bar->layout()->setContentsMargins(0, 0, 0, 0);
  }
  // These entries arrive in Toolbar1_ButtonMenuClick with keys of their own, while a press on the
  // Spell button itself goes to Toolbar1_ButtonClick and starts the check.
  auto& spell = Toolbar1.Buttons()("Spell").ButtonMenus();
  spell.Add(0, "Add", "Add Selected Word");
  spell.Add(0, "Check", "Check Spelling");
  spell.Add(0, "Remove", "Remove Selected Word");
  spell.Add(0, "Reset", "Reset Colours");
}

void frmSend::PlaceControls() {
  auto label = [](ui::Label& l, const char* name, int left, int top, int width) {
    l.Name = name;
    l.Move(left, top, width, 255);
    l.SetForeColor(kWhite);
    l.SetBackStyle(ui::vbTransparent);
  };
  label(Label2, "Label2", 120, 510, 675);
  label(Label1, "Label1", 120, 870, 675);
  label(Label3, "Label3", 120, 1230, 705);
  label(lblSize, "lblSize", 120, 1590, 675);
  label(lblFont, "lblFont", 1320, 1590, 555);
  txtTo.Name = "txtTo";
  txtTo.Move(840, 480, 4095, 315);
  txtCC.Name = "txtCC";
  txtCC.Move(840, 840, 4095, 285);
  txtSubject.Name = "txtSubject";
  txtSubject.Move(840, 1200, 4095, 285);
  Text1.Name = "Text1";
  Text1.Move(840, 1560, 390, 315);
  Text1.SetText("10");
  Text1.SetFontName("MS Sans Serif");
  Text1.SetFontSize(9.75);
  cboFonts.Name = "cboFonts";
  cboFonts.Move(1920, 1560, 3015, 315);
  Label4.Name = "Label4";
  Label4.Move(5160, 480, 1695, 255);
  Label4.SetFontBold(true);
  Label4.SetForeColor(kWhite);
  Label4.SetBackStyle(ui::vbTransparent);
  Label4.SetToolTipText("Drag and drop file attachments here");
  // Manual mode passes the drop to the OLEDragDrop handler instead of letting the control deal
  // with it. The label and the list below share one handler, so a file may be dropped on either.
  Label4.SetOLEDropMode(ui::vbOLEDropManual);
  lstAttach.Name = "lstAttach";
  lstAttach.Move(5160, 720, 1695, 690);
  lstAttach.SetFontName("Arial");
  lstAttach.SetFontSize(8.25);
  lstAttach.SetToolTipText(
      "Attachments are listed here. To add one, drag and drop it here. To delete one, select it and press Backspace.");
  lstAttach.SetOLEDropMode(ui::vbOLEDropManual);
  cboSig.Name = "cboSig";
  cboSig.Move(5160, 1560, 1695, 330);
  cboSig.SetFontName("Arial");
  cboSig.SetFontSize(8.25);
  cboSig.SetToolTipText("Select a Signature");
  txtRecv.Name = "txtRecv";
  // The top must equal kDesignBodyTop: Form_Resize and Form_Room take any difference between the
  // two as the room a larger font has claimed.
  txtRecv.Move(0, 1920, 7335, 4455);
  txtTo.SetOLEDropMode(ui::vbOLEDropManual);
  txtCC.SetOLEDropMode(ui::vbOLEDropManual);
  lstSpell.Name = "lstSpell";
  lstSpell.SetSorted(true);
  lstSpell.SetVisible(false);
  lblStat.Name = "lblStat";
  lblStat.SetVisible(false);
  Comm.Name = "Comm";
  mnuMessage.Name = "mnuMessage";
  mnuSep2[0].SetEnabled(false);
}

void frmSend::WireEvents() {
  Toolbar1.ButtonClick = [this](cc::ToolbarButton& b) { Toolbar1_ButtonClick(b); };
  Toolbar1.ButtonMenuClick = [this](cc::ButtonMenu& m) { Toolbar1_ButtonMenuClick(m); };
  txtTo.Change = [this] { txtTo_Change(); };
  // Picking a nickname from the list counts as a change of the recipient too, so the caption
  // follows it.
  txtTo.Click = [this] { txtTo_Change(); };
  txtSubject.Change = [this] { txtSubject_Change(); };
  cboFonts.Click = [this] { cboFonts_Click(); };
  cboFonts.Change = [this] { cboFonts_Click(); };
  Text1.Change = [this] { Text1_Change(); };
  txtRecv.SelChange = [this] { txtRecv_SelChange(); };
  lstAttach.KeyPress = [this](int& k) { lstAttach_KeyPress(k); };
  lstAttach.DblClick = [this] { lstAttach_DblClick(); };
  lstAttach.OLEDragDrop = [this](ui::DataObject& d, int&, int, int, float, float) { lstAttach_OLEDragDrop(d); };
  Label4.OLEDragDrop = [this](ui::DataObject& d, int&, int, int, float, float) { lstAttach_OLEDragDrop(d); };
  txtTo.OLEDragDrop = [this](ui::DataObject& d, int&, int, int, float, float) { txtTo_OLEDragDrop(d); };
  txtCC.OLEDragDrop = [this](ui::DataObject& d, int&, int, int, float, float) { txtCC_OLEDragDrop(d); };
  mnuSend.Click = [this] { mnuSend_Click(); };
  mnuQueue.Click = [this] { mnuQueue_Click(); };
  mnuEncrypt.Click = [this] { mnuEncrypt_Click(); };
  // Commands that have a button go through PressButton, so menu and toolbar run the same code.
  mnuAttach.Click = [this] { PressButton("Attach"); };
  mnuSave.Click = [this] { PressButton("Save"); };
  mnuOpen.Click = [this] { PressButton("Open"); };
  mnuRTF.Click = [this] { mnuRTF_Click(); };
  mnuSig.Click = [this] { mnuSig_Click(); };
  mnuAddr.Click = [this] { mnuAddr_Click(); };
  mnuPrint.Click = [this] { PressButton("Print"); };
  mnuClose.Click = [this] { mnuClose_Click(); };
  mnuCheckSpell.Click = [this] { mnuCheckSpell_Click(); };
  mnuAdd.Click = [this] { mnuAdd_Click(); };
  mnuRemove.Click = [this] { mnuRemove_Click(); };
  mnuReset.Click = [this] { mnuReset_Click(); };
  mnuSep2.Click = [this](int i) { mnuSep2_Click(i); };
  mnuSpell.Click = [this] { mnuSpell_Click(); };
  mnuSuggest.Click = [this] { mnuSuggest_Click(); };
  txtRecv.MouseUp = [this](int button, int shift, float x, float y) { txtRecv_MouseUp(button, shift, x, y); };
  mnuSPlug.Click = [this] { mnuSPlug_Click(); };
  mnuPSep.Click = [this](int i) { mnuPSep_Click(i); };
}

// ------------------------------------------------------------------------------ life

void frmSend::Form_Load() {
  ApplyAppearance(*this);
  Attachments = kClosingLine;
  // The compose windows open where the last one closed, as stored.
  if (auto v = WholeNumberInRange(GetRegSetting("SPosL"), -100000000, 100000000)) SetLeft(int(*v));
  // Each edge is read by itself, and a value that is not a whole number in range leaves that edge
  // where it was. The limits also keep the cast to int from overflowing.
  if (auto v = WholeNumberInRange(GetRegSetting("SPosT"), -100000000, 100000000)) SetTop(int(*v));
  cboFonts.Clear();
  for (const std::string& font : FontList()) cboFonts.AddItem(font);
  if (cboFonts.ListCount() > 0) cboFonts.SetListIndex(0);
  std::string opt = GetRegSetting("Opt");
  if (OptionSettings::ComposeSignatureOn(opt)) {
    // The pressed button and the checked menu entry are two records of one option, so both are set
    // here, as the click handlers do later.
    Toolbar1.Buttons()("Sig").SetValue(cc::tbrPressed);
    mnuSig.SetChecked(true);
    cboSig.SetEnabled(true);
  }
  // The font controls start hidden and come back only when the stored option turns rich text on.
  ShowRichTextControls(false);
  if (OptionSettings::ComposeRichTextOn(opt)) {
    Toolbar1.Buttons()("RTF").SetValue(cc::tbrPressed);
    mnuRTF.SetChecked(true);
    ShowRichTextControls(true);
  }
  BuildPluginMenu();
}

// A window that would open exactly over an open compose window opens 320 twips further right
// and lower (back up and left where the screen ends), so that neither hides the other.
void frmSend::Form_Placing() {
  auto covered = [this] {
    // Positions are compared in pixels because two slightly different twip values can land on the
    // same pixel and still hide one window behind the other.
    const int x = ui::PixelsFromTwipsX(Left()), y = ui::PixelsFromTwipsY(Top());
    for (ui::Form* f : ui::Form::LoadedForms())
      if (f != this && dynamic_cast<frmSend*>(f) && f->Visible() && ui::PixelsFromTwipsX(f->Left()) == x &&
          ui::PixelsFromTwipsY(f->Top()) == y)
        return true;
    return false;
  };
  if (!covered()) return;
  const int left = Left(), top = Top(), open = int(ui::Form::LoadedForms().size());
  // A covered window at 1000, 1000 tries 1320, then 1640 and so on, first down the diagonal and
  // then back up it. One open window blocks one spot, so as many steps as there are loaded forms
  // suffice, unless the screen edge pushes the window back onto a taken place; the second
  // direction is for that case.
  for (int step : {320, -320}) {
    for (int k = 1; k <= open; ++k) {
      Move(left + step * k, top + step * k, Width(), Height());
      BringOntoWorkArea();
      if (!covered()) return;
    }
  }
  // Both directions failed, so the last trial position is undone and the windows overlap after
  // all.
  Move(left, top, Width(), Height());
}

void frmSend::BuildPluginMenu() {
  const std::vector<PluginTable::Entry> table = PluginTable::ReadAll();
  // Slots are indexed by plug-in number and start empty. Three table entries give slots 0 to 3; an
  // entry with a higher number is skipped below instead of growing the list.
  SendProcClasses.assign(table.size() + 1, std::string());
  for (const PluginTable::Entry& entry : table) {
    // The test for a negative number must come before the cast, which would turn it into a huge
    // unsigned value.
    if (!entry.SendProc || entry.Number < 0 || std::size_t(entry.Number) >= SendProcClasses.size()) continue;
    // The menu index is one above the plug-in number, while the class is stored under the number
    // itself: plug-in 2 has menu entry 3 and slot 2.
    mnuPSep.Load(int(entry.Number) + 1).SetCaption(entry.Name);
    SendProcClasses[std::size_t(entry.Number)] = entry.Class;
  }
}

void frmSend::Form_Activate() {
  MainWindowActive = false;
  // The typed recipient is set aside and put back at the end, because the list under the same box
  // is emptied and refilled in between.
  std::string to = txtTo.Text();
  ApplyCaptionRule();
  txtTo.Clear();
  for (const std::string& nick : AddressBookNicknames()) txtTo.AddItem(nick);
  // Shifted by one so that 0 can mean "nothing selected yet", both for an empty list and for a
  // ListIndex of -1. Only then is the account's default signature used; otherwise the user's
  // choice survives the refill.
  int remembered = cboSig.ListCount() > 0 ? cboSig.ListIndex() + 1 : 0;
  cboSig.Clear();
  // If either value is missing, a list with the single signature "Standard" is stored, so the loop
  // below has an entry to show.
  if (!OptionSettings::IsSet(GetRegSetting("Sig0")) || !OptionSettings::IsSet(GetRegSetting("NSig"))) {
    SaveRegSetting("Sig0", "Standard");
    SaveRegSetting("NSig", "1");
  }
  std::int64_t signatures = WholeNumberInRange(GetRegSetting("NSig"), 0, 10000).value_or(0);
  for (std::int64_t i = 0; i < signatures; ++i) cboSig.AddItem(GetRegSetting("Sig" + std::to_string(i)));
  if (remembered == 0) {
    auto def = WholeNumberInRange(GetRegSetting("DefSig" + std::to_string(SendingAccount())), 0, 1000000);
    // A default of 2 in a list of three picks the third signature; a default of 3, or none stored,
    // falls back to the first.
    cboSig.SetListIndex(def && *def < cboSig.ListCount() ? int(*def) : 0);
  } else {
    // When the list has shrunk past the remembered entry, nothing is selected, and the next
    // activation starts from the default again.
    cboSig.SetListIndex(remembered - 1 < cboSig.ListCount() ? remembered - 1 : -1);
  }
  txtTo.SetText(to);
}

void frmSend::Form_Resize() {
  // A minimized window has no useful size; without this return the minimum sizes below would be
  // forced on it.
  if (WindowState() == ui::vbMinimized) return;
  if (Width() < 6500) SetWidth(6500);
  if (Height() < 3000) SetHeight(3000);
  txtRecv.SetWidth(Width() - 105);
  // 2595 is the design top of the body, 1920, plus 675 for what lies outside it. At the design
  // height of 6360 the body gets 3765; if a larger font has pushed its top down by 300, it gets at
  // most 3465, so the bottom edge stays put.
  int height = Height() - 2595;
  // A larger font moved the body down: it keeps its bottom where the design has it, inside the
  // window.
  if (const int moved = txtRecv.Top() - kDesignBodyTop; moved > 0)
    height = std::min(height - moved, ScaleHeight() - txtRecv.Top());
  // A window too low for the moved body would give a negative height, so it stops at 0.
  txtRecv.SetHeight(std::max(0, height));
}

// In a larger font the boxes above the body take more room than the design gives: the window is
// made tall enough for a few lines of the body.
void frmSend::Form_Room(int& width, int& height) {
  // Both stay 0 while the body is at its design place, as no extra room is needed then.
  width = 0;
  height = 0;
  if (txtRecv.Top() <= kDesignBodyTop) return;
  auto* body = txtRecv.Widget();
  const int margins = body ? 2 * body->style()->pixelMetric(QStyle::PM_DefaultFrameWidth) + 10 : 0;
  const int lines = body ? 5 * body->fontMetrics().lineSpacing() + margins : 0;
  // Adds up the space above the body, five text lines with their margins, and the larger of the
  // design's 675 twips and the actual difference between outer and inner height.
  height = txtRecv.Top() + ui::TwipsFromPixelsY(lines) + std::max(2595 - kDesignBodyTop, Height() - ScaleHeight());
}

void frmSend::Form_QueryUnload(int& cancel, int unloadMode) {
  // While the Send action runs (pending events may run inside it) the window stays.
  if (sending_) cancel = 1;
}

// Text in a single field is enough, and a lone space in the recipient box counts. Once Sent is
// set, the contents no longer matter.
bool frmSend::HoldsUnsentText() const {
  if (Sent) return false;
  // Attached files alone are mail put together too. The text box asked without taking its text:
  // this is asked every second while the typed mail is kept.
  return !(txtTo.Text().empty() && txtCC.Text().empty() && txtSubject.Text().empty() &&
           txtRecv.Document()->isEmpty() && AttachmentPaths.empty());
}

void frmSend::Form_Unload(int& cancel) {
  // The position is stored before the question, so it is kept even when the user then decides to
  // leave the window open.
  SaveRegSetting("SPosL", std::to_string(Left()));
  SaveRegSetting("SPosT", std::to_string(Top()));
  if (HoldsUnsentText()) {
    int answer = MsgBox("You haven't saved or sent this email, would you like to put it to your Outbox queue now?",
                        platform::dialogs::vbYesNoCancel);
    if (answer == platform::dialogs::vbYes) {
      // The tip "Q" has to be set before the click, since SendAction runs inside it. Sent then
      // tells whether the message was really taken; the click handler swallows exceptions, so a
      // failure shows only there.
      SendButton().SetToolTipText("Q");
      Toolbar1_ButtonClick(SendButton());
      // Nothing stored: the message would be lost, so the window stays.
      if (!Sent) cancel = 1;
    } else if (answer != platform::dialogs::vbNo) {
      cancel = 1;
    }
  }
  // Sent, queued or dropped: out of the recovery file before the window goes, so a kill from
  // now on never offers it again.
  if (!cancel) LeaveTypedMail(*this);
}

// ------------------------------------------------------------------------------ caption, boxes

void frmSend::ApplyCaptionRule() {
  // Subject "Hi" and recipient "Ann" give "Hi, Ann"; with one of them empty the other stands
  // alone, and with both empty the caption is empty.
  std::string subject = txtSubject.Text(), to = txtTo.Text();
  if (subject.empty())
    SetCaption(to);
  else if (to.empty())
    SetCaption(subject);
  else
    SetCaption(subject + ", " + to);
}

void frmSend::txtTo_Change() { ApplyCaptionRule(); }
void frmSend::txtSubject_Change() { ApplyCaptionRule(); }

// Accounts are numbered by position, so removing one shifts those after it. With account 2
// removed, tag "1" stays, "2" becomes the removed mark and "5" becomes "4". A tag that is not a
// number in range is returned unchanged.
std::string frmSend::TagAfterRemoval(const std::string& tag, long removed) {
  auto v = WholeNumberInRange(tag, 0, 1000000);
  if (!v || *v < removed) return tag;
  return *v == removed ? std::string(kRemovedAccountTag) : std::to_string(*v - 1);
}

// The window's own tag wins over the account selected in the main window, and a removed account
// gives -1 at once, so its mail is never moved silently to whichever account is selected now.
long frmSend::SendingAccount() const {
  if (AccountRemoved()) return -1;
  if (auto v = WholeNumberInRange(Tag, 0, 1000000)) return long(*v);
  if (ui::IsSingleInstanceLoaded<frmMain>()) return ui::SingleInstance<frmMain>().List1.ListIndex();
  return -1;
}

void frmSend::txtTo_OLEDragDrop(ui::DataObject& data) {
  if (!data.GetFormat(ui::vbCFText)) return;
  std::string dropped = data.GetText();
  // A drop adds to the recipients already there, separated by a comma, and never replaces them.
  txtTo.SetText(txtTo.Text().empty() ? dropped : txtTo.Text() + ", " + dropped);
}

void frmSend::txtCC_OLEDragDrop(ui::DataObject& data) {
  if (!data.GetFormat(ui::vbCFText)) return;
  std::string dropped = data.GetText();
  txtCC.SetText(txtCC.Text().empty() ? dropped : txtCC.Text() + ", " + dropped);
}

// ------------------------------------------------------------------------------ attachments

void frmSend::AddAttachment(const std::string& path) {
  // The file is read and encoded now, so later changes to it do not reach the message. On a failed
  // read nothing has been touched yet, and the three records still agree.
  std::optional<std::string> bytes = platform::files::ReadWholeFile(path);
  if (!bytes) {
    MsgBox("The file \"" + path + "\" could not be read, so it was not attached.", vbOKOnly);
    return;
  }
  std::string name = AttachmentName(path);
  // Parts are put in front, so they stand in the reverse order of the list. The name and the path
  // are both appended, which keeps one index valid for lstAttach and AttachmentPaths.
  Attachments = AttachmentPart(name, *bytes) + Attachments;
  lstAttach.AddItem(name);
  AttachmentPaths.push_back(path);
}

void frmSend::lstAttach_OLEDragDrop(ui::DataObject& data) {
  if (!data.GetFormat(ui::vbCFFiles)) return;
  for (const std::string& path : data.Files()) AddAttachment(path);
}

void frmSend::lstAttach_DblClick() {
  // A message box of megabytes of Base64 would freeze the window: show the start.
  constexpr std::size_t kShown = 64 * 1024;
  MsgBox(Attachments.size() > kShown ? Attachments.substr(0, kShown) + "\r\n..." : Attachments, vbOKOnly);
}

void frmSend::lstAttach_KeyPress(int& keyAscii) {
  // 8 is the Backspace character; other keys do nothing here.
  if (keyAscii != 8) return;
  int index = lstAttach.ListIndex();
  if (index < 0) return;
  // The part is found by its name line, so this text must match what AttachmentPart writes, down
  // to the quotes and the line end.
  std::string line = "; name=\"" + AttachmentNameParameter(lstAttach.List(index)) + "\"\r\n";
  std::size_t found = Attachments.find(line);
  std::size_t next = found == std::string::npos ? std::string::npos : Attachments.find(kPartDelimiter, found);
  std::size_t start = found == std::string::npos ? std::string::npos : Attachments.rfind(kPartDelimiter, found);
  if (found == std::string::npos || next == std::string::npos || start == std::string::npos) {
    MsgBox("Error", vbOKOnly);
    return;
  }
  // Cuts from the delimiter that opens the part up to the one that follows it, which stays to open
  // the next part or the closing line.
  Attachments.erase(start, next - start);
  lstAttach.RemoveItem(index);
  if (std::size_t(index) < AttachmentPaths.size()) AttachmentPaths.erase(AttachmentPaths.begin() + index);
}

// ------------------------------------------------------------------------------ rich text

void frmSend::ShowRichTextControls(bool show) {
  for (ui::Control* c : std::initializer_list<ui::Control*>{&cboFonts, &Text1, &lblFont, &lblSize}) c->SetVisible(show);
}

void frmSend::cboFonts_Click() {
  // While txtRecv_SelChange shows the format at the cursor, it fills this box itself. Without the
  // guard that would be written back and reformat the selection.
  if (showingSelection_) return;
  int index = cboFonts.ListIndex();
  if (index < 0) return;
  std::string font = cboFonts.List(index);
  txtRecv.SetSelFontName(font);
  cboFonts.SetFontName(font);
  cboFonts.SetFontBold(false);
  cboFonts.SetFontItalic(false);
}

void frmSend::Text1_Change() {
  if (showingSelection_) return;
  // Text that is no valid size, such as a box emptied for retyping, leaves the selection as it is.
  if (auto size = ParseFontSize(Text1.Text())) txtRecv.SetSelFontSize(*size);
}

void frmSend::txtRecv_SelChange() {
  showingSelection_ = true;
  // The exception is caught so that the flag is always lowered again; if it stayed up, the font
  // and size boxes would stop working.
  try {
    ShowSelectionFormat(txtRecv, Toolbar1, Text1, cboFonts);
  } catch (...) {
  }
  showingSelection_ = false;
}

// ------------------------------------------------------------------------------ tools and menus

void frmSend::PressButton(const std::string& key) { Toolbar1_ButtonClick(Toolbar1.Buttons()(key)); }

void frmSend::Toolbar1_ButtonClick(cc::ToolbarButton& button) {
  try {
    const std::string& key = button.Key();
    // For the check buttons this is read as the new state, so the handler applies it and does not
    // toggle anything itself.
    bool down = button.Value() == cc::tbrPressed;
    if (key == "Send") {
      SendAction();
    } else if (key == "Bold") {
      txtRecv.SetSelBold(down);
    } else if (key == "Italic") {
      txtRecv.SetSelItalic(down);
    } else if (key == "Underline") {
      txtRecv.SetSelUnderline(down);
    } else if (key == "Left") {
      txtRecv.SetSelAlignment(rt::Alignment::Left);
    } else if (key == "Center") {
      txtRecv.SetSelAlignment(rt::Alignment::Center);
    } else if (key == "Right") {
      txtRecv.SetSelAlignment(rt::Alignment::Right);
    } else if (key == "Colour") {
      // When the selection has no single colour to report, the dialog starts at 0, black. The flag
      // makes it open on the colour given here, and a cancelled dialog changes nothing.
      Comm.Color = txtRecv.SelColor().value_or(0);
      Comm.Flags = platform::dialogs::cdlCCRGBInit;
      if (Comm.ShowColor()) txtRecv.SetSelColor(Comm.Color);
    } else if (key == "RTF") {
      ShowRichTextControls(down);
      mnuRTF.SetChecked(down);
    } else if (key == "Sig") {
      mnuSig.SetChecked(down);
      cboSig.SetEnabled(down);
    } else if (key == "Attach") {
      Comm.Filter = "All Files (*.*)|*.*";
      Comm.FilterIndex = 1;
      Comm.Flags = platform::dialogs::cdlOFNHideReadOnly;
      // The dialog object is shared with the other tools, so the name and title an earlier use
      // left behind are cleared along with setting the filter and flags.
      Comm.FileName.clear();
      Comm.DialogTitle.clear();
      if (Comm.ShowOpen() && !Comm.FileName.empty()) AddAttachment(Comm.FileName);
    } else if (key == "Flush") {
      // All three records are emptied together, and the text goes back to the bare closing line,
      // not to an empty string.
      Attachments = kClosingLine;
      lstAttach.Clear();
      AttachmentPaths.clear();
    } else if (key == "AB") {
      ShowAddressBookAnew();
    } else if (key == "Save") {
      SaveMessageToFile();
    } else if (key == "Open") {
      OpenMessageFromFile();
    } else if (key == "Print") {
      PrintMessage();
    } else if (key == "Spell") {
      mnuCheckSpell_Click();
    }
  } catch (...) {
    // A failing tool leaves the window as it is.
  }
}

void frmSend::Toolbar1_ButtonMenuClick(cc::ButtonMenu& entry) {
  const std::string& key = entry.Key();
  if (key == "Check") mnuCheckSpell_Click();
  else if (key == "Add") mnuAdd_Click();
  else if (key == "Remove") mnuRemove_Click();
  else if (key == "Reset") mnuReset_Click();
}

void frmSend::mnuSend_Click() { PressButton("Send"); }

void frmSend::mnuQueue_Click() {
  // This tip is the one thing that sets queueing apart from mnuSend_Click, and it must be in place
  // before the press.
  SendButton().SetToolTipText("Q");
  PressButton("Send");
}

void frmSend::mnuEncrypt_Click() { mnuEncrypt.SetChecked(!mnuEncrypt.Checked()); }

void frmSend::mnuRTF_Click() {
  mnuRTF.SetChecked(!mnuRTF.Checked());
  // The button takes the menu's new state first, because the handler called next reads it to show
  // or hide the font controls.
  Toolbar1.Buttons()("RTF").SetValue(mnuRTF.Checked() ? cc::tbrPressed : cc::tbrUnpressed);
  PressButton("RTF");
}

void frmSend::mnuSig_Click() {
  mnuSig.SetChecked(!mnuSig.Checked());
  auto& sig = Toolbar1.Buttons()("Sig");
  sig.SetValue(mnuSig.Checked() ? cc::tbrPressed : cc::tbrUnpressed);
  cboSig.SetEnabled(sig.Value() == cc::tbrPressed);
}

// Shows the address book as it stands if it is already loaded, whereas the "AB" button closes it
// first and has the file read again.
void frmSend::mnuAddr_Click() { ui::SingleInstance<frmAddressBook>().Show(ui::vbModeless); }
// Unloading passes through Form_QueryUnload and Form_Unload, so either can still keep the window
// open.
void frmSend::mnuClose_Click() { ui::Unload(*this); }

// The spelling commands are in SpellCheck.cpp; the send plug-ins are built with the plug-in
// manager.
void frmSend::mnuSPlug_Click() { platform::ui::SingleInstance<frmPlugins>().Show(platform::ui::vbModeless); }
// Passes on the menu index, which BuildPluginMenu made one higher than the plug-in's number.
void frmSend::mnuPSep_Click(int index) { RunSendPlugin(index); }
