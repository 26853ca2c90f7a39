// "&Edit Signatures": the signature editor with the first signature in it.
#include "composer/SignatureFiles.h"
#include "composer/frmSignature.h"
#include "mainwindow/frmMain.h"

void frmMain::mnuSig_Click() {
  frmSignature& editor = platform::ui::SingleInstance<frmSignature>();
  SettleSignatureFiles(0);
  if (auto rtf = ReadStoredTextField(RichSignaturePath(0))) editor.Text1.SetTextRTF(*rtf);
  editor.Show(platform::ui::vbModeless);
}
