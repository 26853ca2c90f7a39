/*
 * Runs a password change as a chain of socket events, with no waiting loop. Command1_Click checks
 * the boxes, resets the exchange state and connects; from then on a good reply line sends the next
 * command and raises PassStep. A refusal, an overlong reply, a close, an error, silence or the
 * last good reply leads to Finish, which sets PassStep to -1. The socket and timer handlers test
 * for that negative value, so an event that comes after the end starts nothing new.
 */
#include "accessories/frmChangePass.h"

#include "core/Numbers.h"
#include "core/TextRoutines.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"

namespace ui = platform::ui;
using platform::dialogs::MsgBox;

// "mail.example.org:110,x" is cut at the comma to "mail.example.org:110" and then at the colon to
// "mail.example.org". Without a comma, find gives npos and substr keeps the whole text.
std::string PasswordServerHost(const std::string& serverText) {
  std::string host = serverText.substr(0, serverText.find(','));
  // "host:port"; an address with several ":" is an IPv6 one and has no port here.
  std::size_t colon = host.find(':');
  // The second find makes sure the colon is the only one: "::1" has two and stays whole.
  if (colon != std::string::npos && host.find(':', colon + 1) == std::string::npos) host.erase(colon);
  return TrimBlanks(host);
}

frmChangePass::frmChangePass() {
  Name = "frmChangePass";
  SetCaption("POP3 Password Changer");
  SetBorderStyle(ui::vbFixedSingle);
  SetMaxButton(false);
  SetMinButton(false);
  Move(0, 0, 4695, 3330);
  struct Row { ui::Label& label; ui::TextBox& box; const char* labelName; const char* boxName; };
  Row rows[] = {{lblServer, txtServer, "lblServer", "txtServer"}, {lblUser, txtUser, "lblUser", "txtUser"},
                {lblOld, txtOld, "lblOld", "txtOld"}, {lblNew, txtNew, "lblNew", "txtNew"},
                {lblConfirm, txtConfirm, "lblConfirm", "txtConfirm"}};
  int top = 120;
  for (Row& r : rows) {
    r.label.Name = r.labelName;
    r.label.Move(120, top + 45, 1455, 255);
    r.box.Name = r.boxName;
    r.box.Move(1680, top, 2775, 315);
    top += 420;
  }
  // Narrowed to make room for the port on the same row: the server box now ends at 1680 + 2055 =
  // 3735, and the port box runs from 3810 to 4455, the right edge of the other boxes.
  txtServer.SetWidth(2055);
  txtPort.Name = "txtPort";
  txtPort.Move(3810, 120, 645, 315);
  txtPort.SetText("106");
  txtPort.SetAlignment(ui::vbRightJustify);
  for (auto* box : {&txtOld, &txtNew, &txtConfirm}) box->SetPasswordChar("*");
  Command1.Name = "Command1";
  Command1.Move(1680, 2340, 1335, 375);
  Command1.SetDefault(true);
  Command2.Name = "Command2";
  Command2.Move(3120, 2340, 1335, 375);
  Command2.SetCancel(true);
  sckPass.Name = "sckPass";
  tmrPass.Name = "tmrPass";
  tmrPass.SetEnabled(false);
  tmrPass.SetInterval(1000);

  Command1.Click = [this] { Command1_Click(); };
  Command2.Click = [this] { Command2_Click(); };
  txtPort.LostFocus = [this] { txtPort_LostFocus(); };
  sckPass.DataArrival = [this](long n) { sckPass_DataArrival(n); };
  sckPass.CloseEvent = [this] { sckPass_Close(); };
  sckPass.Error = [this](int number, const std::string& d) { sckPass_Error(number, d); };
  tmrPass.TimerEvent = [this] { tmrPass_Timer(); };
}

void frmChangePass::Form_Load() {
  if (ui::IsSingleInstanceLoaded<frmMain>()) CenterOn(ui::SingleInstance<frmMain>());
}

void frmChangePass::Form_Activate() { txtOld.SetFocus(); }

// The window can also be closed in the middle of an exchange, so the timer and the socket, whose
// handlers point at this form, are stopped here too.
void frmChangePass::Form_Unload(int&) {
  tmrPass.SetEnabled(false);
  sckPass.Close();
}

void frmChangePass::FillFromAccount(const std::string& serverText, const std::string& user) {
  txtServer.SetText(PasswordServerHost(serverText));
  txtUser.SetText(user);
}

void frmChangePass::Command1_Click() {
  const std::string server = TrimBlanks(txtServer.Text());
  if (server.empty() || txtPort.Text().empty() || txtUser.Text().empty()) {
    MsgBox("Please enter the server, the port and the user name.");
    return;
  }
  if (txtConfirm.Text() != txtNew.Text()) {
    MsgBox("Passwords do not match.");
    return;
  }
  auto port = WholeNumberInRange(txtPort.Text(), 1, 65535);
  if (!port) {
    MsgBox("The port must be a whole number from 1 to 65535.");
    return;
  }
  // A line break would end the command early and let the rest pass as a command of its own.
  for (const std::string& text : {txtUser.Text(), txtOld.Text(), txtNew.Text()}) {
    if (!FitsOnACommandLine(text)) {
      MsgBox("The user name and the passwords cannot hold line breaks or NUL characters.");
      return;
    }
  }
  // A second click during an exchange starts over: the old connection and any half-read reply are
  // dropped before the state goes back to awaiting the greeting.
  sckPass.Close();
  reader_.Reset();
  PassStep = 0;
  // The silence clock starts before the connection is made, so an attempt that gets no answer is
  // also ended by tmrPass_Timer.
  lastActivity_ = platform::clock::TickCount();
  sckPass.SetLocalPort(0);
  sckPass.Connect(server, long(*port));
  tmrPass.SetEnabled(true);
}

void frmChangePass::Command2_Click() {
  tmrPass.SetEnabled(false);
  sckPass.Close();
  ui::Unload(*this);
}

// Text that is not a number sends the focus back to the box; the range 1 to 65535 is checked
// later, in Command1_Click.
void frmChangePass::txtPort_LostFocus() {
  if (!IsNumber(txtPort.Text())) txtPort.SetFocus();
}

void frmChangePass::SendCommand(const std::string& command) { sckPass.SendData(command + "\r\n"); }

void frmChangePass::Finish(const std::string& message) {
  // Set first, because the message box can let further events in and the handlers must already see
  // the exchange as over.
  PassStep = -1;
  tmrPass.SetEnabled(false);
  sckPass.Close();
  reader_.Reset();
  MsgBox(message);
}

void frmChangePass::sckPass_DataArrival(long) {
  std::string bytes;
  sckPass.GetData(bytes);
  // Bytes that come after the end are taken off the socket and dropped.
  if (PassStep < 0) return;
  lastActivity_ = platform::clock::TickCount();
  reader_.Feed(bytes);
  std::optional<std::string> line = reader_.NextLine();
  if (!line) {
    // An unfinished line is no error: the reader keeps it and the next arrival completes it,
    // unless it has grown past the reader's limit.
    if (reader_.Overflowed()) Finish("ERROR, the server's reply is too long.");
    return;
  }
  // One reply per step: further lines of the same arrival would otherwise be taken as the
  // answers to commands not yet sent.
  reader_.DropRest();
  if (!IsPasswordReplyOk(*line)) {
    Finish("ERROR, server said: " + ShowableReply(*line, {txtOld.Text(), txtNew.Text(), txtConfirm.Text()}));
    return;
  }
  // PassStep still stands for the reply just accepted: the greeting at 0 sends USER and moves to
  // 1. The reply to NEWPASS arrives at 3, takes the default branch and returns before the
  // increment.
  switch (PassStep) {
    case 0: SendCommand("USER " + txtUser.Text()); break;
    case 1: SendCommand("PASS " + txtOld.Text()); break;
    case 2: SendCommand("NEWPASS " + txtConfirm.Text()); break;
    default:
      Finish("Password Changed Successfully");
      return;
  }
  ++PassStep;
}

void frmChangePass::sckPass_Close() {
  if (PassStep < 0) return;
  Finish("ERROR, the server closed the connection before the password was changed.");
}

void frmChangePass::sckPass_Error(int, const std::string& description) {
  if (PassStep < 0) {
    sckPass.Close();
    return;
  }
  Finish("ERROR, Winsock Error: " + description);
}

void frmChangePass::tmrPass_Timer() {
  if (PassStep < 0) {
    tmrPass.SetEnabled(false);
    return;
  }
  // Checked once a second, so a silent exchange ends roughly 30 to 31 seconds after the last
  // arrival.
  if (platform::clock::TicksBetween(lastActivity_, platform::clock::TickCount()) < kSilenceMilliseconds) return;
  Finish("ERROR, the server did not answer for 30 seconds; the connection was closed.");
}
