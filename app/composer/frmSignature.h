#pragma once
// The signature editor: one window at a time that creates, renames, edits, saves, prints and
// removes the signatures (SignatureFiles.h says where they live).
#include <string>

#include "platform/commctl/ImageList.h"
#include "platform/commctl/Toolbar.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/richtext/RichText.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmSignature : public platform::ui::Form {
 public:
  frmSignature();
  ~frmSignature() override;

  platform::commctl::ImageList imlSig;
  platform::commctl::Toolbar tlbSig{*this};
  platform::richtext::RichTextBox Text1{*this};  // the signature being edited
  platform::ui::ComboBox cboSig{*this, platform::ui::vbComboDropdownList};  // names, in signature order
  platform::ui::CommandButton cmdAdd{*this, "&Add"};
  platform::ui::CommandButton cmdRemove{*this, "&Remove"};
  platform::ui::CommandButton cmdRename{*this, "&Rename"};
  platform::ui::Label lblName{*this, "Font Name:"};
  platform::ui::ComboBox cboFonts{*this};
  platform::ui::Label lblSize{*this, "Font Size:"};
  platform::ui::TextBox Text2{*this};  // font size of the selection
  platform::richtext::RichTextDocument PrintBox;
  platform::dialogs::CommonDialog Comm;

  void cboSig_Click();
  void cmdAdd_Click();
  void cmdRemove_Click();
  void cmdRename_Click();
  void cboFonts_Click();
  void Text2_Change();
  void Text1_SelChange();
  void tlbSig_ButtonClick(platform::commctl::ToolbarButton& button);

 protected:
  void Form_Load() override;

 private:
  void BuildToolbar();
  void PlaceControls();
  // Load's steps 3 to 6: the names from the settings, entry 0 selected.
  void FillSignatureList();
  void SaveSignature();
  void OpenFile();
  void ChangeColour();
  void PrintSignature();

  bool showingSelection_ = false;  // the formatting controls are being set from the selection
};
