/*
 * Shows a random line of a tips file in a small window and stores whether the window should appear
 * at later starts. Form_Load seeds the generator and loads the file through LoadTips, which splits
 * it into TipLines and picks the first tip. The Next button draws again from the same lines.
 * ShowTipsWindow is the way in that respects the stored "ShowTips" setting.
 */
#include "accessories/frmTip.h"

#include "accessories/OptionSettings.h"
#include "core/Settings.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/files/Files.h"

namespace ui = platform::ui;

frmTip::frmTip() {
  Name = "frmTip";
  SetCaption("Tip of the Day");
  SetBorderStyle(ui::vbFixedDialog);
  SetMinButton(false);
  SetMaxButton(false);
  Move(0, 0, 5415, 3285);
  Picture1.Name = "Picture1";
  Picture1.SetBackColor(0xFFFFFF);
  // The size counts the border and title bar; the box at the bottom fits under the picture.
  Picture1.Move(120, 120, 3735, 2295);
  Label1.Name = "Label1";
  Label1.SetFontBold(true);
  Label1.Move(60, 120, 3255, 375);
  lblTipText.Name = "lblTipText";
  lblTipText.SetWordWrap(true);
  lblTipText.Move(60, 720, 3255, 1455);
  cmdOK.Name = "cmdOK";
  cmdOK.SetDefault(true);
  cmdOK.SetCancel(true);
  cmdOK.Move(4080, 120, 1215, 375);
  cmdNextTip.Name = "cmdNextTip";
  cmdNextTip.Move(4080, 600, 1215, 375);
  chkLoadTipsAtStartup.Name = "chkLoadTipsAtStartup";
  chkLoadTipsAtStartup.Move(120, 2490, 3735, 285);
  cmdOK.Click = [this] { cmdOK_Click(); };
  cmdNextTip.Click = [this] { cmdNextTip_Click(); };
  chkLoadTipsAtStartup.Click = [this] { chkLoadTipsAtStartup_Click(); };
}

// A CR ends a line and an LF right after it is skipped as part of the same end, so "A\r\nB\nC\rD"
// gives "A", "B\nC" and "D". Two line ends in a row give an empty tip, while a line end at the
// very end of the file adds none.
std::vector<std::string> frmTip::SplitTips(const std::string& bytes) {
  std::vector<std::string> lines;
  std::string line;
  bool open = false;  // a line has started since the last line end
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    char c = bytes[i];
    if (c == '\r') {
      lines.push_back(line);
      line.clear();
      open = false;
      if (i + 1 < bytes.size() && bytes[i + 1] == '\n') ++i;
    } else {
      line += c;
      open = true;
    }
  }
  if (open) lines.push_back(line);
  return lines;
}

bool frmTip::LoadTips(const std::string& file) {
  if (file.empty() || !platform::files::FileExists(file)) return false;
  auto bytes = platform::files::ReadWholeFile(file);
  if (!bytes) return false;
  // The lines are added to those already held, so loading a second file widens the choice instead
  // of replacing it.
  for (auto& line : SplitTips(*bytes)) TipLines.push_back(std::move(line));
  ShowRandomTip();
  return true;
}

void frmTip::ShowRandomTip() {
  double r = random_.NextDouble();
  // The draw is scaled to the number of lines and cut to a whole number, then counted from 1. With
  // 4 lines and a draw of 0.6, 2.4 becomes 2 and tip 3 is chosen. The last tip is not excluded, so
  // it can come up twice running.
  TipIndex = std::int32_t(r * double(TipLines.size())) + 1;
  DisplayCurrentTip();
}

void frmTip::DisplayCurrentTip() {
  // An empty file still counts as loaded, and the label then keeps its text.
  if (TipLines.empty()) return;
  if (TipIndex >= 1 && std::size_t(TipIndex) <= TipLines.size()) lblTipText.SetCaption(TipLines[TipIndex - 1]);
}

void frmTip::Form_Load() {
  // Ticking the box stores "ShowTips" = "1" through its Click.
  chkLoadTipsAtStartup.SetValue(ui::vbChecked);
  // The generator is built with the fixed seed 0, so it is seeded anew here from the time and the
  // tick count. Without this, each window would show the same sequence of tips.
  auto seed = std::uint64_t(platform::clock::Now().Seconds()) * 1000u + platform::clock::TickCount();
  random_ = platform::random::SeededGenerator(seed);
  std::string file = HelpFolder + "Orvane.tips";
  if (!LoadTips(file)) lblTipText.SetCaption("That the " + HelpFolder + "Orvane.tips" + " file was not found?");
}

void frmTip::cmdNextTip_Click() { ShowRandomTip(); }

void frmTip::cmdOK_Click() { ui::Unload(*this); }

void frmTip::chkLoadTipsAtStartup_Click() {
  SaveRegSetting("ShowTips", chkLoadTipsAtStartup.Value() == ui::vbChecked ? "1" : "0");
}

void ShowTipsWindow() {
  if (!OptionSettings::TipsWanted(GetRegSetting("ShowTips"))) return;
  frmTip& tip = ui::SingleInstance<frmTip>();
  tip.Show(ui::vbModeless);
  tip.SetFocus();
  // The main window is asked for only when it is already loaded. Otherwise the tips window stays
  // where Show put it.
  if (ui::IsSingleInstanceLoaded<frmMain>()) {
    frmMain& main = ui::SingleInstance<frmMain>();
    tip.SetLeft(main.Left() + 500);
    tip.SetTop(main.Top() + 1000);
  }
}
