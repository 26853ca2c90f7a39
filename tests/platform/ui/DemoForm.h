#pragma once
// A demonstration window with one control of each kind, its menus and a modal dialog of its
// own. Used only by the tests, which drive it through real events and read the event log.
#include <string>
#include <vector>

#include "platform/ui/UI.h"

namespace orvane::test {

// A small modal dialog: a text box and OK / Cancel.
class DemoDialog : public platform::ui::Form {
 public:
  DemoDialog();
  platform::ui::Label lblPrompt{*this, "&Answer:"};
  platform::ui::TextBox txtAnswer{*this};
  platform::ui::CommandButton cmdOK{*this, "&OK"};
  platform::ui::CommandButton cmdCancel{*this, "&Cancel"};
  bool ok = false;

 protected:
  void Form_Load() override;
};

class DemoForm : public platform::ui::Form {
 public:
  DemoForm();

  platform::ui::Menu mnuFile{*this, "&File"};
  platform::ui::Menu mnuOpen{mnuFile, "&Open", "Ctrl+O"};
  platform::ui::MenuArray mnuRecent{mnuFile, "-"};
  platform::ui::Menu mnuSep{mnuFile, "-"};
  platform::ui::Menu mnuQuit{mnuFile, "&Quit", "Ctrl+F4"};
  platform::ui::Menu mnuEdit{*this, "&Edit"};
  platform::ui::Menu mnuBold{mnuEdit, "&Bold", "Ctrl+B"};
  platform::ui::Menu mnuOptions{*this, ""};  // hidden, disabled host of the popup
  platform::ui::Menu mnuOptOpen{mnuOptions, "&Open Message"};
  platform::ui::Menu mnuOptDelete{mnuOptions, "&Delete Message"};

  platform::ui::Label lblStatus{*this, "Ready"};
  platform::ui::TextBox txtName{*this};
  platform::ui::TextBox txtNotes{*this, true};
  platform::ui::CommandButton cmdOK{*this, "&OK"};
  platform::ui::CommandButton cmdCancel{*this, "&Cancel"};
  platform::ui::CommandButton cmdAsk{*this, "As&k"};
  platform::ui::CheckBox chkBold{*this, "&Bold"};
  platform::ui::Frame fraDates{*this, "Dates"};
  platform::ui::OptionButton optSent{fraDates, "&Sent"};
  platform::ui::OptionButton optReceived{fraDates, "&Received"};
  platform::ui::ListBox lstItems{*this};
  platform::ui::ComboBox cboFonts{*this, platform::ui::vbComboDropdownList};
  platform::ui::ComboBox txtTo{*this, platform::ui::vbComboDropdown};
  platform::ui::HScrollBar hsbInterval{*this};
  platform::ui::Label lblInterval{*this, ""};
  platform::ui::PictureBox picBox{*this};
  platform::ui::Image imgIcon{*this};
  platform::ui::Shape shpBorder{*this};
  platform::ui::Line linTop{*this};

  // Every event handled, in order: "cmdOK_Click", "lstItems_Click 2", ...
  std::vector<std::string> log;
  int queryUnloadMode = -1;

 protected:
  void Form_Load() override;
  void Form_Resize() override;
  void Form_Activate() override { log.push_back("Form_Activate"); }
  void Form_Deactivate() override { log.push_back("Form_Deactivate"); }
  void Form_QueryUnload(int& cancel, int unloadMode) override;
  void Form_Unload(int& cancel) override { log.push_back("Form_Unload"); }

 private:
  void cmdAsk_Click();
};

}  // namespace orvane::test
