#include "accessories/frmAbout.h"

#include <sys/utsname.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include <QPainter>
#include <QPixmap>
#include <QtGlobal>

#include "core/TextRoutines.h"
#include "mainwindow/BuildConfig.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Screen.h"

namespace ui = platform::ui;
using platform::dialogs::MsgBox;

namespace {

template <class F>
void Step(F&& f) {
  try {
    f();
  } catch (...) {
  }
}

// The program's picture: a letter over an envelope.
ui::Picture ProgramPicture(int pixels) {
  QPixmap pm(pixels, pixels);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing, true);
  const double s = pixels / 32.0;
  p.setPen(QPen(QColor(0, 70, 130), 1.5 * s));
  p.setBrush(QColor(255, 255, 255));
  p.drawRect(QRectF(3 * s, 8 * s, 26 * s, 18 * s));
  p.setPen(QPen(QColor(0, 110, 200), 2 * s));
  p.drawLine(QPointF(3 * s, 8 * s), QPointF(16 * s, 19 * s));
  p.drawLine(QPointF(29 * s, 8 * s), QPointF(16 * s, 19 * s));
  p.setPen(Qt::NoPen);
  p.setBrush(QColor(0, 150, 60));
  p.drawEllipse(QPointF(25 * s, 24 * s), 6 * s, 6 * s);
  return ui::Picture(pm);
}

bool IsExecutableOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return false;
  std::stringstream folders(path);
  std::string folder;
  while (std::getline(folders, folder, ':')) {
    if (folder.empty()) continue;
    std::string candidate = folder + "/" + program;
    if (::access(candidate.c_str(), X_OK) == 0) return true;
  }
  return false;
}

std::string OsRelease() {
  std::ifstream in("/etc/os-release");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
    std::string v = line.substr(12);
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) v = v.substr(1, v.size() - 2);
    return v;
  }
  return "unknown";
}

// A /proc/meminfo value in kB, -1 when missing.
long long MemInfo(const std::string& key) {
  std::ifstream in("/proc/meminfo");
  std::string name;
  long long kb = 0;
  std::string unit;
  while (in >> name >> kb) {
    std::getline(in, unit);
    if (name == key + ":") return kb;
  }
  return -1;
}

std::string Gigabytes(long long kb) {
  char b[32];
  std::snprintf(b, sizeof b, "%.1f GB", double(kb) / (1024.0 * 1024.0));
  return b;
}

}  // namespace

// ------------------------------------------------------------------------------ the about box

frmAbout::frmAbout() {
  Name = "frmAbout";
  SetCaption("About Orvane Mail");
  SetBorderStyle(ui::vbFixedDialog);
  SetMinButton(false);
  SetMaxButton(false);
  SetShowInTaskbar(false);
  Move(3435, 2940, 5055, 2460);
  // The controls are laid out for that size inside the frame, in the designed 8-point text.
  SetWidth(5055 + (Width() - ScaleWidth()));
  SetHeight(2460 + (Height() - ScaleHeight()));
  SetFontSize(8);

  Label3.Name = "Label3";
  Label3.SetFontName("MS Sans Serif");
  Label3.SetFontSize(8.25);
  Label3.SetFontUnderline(true);
  Label3.SetForeColor(0xFF0000);  // blue
  Label3.SetMousePointer(ui::vbUpArrow);
  Label3.SetAutoSize(true);
  Label3.Move(120, 120, 3000, 225);
  lblBuild.Name = "lblBuild";
  lblBuild.SetFontName("MS Serif");
  lblBuild.SetFontSize(8.25);
  lblBuild.SetAlignment(ui::vbRightJustify);
  // Right-aligned at 4560 on the title's line: the link above takes the whole first line.
  lblBuild.Move(3660, 540, 900, 225);
  picIcon.Name = "picIcon";
  picIcon.SetBorderStyle(ui::vbBSNoBorder);
  picIcon.Move(120, 360, 480, 480);
  picIcon.SetPicture(ProgramPicture(32));
  lblTitle.Name = "lblTitle";
  lblTitle.SetFontBold(true);
  lblTitle.SetFontSize(12);
  lblTitle.SetAutoSize(true);
  lblTitle.Move(720, 480, 3000, 360);
  Line2.Name = "Line1";
  Line2.Index = 1;
  Line2.SetBorderColor(0xFFFFFF);
  Line2.SetBorderWidth(2);
  Line2.SetPoints(120, 1455, 4920, 1455);
  Line1.Name = "Line1";
  Line1.Index = 0;
  Line1.SetBorderColor(0x808080);
  Line1.SetPoints(120, 1440, 4920, 1440);
  cmdOK.Name = "cmdOK";
  cmdOK.Move(3765, 1665, 1155, 345);
  cmdOK.SetDefault(true);
  cmdOK.SetCancel(true);
  cmdSysInfo.Name = "cmdSysInfo";
  cmdSysInfo.Move(3780, 2040, 1140, 345);

  cmdOK.Click = [this] { cmdOK_Click(); };
  cmdSysInfo.Click = [this] { cmdSysInfo_Click(); };
  Label3.Click = [this] { Label3_Click(); };
}

std::string frmAbout::TitleText() {
  return "Orvane Mail v" + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) +
         std::to_string(kVersionRevision);
}

std::string frmAbout::BuildText() { return "Build " + std::to_string(kBuildNumber); }

std::string frmAbout::LinkText() { return std::string("Orvane Website: ") + ProductPageAddress; }

void frmAbout::Form_Load() {
  Step([&] { lblBuild.SetCaption(BuildText()); });
  Step([&] { lblTitle.SetCaption(TitleText()); });
  Step([&] { Label3.SetCaption(LinkText()); });
  // Brought onto the screen when its place lies off every screen (a small or a missing monitor).
  Step([&] {
    if (!ui::Screen.MeetsAnyScreen(Left(), Top(), Width(), Height(), 600)) CenterOnScreen();
  });
}

void frmAbout::cmdOK_Click() {
  ui::Unload(*this);
  if (ui::IsSingleInstanceLoaded<frmMain>()) {
    frmMain& main = ui::SingleInstance<frmMain>();
    if (main.WindowState() != ui::vbMinimized && main.Visible()) main.SetFocus();
  }
}

void frmAbout::cmdSysInfo_Click() { StartSysInfo(); }

void frmAbout::Label3_Click() { ShellOpen(ProductPageAddress); }

void frmAbout::Form_MouseDown(int button, int shift, float x, float y) {
  if ((shift & (ui::vbShiftMask | ui::vbCtrlMask | ui::vbAltMask)) == 0) return;
  ui::SingleInstance<frmHidden>().ShowAnimated();
}

// ------------------------------------------------------------------------------ credits

frmHidden::frmHidden() {
  Name = "frmHidden";
  SetCaption("Thanks to:");
  Move(0, 0, 4680, 1935);
  // Room inside the frame for the text and, below it, the whole picture.
  SetHeight(1440 + 490 + 60 + (Height() - ScaleHeight()));
  Label1.Name = "Label1";
  Label1.SetFontName("Verdana");
  Label1.SetFontSize(12);
  Label1.SetFontBold(true);
  Label1.SetWordWrap(true);
  Label1.Move(0, 0, 4575, 1455);
  Label1.SetCaption("Everyone who tried it, reported a fault or sent a suggestion.");
  pctScroll.Name = "pctScroll";
  pctScroll.SetBorderStyle(ui::vbBSNoBorder);
  pctScroll.Move(0, 1440, 490, 490);
  pctScroll.SetPicture(ProgramPicture(32));
  tmrScroll.Name = "tmrScroll";
  tmrScroll.SetEnabled(false);
  tmrScroll.SetInterval(50);
  tmrScroll.TimerEvent = [this] { tmrScroll_Timer(); };
}

void frmHidden::Form_Load() {
  BounceLeft = false;
  // The window first opens just below the about box.
  if (ui::IsSingleInstanceLoaded<frmAbout>()) {
    frmAbout& about = ui::SingleInstance<frmAbout>();
    SetLeft(about.Left());
    SetTop(about.Top() + about.Height());
  }
}

void frmHidden::ShowAnimated() {
  Show(ui::vbModeless);
  tmrScroll.SetEnabled(true);
}

void frmHidden::Form_Activate() {
  if (!tmrScroll.Enabled()) tmrScroll.SetEnabled(true);
}

void frmHidden::Form_Unload(int& cancel) { tmrScroll.SetEnabled(false); }

void frmHidden::tmrScroll_Timer() {
  // A hidden window needs no animation: the next showing starts it again.
  if (!Visible()) {
    tmrScroll.SetEnabled(false);
    return;
  }
  const int left = pctScroll.Left(), width = pctScroll.Width(), windowWidth = Width();
  if (left + 30 + width + 100 >= windowWidth) {
    BounceLeft = true;
    pctScroll.SetLeft(left - 30);
  } else if (left <= 10) {
    BounceLeft = false;
    pctScroll.SetLeft(left + 30);
  } else {
    pctScroll.SetLeft(BounceLeft ? left - 30 : left + 30);
  }
}

// ------------------------------------------------------------------------------ system information

std::vector<SystemInfoProgram>& SystemInfoPrograms() {
  static std::vector<SystemInfoProgram> programs = {
      {"gnome-control-center", {"info-overview"}, "GNOME"},
      {"kinfocenter", {}, "KDE"},
      {"xfce4-about", {}, "XFCE"},
      {"hardinfo2", {}, ""},
      {"hardinfo", {}, ""},
  };
  return programs;
}

std::string SystemInfoText() {
  std::string text;
  struct utsname u {};
  if (::uname(&u) == 0) text += std::string("Kernel: ") + u.sysname + " " + u.release + " (" + u.machine + ")\r\n";
  text += "Distribution: " + OsRelease() + "\r\n";
  text += std::string("Qt: ") + qVersion() + "\r\n";
  long long total = MemInfo("MemTotal"), available = MemInfo("MemAvailable");
  if (total >= 0) {
    text += "Memory: " + Gigabytes(total);
    if (available >= 0) text += ", " + Gigabytes(available) + " available";
    text += "\r\n";
  }
  text += "Orvane Mail: " + frmMain::VersionText();
  return text;
}

void StartSysInfo() {
  const char* desktop = std::getenv("XDG_CURRENT_DESKTOP");
  const std::string desktops = LowerCase(desktop ? desktop : "");
  for (const auto& p : SystemInfoPrograms()) {
    // A desktop's own panel works only inside that desktop.
    if (!p.Desktop.empty() && desktops.find(LowerCase(p.Desktop)) == std::string::npos) continue;
    if (!IsExecutableOnPath(p.Program)) continue;
    if (platform::shell::StartProgram(p.Program, p.Arguments)) return;
  }
  MsgBox(SystemInfoText(), platform::dialogs::vbOKOnly | platform::dialogs::vbInformation, "System Information");
}

void ShowAboutBox() {
  frmAbout& about = ui::SingleInstance<frmAbout>();
  about.Show(ui::vbModeless);
  about.SetFocus();
}
