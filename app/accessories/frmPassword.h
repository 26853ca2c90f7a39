#pragma once
// "Enter Password": asks for the lock password of a locked mailbox. OK puts the text into
// MailboxPassword, Cancel empties it; closing the window otherwise leaves it as it was.
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmPassword : public platform::ui::Form {
 public:
  frmPassword();

  platform::ui::Label lblInfo{*this,
                              "This mailbox has been locked. Enter the correct password for read and delete access to "
                              "the current mailbox. The password will be cached until you quit or minimize Orvane to "
                              "the system tray."};
  platform::ui::Label lblPass{*this, "Current Password:"};
  platform::ui::TextBox txtPass{*this};
  platform::ui::CommandButton cmdOK{*this, "&Okay"};
  platform::ui::CommandButton cmdCancel{*this, "&Cancel"};

  void cmdOK_Click();
  void cmdCancel_Click();

 protected:
  void Form_Load() override;
};
