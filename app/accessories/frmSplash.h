#pragma once
// The splash window: the program's picture and version while it starts. Its load step runs the
// main window's one-time initialisation; closing it (after "Splash" milliseconds, or on a click
// or a key) shows the tips window.
#include "platform/loop/Timer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmSplash : public platform::ui::Form {
 public:
  frmSplash();
  ~frmSplash() override;

  platform::ui::Image imgSplash{*this};   // the splash picture, filling the window
  platform::ui::Label lblVersion{*this};
  platform::loop::Timer Timer1;           // display time

  // False for a close that must not bring up the tips window (the one-time initialisation
  // closes the splash window before the help folder is known).
  bool ShowTipsOnUnload = true;

  // A new splash window, loaded (its load step has run); it is destroyed when it unloads.
  static frmSplash& Create();
  // The splash window that is loaded now, nullptr when none is.
  static frmSplash* Current();

  // "v", major, ".", minor and revision run together, "b" and the build number.
  static std::string VersionCaption();

  void Timer1_Timer();

 protected:
  void Form_Load() override;
  void Form_Unload(int& cancel) override;
  void Form_Click() override;
  void Form_KeyPress(int& keyAscii) override;
};
