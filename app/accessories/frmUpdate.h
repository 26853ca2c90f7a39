#pragma once
// "Check for Orvane Mail Update": asks the update server, over HTTP/1.1 on the window's own
// socket, for the latest version, build and news, and shows them beside the program's own. The
// reply is only read and shown as plain text: nothing in it is opened or run.
#include <cstdint>
#include <optional>
#include <string>

#include "platform/loop/Timer.h"
#include "platform/net/Winsock.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "transfer/HttpResponse.h"
#include "transfer/ServerAddress.h"

// Where the update check connects instead of the built-in server (tests point it at loopback).
extern std::optional<HostAndPort> UpdateServerOverride;

class frmUpdate : public platform::ui::Form {
 public:
  frmUpdate();

  // A server that sends nothing for this long ends the check.
  static constexpr std::uint32_t kSilenceMilliseconds = 30000;

  platform::ui::Frame Frame1{*this, "Your Copy"};
  platform::ui::Label Label3{Frame1, "Version Number:"};
  platform::ui::Label lblCVersion{Frame1};
  platform::ui::Label Label4{Frame1, "Build Number:"};
  platform::ui::Label lblCBuild{Frame1};
  platform::ui::Frame Frame2{*this, "Latest Copy"};
  platform::ui::Label Label5{Frame2, "Version Number:"};
  platform::ui::Label lblLVersion{Frame2};
  platform::ui::Label Label6{Frame2, "Build Number:"};
  platform::ui::Label lblLBuild{Frame2};
  platform::ui::Frame Frame3{*this, "New Version Info"};
  platform::ui::Label lblCon{Frame3};
  platform::ui::CommandButton Command1{*this, "Check for Update"};
  platform::ui::Label lblStat{*this, "UNCHECKED"};
  platform::ui::Label Label2{*this};
  platform::net::Winsock Sock;
  platform::loop::Timer tmrUpdate;  // ends a check whose server went silent

  // The program's own version text: major "." minor revision ("0.99").
  static std::string OwnVersionText();
  // The request sent when the connection is made.
  static std::string UpdateRequest(const std::string& email);

  // A check runs: its reply has not been read yet.
  bool Checking() const { return checking_; }

  void Command1_Click();
  void Label2_Click();
  void Sock_Connect();
  void Sock_DataArrival(long bytesTotal);
  void Sock_Close();
  void Sock_Error(int number, const std::string& description);
  void tmrUpdate_Timer();

 protected:
  void Form_Load() override;
  void Form_Unload(int& cancel) override;

 private:
  // Reads what the HTTP reader has found so far; ends the check once the reply is whole or bad.
  void ReadReply();
  void ShowReply(const std::string& body);
  void EndCheck(const std::string& message = "");

  HttpResponseReader reader_;
  bool checking_ = false;
  std::uint32_t lastActivity_ = 0;
};
