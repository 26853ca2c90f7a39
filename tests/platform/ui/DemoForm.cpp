/*
 * Sets up a demonstration window and a small question dialog whose handlers leave traces that a
 * test can read. The constructors place the controls in twips and attach the handlers; some of
 * these append a line to log, others change a control, which can raise further events. Loading
 * fills the font list and the scroll bar, resizing enforces a minimum size, and closing asks about
 * the notes through the current prompter. The Ask button seeds a new dialog before its modal show
 * and then judges the outcome from its loaded state and its ok flag.
 */
#include "DemoForm.h"

#include "platform/dialogs/Prompter.h"

namespace orvane::test {

using namespace platform::ui;

DemoDialog::DemoDialog() {
  SetCaption("Demo Question");
  SetBorderStyle(vbFixedDialog);
  Move(0, 0, 4000, 1800);
  lblPrompt.Move(120, 120, 1200, 255);
  txtAnswer.Move(1400, 120, 2400, 285);
  cmdOK.Move(1400, 600, 1095, 375);
  cmdCancel.Move(2640, 600, 1095, 375);
  cmdOK.SetDefault(true);
  cmdCancel.SetCancel(true);
  // The flag is set before unloading, because cmdAsk_Click reads it once the modal show has ended.
  cmdOK.Click = [this] {
    ok = true;
    Unload(*this);
  };
  cmdCancel.Click = [this] { Hide(); };
}

void DemoDialog::Form_Load() { CenterOnScreen(); }

DemoForm::DemoForm() {
  Name = "DemoForm";
  SetCaption("Demo");
  Move(1005, 1200, 8625, 7455);
  lblStatus.Move(120, 120, 4000, 255);
  txtName.Move(120, 480, 2400, 285);
  txtNotes.Move(120, 840, 2400, 1000);
  cmdOK.Move(2640, 480, 1095, 375);
  cmdCancel.Move(3840, 480, 1095, 375);
  cmdAsk.Move(5040, 480, 1095, 375);
  chkBold.Move(2640, 960, 1500, 255);
  fraDates.Move(4320, 960, 2400, 1000);
  optSent.Move(120, 240, 2000, 255);
  optReceived.Move(120, 600, 2000, 255);
  lstItems.Move(120, 1920, 2400, 1500);
  cboFonts.Move(2640, 1920, 2400, 315);
  txtTo.Move(2640, 2400, 2400, 315);
  hsbInterval.Move(2640, 2880, 2400, 255);
  lblInterval.Move(2640, 3240, 2400, 255);
  picBox.Move(5160, 1920, 1215, 495);
  imgIcon.Move(5160, 2520, 480, 480);
  shpBorder.Move(0, 0, 8625, 255);
  linTop.SetPoints(0, 3600, 8625, 3600);

  cmdOK.SetDefault(true);
  cmdCancel.SetCancel(true);
  hsbInterval.SetMin(0);
  hsbInterval.SetMax(60);
  hsbInterval.SetLargeChange(5);
  mnuOptions.SetVisible(false);
  mnuOptions.SetEnabled(false);
  lstItems.SetOLEDropMode(vbOLEDropManual);
  txtName.SetOLEDropMode(vbOLEDropManual);

  cmdOK.Click = [this] { log.push_back("cmdOK_Click"); };
  cmdCancel.Click = [this] { log.push_back("cmdCancel_Click"); };
  cmdAsk.Click = [this] { cmdAsk_Click(); };
  chkBold.Click = [this] { log.push_back("chkBold_Click " + std::to_string(chkBold.Value())); };
  optSent.Click = [this] { log.push_back("optSent_Click"); };
  optReceived.Click = [this] { log.push_back("optReceived_Click"); };
  txtName.Change = [this] { log.push_back("txtName_Change " + txtName.Text()); };
  // The code comes by reference: writing 0 drops the key, and another value replaces the
  // character. With the box checked, 'a' (97) becomes 65, 'A'.
  txtName.KeyPress = [this](int& ascii) {
    if (ascii == '!') ascii = 0;  // never typed
    if (ascii >= 'a' && ascii <= 'z' && chkBold.Value() == vbChecked) ascii -= 32;
  };
  txtName.OLEDragDrop = [this](DataObject& data, int&, int, int, float, float) {
    if (!data.GetFormat(vbCFText)) return;
    txtName.SetText(txtName.Text().empty() ? data.GetText() : txtName.Text() + ", " + data.GetText());
  };
  lstItems.Click = [this] { log.push_back("lstItems_Click " + std::to_string(lstItems.ListIndex())); };
  lstItems.DblClick = [this] { log.push_back("lstItems_DblClick"); };
  lstItems.KeyPress = [this](int& ascii) {
    // With no row selected ListIndex is negative, and Backspace then does nothing.
    if (ascii == 8 && lstItems.ListIndex() >= 0) lstItems.RemoveItem(lstItems.ListIndex());
  };
  lstItems.OLEDragDrop = [this](DataObject& data, int&, int, int, float, float) {
    for (const auto& f : data.Files()) lstItems.AddItem(f);
  };
  lstItems.MouseUp = [this](int button, int shift, float x, float y) {
    // x and y count from the list's corner, so its position is added to get a point on the form.
    if (button == vbRightButton) PopupMenu(mnuOptions, vbPopupMenuLeftButton, lstItems.Left() + x, lstItems.Top() + y);
  };
  cboFonts.Click = [this] { log.push_back("cboFonts_Click " + cboFonts.Text()); };
  txtTo.Change = [this] { log.push_back("txtTo_Change " + txtTo.Text()); };
  txtTo.Click = [this] { log.push_back("txtTo_Click " + txtTo.Text()); };
  // 0 gives "Disabled", 1 "Every 1 minute" and 5 "Every 5 minutes".
  hsbInterval.Change = [this] {
    int v = hsbInterval.Value();
    lblInterval.SetCaption(v == 0 ? "Disabled" : "Every " + std::to_string(v) + (v == 1 ? " minute" : " minutes"));
  };
  mnuOpen.Click = [this] { log.push_back("mnuOpen_Click"); };
  mnuQuit.Click = [this] { Unload(*this); };
  // The bold state lives in chkBold; the menu's check mark is copied from it when Edit opens.
  mnuEdit.Click = [this] {
    log.push_back("mnuEdit_Click");
    mnuBold.SetChecked(chkBold.Value() == vbChecked);
  };
  mnuBold.Click = [this] { chkBold.SetValue(chkBold.Value() == vbChecked ? vbUnchecked : vbChecked); };
  mnuRecent.Click = [this](int index) { log.push_back("mnuRecent_Click " + std::to_string(index)); };
  mnuOptOpen.Click = [this] { log.push_back("mnuOptOpen_Click"); };
  mnuOptDelete.Click = [this] { log.push_back("mnuOptDelete_Click"); };
}

void DemoForm::Form_Load() {
  log.push_back("Form_Load");
  for (const char* f : {"Arial", "Courier", "Times"}) cboFonts.AddItem(f);
  // Raises Change, so lblInterval reads "Every 5 minutes" as soon as the form is loaded.
  hsbInterval.SetValue(5);
}

void DemoForm::Form_Resize() {
  log.push_back("Form_Resize");
  // Minimising is logged but leaves the layout alone.
  if (WindowState() == vbMinimized) return;
  if (Width() < 3735) SetWidth(3735);
  if (Height() < 6000) SetHeight(6000);
  // At the initial width of 8625 this gives 2400, the width set in the constructor.
  lstItems.SetWidth(Width() - 6225);
  shpBorder.SetWidth(Width());
}

void DemoForm::Form_QueryUnload(int& cancel, int unloadMode) {
  queryUnloadMode = unloadMode;
  log.push_back("Form_QueryUnload " + std::to_string(unloadMode));
  // Without notes the form closes unasked. Otherwise any answer but Yes sets cancel, which keeps
  // the form loaded.
  if (txtNotes.Text().empty()) return;
  int answer = platform::dialogs::CurrentPrompter().MsgBox("Discard the notes?", platform::dialogs::vbYesNo,
                                                           platform::dialogs::kDefaultBoxTitle);
  if (answer != platform::dialogs::vbYes) cancel = 1;
}

void DemoForm::cmdAsk_Click() {
  DemoDialog& dlg = NewForm<DemoDialog>();
  dlg.txtAnswer.SetText(txtName.Text());
  dlg.Show(vbModal);
  // The dialog unloads itself on OK (and is destroyed later); Cancel only hides it.
  if (dlg.IsLoaded()) {
    lblStatus.SetCaption("Cancelled");
    Unload(dlg);
    return;
  }
  // ok separates the OK button from other ways of unloading, such as the close box. The text can
  // still be read, since destruction waits for the event loop.
  lblStatus.SetCaption(dlg.ok ? "Answer: " + dlg.txtAnswer.Text() : "Cancelled");
}

}  // namespace orvane::test
