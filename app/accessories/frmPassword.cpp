/*
 * Asks for a mailbox password in a modal window and leaves the answer in MailboxPassword, not in a
 * return value. ShowPasswordDialog blocks until the window closes, so its caller reads
 * MailboxPassword afterwards.
 */
#include "accessories/frmPassword.h"

#include "core/OrvaneMsgIO.h"

frmPassword::frmPassword() {
  Name = "frmPassword";
  SetCaption("Enter Password");
  SetBorderStyle(platform::ui::vbFixedDialog);
  SetMaxButton(false);
  SetMinButton(false);
  Move(0, 0, 4680, 2190);
  lblInfo.Name = "lblInfo";
  lblInfo.SetWordWrap(true);
  lblInfo.Move(120, 120, 4440, 1020);
  lblPass.Name = "lblPass";
  lblPass.Move(120, 1260, 1455, 255);
  txtPass.Name = "txtPass";
  txtPass.SetPasswordChar("*");
  txtPass.Move(1620, 1215, 2940, 315);
  cmdOK.Name = "cmdOK";
  // Enter acts as OK here and Esc as Cancel, so Esc also empties MailboxPassword.
  cmdOK.SetDefault(true);
  cmdOK.Move(2040, 1680, 1215, 375);
  cmdCancel.Name = "cmdCancel";
  cmdCancel.SetCancel(true);
  cmdCancel.Move(3345, 1680, 1215, 375);
  cmdOK.Click = [this] { cmdOK_Click(); };
  cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmPassword::Form_Load() { CenterOnScreen(); }

void frmPassword::cmdOK_Click() {
  // The text is taken while the form is still loaded.
  MailboxPassword = txtPass.Text();
  platform::ui::Unload(*this);
}

void frmPassword::cmdCancel_Click() {
  MailboxPassword.clear();
  platform::ui::Unload(*this);
}

// A new form for each call means the password box starts out empty.
void OrvaneMsgIO::ShowPasswordDialog() {
  auto& dialog = platform::ui::NewForm<frmPassword>();
  dialog.Show(platform::ui::vbModal);
}
