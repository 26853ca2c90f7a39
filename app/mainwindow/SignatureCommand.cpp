// "&Edit Signatures": the signature editor with the first signature in it.
#include "composer/SignatureFiles.h"
#include "composer/frmSignature.h"
#include "mainwindow/frmMain.h"

void frmMain::mnuSig_Click() {
  // An open editor comes forward as it is: the first signature's text put into it would stand
  // under the name of the signature selected there, and Save would write it over that one.
  if (platform::ui::IsSingleInstanceLoaded<frmSignature>()) {
    platform::ui::SingleInstance<frmSignature>().Show(platform::ui::vbModeless);
    return;
  }
  frmSignature& editor = platform::ui::SingleInstance<frmSignature>();
  SettleSignatureFiles(0);
  if (auto rtf = ReadStoredTextField(RichSignaturePath(0))) editor.Text1.SetTextRTF(*rtf);
  editor.Show(platform::ui::vbModeless);
}
