#include "accessories/NetworkAccessories.h"

#include "accessories/frmChangePass.h"
#include "accessories/frmTime.h"
#include "accessories/frmUpdate.h"
#include "mainwindow/frmMain.h"

namespace ui = platform::ui;

void ShowPasswordChanger(frmMain& main) {
  auto& changer = ui::SingleInstance<frmChangePass>();
  changer.FillFromAccount(main.Text2.Text(), main.txtUser.Text());
  changer.Show(ui::vbModeless);
  changer.SetFocus();
}

void ShowTimeWindow() {
  auto& window = ui::SingleInstance<frmTime>();
  window.Show(ui::vbModeless);
  window.SetFocus();
}

void ShowUpdateWindow() {
  auto& window = ui::SingleInstance<frmUpdate>();
  window.Show(ui::vbModeless);
  window.SetFocus();
}
