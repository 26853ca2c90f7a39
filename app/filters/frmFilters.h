#pragma once
// The filter editor "Filtering": shows one filter of the filter file at a time, by number, and
// writes it only on "&Save Current"; "&Delete Current" removes the shown filter and renumbers
// the later ones.
#include <cstdint>
#include <string>
#include <vector>

#include "filters/FilterFile.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmFilters : public platform::ui::Form {
 public:
  frmFilters();

  // --- conditions
  platform::ui::Frame Frame1{*this, "Conditions"};
  platform::ui::Label lblBody{Frame1, "Keywords in Body"};
  platform::ui::Label lblSubject{Frame1, "Keywords in Subject"};
  platform::ui::Label lblFrom{Frame1, "Keywords in From"};
  platform::ui::Label lblHeader{Frame1, "Keywords in Entire Header"};
  platform::ui::Label lblTo{Frame1, "Keywords in To"};
  platform::ui::ComboBox Combo1{Frame1, platform::ui::vbComboDropdownList};
  platform::ui::ComboBox Combo2{Frame1, platform::ui::vbComboDropdownList};
  platform::ui::ComboBox Combo3{Frame1, platform::ui::vbComboDropdownList};
  platform::ui::ComboBox Combo4{Frame1, platform::ui::vbComboDropdownList};
  platform::ui::ComboBox Combo6{Frame1, platform::ui::vbComboDropdownList};
  platform::ui::CommandButton cmdBAdd{Frame1, "Add"}, cmdBDel{Frame1, "Del"};
  platform::ui::CommandButton cmdSAdd{Frame1, "Add"}, cmdSDel{Frame1, "Del"};
  platform::ui::CommandButton cmdFAdd{Frame1, "Add"}, cmdFDel{Frame1, "Del"};
  platform::ui::CommandButton cmdEAdd{Frame1, "Add"}, cmdEDel{Frame1, "Del"};
  platform::ui::CommandButton cmdTAdd{Frame1, "Add"}, cmdTDel{Frame1, "Del"};
  platform::ui::Label lblAdd{Frame1, "Keyword to Add"};
  platform::ui::TextBox txtAdd{Frame1};
  platform::ui::Label lblPlugins{Frame1, "Select Plugins"};
  platform::ui::ListBox lstPlugins{Frame1};
  platform::ui::Frame fraBoolean{Frame1, ""};
  platform::ui::OptionButton optAnd{fraBoolean, "AND"};
  platform::ui::OptionButton optOr{fraBoolean, "OR"};
  platform::ui::Label lblToFilter{Frame1, "Mailbox(es) to Filter"};
  platform::ui::ListBox lstToFilter{Frame1};

  // --- actions
  platform::ui::Frame Frame2{*this, "Actions"};
  platform::ui::CheckBox chkSound{Frame2, "Play a sound"};
  platform::ui::CommandButton cmdBrowse{Frame2, "Browse"};
  platform::ui::CommandButton cmdPlay{Frame2, "Play"};
  platform::ui::CheckBox chkAlert{Frame2, "Display text alert"};
  platform::ui::CommandButton cmdEdit{Frame2, "Edit"};
  platform::ui::CommandButton cmdTry{Frame2, "View"};
  platform::ui::CheckBox chkDelete{Frame2, "Delete message"};
  platform::ui::CheckBox chkCopy{Frame2, "Copy message to :"};
  platform::ui::ComboBox Combo5{Frame2, platform::ui::vbComboDropdownList};
  platform::ui::CheckBox chkMove{Frame2, "Copy message to:"};
  platform::ui::ComboBox Combo7{Frame2, platform::ui::vbComboDropdownList};
  platform::ui::CheckBox chkAReply{Frame2, "Auto Reply"};
  platform::ui::Label lblPlugins2{Frame2, "Select Plugins"};
  platform::ui::ListBox lstPlugins2{Frame2};

  // --- below
  platform::ui::CommandButton cmdSave{*this, "&Save Current"};
  platform::ui::CommandButton cmdBack{*this, "<"};
  platform::ui::CommandButton cmdForward{*this, ">"};
  platform::ui::CommandButton Command1{*this, "&Delete Current"};
  platform::ui::Label lblFilterNumber{*this, "Filter #0"};
  platform::ui::Image Image1{*this};
  platform::dialogs::CommonDialog Comm;

  std::int16_t CurrentFilter = 0;
  std::vector<std::string> CFilterClasses;  // row r of lstPlugins: its plug-in's ProgID
  std::vector<std::string> AFilterClasses;  // row r of lstPlugins2

  void LoadItem(std::int16_t n);
  void SaveItem(std::int16_t n);

  void cmdSave_Click();
  void cmdBack_Click();
  void cmdForward_Click();
  void Command1_Click();
  void KeywordAdd(platform::ui::ComboBox& list);
  void KeywordDel(platform::ui::ComboBox& list);
  void chkSound_Click();
  void chkAlert_Click();
  void chkCopy_Click();
  void chkMove_Click();
  void Combo5_Click();
  void Combo7_Click();
  void cmdBrowse_Click();
  void cmdPlay_Click();
  void cmdEdit_Click();
  void cmdTry_Click();
  void optAnd_Click();
  void optOr_Click();
  // The help icon dropped on a control.
  void HelpDrop(platform::ui::Control& target);
  // After the removal of account `removed`: the mailbox lists as the accounts are now, and what
  // the window shows (edits not saved included) with the accounts' new numbers.
  void FollowAccountRemoval(long removed);

 protected:
  void Form_Load() override;

 private:
  void ShowLabel();
  // The copy targets' rows and tool tips from the tags.
  void ShowCopyTargets();
  // The copy targets' and "Mailbox(es) to Filter" lists: row r is mailbox r.
  void FillMailboxLists();
  // The values the controls hold, as a filter; nothing (and the user told) when a ticked copy
  // has no mailbox chosen.
  std::optional<filters::FilterDefinition> FilterFromControls();
};
