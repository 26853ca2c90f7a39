#pragma once
// The plug-in manager "Orvane Mail Plug-Ins": adds a plug-in by its class name, shows and sets
// its hooks and friendly name, opens its own about box and settings, removes it. It is the only
// writer of the plug-in table; Done rebuilds the main window's plug-in menus.
#include <memory>
#include <string>
#include <vector>

#include <QObject>

#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmPlugins : public platform::ui::Form {
 public:
  frmPlugins();

  platform::ui::ListBox lstPlugins{*this};
  platform::ui::CommandButton cmdAdd{*this, "&Add Plugin"};
  platform::ui::CommandButton cmdRemove{*this, "&Remove Plugin"};
  platform::ui::CommandButton cmdConfig{*this, "&Config Plugin"};
  platform::ui::CommandButton chkAbout{*this, "A&bout Plugin"};
  platform::ui::CheckBox chkInit{*this, "DoInit"};
  platform::ui::CheckBox chkAFilter{*this, "DoAF"};
  platform::ui::CheckBox chkStart{*this, "DoStart"};
  platform::ui::CheckBox chkDispProc{*this, "DoDP"};
  platform::ui::CheckBox chkCFilter{*this, "DoCF"};
  platform::ui::CheckBox chkSendProc{*this, "DoSP"};
  platform::ui::CheckBox chkCheck{*this, "DoCM"};
  // Made after the check boxes so that it lies over them until "&Show Advanced".
  platform::ui::PictureBox Picture1{*this};
  platform::ui::CommandButton cmdAdvanced{Picture1, "&Show Advanced"};
  platform::ui::Label Label1{*this, "Friendly Name"};
  platform::ui::TextBox txtName{*this};
  platform::ui::CommandButton cmdClose{*this, "&Done"};

  // The ProgID of each row's plug-in; row r is plug-in number r.
  std::vector<std::string> PluginClasses;

  void lstPlugins_Click();
  void txtName_Change();
  void cmdAdd_Click();
  void cmdRemove_Click();
  void cmdConfig_Click();
  void chkAbout_Click();
  void cmdAdvanced_Click();
  void cmdClose_Click();
  // The Click of a hook box: writes its flag of the selected plug-in.
  void HookBox_Click(platform::ui::CheckBox& box, const char* key);
  // Sizes Picture1 to cover every hook box where the layout has put them.
  void CoverHookBoxes();

 protected:
  void Form_Load() override;

 private:
  int showing_ = 0;  // while a plug-in is being shown, its boxes' Clicks write nothing
  std::unique_ptr<QObject> boxWatcher_;  // runs CoverHookBoxes when a hook box moves or grows
};
