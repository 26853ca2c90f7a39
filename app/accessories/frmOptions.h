#pragma once
// "Options": three tabs over the program-wide option settings. Loading reads every setting into
// its control, showing what the program really does while a value is missing (this load is the
// one place that says what a missing value shows); OK and Apply write them back and change the
// running main window, the preview window and the message list at once, naming any value they
// could not take (Apply stays open, OK closes); Cancel writes nothing. The compose window and the signature editor copy its font box
// (FontList below), which loads the window hidden; it then stays loaded until it is closed.
#include <string>
#include <vector>

#include "platform/commctl/TabStrip.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmOptions : public platform::ui::Form {
 public:
  frmOptions();

  platform::commctl::TabStrip tbsOptions{*this};
  // --- tab 1 (never hidden: the other two pages cover it)
  platform::ui::PictureBox picOptions0{*this};
  platform::ui::Frame fraSending{picOptions0, "Sending Mail"};
  platform::ui::Label lblSmtp{fraSending, "Server Address:"};
  platform::ui::TextBox txtSmtp{fraSending};
  platform::ui::Label lblEmail{fraSending, "Reply-to Address:"};
  platform::ui::TextBox txtEmail{fraSending};
  platform::ui::Frame fraMessage{picOptions0, "Message Options"};
  platform::ui::Label lblMaxSize{fraMessage, "Max. Message Size in Bytes:"};
  platform::ui::TextBox txtMaxSize{fraMessage};
  platform::ui::CheckBox chkRTF{fraMessage, "Enable RTF as default"};
  platform::ui::CheckBox chkDel{fraMessage, "Leave mail on server"};
  platform::ui::CheckBox chkSig{fraMessage, "Use Signature as Default"};
  platform::ui::CheckBox Check1{fraMessage, "Auto retreive new msgs"};  // hidden, carried
  platform::ui::CheckBox Check2{fraMessage, "Check mail on start"};     // hidden, carried
  platform::ui::CheckBox chkBack{fraMessage, "Disable Background"};     // hidden
  platform::ui::Frame fraAppearance{picOptions0, "Appearance"};
  platform::ui::Label lblPMask{fraAppearance, "Password Character:"};
  platform::ui::TextBox Text1{fraAppearance};
  platform::ui::Label lblFonts{fraAppearance, "Font:"};
  platform::ui::ComboBox cboFonts{fraAppearance};
  platform::ui::Label lblFSize{fraAppearance, "Size:"};
  platform::ui::TextBox txtFSize{fraAppearance};
  platform::ui::Label lblStyle{fraAppearance, "Appearance:"};
  platform::ui::CheckBox chkBold{fraAppearance, "Bold"};
  platform::ui::CheckBox chkItalic{fraAppearance, "Italic"};
  platform::ui::CheckBox chkUnderline{fraAppearance, "Underline"};
  platform::ui::Label lblFont{fraAppearance};  // the sample
  platform::ui::CommandButton Command1{fraAppearance, "&Choose Foreground"};
  platform::ui::CommandButton cmdBackGround{fraAppearance, "C&hoose Background"};
  // --- tab 2
  platform::ui::PictureBox pctMore{*this};
  platform::ui::Frame fraStartup{pctMore, "Startup Options"};
  platform::ui::CheckBox chkSplash{fraStartup, "Show Splash Screen"};
  platform::ui::Label lblSplash{fraStartup, "Duration of 3 seconds"};
  platform::ui::HScrollBar HScroll1{fraStartup};
  platform::ui::CheckBox chkTips{fraStartup, "Show Tip of the Day"};
  platform::ui::Frame fraOther{pctMore, "Other"};
  platform::ui::CheckBox chkProg{fraOther, "Disable Progress Bar"};
  platform::ui::CheckBox chkFlash{fraOther, "Flash Window on New Mail"};
  platform::ui::Label lblName{fraOther, "Name"};
  platform::ui::TextBox txtName{fraOther};
  platform::ui::Label lblBackground{fraOther, "Background"};
  platform::ui::TextBox Text2{fraOther};
  platform::ui::Frame fraList{pctMore, "Message List"};
  platform::ui::CheckBox chkOC{fraList, "Use One Click Open"};
  platform::ui::CheckBox chkHover{fraList, "Select Email on Hover"};
  platform::ui::CheckBox chkGridlines{fraList, "Show Grid Lines"};
  platform::ui::CheckBox chkHigh{fraList, "Highlight Entire Row"};
  platform::ui::Frame fraPriority{pctMore, "Priority Colours (Click to Set)"};
  platform::ui::Label lblHigh{fraPriority, "High:"};
  platform::ui::PictureBox pctHigh{fraPriority};
  platform::ui::Label lblMed{fraPriority, "Med:"};
  platform::ui::PictureBox pctMed{fraPriority};
  platform::ui::Label lblLow{fraPriority, "Low:"};
  platform::ui::PictureBox pctLow{fraPriority};
  // --- tab 3
  platform::ui::PictureBox picOptions1{*this};
  platform::ui::CheckBox chkEnableLinks{picOptions1, "&Enable links in emails"};
  platform::ui::CheckBox chkSayMsgs{picOptions1, "&Speak number of new messages"};
  platform::ui::CheckBox chkEven{picOptions1, "Even if none"};
  platform::ui::Label lblQuoteServer{picOptions1, "Quote Server:"};
  platform::ui::TextBox txtQuoteServer{picOptions1};
  platform::ui::CheckBox chkPreview{picOptions1, "E&nable Preview Window"};
  platform::ui::CheckBox chkPAOT{picOptions1, "&Always on Top"};
  platform::ui::Frame fraOutbox{picOptions1, "In Outbox"};
  platform::ui::OptionButton optOutSnt{fraOutbox, "&Show Date Sent"};
  platform::ui::OptionButton optOutRcv{fraOutbox, "&Show Date Received"};
  platform::ui::Frame fraOtherBoxes{picOptions1, "In Other Boxes"};
  platform::ui::OptionButton optSnt{fraOtherBoxes, "&Show Date Sent"};
  platform::ui::OptionButton optRcv{fraOtherBoxes, "&Show Date Received"};
  // --- below the tabs
  platform::ui::CommandButton cmdOK{*this, "OK"};
  platform::ui::CommandButton cmdCancel{*this, "Cancel"};
  platform::ui::CommandButton cmdApply{*this, "Apply"};
  platform::dialogs::CommonDialog Comm;  // the colour choices and the picture browser

  // The sample's colours, which OK and Apply store.
  long SampleForeColour() const { return lblFont.ForeColor(); }
  long SampleBackColour() const { return lblFont.BackColor(); }

  void cmdOK_Click();
  void cmdApply_Click();
  void cmdCancel_Click();
  void cboFonts_Click();
  void chkStyle_Click();
  void txtFSize_Change();
  void Command1_Click();
  void cmdBackGround_Click();
  void PriorityStrip_Click(platform::ui::PictureBox& strip);
  void Text2_DblClick();
  void HScroll1_Change();
  void chkSplash_Click();
  void chkSayMsgs_Click();
  void chkPreview_Click();
  void tbsOptions_Click();

  // Writes every value and applies it (OK leaves the appearance to the close); the texts of the
  // steps that failed, empty when all went well.
  std::vector<std::string> SaveAndApply(bool applyAppearance);

  // The picture browser's filter.
  static const char* const kPictureFilter;

 protected:
  void Form_Load() override;
  void Form_Activate() override;
  void Form_KeyDown(int& keyCode, int shift) override;
  void Form_Unload(int& cancel) override;

 private:
  void PlaceControls();
  void LoadFontList();
  void ShowFailures(const std::vector<std::string>& failures);
  double designFontSize_ = 8;
  std::string designFontName_;
};

// The Options command: shows the one options window, loading it when it is not loaded.
void ShowOptionsWindow();

// The font list other windows copy: every installed font once, the appearance font first.
// Reading it loads the options window hidden when it is not loaded.
std::vector<std::string> OptionsFontList();
