#pragma once
// "About Orvane Mail": the version and build, a link to the program's web page, the System Info
// command; a press on the free surface with Shift, Ctrl or Alt held opens the credits window
// ("Thanks to:"), where a picture bounces from side to side below the credits.
#include <functional>
#include <string>
#include <vector>

#include "platform/loop/Timer.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmAbout : public platform::ui::Form {
 public:
  frmAbout();

  platform::ui::Label Label3{*this};   // the web page link
  platform::ui::Label lblBuild{*this};
  platform::ui::PictureBox picIcon{*this};
  platform::ui::Label lblTitle{*this};
  platform::ui::Line Line1{*this};     // the etched separator: grey over white
  platform::ui::Line Line2{*this};
  platform::ui::CommandButton cmdOK{*this, "&OK"};
  platform::ui::CommandButton cmdSysInfo{*this, "&System Info..."};

  void cmdOK_Click();
  void cmdSysInfo_Click();
  void Label3_Click();

  // The texts the box shows.
  static std::string TitleText();
  static std::string BuildText();
  static std::string LinkText();

 protected:
  void Form_Load() override;
  void Form_MouseDown(int button, int shift, float x, float y) override;
};

class frmHidden : public platform::ui::Form {
 public:
  frmHidden();

  platform::ui::Label Label1{*this};   // the credits
  platform::ui::PictureBox pctScroll{*this};
  platform::loop::Timer tmrScroll;

  bool BounceLeft = false;  // the picture is moving to the left

  void tmrScroll_Timer();
  // Shows the window and lets the picture move.
  void ShowAnimated();

 protected:
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload(int& cancel) override;
};

// The About commands: shows the one about box.
void ShowAboutBox();

// The system's own information: a system-information program of the desktop when one is
// installed, else a box with the kernel, the distribution, the toolkit's version and the memory.
void StartSysInfo();

// The programs StartSysInfo tries, in order, each with its arguments (tests replace them).
struct SystemInfoProgram {
  std::string Program;
  std::vector<std::string> Arguments;
  std::string Desktop;  // only under this desktop (XDG_CURRENT_DESKTOP); empty for any
};
std::vector<SystemInfoProgram>& SystemInfoPrograms();
// The text of the box shown when no such program is installed.
std::string SystemInfoText();
