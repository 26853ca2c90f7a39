#include "mainwindow/frmMain.h"

#include <algorithm>
#include <cmath>

#include <QFont>
#include <QPainter>
#include <QMainWindow>
#include <QPixmap>

#include "accessories/OptionSettings.h"
#include "accessories/frmSetup.h"
#include "core/Numbers.h"
#include "core/MailboxLock.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/StringTable.h"
#include "core/Tray.h"
#include "mainwindow/BuildConfig.h"
#include "platform/tray/TrayIcon.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Units.h"
#include "viewer/frmPreview.h"

namespace ui = platform::ui;
namespace cc = platform::commctl;

std::uint8_t TickCounter = 0;
bool StartupDone = false;
std::int32_t FlashOnNewMail = 0;
bool MainWindowActive = false;
std::vector<std::string> StartPluginClasses;
std::vector<std::string> CheckPluginClasses;

namespace {

bool IsSet(const std::string& v) { return OptionSettings::IsSet(v); }

// A stored switch read as a Boolean: a number is true when not 0, "True"/"False" as they say;
// anything else leaves the property as it was.
std::optional<bool> AsBoolean(const std::string& v) {
  if (auto n = ParseWholeNumber(v)) return *n != 0;
  if (v == "True") return true;
  if (v == "False") return false;
  return std::nullopt;
}

std::optional<int> AsInt(const std::string& v) {
  if (!IsSet(v)) return std::nullopt;
  auto n = WholeNumberInRange(v, -2147483647 - 1, 2147483647);
  if (!n) return std::nullopt;
  return int(*n);
}

// The toolbar's pictures, drawn here: an envelope for the mail states, a letter mark for the
// commands.
QIcon DrawPicture(const std::string& key) {
  QPixmap pm(16, 16);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  auto envelope = [&](QColor body, QColor flap) {
    p.setPen(QPen(QColor(40, 40, 40), 1));
    p.setBrush(body);
    p.drawRect(1, 3, 14, 10);
    p.setPen(QPen(flap, 1.5));
    p.drawLine(1, 3, 8, 9);
    p.drawLine(15, 3, 8, 9);
  };
  auto mark = [&](QColor colour, const char* text) {
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(1, 1, 14, 14, 3, 3);
    p.setPen(Qt::white);
    QFont f("DejaVu Sans");
    f.setPixelSize(10);
    f.setBold(true);
    p.setFont(f);
    p.drawText(QRect(0, 0, 16, 16), Qt::AlignCenter, QString::fromLatin1(text));
  };
  if (key == "New") {
    envelope(QColor(255, 214, 0), QColor(200, 0, 0));
  } else if (key == "Mail" || key == "Send Mail") {
    envelope(QColor(255, 255, 255), QColor(0, 90, 200));
  } else if (key == "Nomail") {
    envelope(QColor(190, 190, 190), QColor(110, 110, 110));
  } else if (key == "Old") {
    envelope(QColor(235, 235, 220), QColor(130, 130, 130));
  } else if (key == "Check Mail") {
    envelope(QColor(200, 255, 200), QColor(0, 130, 0));
  } else if (key == "Hide") {
    mark(QColor(90, 90, 90), "_");
  } else if (key == "Help") {
    mark(QColor(30, 100, 200), "?");
  } else if (key == "Save") {
    mark(QColor(0, 120, 60), "S");
  } else if (key == "Play Sound") {
    mark(QColor(150, 60, 160), "P");
  } else if (key == "About") {
    mark(QColor(0, 110, 140), "i");
  } else if (key == "Delete") {
    mark(QColor(190, 30, 30), "X");
  } else if (key == "Options") {
    mark(QColor(120, 90, 30), "O");
  } else if (key == "Sticky") {
    mark(QColor(230, 200, 40), "N");
  } else if (key == "IE") {
    mark(QColor(20, 60, 160), "e");
  } else {
    mark(QColor(128, 128, 128), "");
  }
  return QIcon(pm);
}

}  // namespace

frmMain::frmMain() {
  Name = "frmMain";
  SetCaption("Orvane Mail v.99");
  SetBackColor(0x008000);
  Move(1005, 1200, 8625, 7455);

  // Names, as the window's design gives them.
  struct Named { ui::Menu& m; const char* n; };
  for (Named x : {Named{mnuFile, "mnuFile"}, {mnuAddrBk, "mnuAddrBk"}, {mnuSig, "mnuSig"}, {mnuFilters, "mnuFilters"},
                  {mnuSave, "mnuSave"}, {mnuQuotes, "mnuQuotes"}, {mnuGetQuote, "mnuGetQuote"},
                  {mnuGetQuoteStart, "mnuGetQuoteStart"}, {mnuViewQuote, "mnuViewQuote"}, {mnuSet, "mnuSet"},
                  {mnuAStart, "mnuAStart"}, {mnuStart, "mnuStart"}, {mnuAMax, "mnuAMax"}, {mnuDEC, "mnuDEC"},
                  {mnuASep, "mnuASep"}, {mnuANo, "mnuANo"}, {mnuDefSig, "mnuDefSig"}, {mnuServer, "mnuServer"},
                  {mnuOptions, "mnuOptions"}, {mnuSep, "mnuSep"}, {mnuQuit, "mnuQuit"}, {mnuAct, "mnuAct"},
                  {mnuSendLog, "mnuSendLog"}, {mnuSendSuggestion, "mnuSendSuggestion"}, {mnuUpdate, "mnuUpdate"},
                  {mnuZazaVav, "mnuZazaVav"}, {mnuTime, "mnuTime"}, {mnuSticky, "mnuSticky"},
                  {mnuProtect, "mnuProtect"}, {mnuCPass, "mnuCPass"}, {mnuSearch, "mnuSearch"},
                  {mnuCheckMail, "mnuCheckMail"}, {mnuCheckAll, "mnuCheckAll"}, {mnuSend, "mnuSend"},
                  {mnuDelete, "mnuDelete"}, {mnuView, "mnuView"}, {mnuMoveSel, "mnuMoveSel"}, {mnuMove, "mnuMove"},
                  {mnuSepAc, "mnuSepAc"}, {mnuHide, "mnuHide"}, {mnuPlug, "mnuPlug"}, {mnuPSetup, "mnuPSetup"},
                  {mnuHelp, "mnuHelp"}, {mnuHelpOnOrvane, "mnuHelpOnOrvane"}, {mnuHSep, "mnuHSep"},
                  {mnuAbout, "mnuAbout"}, {in, "in"}, {mnuMsgRght, "mnuMsgRght"}, {mnuRgtOpen, "mnuRgtOpen"},
                  {mnuRgtSep, "mnuRgtSep"}, {mnuRgtDel, "mnuRgtDel"}, {mnuRgtUnr, "mnuRgtUnr"},
                  {mnuRgtMarkRead, "mnuRgtMarkRead"}, {mnuRgtQueue, "mnuRgtQueue"}, {mnuRgtHead, "mnuRgtHead"},
                  {mnuRgtInfo, "mnuRgtInfo"}, {mnuQueue, "mnuQueue"}, {mnuRgtMve, "mnuRgtMve"},
                  {mnuRgtCpy, "mnuRgtCpy"}})
    x.m.Name = x.n;
  mnuDefSigSep.Name = "mnuDefSigSep";
  mnuSSep.Name = "mnuSSep";
  mnuPSep.Name = "mnuPSep";
  mnuSep2.Name = "mnuSep2";
  mnuSep3.Name = "mnuSep3";
  mnuRgtSep1.Name = "mnuRgtSep1";
  mnuRgtSep2.Name = "mnuRgtSep2";
  mnuGetQuoteStart.SetChecked(true);
  mnuANo.SetChecked(true);
  mnuSSep[0].SetChecked(true);
  mnuSendLog.SetVisible(false);
  in.SetEnabled(false);
  in.SetVisible(false);

  BuildToolbarPictures();
  BuildToolbar();
  BuildStatusBar();
  BuildMessageList();
  PlaceControls();

  Winsock1.Name = "Winsock1";
  WireTransferEvents();
  sckQuote.Name = "sckQuote";
  Timer1.Name = "Timer1";
  // The timer runs from the load step on: a first run's wizard comes before its start-up tasks.
  Timer1.SetEnabled(false);
  Timer1.SetInterval(1000);
  Comm.Name = "Comm";
  Comm.DialogTitle = "Select Sound File";

  // Events.
  Timer1.TimerEvent = [this] { Timer1_Timer(); };
  tr.MouseMove = [this](int b, int s, float x, float y) { tr_MouseMove(b, s, x, y); };
  mnuQuit.Click = [this] {
    if (ConfirmQuit()) mnuQuit_Click();
  };
  mnuHide.Click = [this] { mnuHide_Click(); };
  cmdHide.Click = [this] { cmdHide_Click(); };
  cmdSend.Click = [this] { cmdSend_Click(); };
  mnuSend.Click = [this] { cmdSend_Click(); };
  cmdCheckMail.Click = [this] { cmdCheckMail_Click(); };
  mnuCheckMail.Click = [this] { cmdCheckMail_Click(); };
  mnuCheckAll.Click = [this] { mnuCheckAll_Click(); };
  mnuQueue.Click = [this] { mnuQueue_Click(); };
  mnuGetQuote.Click = [this] { mnuGetQuote_Click(); };
  mnuGetQuoteStart.Click = [this] { mnuGetQuoteStart_Click(); };
  HScroll1.Change = [this] { HScroll1_Change(); };
  HScroll1.Scroll = [this] { HScroll1_Change(); };
  List1.Click = [this] { List1_Click(); };
  tlbMain.ButtonClick = [this](cc::ToolbarButton& b) { tlbMain_ButtonClick(b); };
  WireMessageList();
  // The tray icon's mouse messages arrive at the hidden picture box as mouse moves whose x, in
  // pixels, is the message code.
  TrayIconObject().MouseMessage = [this](int message, int shift) {
    tr_MouseMove(0, shift, float(message) * float(ui::TwipsPerPixelX()), 0);
  };
  WireAccountsAndMenus();
}

frmMain::~frmMain() {
  // The tray icon outlives the window; it must not call into a window that is gone.
  TrayIconObject().MouseMessage = nullptr;
}

std::string frmMain::VersionText() {
  return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." +
         std::to_string(kVersionRevision) + "b" + std::to_string(kBuildNumber);
}

std::string frmMain::ProgramTitle() { return "Orvane Mail v" + VersionText(); }

void frmMain::BuildToolbarPictures() {
  imlToolbar.Name = "imlToolbar";
  static const char* keys[16] = {"Send Mail", "Hide", "Help", "Save", "Check Mail", "Play Sound", "About", "Delete",
                                 "New", "", "Old", "Mail", "Nomail", "Options", "Sticky", "IE"};
  for (const char* key : keys) imlToolbar.Add(0, key, DrawPicture(key));
  Window()->setWindowIcon(imlToolbar.PictureAt(12));
}

void frmMain::BuildToolbar() {
  tlbMain.Name = "tlbMain";
  tlbMain.SetImageList(&imlToolbar);
  tlbMain.SetAlign(ui::vbAlignTop);
  tlbMain.Move(0, 0, 8625, 360);
  struct B { const char* key; const char* tip; int style; };
  static const B buttons[] = {
      {"Delete", "Delete Selected Email", cc::tbrDefault},
      {"Check Mail", "Check Mail", cc::tbrDefault},
      {"Help", "Get Help", cc::tbrDefault},
      {"Save", "Save Changes to Current Account", cc::tbrDefault},
      {"Send Mail", "Send an Email", cc::tbrDropdown},
      {"Play Sound", "Play 'On Mail' Sound for Current Account", cc::tbrDefault},
      {"Options", "Show Options Window", cc::tbrDefault},
      {"Sticky", "New Sticky", cc::tbrDefault},
      {"IE", "Launch ZazaVav (Embedded MS IE 4)", cc::tbrDefault},
      {"About", "About Orvane Mail", cc::tbrDefault},
      {"Hide", "Minimize to the System Tray", cc::tbrDefault},
  };
  for (const B& b : buttons) {
    auto& button = tlbMain.Buttons().Add(0, b.key, "", b.style, b.key);
    button.SetToolTipText(b.tip);
  }
}

void frmMain::BuildStatusBar() {
  StatusBar1.Name = "StatusBar1";
  StatusBar1.SetAlign(ui::vbAlignBottom);
  StatusBar1.Move(0, 7200, 8625, 255);
  StatusBar1.Panels().Add(0, "", "", cc::sbrTime).SetWidth(1000);
  StatusBar1.Panels().Add(0, "", "", cc::sbrDate).SetWidth(1200);
  auto& text = StatusBar1.Panels().Add(0, "", "", cc::sbrText);
  text.SetAutoSize(cc::sbrSpring);
}

void frmMain::BuildMessageList() {
  lstEmails.Name = "lstEmails";
  lstEmails.SetMultiSelect(true);
  lstEmails.SetIcons(&imlToolbar);
  lstEmails.SetSmallIcons(&imlToolbar);
  auto& cols = lstEmails.ColumnHeaders();
  cols.Add(0, "Subject", "Subject", 2000, cc::lvwColumnLeft);
  cols.Add(0, "Flags", "Flags", 557, cc::lvwColumnCenter);
  cols.Add(0, "From", "From", 1440, cc::lvwColumnCenter);
  cols.Add(0, "Date", "Date Sent", 1670, cc::lvwColumnCenter);
  cols.Add(0, "Size", "Size", 720, cc::lvwColumnRight);
}

void frmMain::PlaceControls() {
  Image1[0].Name = "Image1";
  Image1[0].Move(0, 420, 0, 0);

  // The selected account's fields on the left, the account list on the right.
  struct Row { ui::Label& label; ui::TextBox& box; const char* labelName; const char* boxName; };
  Row rows[] = {{lblName, txtName, "lblName", "txtName"},
                {lblReplyTo, txtReplyTo, "lblReplyTo", "txtReplyTo"},
                {lblServer, Text2, "lblServer", "Text2"},
                {lblUser, txtUser, "lblUser", "txtUser"},
                {lblPass, txtPass, "lblPass", "txtPass"}};
  int top = 480;
  for (Row& r : rows) {
    r.label.Name = r.labelName;
    r.label.Move(120, top + 30, 1560, 255);
    r.label.SetBackStyle(ui::vbTransparent);
    r.label.SetForeColor(0xFFFFFF);
    r.box.Name = r.boxName;
    r.box.Move(1680, top, 1920, 285);
    top += 315;
  }
  txtPass.SetPasswordChar("*");
  lblSound.Name = "lblSound";
  lblSound.Move(120, top + 30, 600, 255);
  lblSound.SetBackStyle(ui::vbTransparent);
  lblSound.SetForeColor(0xFFFFFF);
  cmdMMBrowse.Name = "cmdMMBrowse";
  cmdMMBrowse.Move(720, top, 900, 285);
  cmdMMPlay.Name = "cmdMMPlay";
  cmdMMPlay.Move(1680, top, 1020, 285);
  cmdMMNone.Name = "cmdMMNone";
  cmdMMNone.Move(2760, top, 840, 285);
  top += 315;
  Label3.Name = "Label3";
  Label3.Move(120, top + 30, 1380, 255);
  Label3.SetBackStyle(ui::vbTransparent);
  Label3.SetForeColor(0xFFFFFF);
  HScroll1.Name = "HScroll1";
  HScroll1.SetMin(0);
  HScroll1.SetMax(60);
  HScroll1.SetSmallChange(1);
  HScroll1.SetLargeChange(10);
  HScroll1.Move(1680, top, 1920, 255);

  List1.Name = "List1";
  // Rename and Add side by side under the list, Remove centred below them (the layout keeps
  // them centred under the list).
  List1.Move(3760, 480, 4745, 1740);
  cmdRename.Name = "cmdRename";
  cmdRename.SetToolTipText("Rename the Selected Account");
  cmdRename.Move(5232, 2280, 900, 285);
  cmdAdd.Name = "cmdAdd";
  cmdAdd.SetToolTipText("Add a New Account");
  cmdAdd.Move(6122, 2280, 900, 285);
  cmdRemove.Name = "cmdRemove";
  cmdRemove.SetToolTipText("Remove Selected Account");
  cmdRemove.Move(5682, 2600, 900, 285);
  cmdSave.Name = "cmdSave";
  cmdSave.SetToolTipText("Save Settings for Current Account");
  cmdSave.Move(2700, 2700, 900, 285);

  cmdCheckMail.Name = "cmdCheckMail";
  cmdCheckMail.SetToolTipText("Check for Email on Server");
  cmdCheckMail.Move(190, 3120, 1095, 255);
  cmdHide.Name = "cmdHide";
  cmdHide.SetToolTipText("Minimize Orvane Mail to System Tray");
  cmdHide.Move(1270, 3120, 1095, 255);
  cmdAbout.Name = "cmdAbout";
  cmdAbout.SetToolTipText("About Orvane Mail");
  cmdAbout.Move(2350, 3120, 1095, 255);
  cmdSend.Name = "cmdSend";
  cmdSend.SetToolTipText("Send a New Email");
  cmdSend.Move(3430, 3120, 1095, 255);

  Label7.Name = "Label7";
  Label7.SetBackStyle(ui::vbTransparent);
  Label7.SetForeColor(0xFFFFFF);
  Label7.SetFontName("Arial");
  Label7.SetFontSize(9);
  Label7.SetFontItalic(true);
  Label7.Move(720, 3480, 6000, 255);

  lstEmails.Move(120, 3780, 8285, 2295);
  Bar.Name = "Bar";
  Bar.Move(120, 6915, 7695, 180);
  tr.Name = "tr";
  tr.Move(7200, 2040, 1215, 495);
  tr.SetVisible(false);
}

// --- first run

void frmMain::WriteFirstRunDefaults() {
  std::string outbox = LoadInterfaceText(20);
  if (!outbox.empty()) outbox.erase(0, 1);
  const std::string version =
      std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + "." + std::to_string(kVersionRevision);
  const std::pair<const char*, std::string> defaults[] = {
      {"QuoteServer", DefaultQuoteServer},
      {"dsodr", "01"},
      {"FontColor", "16777215"},
      {"BackColor", "4227072"},
      {"E0", outbox},
      {"I0", ""},
      {"Splash", "8000"},
      {"A0", ""},
      {"U0", ""},
      {"P0", ""},
      {"S0", ""},
      {"E1", "MyEmails"},
      {"I1", ""},
      {"A1", PlaceholderPopHost},
      {"U1", "yourusername"},
      {"P1", ""},
      {"S1", ""},
      {"Ver", version},
      {"Opt", OptionSettings::kFirstRunOpt},
      {"Ex", "7470"},
      {"PMask", "*"},
      {"Def", "1"},
      {"R1", DefaultReturnAddress},
      {"R0", DefaultReturnAddress},
      {"email", DefaultReturnAddress},
      {"FontName", "Arial"},
      {"FontSize", "8"},
      {"smtp", DefaultSmtpHost},
      {"mlOC", "1"},
      {"mlHover", "1"},
      {"mlGridlines", "1"},
      {"mlHigh", "1"},
  };
  for (const auto& [name, value] : defaults) SaveRegSetting(name, value);
}

void frmMain::Form_Initialize() {
  bool found = false;
  GetRegSetting("E0", &found);
  if (found) return;
  WriteFirstRunDefaults();
  lstEmails.SetGridLines(true);
  lstEmails.SetFullRowSelect(true);
  lstEmails.SetHoverSelection(true);
  try {
    ApplyAppearance(*this);
  } catch (...) {
  }
  // The wizard runs before the timer's start-up tasks: the timer only starts with the load step.
  try {
    auto& wizard = ui::NewForm<frmSetup>();
    wizard.Show(ui::vbModal);
  } catch (...) {
  }
}

// --- load

void frmMain::Form_Load() {
  auto step = [](auto&& f) {
    try {
      f();
    } catch (...) {
    }
  };
  step([&] {
    if (auto b = AsBoolean(GetRegSetting("mlGridlines"))) lstEmails.SetGridLines(*b);
    if (auto b = AsBoolean(GetRegSetting("mlHigh"))) lstEmails.SetFullRowSelect(*b);
    if (auto b = AsBoolean(GetRegSetting("mlHover"))) lstEmails.SetHoverSelection(*b);
  });
  StartupDone = false;
  Timer1.SetInterval(50);
  Timer1.SetEnabled(true);
  step([&] { if (auto v = AsInt(GetRegSetting("PosH"))) SetHeight(*v); });
  step([&] { if (auto v = AsInt(GetRegSetting("PosW"))) SetWidth(*v); });
  step([&] {
    if (auto v = AsInt(GetRegSetting("WND")); v && *v >= ui::vbNormal && *v <= ui::vbMaximized) SetWindowState(*v);
  });
  step([&] { if (auto v = AsInt(GetRegSetting("LVSK")); v && *v >= 0 && *v <= 32767) lstEmails.SetSortKey(*v); });
  step([&] { if (auto v = AsInt(GetRegSetting("LVSO")); v && (*v == 0 || *v == 1)) lstEmails.SetSortOrder(*v); });
  step([&] { if (GetRegSetting("LVS") == "True") lstEmails.SetSorted(true); });
  step([&] { SetStatus("Welcome to Orvane Mail"); });
  step([&] { ApplyAppearance(*this); });
  step([&] { HScroll1_Change(); });
  step([&] {
    std::string bgi = GetRegSetting("BGI");
    if (IsSet(bgi)) Image1[0].LoadPictureFile(bgi);
  });
  step([&] {
    if (GetRegSetting("PreviewWindow") == "1") {
      ui::SingleInstance<frmPreview>().Show(ui::vbModeless);
    } else if (ui::IsSingleInstanceLoaded<frmPreview>()) {
      auto& preview = ui::SingleInstance<frmPreview>();
      preview.Hide();
      ui::Unload(preview);
    }
  });
  step([&] { if (GetRegSetting("AutoQuote") == "0") mnuGetQuoteStart.SetChecked(false); });
}

// --- layout

void frmMain::Form_Resize() {
  auto step = [](auto&& f) {
    try {
      f();
    } catch (...) {
    }
  };
  // Brought back from the task bar after a Hide without a tray: Hide is offered again.
  if (minimisedForHide_ && Visible() && WindowState() != ui::vbMinimized) {
    minimisedForHide_ = false;
    mnuHide.SetCaption("&Hide");
  }
  if (WindowState() == ui::vbMinimized) return;
  if (Width() < 3735) {
    SetWidth(3735);
    return;  // the change raises another resize
  }
  if (Height() < 6000) {
    SetHeight(6000);
    return;
  }
  const int W = Width();
  const int H = Height();
  step([&] { Bar.SetWidth(W - 380); });
  step([&] { lstEmails.SetWidth(W - 340); });
  step([&] {
    // The list reaches the window's right edge from wherever the wider labels put it.
    int width = W - 120 - List1.Left();
    if (width < 10) {
      List1.SetVisible(false);
    } else {
      List1.SetVisible(true);
      List1.SetWidth(width);
    }
  });
  // Above the status bar, which a larger font makes taller; the list ends above the bar as in
  // the design, also when a larger font moved it down.
  step([&] {
    // Docked at the bottom of the client area (its own top may not follow yet a size set while
    // the window is hidden).
    int above = ScaleHeight() - StatusBar1.Height() - Bar.Height();
    Bar.SetTop(above > 0 ? std::min(H - 1215, above) : H - 1215);
  });
  step([&] { lstEmails.SetHeight(std::max(0, std::min(H - 5160, Bar.Top() - 165 - lstEmails.Top()))); });
  step([&] {
    auto& cols = lstEmails.ColumnHeaders();
    // As wide as the fixed columns are shown, which their headings may widen in a larger font.
    long f = std::lround(std::max(cols("Flags").Width(), cols("Flags").ShownWidth())) +
             std::lround(std::max(cols("Date").Width(), cols("Date").ShownWidth())) +
             std::lround(std::max(cols("Size").Width(), cols("Size").ShownWidth())) + 300;
    // A list narrower than the fixed columns gives the two shared columns no width at all.
    double free = std::max(0.0, double(lstEmails.Width() - f));
    cols("Subject").SetWidth(free * 0.6);
    cols("From").SetWidth(free * 0.4);
  });
  step([&] {
    // The four buttons in a row take one size, enough for the widest caption, at one top. The
    // first one's height is the layout's (what lies below moves with it); the others follow.
    ui::CommandButton* row[] = {&cmdCheckMail, &cmdHide, &cmdAbout, &cmdSend};
    int w = 1095;
    for (ui::CommandButton* b : row) w = std::max(w, b->CaptionWidth());
    const int h = cmdCheckMail.Height();
    int left = cmdCheckMail.Left();
    for (ui::CommandButton* b : row) {
      if (b != &cmdCheckMail) {
        b->SetLeft(left);
        b->SetTop(cmdCheckMail.Top());
        if (b->Height() != h) b->SetHeight(h);
      }
      if (b->Width() != w) b->SetWidth(w);
      left += w - 15;
    }
  });
  step([&] {
    if (List1.Width() >= 2000) {
      int c = List1.Left() + List1.Width() / 2;
      // Never out past the list's left edge, where a larger font would put them.
      int pair = std::max(List1.Left(), c - cmdRename.Width());
      cmdRemove.SetLeft(std::max(List1.Left(), c - cmdRemove.Width() / 2));
      cmdRename.SetLeft(pair);
      cmdAdd.SetLeft(pair + cmdRename.Width() - 10);
    }
  });
}

// The account list wide enough for its buttons side by side under it, the row of four buttons
// whole, and the message list tall enough for its headings and a few rows: in a larger font the
// controls above the lists take more room than the design gives.
void frmMain::Form_Room(int& width, int& height) {
  // Rename and Add meet at the list's middle (Rename held at the list's left edge): an Add wider
  // than half the list would pass its right edge.
  const int buttons =
      std::max({cmdRename.Width() + cmdAdd.Width() - 10, 2 * (cmdAdd.Width() - 10), cmdRemove.Width()});
  width = std::max(List1.Left() + std::max(2000, buttons), cmdSend.Left() + cmdSend.Width()) + 220;
  const int below = std::max(1215, Height() - ScaleHeight() + StatusBar1.Height() + Bar.Height());
  height = lstEmails.Top() + lstEmails.HeightForRows(3) + 165 + below;
}

// --- close request

void frmMain::Form_QueryUnload(int& cancel, int unloadMode) {
  // The session ending (logout, shutdown, a terminate request) does not wait for the next tick:
  // the program would be gone before it came. No one can be asked here.
  if (unloadMode == ui::vbAppWindows || unloadMode == ui::vbAppTaskManager) {
    platform::session::SignalRequest request;
    SessionEnding(request);
    cancel = 1;
    return;
  }
  cancel = 1;
  // Asked here, not at the tick: No leaves the program as it was, tray icon included.
  if (QuitRequested || !ConfirmQuit()) return;
  RemoveTrayIcon();
  QuitRequested = true;
}

void frmMain::Form_Activate() { ActivationStep(); }
void frmMain::Form_Deactivate() { MainWindowActive = false; }

// --- small commands of the window

void frmMain::HScroll1_Change() {
  int v = HScroll1.Value();
  Label3.SetCaption(v != 0 ? std::to_string(v) + " minutes" : std::string("Disabled"));
}

void frmMain::mnuGetQuoteStart_Click() {
  bool now = !mnuGetQuoteStart.Checked();
  mnuGetQuoteStart.SetChecked(now);
  SaveRegSetting("AutoQuote", now ? "1" : "0");
}

void frmMain::mnuHide_Click() {
  if (mnuHide.Caption() != "Re&store") {
    MailboxPassword.clear();
    ForgetMailboxLockMatch();
    mnuHide.SetCaption("Re&store");
    HideMainWindow();
  } else {
    RestoreMainWindow();
    mnuHide.SetCaption("&Hide");
  }
}

void frmMain::HideMainWindow() {
  if (platform::tray::TrayIcon::TrayAvailable()) {
    Hide();
    return;
  }
  if (!minimisedForHide_) {
    int state = WindowState();
    stateBeforeHide_ = state == ui::vbMinimized ? ui::vbNormal : state;
  }
  minimisedForHide_ = true;
  SetWindowState(ui::vbMinimized);
  // A window not shown yet (started with "-m") goes onto the task bar minimised.
  if (!Visible()) Show(ui::vbModeless);
}

void frmMain::RestoreMainWindow() {
  if (minimisedForHide_) {
    minimisedForHide_ = false;
    if (WindowState() == ui::vbMinimized) SetWindowState(stateBeforeHide_);
  }
  Show(ui::vbModeless);
  SetFocus();
}

void frmMain::cmdHide_Click() { mnuHide_Click(); }

