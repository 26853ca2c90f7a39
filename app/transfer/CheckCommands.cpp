// Check Mail, Check All Accounts and the check plug-in path: the transfer engine's commands on
// the main window.
#include <algorithm>
#include <functional>

#include "core/OrvaneMsgIO.h"
#include "core/StoreLockWait.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/StringTable.h"
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/loop/DoEvents.h"
#include "platform/plugins/Plugins.h"
#include "platform/ui/Keys.h"
#include "transfer/SendQueue.h"
#include "transfer/ServerAddress.h"
#include "transfer/TransferEngine.h"

namespace plugins = platform::plugins;

namespace {

// A text box handed to a plug-in, which reads and may set its text. It holds the checked
// account's value as the check started: another account selected meanwhile fills the box with
// its own, which the plug-in must not take for this one's. A text the plug-in sets reaches the
// box while the checked account is still the one loaded.
class TextBoxForPlugin : public plugins::ControlText {
 public:
  TextBoxForPlugin(platform::ui::TextBox& box, std::function<bool()> stillLoaded)
      : box_(box), text_(box.Text()), stillLoaded_(std::move(stillLoaded)) {}
  std::string Text() const override { return text_; }
  void SetText(const std::string& text) override {
    text_ = text;
    if (stillLoaded_()) box_.SetText(text);
  }

 private:
  platform::ui::TextBox& box_;
  std::string text_;
  std::function<bool()> stillLoaded_;
};

constexpr const char* kInvalidAddress = "The server address is not valid";

}  // namespace

// The commands are still noted as asked for, as before they were built, so their callers'
// tests go on seeing them.
void frmMain::cmdCheckMail_Click() {
  RecordStandInCall("cmdCheckMail_Click");
  try {
    Transfer.CheckMail();
  } catch (...) {
    // A failing step ends the command quietly; what was done before stays done.
  }
}

void frmMain::mnuCheckAll_Click() {
  RecordStandInCall("mnuCheckAll_Click");
  try {
    Transfer.CheckAllAccounts();
  } catch (...) {
  }
}

void TransferEngine::CheckMail() {
  ReconnectPending = 0;
  LastHttpRequest.clear();
  // Cancel comes first: whatever the address field holds (the Outbox's, during sending), the
  // button that reads "&Cancel" must stop the exchange.
  if (ExchangeRunning()) {
    SendResult = 2;
    platform::loop::DoEvents();
    SetStatus("Cancelled");
    // SMTP: the message being sent goes back to the front of the queue.
    if (Protocol::IsSmtpState(ProtocolState)) SmtpConnectionEnded();
    EndTransfer();
    WebMailActive = 0;
    return;
  }
  // A check through a plug-in is still in its call (which lets events run): no other check
  // starts meanwhile, as it would take the checked account's place.
  if (pluginCheckRunning_) return;
  // The built-in path when "&POP3/Hotmail" is checked (or no server type is); otherwise the
  // checked check plug-in.
  int plugin = 0;
  for (int index : f_.mnuSSep.Indexes())
    if (index > 0 && f_.mnuSSep[index].Checked()) plugin = index;
  if (f_.mnuSSep.Exists(0) && f_.mnuSSep[0].Checked()) plugin = 0;
  if (plugin > 0) {
    CheckWithPlugin(plugin);
    return;
  }

  const std::string address = f_.Text2.Text();
  if (address.empty()) return;
  std::optional<std::string> part = CheckAddressPart(address);
  if (!part) {
    SetStatus(kInvalidAddress);
    return;
  }
  CheckPassword = f_.txtPass.Text();
  CheckUser = f_.txtUser.Text();
  CheckAccount = std::int16_t(f_.List1.ListIndex());
  WebMailActive = 0;
  if (IsWebMailForm(*part)) {
    StartWebMailCheck(*part);
    return;
  }
  std::optional<HostAndPort> server = ParseHostAndPort(*part, 110);
  if (!server || CheckAccount < 0) {
    SetStatus(kInvalidAddress);
    return;
  }
  platform::net::Winsock& socket = f_.Winsock1;
  socket.Close();
  socket.SetRemoteHost(server->Host);
  socket.SetRemotePort(server->Port);
  socket.SetLocalPort(0);
  ProtocolState = Protocol::Pop3Greeting;
  WebMailActive = 0;
  f_.SetMousePointer(platform::ui::vbArrowHourglass);
  SetStatus(LoadInterfaceText(112));
  f_.cmdCheckMail.SetCaption(LoadInterfaceText(102));
  socket.Connect();
  BeginExchange();
}

void TransferEngine::CheckWithPlugin(int item) {
  // The whole call and the stores after it belong to the account selected now: its mailbox, its
  // filters and its sound, whichever account is selected meanwhile. A removal is refused until
  // the last message is stored, as it would give that mailbox's number to another account.
  const int checked = f_.List1.ListIndex();
  if (checked < 0) return;
  const std::string sound = AccountSoundFile;
  CheckAccount = std::int16_t(checked);
  pluginCheckRunning_ = true;
  struct Ended {
    bool& running;
    ~Ended() { running = false; }
  } ended{pluginCheckRunning_};
  try {
    if (item < 1 || std::size_t(item) > CheckPluginClasses.size()) return;
    auto object = plugins::CreateObject(CheckPluginClasses[std::size_t(item) - 1]);
    SetStatus("Communicating with Plugin...");
    std::vector<std::string> messages, uids;
    std::vector<std::int16_t> numbers;
    std::int16_t count = 0;
    auto stillLoaded = [this, checked] { return f_.AccountLoaded && f_.LastAccountIndex == checked; };
    TextBoxForPlugin server(f_.Text2, stillLoaded), password(f_.txtPass, stillLoaded), user(f_.txtUser, stillLoaded);
    object->Invoke("CheckMail", {plugins::Arg::Ref(messages), plugins::Arg::Ref(uids), plugins::Arg::Ref(numbers),
                                 plugins::Arg::Ref(count), plugins::Arg::Control(server),
                                 plugins::Arg::Control(password), plugins::Arg::Control(user)});
    if (count > 0) PlaySoundFile(sound);
    lockProblem_.clear();
    SetStatus("Processing...");
    // A plug-in that reports more than it filled in gets what it filled in.
    const int filled = int(std::min<std::size_t>(std::size_t(std::max<int>(count, 0)), messages.size()));
    for (int i = 1; i <= filled; ++i) {
      // An element left empty is no message.
      if (messages[std::size_t(i) - 1].empty()) continue;
      CurrentUidl = std::size_t(i) <= uids.size() ? uids[std::size_t(i) - 1] : std::string();
      ServerMsgNumber = std::size_t(i) <= numbers.size() ? numbers[std::size_t(i) - 1] : 0;
      // Always a new record: the filters run (and other programs may add) before it is stored.
      std::int32_t number = std::int32_t(OrvaneMsgIO::kNewMessage);
      StoreDownloadedMessage(number, messages[std::size_t(i) - 1]);
      // A mailbox that cannot be locked takes none of the rest: each would wait in vain.
      if (!lockProblem_.empty()) break;
    }
    OrvaneMsgIO::FlushStoredMessages();
    if (!lockProblem_.empty()) {
      SetStatus("The mailbox could not be locked");
      platform::dialogs::MsgBox("Messages of the mail-check plug-in could not be stored in the mailbox (" +
                                    lockProblem_ + ").",
                                platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
      return;
    }
    SetStatus("Task Completed");
  } catch (...) {
    // A plug-in that cannot be created, or whose call fails, ends the command with a status text.
    OrvaneMsgIO::FlushStoredMessages();
    SetStatus("The mail-check plug-in could not be used. Make sure it is still on your system.");
  }
}

void TransferEngine::CheckAllAccounts() {
  const std::string idle = "C&heck All Accounts";
  if (f_.mnuCheckAll.Caption() != idle) {
    CheckAllStop = -1;
    return;
  }
  if (pluginCheckRunning_) return;
  const int remembered = f_.List1.ListIndex();
  CheckAllStop = 0;
  f_.mnuCheckAll.SetCaption("&Stop Checking");
  for (int i = 0; i < f_.List1.ListCount() && CheckAllStop != -1 && !ProgramEndRequested(); ++i) {
    std::string address = GetRegSetting("A" + std::to_string(i));
    if (address.empty() || address == "False") continue;
    f_.List1.SetListIndex(i);
    CheckMail();
    // Blocks between events rather than spinning; a stalled server ends its check through the
    // watchdog, so this wait ends too.
    platform::loop::DoEventsUntil(
        [&] { return !ExchangeRunning() || CheckAllStop == -1 || ProgramEndRequested(); }, -1);
  }
  CheckAllStop = 0;
  f_.mnuCheckAll.SetCaption(idle);
  f_.List1.SetListIndex(remembered);
}
