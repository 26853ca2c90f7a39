#include "accessories/frmSetup.h"

#include <pwd.h>
#include <unistd.h>

#include <vector>

#include "accessories/OptionSettings.h"
#include "core/Encr.h"
#include "core/Settings.h"
#include "mainwindow/BuildConfig.h"
#include "mainwindow/frmMain.h"

namespace ui = platform::ui;

const char* const frmSetup::kWelcomeText =
    "This wizard will take you through setting up Orvane Mail to send and receive emails. You can change all the "
    "settings here (and lots more) through File:Options or in the Orvane Mail main window. If there is an option you "
    "don't understand, simply leave it the way it is. Click on the Next > button to get started.";
const char* const frmSetup::kServersText =
    "Here are the settings for sending and receiving mail. You must fill in ALL the blanks for your emails to work. "
    "Entering an invalid email address means that your mail will probably get rejected but since they're no one to "
    "send it back to you don't get notified.";
const char* const frmSetup::kPreferencesText =
    "Here are the preferences. They're fine to leave as they are, if you want.";
const char* const frmSetup::kClosingText = "The setup is done! Click Finish to go into Orvane.";

namespace {

// The name of the user logged on, "" when the system does not say.
std::string LoggedOnUserName() {
  std::vector<char> buffer(4096);
  passwd pw{};
  passwd* result = nullptr;
  if (getpwuid_r(getuid(), &pw, buffer.data(), buffer.size(), &result) == 0 && result && result->pw_name)
    return result->pw_name;
  return "";
}

std::string State(const ui::CheckBox& box) { return box.Value() == ui::vbChecked ? "1" : "0"; }

}  // namespace

frmSetup::frmSetup() {
  Name = "frmSetup";
  SetCaption("Orvane Mail Setup");
  SetBorderStyle(ui::vbFixedSingle);
  SetMinButton(false);
  SetMaxButton(false);
  // The size counts the border and title bar; the pages fit in the inside below them.
  Move(0, 0, 7350, 4155);

  fraWelcome.Name = "fraWelcome";
  fraWelcome.SetFontName("Arial");
  fraWelcome.SetFontSize(9);
  fraWelcome.SetFontBold(true);
  fraWelcome.Move(75, 45, 7110, 3165);
  lblScript.Name = "lblScript";
  lblScript.SetWordWrap(true);
  lblScript.SetFontBold(false);
  lblScript.Move(120, 255, 6870, 1110);

  pct0.Name = "pct0";
  pct0.SetBorderStyle(ui::vbBSNoBorder);
  pct0.Move(120, 1380, 6870, 1740);
  struct Row { ui::Label& label; ui::TextBox& box; const char* l; const char* b; };
  Row rows[] = {{lblSMTP, txtSMTP, "lblSMTP", "txtSMTP"}, {lblPOP3, txtPOP3, "lblPOP3", "txtPOP3"},
                {lblEmail, txtEmail, "lblEmail", "txtEmail"}, {lblName, txtName, "lblName", "txtName"},
                {lblUser, txtUser, "lblUser", "txtUser"}, {lblPass, txtPass, "lblPass", "txtPass"}};
  int top = 0;
  for (Row& r : rows) {
    r.label.Name = r.l;
    r.label.SetFontBold(false);
    r.label.SetFontSize(8);
    r.label.Move(0, top + 30, 2520, 255);
    r.box.Name = r.b;
    r.box.SetFontBold(false);
    r.box.Move(2580, top, 2280, 270);
    top += 285;
  }
  txtSMTP.SetText(WizardSmtpExample);
  txtSMTP.SetToolTipText(std::string("Usually something like ") + WizardSmtpExample);
  txtPOP3.SetText(PlaceholderPopHost);
  lblStar.Name = "lblStar";
  lblStar.SetFontName("Arial Narrow");
  lblStar.SetFontSize(12);
  lblStar.SetFontBold(true);
  lblStar.Move(4890, 255, 300, 315);
  Label5.Name = "Label5";
  Label5.SetWordWrap(true);
  Label5.SetFontBold(false);
  Label5.SetFontSize(8);
  Label5.SetCaption(std::string("* For a Hotmail account enter ") + WebMailHost);
  Label5.Move(5100, 285, 1770, 1200);
  txtEmail.SetText(WizardPlaceholderAddress);
  txtName.SetText("Your Name Here");
  txtUser.SetText("yourname");
  txtPass.SetPasswordChar("*");
  pct0.SetVisible(false);

  pct1.Name = "pct1";
  pct1.SetBorderStyle(ui::vbBSNoBorder);
  pct1.Move(120, 1380, 6870, 1740);
  struct Box { ui::CheckBox& box; const char* name; bool ticked; };
  Box boxes[] = {{chkTips, "chkTips", true},         {chkSplash, "chkSplash", true},
                 {chkProg, "chkProg", true},         {chkRTF, "chkRTF", true},
                 {chkSig, "chkSig", true},           {chkLeave, "chkLeave", false},
                 {chkOC, "chkOC", false},            {chkHover, "chkHover", false},
                 {chkGridlines, "chkGridlines", true}, {chkHigh, "chkHigh", true},
                 {chkFlash, "chkFlash", true}};
  int i = 0;
  for (Box& b : boxes) {
    b.box.Name = b.name;
    b.box.SetFontBold(false);
    b.box.Move(i < 6 ? 0 : 3480, (i % 6) * 285, 3360, 270);
    b.box.SetValue(b.ticked ? ui::vbChecked : ui::vbUnchecked);
    ++i;
  }
  pct1.SetVisible(false);

  cmdNext.Name = "cmdNext";
  cmdNext.SetDefault(true);
  cmdNext.Move(4635, 3300, 1215, 375);
  Command1.Name = "Command1";
  Command1.Move(5970, 3300, 1215, 375);
  cmdNext.Click = [this] { cmdNext_Click(); };
  Command1.Click = [this] { Command1_Click(); };
}

void frmSetup::Form_Load() {
  CenterOnScreen();
  WizardPage = -1;
  lblScript.SetCaption(kWelcomeText);
  txtName.SetText(LoggedOnUserName());
}

void frmSetup::cmdNext_Click() {
  switch (WizardPage) {
    case -1:
      pct0.SetVisible(true);
      WizardPage = 0;
      lblScript.SetCaption(kServersText);
      txtSMTP.SetFocus();
      break;
    case 0:
      lblScript.SetCaption(kPreferencesText);
      SaveWizardPage();
      pct1.SetVisible(true);
      pct0.SetVisible(false);
      WizardPage = 1;
      break;
    default:
      pct1.SetVisible(false);
      lblScript.SetCaption(kClosingText);
      cmdNext.SetEnabled(false);
      break;
  }
}

void frmSetup::Command1_Click() {
  SaveWizardPage();
  ui::Unload(*this);
}

void frmSetup::SaveWizardPage() {
  if (WizardPage == 0) {
    SaveRegSetting("smtp", txtSMTP.Text());
    SaveRegSetting("A1", txtPOP3.Text());
    SaveRegSetting("U1", txtUser.Text());
    SaveRegSetting("Name", txtName.Text());
    SaveRegSetting("N0", txtName.Text());
    SaveRegSetting("P1", EncodePassword(txtPass.Text()));
    SaveRegSetting("email", txtEmail.Text());
    SaveRegSetting("R0", txtEmail.Text());
    SaveRegSetting("R1", txtEmail.Text());
  } else if (WizardPage == 1) {
    SaveRegSetting("ShowTips", State(chkTips));
    SaveRegSetting("Splash", chkSplash.Value() == ui::vbChecked ? "8000" : "0");
    SaveRegSetting("Opt", OptionSettings::WizardOpt(chkSig.Value() == ui::vbChecked, chkLeave.Value() == ui::vbChecked,
                                                    chkProg.Value() == ui::vbChecked, chkRTF.Value() == ui::vbChecked));
    SaveRegSetting("mlOC", State(chkOC));
    SaveRegSetting("mlHover", State(chkHover));
    SaveRegSetting("mlGridlines", State(chkGridlines));
    SaveRegSetting("mlHigh", State(chkHigh));
    if (ui::IsSingleInstanceLoaded<frmMain>()) {
      frmMain& main = ui::SingleInstance<frmMain>();
      main.lstEmails.SetGridLines(chkGridlines.Value() == ui::vbChecked);
      main.lstEmails.SetFullRowSelect(chkHigh.Value() == ui::vbChecked);
      main.lstEmails.SetHoverSelection(chkHover.Value() == ui::vbChecked);
    }
    SaveRegSetting("dsodr", "01");
    FlashOnNewMail = FlashOnNewMail | (chkFlash.Value() == ui::vbChecked ? 1 : 0);
    SaveRegSetting("FOpt", std::to_string(FlashOnNewMail));
  }
}
