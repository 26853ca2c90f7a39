/*
 * Declares the dialog's controls in three separate option groups: the key type on the form itself,
 * the cipher and the mode each in a frame.
 */
#pragma once
// "Encryption Options": the password and cipher choice for an encrypted message body. The
// choices go to the program-wide values of OrvaneEncryption.
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmEncrypt : public platform::ui::Form {
 public:
  frmEncrypt();

  platform::ui::Label lblPassword{*this, "Symmetric Encryption Password:"};
  platform::ui::TextBox txtPassword{*this};
  platform::ui::Label lblConfirm{*this, "Confirm:"};
  platform::ui::TextBox txtConfirm{*this};
  platform::ui::OptionButton optSymmetric{*this, "&Symmetric Options"};
  platform::ui::OptionButton optAsymmetric{*this, "&Asymmetric Options"};
  // Members are built in declaration order, so a frame must stand before the option buttons that
  // take it as parent. The frame also makes them a group, so picking a cipher leaves the mode
  // alone.
  platform::ui::Frame frmType{*this, "Encryption Type"};
  platform::ui::OptionButton optBlowfish{frmType, "&Blowfish"};
  platform::ui::OptionButton optDES{frmType, "&DES"};
  platform::ui::OptionButton optIDEA{frmType, "&IDEA"};
  platform::ui::OptionButton optTwofish{frmType, "&Twofish"};
  platform::ui::Frame frmMode{*this, "Encryption Mode"};
  platform::ui::OptionButton optCBC{frmMode, "&CBC"};
  platform::ui::OptionButton optECB{frmMode, "&ECB"};
  platform::ui::CommandButton cmdOK{*this, "&OK"};
  platform::ui::CommandButton cmdCancel{*this, "&Cancel"};

  void cmdOK_Click();
  void cmdCancel_Click();
};
