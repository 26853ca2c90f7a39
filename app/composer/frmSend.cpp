#include "composer/frmSend.h"

#include "core/Numbers.h"
#include "core/Settings.h"

frmSend::frmSend() {
  Name = "frmSend";
  SetCaption("Compose Email");
  Move(0, 0, 8000, 6000);
  Toolbar1.Name = "Toolbar1";
  Toolbar1.SetAlign(platform::ui::vbAlignTop);
  Toolbar1.Buttons().Add(0, "Open", "Open");
  Toolbar1.Buttons().Add(0, "Send", "Send").SetToolTipText("&Send Now");
  Label2.Name = "Label2";
  Label2.Move(120, 480, 900, 255);
  txtTo.Name = "txtTo";
  txtTo.Move(1080, 450, 6600, 315);
  Label3.Name = "Label3";
  Label3.Move(120, 840, 900, 255);
  txtSubject.Name = "txtSubject";
  txtSubject.Move(1080, 810, 6600, 315);
  txtRecv.Name = "txtRecv";
  txtRecv.Move(120, 1200, 7560, 4200);
}

void frmSend::Form_Load() {
  // Placement from the position the last compose window closed at.
  std::string l = GetRegSetting("SPosL"), t = GetRegSetting("SPosT");
  if (auto v = WholeNumberInRange(l, -1000000, 1000000)) SetLeft(int(*v));
  if (auto v = WholeNumberInRange(t, -1000000, 1000000)) SetTop(int(*v));
}

void frmSend::Form_Unload(int& cancel) {
  SaveRegSetting("SPosL", std::to_string(Left()));
  SaveRegSetting("SPosT", std::to_string(Top()));
}
