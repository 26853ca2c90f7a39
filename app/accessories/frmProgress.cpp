/*
 * Shows a borderless progress window with a bar from 0 to 100 that remembers its place: unloading
 * stores the position and the next load reads it back.
 */
#include "accessories/frmProgress.h"

#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/Status.h"

frmProgress::frmProgress() {
  Name = "frmProgress";
  SetBorderStyle(platform::ui::vbBSNone);
  SetShowInTaskbar(false);
  SetControlBox(false);
  SetBackColor(32768);
  Move(375, 195, 4935, 615);
  Bar.Name = "Bar";
  Bar.SetMin(0);
  Bar.SetMax(100);
  Bar.Move(120, 120, 4695, 135);
  Label1.Name = "Label1";
  Label1.SetBackStyle(platform::ui::vbTransparent);
  Label1.SetForeColor(0xFFFFFF);
  Label1.SetFontName("MS Sans Serif");
  Label1.SetFontSize(9.75);
  Label1.Move(120, 315, 4695, 255);
  Image1.Name = "Image1";
  // Left unfilled because it spans the whole form, the area of the bar and label included.
  Image1.SetFillStyle(platform::ui::vbFSTransparent);
  Image1.Move(0, 0, 4935, 615);
}

// With PPosL stored as 900 and PPosT missing, left becomes 900 and top stays at the constructor's
// 195.
void frmProgress::Form_Load() {
  // Each position only when stored and a number.
  if (auto left = ParseWholeNumber(GetRegSetting("PPosL"))) SetLeft(int(*left));
  if (auto top = ParseWholeNumber(GetRegSetting("PPosT"))) SetTop(int(*top));
  ApplyAppearance(*this);
}

// Leaves cancel untouched, so saving never holds up the close.
void frmProgress::Form_Unload(int& cancel) {
  SaveRegSetting("PPosL", Left());
  SaveRegSetting("PPosT", Top());
}
