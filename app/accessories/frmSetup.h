#pragma once
// "Orvane Mail Setup": the first-run wizard. A welcome page, the servers and identity of the
// first mail account, and a few preferences; each page is written over the first-run defaults
// when it is left with Next or Finish.
#include <cstdint>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmSetup : public platform::ui::Form {
 public:
  frmSetup();

  platform::ui::Frame fraWelcome{*this, "Welcome to Orvane Mail"};
  platform::ui::Label lblScript{fraWelcome};

  // The servers page.
  platform::ui::PictureBox pct0{fraWelcome};
  platform::ui::Label lblSMTP{pct0, "Outgoing (SMTP) Mail Server:"};
  platform::ui::TextBox txtSMTP{pct0};
  platform::ui::Label lblPOP3{pct0, "Incoming (POP3) Mail Server:"};
  platform::ui::TextBox txtPOP3{pct0};
  platform::ui::Label lblStar{pct0, " *"};
  platform::ui::Label lblEmail{pct0, "Your Email Address:"};
  platform::ui::TextBox txtEmail{pct0};
  platform::ui::Label lblName{pct0, "Your Name:"};
  platform::ui::TextBox txtName{pct0};
  platform::ui::Label lblUser{pct0, "Username:"};
  platform::ui::TextBox txtUser{pct0};
  platform::ui::Label lblPass{pct0, "Password:"};
  platform::ui::TextBox txtPass{pct0};
  platform::ui::Label Label5{pct0};

  // The preferences page.
  platform::ui::PictureBox pct1{fraWelcome};
  platform::ui::CheckBox chkTips{pct1, "Enable Tip of the Day"};
  platform::ui::CheckBox chkSplash{pct1, "Enable Splash Screen"};
  platform::ui::CheckBox chkProg{pct1, "Disable Floating Progress Bar"};
  platform::ui::CheckBox chkRTF{pct1, "Send RTF By Default"};
  platform::ui::CheckBox chkSig{pct1, "Send Signature by Default"};
  platform::ui::CheckBox chkLeave{pct1, "Leave Mail on Server"};
  platform::ui::CheckBox chkOC{pct1, "Use One Click Open"};
  platform::ui::CheckBox chkHover{pct1, "Select Email on Hover"};
  platform::ui::CheckBox chkGridlines{pct1, "Show Grid Lines"};
  platform::ui::CheckBox chkHigh{pct1, "Highlight Entire Row"};
  platform::ui::CheckBox chkFlash{pct1, "Flash Window on New Mail"};

  platform::ui::CommandButton cmdNext{*this, "&Next >"};
  platform::ui::CommandButton Command1{*this, "&Finish"};

  // -1 welcome, 0 servers, 1 preferences (also the closing screen).
  std::int16_t WizardPage = -1;

  void cmdNext_Click();
  void Command1_Click();

  static const char* const kWelcomeText;
  static const char* const kServersText;
  static const char* const kPreferencesText;
  static const char* const kClosingText;

 protected:
  void Form_Load() override;

 private:
  void SaveWizardPage();
};
