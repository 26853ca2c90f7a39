/*
 * Fetches the latest version and build from a web server and compares them with the program's own.
 * Command1_Click connects, Sock_Connect sends one GET request, and arriving bytes go to reader_,
 * whose events ReadReply works through until the reply is whole or has failed. ShowReply then
 * fills the labels and decides the verdict. checking_ guards this path: EndCheck clears it, and
 * socket or timer events that come afterwards no longer touch the result.
 */
#include "accessories/frmUpdate.h"

#include "accessories/NetworkReplies.h"
#include "core/Settings.h"
#include "mainwindow/BuildConfig.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Keys.h"

namespace ui = platform::ui;
namespace clk = platform::clock;
using platform::dialogs::MsgBox;

std::optional<HostAndPort> UpdateServerOverride;

namespace {

// Only what a label may show: control characters but line ends and tabs dropped, and no more
// than `most` bytes.
std::string Showable(const std::string& text, std::size_t most) {
  // The limit is applied before characters are dropped, so the result may be shorter than the
  // limit even when the text was longer.
  std::string out;
  for (char c : text.substr(0, most)) {
    // A plain char may be signed, and bytes from 0x80 up would then compare as less than 0x20 and
    // be dropped. As unsigned values they are kept.
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x20 ? u != 0x7F : (c == '\r' || c == '\n' || c == '\t')) out += c;
  }
  return out;
}

}  // namespace

frmUpdate::frmUpdate() : reader_(kMaxUpdateReply) {
  Name = "frmUpdate";
  SetCaption("Check for Orvane Mail Update");
  SetBorderStyle(ui::vbFixedSingle);
  SetMaxButton(false);
  SetMinButton(false);
  Move(0, 0, 5535, 5280);
  Frame1.Name = "Frame1";
  Frame1.Move(120, 120, 2535, 975);
  Frame2.Name = "Frame2";
  Frame2.Move(2775, 120, 2535, 975);
  // Each row ties a caption and its value label to their names and height, so both frames share
  // one layout. A top of 300 is the version row and 600 the build row.
  struct Pair { ui::Label& label; ui::Label& value; const char* labelName; const char* valueName; int top; };
  Pair pairs[] = {{Label3, lblCVersion, "Label3", "lblCVersion", 300}, {Label4, lblCBuild, "Label4", "lblCBuild", 600},
                  {Label5, lblLVersion, "Label5", "lblLVersion", 300}, {Label6, lblLBuild, "Label6", "lblLBuild", 600}};
  for (Pair& p : pairs) {
    p.label.Name = p.labelName;
    p.label.Move(120, p.top, 1335, 255);
    p.value.Name = p.valueName;
    p.value.Move(1440, p.top, 975, 255);
  }
  Frame3.Name = "Frame3";
  Frame3.Move(120, 1200, 5190, 1815);
  lblCon.Name = "lblCon";
  lblCon.Move(120, 300, 4935, 1395);
  lblCon.SetWordWrap(true);
  Command1.Name = "Command1";
  Command1.Move(1800, 3120, 1935, 375);
  lblStat.Name = "lblStat";
  lblStat.Move(120, 3600, 5190, 495);
  lblStat.SetAlignment(ui::vbCenter);
  lblStat.SetFontBold(true);
  lblStat.SetFontSize(14);
  Label2.Name = "Label2";
  Label2.Move(120, 4200, 5190, 615);
  Label2.SetWordWrap(true);
  Label2.SetForeColor(0xFF0000);  // blue
  Label2.SetFontUnderline(true);
  Label2.SetMousePointer(ui::vbUpArrow);
  Label2.SetCaption(std::string("Updates can be downloaded from the Orvane Mail web site: ") + UpdateDownloadPage);
  Sock.Name = "Sock";
  tmrUpdate.Name = "tmrUpdate";
  tmrUpdate.SetEnabled(false);
  tmrUpdate.SetInterval(1000);

  Command1.Click = [this] { Command1_Click(); };
  Label2.Click = [this] { Label2_Click(); };
  Sock.ConnectEvent = [this] { Sock_Connect(); };
  Sock.DataArrival = [this](long n) { Sock_DataArrival(n); };
  Sock.CloseEvent = [this] { Sock_Close(); };
  Sock.Error = [this](int number, const std::string& d) { Sock_Error(number, d); };
  tmrUpdate.TimerEvent = [this] { tmrUpdate_Timer(); };
}

std::string frmUpdate::OwnVersionText() {
  // Only one dot is written, and the revision follows the minor number directly: 1, 2 and 3 give
  // "1.23", which can be read as a decimal number.
  return std::to_string(kVersionMajor) + "." + std::to_string(kVersionMinor) + std::to_string(kVersionRevision);
}

std::string frmUpdate::UpdateRequest(const std::string& email) {
  // The address is percent-encoded because a blank or "&" in it would otherwise break the request
  // line or start another parameter. "Connection: close" asks the server to close after its reply,
  // and the empty line at the end completes the request.
  return "GET /ovupd.asp?build=" + std::to_string(kBuildNumber) + "&version=" + PercentEncode(OwnVersionText()) +
         "&ie4=False&email=" + PercentEncode(email) + " HTTP/1.1\r\nHost: " + UpdateServerHost +
         "\r\nConnection: close\r\n\r\n";
}

void frmUpdate::Form_Load() {
  lblCVersion.SetCaption(OwnVersionText());
  lblCBuild.SetCaption(std::to_string(kBuildNumber));
}

void frmUpdate::Form_Unload(int&) {
  // The flag is cleared before the socket closes, so an event that still arrives finds no check
  // running.
  checking_ = false;
  tmrUpdate.SetEnabled(false);
  Sock.Close();
}

void frmUpdate::Command1_Click() {
  // The button stays enabled during a check, so a click may come while one runs. Closing the
  // socket and resetting the reader drops the old reply before the new connection starts.
  Sock.Close();
  reader_.Reset();
  checking_ = true;
  // The silence limit starts here and so covers the connecting as well.
  lastActivity_ = clk::TickCount();
  const HostAndPort to = UpdateServerOverride.value_or(HostAndPort{UpdateServerHost, 80});
  Sock.SetLocalPort(0);
  Sock.Connect(to.Host, to.Port);
  tmrUpdate.SetEnabled(true);
}

void frmUpdate::Label2_Click() {
  auto opened = platform::shell::ShellOpen(UpdateDownloadPage);
  if (!opened.ok()) MsgBox(opened.message);
}

void frmUpdate::EndCheck(const std::string& message) {
  checking_ = false;
  tmrUpdate.SetEnabled(false);
  Sock.Close();
  if (!message.empty()) MsgBox(message);
}

void frmUpdate::Sock_Connect() {
  lastActivity_ = clk::TickCount();
  Sock.SendData(UpdateRequest(GetRegSetting("email")));
}

void frmUpdate::Sock_DataArrival(long) {
  std::string bytes;
  // The bytes are taken from the socket first, even if they belong to a check that has ended and
  // are then dropped.
  Sock.GetData(bytes);
  if (!checking_) return;
  lastActivity_ = clk::TickCount();
  reader_.Feed(bytes);
  ReadReply();
}

void frmUpdate::Sock_Close() {
  if (!checking_) return;
  // The reader is told of the close before its events are read, because the close itself can
  // complete a reply or show that it was cut short. If ReadReply reaches no decision, the check is
  // ended here instead of waiting for the timer.
  reader_.PeerClosed();
  ReadReply();
  if (checking_) EndCheck("The update server closed the connection before its reply was whole.");
}

void frmUpdate::Sock_Error(int, const std::string& description) {
  if (!checking_) {
    Sock.Close();
    return;
  }
  EndCheck("The update server cannot be reached: " + description);
}

void frmUpdate::tmrUpdate_Timer() {
  if (!checking_) {
    tmrUpdate.SetEnabled(false);
    return;
  }
  // The limit is on silence, not on the whole check: each arrival of data moves lastActivity_, so
  // a slow but steady reply is not cut off.
  if (clk::TicksBetween(lastActivity_, clk::TickCount()) < kSilenceMilliseconds) return;
  EndCheck("The update server did not answer for 30 seconds; the connection was closed.");
}

void frmUpdate::ReadReply() {
  using E = HttpResponseReader::Event;
  // One arrival may yield several events, so they are read until the reader needs more bytes.
  // Headers with status 200 fall through to the next event, and any other status ends the check
  // without waiting for the body.
  for (E e = reader_.Next(); checking_ && e != E::NeedMore; e = reader_.Next()) {
    if (e == E::Failed) {
      using F = HttpResponseReader::Failure;
      const F why = reader_.FailureKind();
      EndCheck(why == F::TooLarge ? "The update server's reply is too large to be an update reply."
               : why == F::Closed || why == F::Truncated
                   ? "The update server closed the connection before its reply was whole."
                   : "The update server's reply could not be read.");
      return;
    }
    if (e == E::Headers && reader_.Status() != 200) {
      EndCheck("The update server answered: " + Showable(reader_.StatusLine(), 200));
      return;
    }
    if (e == E::Complete) {
      // The body is taken out and the connection closed before anything is shown, since ShowReply
      // may open a message box.
      const std::string body = reader_.TakeBody();
      EndCheck();
      ShowReply(body);
      return;
    }
  }
}

void frmUpdate::ShowReply(const std::string& body) {
  const UpdateReply reply = ReadUpdateReply(body, kBuildNumber);
  // A build is required. The version and the news are optional, and the news is shown only when
  // there is a version too.
  if (!reply.Complete || !reply.Build) {
    MsgBox("The update server's reply could not be read.");
    return;
  }
  lblLBuild.SetCaption(Showable(*reply.Build, 64));
  auto build = ReadBuildNumber(*reply.Build);
  // The build gives a first verdict, and a build that cannot be read as a number counts as no
  // update.
  lblStat.SetCaption(build && *build > kBuildNumber ? "UPDATE AVAILABLE" : "NO UPDATE AVAILABLE");
  if (!reply.Version) return;
  lblLVersion.SetCaption(Showable(*reply.Version, 64));
  auto own = RoundedVersion(OwnVersionText());
  auto latest = RoundedVersion(*reply.Version);
  // When both versions can be read and differ, they overrule the build: a higher version with an
  // unchanged build still reads "UPDATE AVAILABLE", and a lower one with a higher build reads "NO
  // UPDATE AVAILABLE". Equal versions leave the build's verdict standing.
  if (own && latest && *own < *latest) lblStat.SetCaption("UPDATE AVAILABLE");
  if (own && latest && *own > *latest) lblStat.SetCaption("NO UPDATE AVAILABLE");
  if (!reply.Info) return;
  lblCon.SetCaption(Showable(*reply.Info, 4096));
}
