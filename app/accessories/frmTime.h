#pragma once
// "Time Sychnonizer": compares the computer's clock with a time server (RFC 868, port 37) on the
// window's own socket, shows how far the clock is off, and on request has the system's time
// service set it. The offset is worked out in UTC; the zone lists only say in which zone the
// server's time is shown.
#include <cstdint>
#include <memory>
#include <string>

#include "platform/loop/Timer.h"
#include "platform/net/Winsock.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"

class frmTime : public platform::ui::Form {
 public:
  frmTime();

  // A server that sends nothing for this long ends the check.
  static constexpr std::uint32_t kSilenceMilliseconds = 30000;

  platform::ui::Label Label1{*this, "Time Server:"};
  platform::ui::ComboBox txtServer{*this};
  platform::ui::Label Label2{*this, "Time Zone:"};
  platform::ui::Label Label3{*this, "GMT"};
  platform::ui::ComboBox cboHours{*this, platform::ui::vbComboDropdownList};
  platform::ui::ComboBox cboMinutes{*this, platform::ui::vbComboDropdownList};
  platform::ui::CheckBox chkDST{*this, "Use Daylight Savings Time"};
  platform::ui::CommandButton Command1{*this, "&Check Time"};
  platform::ui::CommandButton Command2{*this, "&Set Time"};
  platform::ui::Label lblInfo{*this};
  platform::ui::Label lblInfo2{*this, "Clocks Match"};
  platform::ui::Shape Shape1{*this};
  platform::loop::Timer tmrTime;   // watches a check for a silent server
  platform::loop::Timer tmrBlink;  // hides Shape1 after its blink
  platform::net::Winsock sckTime;

  std::string TimeData;                 // the bytes received on this connection
  std::int64_t ClockOffset = 0;         // seconds to add to the local clock to agree with the server
  std::int64_t LagMs = 0;               // the last check's round trip, connection made to reply
  std::int32_t DiffDays = 0, DiffHours = 0, DiffMinutes = 0, DiffSeconds = 0;
  bool Checking = false;                // a check runs
  bool Setting = false;                 // a Set Time waits for the time service's answer

  void Command1_Click();
  void Command2_Click();
  void sckTime_Connect();
  void sckTime_DataArrival(long bytesTotal);
  void sckTime_Close();
  void sckTime_Error(int number, const std::string& description);
  void tmrTime_Timer();

  // The zone chosen in the lists and the box, in seconds east of UTC.
  std::int64_t ChosenZoneSeconds() const;

  // The result lines for an offset and a round trip, and the server's time in the chosen zone.
  static std::string ResultLines(std::int64_t offsetSeconds, std::int64_t lagMs, std::int64_t serverUnixSeconds,
                                 std::int64_t zoneSeconds);

 protected:
  void Form_Load() override;
  void Form_Unload(int& cancel) override;

 private:
  // Works out the reply: the server's seconds since 1970 and the moment they arrived.
  void ShowResult(std::int64_t serverSeconds);
  // Ends the check; a message, when given, shows after the connection is closed.
  void EndCheck(const std::string& message = "");

  std::uint32_t requestTick_ = 0;    // when Check Time asked for the connection
  std::uint32_t connectedTick_ = 0;  // when the connection was made
  std::uint32_t lastActivity_ = 0;
  bool connected_ = false;
  std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // answers of the time service check it
};
