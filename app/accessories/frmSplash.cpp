#include "accessories/frmSplash.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPixmap>

#include "accessories/OptionSettings.h"
#include "accessories/frmTip.h"
#include "core/Settings.h"
#include "mainwindow/BuildConfig.h"
#include "mainwindow/frmMain.h"
#include "platform/ui/Units.h"

namespace ui = platform::ui;

namespace {

frmSplash* g_current = nullptr;

// The program's splash picture, drawn to the window's size.
ui::Picture SplashPicture(int widthTwips, int heightTwips) {
  int w = ui::PixelsFromTwipsX(widthTwips), h = ui::PixelsFromTwipsY(heightTwips);
  QPixmap pm(w, h);
  QPainter p(&pm);
  QLinearGradient g(0, 0, 0, h);
  g.setColorAt(0, QColor(0, 96, 48));
  g.setColorAt(1, QColor(0, 32, 16));
  p.fillRect(0, 0, w, h, g);
  p.setRenderHint(QPainter::Antialiasing, true);
  // An envelope.
  QRect env(w / 6, h / 5, w * 2 / 3, w * 2 / 5);
  p.setPen(QPen(QColor(240, 240, 240), 3));
  p.setBrush(QColor(255, 255, 255, 40));
  p.drawRect(env);
  p.drawLine(env.topLeft(), env.center() + QPoint(0, env.height() / 6));
  p.drawLine(env.topRight(), env.center() + QPoint(0, env.height() / 6));
  QFont f("DejaVu Sans");
  f.setPixelSize(std::max(12, w / 8));
  f.setBold(true);
  p.setFont(f);
  p.setPen(QColor(255, 255, 255));
  p.drawText(QRect(0, h / 2, w, h / 6), Qt::AlignCenter, "Orvane");
  f.setPixelSize(std::max(10, w / 12));
  f.setBold(false);
  p.setFont(f);
  p.drawText(QRect(0, h / 2 + h / 7, w, h / 8), Qt::AlignCenter, "Mail");
  p.end();
  return ui::Picture(pm);
}

}  // namespace

frmSplash::frmSplash() {
  Name = "frmSplash";
  SetBorderStyle(ui::vbBSNone);
  SetShowInTaskbar(false);
  SetControlBox(false);
  SetMinButton(false);
  SetMaxButton(false);
  Move(0, 0, 3000, 4290);
  imgSplash.Name = "imgSplash";
  imgSplash.SetStretch(true);
  imgSplash.Move(0, 0, 3000, 4290);
  imgSplash.SetPicture(SplashPicture(3000, 4290));
  lblVersion.Name = "lblVersion";
  lblVersion.SetBackStyle(ui::vbTransparent);
  lblVersion.SetForeColor(0xFFFFFF);
  lblVersion.SetFontName("Arial");
  lblVersion.SetFontSize(8.25);
  lblVersion.SetFontBold(true);
  lblVersion.SetAutoSize(true);
  lblVersion.Move(120, 3960, 1200, 255);
  Timer1.Name = "Timer1";
  Timer1.SetEnabled(false);
  Timer1.SetInterval(0);
  Timer1.TimerEvent = [this] { Timer1_Timer(); };
  // A click anywhere on the window closes it, also on its picture and its label.
  imgSplash.Click = [this] { Form_Click(); };
  lblVersion.Click = [this] { Form_Click(); };
}

frmSplash::~frmSplash() {
  if (g_current == this) g_current = nullptr;
}

frmSplash& frmSplash::Create() {
  auto* splash = new frmSplash();
  splash->SetDeleteOnUnload(true);
  splash->Load();
  return *splash;
}

frmSplash* frmSplash::Current() { return g_current; }

std::string frmSplash::VersionCaption() {
  return "v" + std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) +
         std::to_string(kVersionRevision) + "b" + std::to_string(kBuildNumber);
}

void frmSplash::Form_Load() {
  g_current = this;
  ShowTipsOnUnload = true;
  try {
    // A missing, empty or unusable time would leave the window up until clicked: it closes
    // after the first run's display time then.
    auto ms = OptionSettings::SplashMilliseconds(GetRegSetting("Splash"));
    Timer1.SetInterval(ms ? *ms : OptionSettings::kSplashFirstRunMilliseconds);
  } catch (...) {
  }
  try {
    Timer1.SetEnabled(true);
  } catch (...) {
  }
  try {
    lblVersion.SetCaption(VersionCaption());
  } catch (...) {
  }
  try {
    InitMainWindow();
  } catch (...) {
  }
}

void frmSplash::Timer1_Timer() {
  Timer1.SetEnabled(false);
  ui::Unload(*this);
}

void frmSplash::Form_Click() { ui::Unload(*this); }

void frmSplash::Form_KeyPress(int& keyAscii) { ui::Unload(*this); }

void frmSplash::Form_Unload(int& cancel) {
  Timer1.SetEnabled(false);
  if (g_current == this) g_current = nullptr;
  if (!ShowTipsOnUnload) return;
  try {
    ShowTipsWindow();
  } catch (...) {
  }
}
