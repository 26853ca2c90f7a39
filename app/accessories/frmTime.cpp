/*
 * Asks a time server for the time over a socket, works out how far the local clock is off, and can
 * have the system clock moved by that amount. Command1_Click opens the connection. The socket
 * events then gather the reply in TimeData until ShowResult turns it into ClockOffset, which
 * Command2_Click later hands to AdjustSystemClock. Checking marks a running check: the socket and
 * timer handlers do nothing for the result without it, and a reply, an error, an early close and a
 * long silence all end it through EndCheck. The zone lists affect only the displayed server time,
 * and their choices are kept in the settings between windows.
 */
#include "accessories/frmTime.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>

#include "accessories/NetworkReplies.h"
#include "accessories/TimeService.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/TextRoutines.h"
#include "mainwindow/BuildConfig.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"
#include "platform/sound/Sound.h"
#include "transfer/ServerAddress.h"

namespace ui = platform::ui;
namespace clk = platform::clock;
using platform::dialogs::MsgBox;

namespace {

// This is a position in cboHours, not an hour. The list runs from 12 down to -12, so entry 17
// reads 12 - 17 = -5.
constexpr int kDefaultHoursEntry = 17;  // "-5"
// Days from the zero date-time (1899-12-30) to 1970-01-01.
constexpr std::int64_t kZeroDayToUnixDays = 25569;

std::int64_t NowUnixMilliseconds() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(clk::SystemNow().time_since_epoch()).count();
}

// The sign is taken apart from the size so that the divisions work on a positive number. For
// -12600 the size is 12600, giving 3 hours and 1800 / 60 = 30 minutes, so the text is "GMT-3:30".
// Zero counts as positive and gives "GMT+0:00".
std::string ZoneName(std::int64_t zoneSeconds) {
  std::int64_t size = std::llabs(zoneSeconds);
  return std::string("GMT") + (zoneSeconds < 0 ? "-" : "+") + std::to_string(size / 3600) + ":" +
         TwoDigits(long(size % 3600 / 60));
}

}  // namespace

frmTime::frmTime() {
  Name = "frmTime";
  SetCaption("Time Sychnonizer");
  SetBorderStyle(ui::vbFixedSingle);
  SetMaxButton(false);
  SetMinButton(false);
  SetBackColor(32768);
  Move(0, 0, 5400, 3750);
  Label1.Name = "Label1";
  Label1.Move(120, 165, 1095, 255);
  txtServer.Name = "txtServer";
  txtServer.Move(1320, 120, 3855, 315);
  Label2.Name = "Label2";
  Label2.Move(120, 585, 1095, 255);
  Label3.Name = "Label3";
  Label3.Move(1320, 585, 495, 255);
  cboHours.Name = "cboHours";
  cboHours.Move(1800, 540, 855, 315);
  cboMinutes.Name = "cboMinutes";
  cboMinutes.Move(2760, 540, 735, 315);
  chkDST.Name = "chkDST";
  chkDST.Move(1320, 960, 3015, 255);
  for (ui::Label* l : {&Label1, &Label2, &Label3}) l->SetForeColor(0xFFFFFF);
  chkDST.SetForeColor(0xFFFFFF);
  chkDST.SetBackColor(32768);
  lblInfo.Name = "lblInfo";
  lblInfo.Move(240, 1380, 3255, 1695);
  lblInfo.SetForeColor(0xFFFFFF);
  lblInfo.SetCaption("0 days\r\n0 hours\r\n0 minutes\r\n0 seconds\r\n0ms Net Lag");
  lblInfo2.Name = "lblInfo2";
  lblInfo2.Move(3600, 1380, 1575, 495);
  lblInfo2.SetForeColor(0xFFFFFF);
  Shape1.Name = "Shape1";
  Shape1.Move(120, 1320, 3495, 1815);
  Shape1.SetKind(ui::vbShapeRoundedRectangle);
  Shape1.SetFillStyle(ui::vbFSSolid);
  Shape1.SetFillColor(192);
  Shape1.SetBorderStyle(0);
  Shape1.SetVisible(false);
  Command1.Name = "Command1";
  Command1.Move(3600, 2280, 1575, 375);
  Command2.Name = "Command2";
  Command2.Move(3600, 2760, 1575, 375);
  tmrTime.Name = "tmrTime";
  tmrTime.SetEnabled(false);
  tmrTime.SetInterval(1000);
  tmrBlink.Name = "tmrBlink";
  tmrBlink.SetEnabled(false);
  tmrBlink.SetInterval(400);
  sckTime.Name = "sckTime";

  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
  sckTime.ConnectEvent = [this] { sckTime_Connect(); };
  sckTime.DataArrival = [this](long n) { sckTime_DataArrival(n); };
  sckTime.CloseEvent = [this] { sckTime_Close(); };
  sckTime.Error = [this](int number, const std::string& d) { sckTime_Error(number, d); };
  tmrTime.TimerEvent = [this] { tmrTime_Timer(); };
  tmrBlink.TimerEvent = [this] {
    tmrBlink.SetEnabled(false);
    Shape1.SetVisible(false);
  };
}

void frmTime::Form_Load() {
  ApplyAppearance(*this);
  // The order of the entries matters, because "TZH" stores the position in this list and not the
  // hour. Reordering the list would change the meaning of settings already saved.
  for (int h = 12; h >= -12; --h) cboHours.AddItem(std::to_string(h));
  cboMinutes.AddItem("00");
  cboMinutes.AddItem("30");
  // The range 0 to 24 matches the 25 entries added above. A missing or unusable setting falls back
  // to the default entry, so a selection is made either way.
  cboHours.SetListIndex(int(WholeNumberInRange(GetRegSetting("TZH"), 0, 24).value_or(kDefaultHoursEntry)));
  cboMinutes.SetListIndex(int(WholeNumberInRange(GetRegSetting("TZM"), 0, 1).value_or(0)));
  chkDST.SetValue(GetRegSetting("DST") == "1" ? ui::vbChecked : ui::vbUnchecked);
  // Servers are stored as TS0, TS1 and so on without gaps, and the first empty value or "False"
  // ends the list.
  for (int i = 0;; ++i) {
    std::string server = GetRegSetting("TS" + std::to_string(i));
    if (server.empty() || server == "False") break;
    txtServer.AddItem(server);
  }
  txtServer.SetText(DefaultTimeServer);
}

// The timers and the socket are stopped before the choices are saved. A list with nothing selected
// reports a negative index, which is replaced by the default position so that Form_Load can use
// the setting.
void frmTime::Form_Unload(int&) {
  tmrTime.SetEnabled(false);
  tmrBlink.SetEnabled(false);
  sckTime.Close();
  SaveRegSetting("TZH", std::to_string(cboHours.ListIndex() < 0 ? kDefaultHoursEntry : cboHours.ListIndex()));
  SaveRegSetting("TZM", std::to_string(cboMinutes.ListIndex() < 0 ? 0 : cboMinutes.ListIndex()));
  int n = txtServer.ListCount();
  for (int i = 0; i < n; ++i) SaveRegSetting("TS" + std::to_string(i), txtServer.List(i));
  // This empty entry ends the list for Form_Load. Without it, older entries stored at higher
  // numbers would be read as part of the list.
  SaveRegSetting("TS" + std::to_string(n), "");
  SaveRegSetting("DST", chkDST.Value() == ui::vbChecked ? "1" : "0");
}

std::int64_t frmTime::ChosenZoneSeconds() const {
  const int hours = int(ParseWholeNumber(cboHours.Text()).value_or(0));
  const int minutes = int(ParseWholeNumber(cboMinutes.Text()).value_or(0));
  return ZoneOffsetSeconds(hours, minutes, chkDST.Value() == ui::vbChecked);
}

std::string frmTime::ResultLines(std::int64_t offsetSeconds, std::int64_t lagMs, std::int64_t serverUnixSeconds,
                                 std::int64_t zoneSeconds) {
  // The direction is dropped here, and lblInfo2 tells whether the clock is slow or fast. For 93784
  // seconds the parts are 1 day, 2 hours, 3 minutes and 4 seconds: 86400 + 7200 + 180 + 4.
  std::int64_t size = std::llabs(offsetSeconds);
  const std::int64_t seconds = size % 60, minutes = size / 60 % 60, hours = size / 3600 % 24, days = size / 86400;
  // The date type counts from the zero date-time, so the Unix seconds are moved by 25569 days, and
  // the zone is added to turn UTC into the chosen zone's time. A server time of 0 with a zone of
  // -18000 shows as 7 in the evening of 1969-12-31.
  const auto shown = clk::DateTime::FromSeconds(serverUnixSeconds + zoneSeconds + kZeroDayToUnixDays * 86400);
  return std::to_string(days) + " days\r\n" + std::to_string(hours) + " hours\r\n" + std::to_string(minutes) +
         " minutes\r\n" + std::to_string(seconds) + " seconds\r\n" + std::to_string(lagMs) + "ms Net Lag\r\n" +
         "Server time: " + clk::FormatGeneralDate(shown) + " " + ZoneName(zoneSeconds);
}

void frmTime::Command1_Click() {
  // The old connection is closed and its bytes are dropped first, so that part of an earlier reply
  // cannot be joined to the new one.
  sckTime.Close();
  TimeData.clear();
  connected_ = false;
  const std::string text = TrimBlanks(txtServer.Text());
  std::optional<HostAndPort> target = ParseHostAndPort(text, 37);
  if (text.empty() || !target || TrimBlanks(target->Host).empty() || target->Port < 1 || target->Port > 65535) {
    MsgBox("Please enter the name of a time server (a port may follow after \":\").");
    return;
  }
  Command1.SetEnabled(false);
  Checking = true;
  // Both marks start at the request and not at the connection. The silence limit therefore also
  // covers a connection that is never made, and ShowResult has a starting point if no connect
  // event came.
  requestTick_ = lastActivity_ = clk::TickCount();
  sckTime.SetLocalPort(0);
  sckTime.Connect(TrimBlanks(target->Host), target->Port);
  tmrTime.SetEnabled(true);
}

// Each way a check can end after it has started comes through here. The state is reset, the socket
// closed and the button enabled before the message shows, so the window is ready for another check
// while the box is open.
void frmTime::EndCheck(const std::string& message) {
  Checking = false;
  tmrTime.SetEnabled(false);
  sckTime.Close();
  Command1.SetEnabled(true);
  if (!message.empty()) MsgBox(message);
}

void frmTime::sckTime_Connect() {
  connected_ = true;
  connectedTick_ = lastActivity_ = clk::TickCount();
}

void frmTime::sckTime_DataArrival(long) {
  std::string piece;
  // The data is taken from the socket even when no check runs, so that late bytes are removed and
  // then dropped.
  sckTime.GetData(piece);
  if (!Checking) return;
  lastActivity_ = clk::TickCount();
  // Pieces are joined: the four bytes may come apart on the way.
  TimeData.append(piece.substr(0, 5));
  // At most five bytes of each piece were kept, which is enough to tell a reply that is too long
  // without storing all of it. Pieces of 3 and 1 bytes make a whole reply, while 3 and 2 make five
  // and are refused below.
  if (TimeData.size() < 4) return;
  if (TimeData.size() > 4) {
    EndCheck("The time server sent more than the four bytes of a time reply; the clock was not compared.");
    return;
  }
  std::optional<std::int64_t> server = ReadTimeReply(TimeData);
  ShowResult(*server);
}

void frmTime::ShowResult(std::int64_t serverSeconds) {
  // Both clocks are read before any other work, so that closing the socket and updating the window
  // do not add to the measured lag or to the arrival time.
  const std::int64_t arrivalMs = NowUnixMilliseconds();
  const std::uint32_t arrivalTick = clk::TickCount();
  // The lag counts from the moment the connection was made, or from the request when no connect
  // event was seen.
  LagMs = clk::TicksBetween(connected_ ? connectedTick_ : requestTick_, arrivalTick);
  ClockOffset = ClockOffsetSeconds(serverSeconds, arrivalMs, LagMs);
  // RFC 868 sends four bytes and closes: nothing more is wanted from this connection.
  EndCheck();
  std::int64_t size = std::llabs(ClockOffset);
  DiffSeconds = std::int32_t(size % 60);
  DiffMinutes = std::int32_t(size / 60 % 60);
  DiffHours = std::int32_t(size / 3600 % 24);
  // The days are capped before the cast because the offset has 64 bits and the field only 32.
  DiffDays = std::int32_t(std::min<std::int64_t>(size / 86400, INT32_MAX));
  // The local clock behind the server's is slow.
  lblInfo2.SetCaption(ClockOffset > 0 ? "Clock Slow" : ClockOffset < 0 ? "Clock Fast" : "Clocks Match");
  lblInfo.SetCaption(ResultLines(ClockOffset, LagMs, serverSeconds, ChosenZoneSeconds()));
  platform::sound::Beep();
  Shape1.SetVisible(true);
  tmrBlink.SetEnabled(true);
  const std::string server = txtServer.Text();
  // An empty name is treated as already listed so that it is not added. The comparison is exact,
  // so names that differ only in case become separate entries. Form_Unload saves whatever the list
  // holds.
  bool listed = server.empty();
  for (int i = 0; i < txtServer.ListCount() && !listed; ++i) listed = txtServer.List(i) == server;
  if (!listed) {
    txtServer.AddItem(server);
    txtServer.SetText(server);
  }
}

void frmTime::sckTime_Close() {
  if (!Checking) return;
  // Fewer than four bytes are held here, since the fourth would already have ended the check in
  // sckTime_DataArrival. The count is read before EndCheck and goes into the message.
  const std::size_t got = TimeData.size();
  EndCheck("The time server closed the connection after " + std::to_string(got) + (got == 1 ? " byte" : " bytes") +
           "; a time reply is four bytes. The clock was not compared.");
}

void frmTime::sckTime_Error(int number, const std::string& description) {
  if (!Checking) {
    sckTime.Close();
    return;
  }
  EndCheck("Winsock error #" + std::to_string(number) + " " + description);
}

void frmTime::tmrTime_Timer() {
  if (!Checking) {
    tmrTime.SetEnabled(false);
    return;
  }
  // The timer ticks once a second, so a silent server is given up at the first tick at or after 30
  // seconds. A new connection or arriving data moves lastActivity_ and starts the wait again.
  if (clk::TicksBetween(lastActivity_, clk::TickCount()) < kSilenceMilliseconds) return;
  EndCheck("The time server did not answer for 30 seconds; the connection was closed.");
}

void frmTime::Command2_Click() {
  // Nothing to set before a check, after a Set Time, or while one waits for its answer.
  if (ClockOffset == 0 || Setting) return;
  Setting = true;
  Command2.SetEnabled(false);
  // The answer may come after the window is gone. alive_ is destroyed with the window, so the
  // callback tests this weak pointer before it touches a member through "this".
  std::weak_ptr<int> alive = alive_;
  AdjustSystemClock(ClockOffset, [this, alive](bool moved, const std::string& reason) {
    if (alive.expired()) return;
    Setting = false;
    Command2.SetEnabled(true);
    if (moved) {
      // The offset is used up once the clock has moved, and a second click then does nothing
      // instead of moving the clock again by the same amount. After a failure it is kept, so the
      // user can try again.
      ClockOffset = 0;
      lblInfo2.SetCaption("Clocks Match");
      MsgBox("The system clock was set.");
    } else {
      MsgBox("The system clock was not set: " + reason);
    }
  });
}
