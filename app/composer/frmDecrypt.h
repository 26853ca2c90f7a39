/*
 * Declares a small modal dialog that keeps no result of its own: its two buttons pass the outcome
 * on through shared values, as the window is unloaded when they finish.
 */
#pragma once
// "Email Decryption": the password for an encrypted message body.
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmDecrypt : public platform::ui::Form {
 public:
  frmDecrypt();

  platform::ui::Label lblPassword{*this, "Symmetric Decryption Password:"};
  platform::ui::TextBox txtPassword{*this};
  platform::ui::OptionButton optSymmetric{*this, "&Symmetric Options"};
  platform::ui::OptionButton optAsymmetric{*this, "&Asymmetric Options"};
  platform::ui::CommandButton cmdOK{*this, "&OK"};
  platform::ui::CommandButton cmdCancel{*this, "&Cancel"};

  void cmdOK_Click();
  void cmdCancel_Click();
};
