/*
 * Collects a password and cipher settings and publishes them in shared values for the code that
 * encrypts. The constructor lays out the window and enables only the symmetric, Blowfish and CBC
 * choices. OK runs its checks in order and stores nothing until all of them pass; Cancel clears
 * EncOK and leaves the other values alone.
 */
#include "composer/frmEncrypt.h"

#include "core/OrvaneEncryption.h"
#include "platform/dialogs/Boxes.h"

using namespace platform::dialogs;

frmEncrypt::frmEncrypt() {
  Name = "frmEncrypt";
  SetCaption("Encryption Options");
  SetBorderStyle(platform::ui::vbFixedSingle);
  SetMaxButton(false);
  SetMinButton(false);
  SetWidth(4005);
  SetHeight(3375);
  lblPassword.Name = "lblPassword";
  lblPassword.Move(120, 120, 2655, 255);
  txtPassword.Name = "txtPassword";
  txtPassword.Move(120, 375, 3735, 315);
  lblConfirm.Name = "lblConfirm";
  lblConfirm.Move(120, 735, 1215, 255);
  txtConfirm.Name = "txtConfirm";
  txtConfirm.Move(120, 990, 3735, 315);
  txtPassword.SetPasswordChar("*");
  txtConfirm.SetPasswordChar("*");
  optSymmetric.Name = "optSymmetric";
  optSymmetric.Move(120, 1380, 1815, 255);
  optAsymmetric.Name = "optAsymmetric";
  optAsymmetric.Move(2040, 1380, 1815, 255);
  optSymmetric.SetValue(true);
  optAsymmetric.SetEnabled(false);
  frmType.Name = "frmType";
  frmType.Move(120, 1680, 1815, 1095);
  optBlowfish.Name = "optBlowfish";
  optBlowfish.Move(120, 240, 1575, 195);
  optDES.Name = "optDES";
  optDES.Move(120, 435, 1575, 195);
  optIDEA.Name = "optIDEA";
  optIDEA.Move(120, 630, 1575, 195);
  optTwofish.Name = "optTwofish";
  optTwofish.Move(120, 825, 1575, 195);
  optBlowfish.SetValue(true);
  optDES.SetEnabled(false);
  optIDEA.SetEnabled(false);
  optTwofish.SetEnabled(false);
  frmMode.Name = "frmMode";
  frmMode.Move(2040, 1680, 1815, 1095);
  optCBC.Name = "optCBC";
  optCBC.Move(120, 240, 1575, 195);
  optECB.Name = "optECB";
  optECB.Move(120, 435, 1575, 195);
  optCBC.SetValue(true);
  optECB.SetEnabled(false);
  cmdOK.Name = "cmdOK";
  cmdOK.SetDefault(true);
  cmdOK.Move(1440, 2880, 1155, 375);
  cmdCancel.Name = "cmdCancel";
  cmdCancel.SetCancel(true);
  cmdCancel.Move(2700, 2880, 1155, 375);
  cmdOK.Click = [this] { cmdOK_Click(); };
  cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmEncrypt::cmdOK_Click() {
  std::string password = txtPassword.Text();
  // The empty case comes first, since two empty boxes would match each other and pass the next
  // check.
  if (password.empty()) {
    MsgBox("Must specify a password", vbOKOnly);
    return;
  }
  if (password != txtConfirm.Text()) {
    MsgBox("Passwords do not match, please retype.", vbOKOnly);
    return;
  }
  // The length is only a recommendation: 7 bytes bring up the question, 8 do not. An answer other
  // than Yes returns with the dialog still open and nothing stored.
  if (password.size() < 8 &&
      MsgBox("You have specified a password that is less than 8 characters long. We recommend that the encryption "
             "password be at least 8 characters to ensure security, do you wish to continue?",
             vbYesNo) != vbYes)
    return;
  EncPassword = password;
  // With the other three buttons disabled, this chain ends at "blowfish"; the later branches
  // matter once their buttons are enabled.
  if (optBlowfish.Value()) EncAlgorithm = "blowfish";
  else if (optDES.Value()) EncAlgorithm = "des";
  else if (optIDEA.Value()) EncAlgorithm = "idea";
  else if (optTwofish.Value()) EncAlgorithm = "twofish";
  if (optCBC.Value()) EncMode = "cbc";
  EncOK = true;
  EncRequested = true;
  platform::ui::Unload(*this);
}

void frmEncrypt::cmdCancel_Click() {
  EncOK = false;
  platform::ui::Unload(*this);
}

// The modal Show blocks until the window is unloaded, so the shared values are settled when this
// returns.
void OrvaneEncryption::ShowEncryptDialog() {
  auto& dialog = platform::ui::NewForm<frmEncrypt>();
  dialog.Show(platform::ui::vbModal);
}
