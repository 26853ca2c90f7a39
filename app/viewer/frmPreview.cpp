/*
 * Restores the pane's bounds, window state and stacking from the settings, keeps the text box
 * fitted beneath the priority strip, and stores the placement again on closing. Loading depends on
 * its order: the bounds come before the on-top placement, which is computed from them. Clicks in
 * the text are passed to bodyText, which shows more of a long text or goes back to its start.
 */
#include "viewer/frmPreview.h"

#include <cmath>

#include "core/Numbers.h"
#include "core/Settings.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Screen.h"

namespace ui = platform::ui;

namespace {

// A stored placement value that reads as a number other than 0.
std::optional<int> PlacementValue(const std::string& name) {
  auto v = WholeNumberInRange(GetRegSetting(name), -2147483647 - 1, 2147483647);
  // A stored 0 counts as missing; for left and top the constructor's own 0 then stands.
  if (!v || *v == 0) return std::nullopt;
  return int(*v);
}

}  // namespace

frmPreview::frmPreview() {
  Name = "frmPreview";
  SetCaption("Preview Window");
  Move(0, 0, 4680, 3195);
  cmdPriority.Name = "cmdPriority";
  cmdPriority.SetBorderStyle(ui::vbBSNone);
  cmdPriority.Move(0, 0, 4680, 50);
  txtRecv.Name = "txtRecv";
  txtRecv.Move(0, 50, 4560, 2745);
  txtRecv.MouseUp = [this](int button, int, float, float) {
    // A drag that selects text also ends in a button release, so a click counts only while nothing
    // is selected.
    if (button != ui::vbLeftButton || txtRecv.SelLength() != 0) return;
    if (bodyText.IsOnMoreLine(txtRecv, txtRecv.SelStart())) bodyText.ShowMore(txtRecv);
    else if (bodyText.IsOnLessLine(txtRecv, txtRecv.SelStart())) bodyText.ShowFromStart(txtRecv);
  };
  imlDisp.Name = "imlDisp";
  lblSEL.Name = "lblSEL";
  lblSEL.SetVisible(false);
}

// 4680 twips give 312 pixels; 100 twips give 6.67, rounded to 7.
int frmPreview::PlacementPixels(int twips) { return int(std::lrint(double(twips) / 15.0)); }

void frmPreview::Form_Load() {
  // Each step swallows its own exception, so one value that fails does not keep the later ones
  // from being applied.
  auto step = [](auto&& f) {
    try {
      f();
    } catch (...) {
    }
  };
  step([&] { if (auto v = PlacementValue("PrPosL")) SetLeft(*v); });
  step([&] { if (auto v = PlacementValue("PrPosT")) SetTop(*v); });
  step([&] { if (auto v = PlacementValue("PrPosH")) SetHeight(*v); });
  step([&] { if (auto v = PlacementValue("PrPosW")) SetWidth(*v); });
  int state = ui::vbNormal;  // the stored minimised or maximised state, else normal
  step([&] {
    auto v = PlacementValue("PrWND");
    if (v && (*v == ui::vbMinimized || *v == ui::vbMaximized)) state = *v;
    if (state != ui::vbNormal) SetWindowState(state);
  });
  step([&] {
    bool onTop = GetRegSetting("PreviewAOT") == "1";
    ui::SetWindowPos(*this, onTop ? ui::HWND_TOPMOST : ui::HWND_NOTOPMOST, PlacementPixels(Left()),
                     PlacementPixels(Top()), PlacementPixels(Width()), PlacementPixels(Height()),
                     ui::SWP_SHOWWINDOW | ui::SWP_NOACTIVATE);
  });
  // Shown by the placement above, the window takes its stored state now.
  step([&] { if (state != ui::vbNormal && WindowState() != state) SetWindowState(state); });
}

void frmPreview::Form_Resize() {
  auto step = [](auto&& f) {
    try {
      f();
    } catch (...) {
    }
  };
  const int w = Width(), h = Height();
  step([&] { if (w - 120 >= 0) txtRecv.SetWidth(w - 120); });
  // With the constructor's sizes, 3195 - 50 - 400 = 2745. A negative result is skipped and the box
  // keeps its height.
  step([&] { if (h - cmdPriority.Height() - 400 >= 0) txtRecv.SetHeight(h - cmdPriority.Height() - 400); });
  step([&] { cmdPriority.SetWidth(w); });
}

void frmPreview::Form_Unload(int&) {
  // The normal bounds, also when closed minimised or maximised: the state is stored beside them.
  SaveRegSetting("PrPosL", NormalLeft());
  SaveRegSetting("PrPosT", NormalTop());
  SaveRegSetting("PrPosH", NormalHeight());
  SaveRegSetting("PrPosW", NormalWidth());
  SaveRegSetting("PrWND", WindowState());
  SaveRegSetting("PreviewWindow", "0");
}
