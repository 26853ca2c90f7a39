#pragma once
// "Protect Mailbox": sets, changes or removes the lock head of the mailbox selected in the main
// window's account list. The only writer of the head.
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmPassChange : public platform::ui::Form {
 public:
  frmPassChange();

  platform::ui::Label lblOld{*this, "Old Password:"};
  platform::ui::Label lblNew{*this, "New Password:"};
  platform::ui::Label lblConfirm{*this, "Confirm:"};
  platform::ui::TextBox txtOld{*this};
  platform::ui::TextBox txtNew{*this};
  platform::ui::TextBox txtConfirm{*this};
  platform::ui::CommandButton cmdOK{*this, "&Okay"};
  platform::ui::CommandButton cmdCancel{*this, "&Cancel"};

  void cmdOK_Click();
  void cmdCancel_Click();

 protected:
  void Form_Load() override;
};
