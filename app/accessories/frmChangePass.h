#pragma once
// "POP3 Password Changer": changes the user's mail password on the server through the
// password-change service (poppassd, port 106), on the window's own socket. It does not change
// the password stored with the account.
#include <cstdint>
#include <string>

#include "accessories/NetworkReplies.h"
#include "platform/loop/Timer.h"
#include "platform/net/Winsock.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmChangePass : public platform::ui::Form {
 public:
  frmChangePass();

  // A server that says nothing for this long ends the exchange.
  static constexpr std::uint32_t kSilenceMilliseconds = 30000;

  platform::ui::Label lblServer{*this, "Server and Port:"};
  platform::ui::TextBox txtServer{*this};
  platform::ui::TextBox txtPort{*this};
  platform::ui::Label lblUser{*this, "Username:"};
  platform::ui::TextBox txtUser{*this};
  platform::ui::Label lblOld{*this, "Old Password:"};
  platform::ui::TextBox txtOld{*this};
  platform::ui::Label lblNew{*this, "New Password:"};
  platform::ui::TextBox txtNew{*this};
  platform::ui::Label lblConfirm{*this, "Confirm Password:"};
  platform::ui::TextBox txtConfirm{*this};
  platform::ui::CommandButton Command1{*this, "&Change"};
  platform::ui::CommandButton Command2{*this, "C&ancel"};
  platform::net::Winsock sckPass;
  platform::loop::Timer tmrPass;  // ends an exchange whose server went silent

  // Where the exchange stands: 0 greeting awaited, 1 USER sent, 2 PASS sent, 3 NEWPASS sent,
  // -1 finished (changed, refused or broken off).
  std::int16_t PassStep = -1;

  // Fills the server and user boxes from the main window's account fields: the server box gets
  // the host alone (the POP3 port has nothing to do with the password service's port).
  void FillFromAccount(const std::string& serverText, const std::string& user);

  void Command1_Click();
  void Command2_Click();
  void txtPort_LostFocus();
  void sckPass_DataArrival(long bytesTotal);
  void sckPass_Close();
  void sckPass_Error(int number, const std::string& description);
  void tmrPass_Timer();

 protected:
  void Form_Load() override;
  void Form_Activate() override;
  void Form_Unload(int& cancel) override;

 private:
  // Ends the exchange: the connection is closed before the message shows, so nothing more
  // arrives while it is up.
  void Finish(const std::string& message);
  void SendCommand(const std::string& command);

  PasswordReplyReader reader_;
  std::uint32_t lastActivity_ = 0;
};

// The host of an account's server text: the part before the first ",", without a ":port".
std::string PasswordServerHost(const std::string& serverText);
