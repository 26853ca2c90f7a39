/*
 * Asks for the password of an encrypted body and hands the answer back through shared values.
 * ShowDecryptDialog opens the window modally; OK stores the typed text in EncPassword and sets
 * EncOK, Cancel only clears EncOK, and both unload the window.
 */
#include "composer/frmDecrypt.h"

#include "core/OrvaneEncryption.h"

frmDecrypt::frmDecrypt() {
  Name = "frmDecrypt";
  SetCaption("Email Decryption");
  SetBorderStyle(platform::ui::vbFixedSingle);
  SetMaxButton(false);
  SetMinButton(false);
  SetWidth(4005);
  SetHeight(3375);
  lblPassword.Name = "lblPassword";
  lblPassword.Move(120, 120, 2655, 255);
  txtPassword.Name = "txtPassword";
  txtPassword.SetPasswordChar("*");
  txtPassword.Move(120, 375, 3735, 315);
  optSymmetric.Name = "optSymmetric";
  optSymmetric.Move(120, 840, 1815, 255);
  optAsymmetric.Name = "optAsymmetric";
  optAsymmetric.Move(2040, 840, 1815, 255);
  optSymmetric.SetValue(true);
  optAsymmetric.SetEnabled(false);
  cmdOK.Name = "cmdOK";
  cmdOK.SetDefault(true);
  cmdOK.Move(1440, 2880, 1155, 375);
  cmdCancel.Name = "cmdCancel";
  cmdCancel.SetCancel(true);
  cmdCancel.Move(2700, 2880, 1155, 375);
  cmdOK.Click = [this] { cmdOK_Click(); };
  cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmDecrypt::cmdOK_Click() {
  EncPassword = txtPassword.Text();
  EncOK = true;
  platform::ui::Unload(*this);
}

void frmDecrypt::cmdCancel_Click() {
  EncOK = false;
  platform::ui::Unload(*this);
}

// Show with vbModal returns once the dialog is gone, so a caller can read EncOK and then
// EncPassword straight after this call.
void OrvaneEncryption::ShowDecryptDialog() {
  auto& dialog = platform::ui::NewForm<frmDecrypt>();
  dialog.Show(platform::ui::vbModal);
}
