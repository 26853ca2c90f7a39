// Button 3 of the viewer: Forward sends the shown text on to an address the user types, through
// the send queue; for an Outbox copy it is Resend, which opens a compose window with the copy.
#include <optional>

#include "composer/MessageEntity.h"
#include "composer/frmSend.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "mainwindow/frmMain.h"
#include "platform/commctl/Toolbar.h"
#include "core/TextRoutines.h"
#include "platform/dialogs/Boxes.h"
#include "transfer/SendQueue.h"
#include "viewer/ViewerCommands.h"
#include "viewer/frmDisp.h"

namespace ui = platform::ui;
using platform::dialogs::MsgBox;
using platform::dialogs::vbOKOnly;

namespace {

bool IsSet(const std::string& v) {
  std::string t = TrimBlanks(v);
  return !t.empty() && t != "False";
}

frmMain* MainWindow() { return ui::IsSingleInstanceLoaded<frmMain>() ? &ui::SingleInstance<frmMain>() : nullptr; }

// The account that made an Outbox copy: the number after the first "> " of its sender, when it
// names an account there is; nothing when it names none (its account was removed).
std::optional<long> CopyAccount(const std::string& from) {
  const std::size_t gt = from.find("> ");
  if (gt == std::string::npos) return std::nullopt;
  auto n = WholeNumberInRange(from.substr(gt + 2), 0, 32767);
  if (!n) return std::nullopt;
  frmMain* main = MainWindow();
  if (main && *n >= main->List1.ListCount()) return std::nullopt;
  return long(*n);
}

}  // namespace

void frmDisp::ResendMessage() {
  // The copy goes again as the account that made it; one that names no account is sent only as
  // the account the user chooses.
  std::optional<long> account = CopyAccount(ShownSender());
  if (!account) {
    const long selected = SelectedAccount();
    frmMain* main = MainWindow();
    if (selected < 0 || !main) {
      MsgBox("This message does not name the account it was written for (the account may have been removed). "
             "Select the account to send it through in the main window, then press Resend again.",
             vbOKOnly);
      return;
    }
    std::string name = main->List1.List(int(selected));
    if (!name.empty() && name[0] == ' ') name.erase(0, 1);
    if (MsgBox("This message does not name the account it was written for (the account may have been removed). "
               "Send it again through the account \"" +
                   name + "\"?",
               platform::dialogs::vbYesNo) != platform::dialogs::vbYes)
      return;
    account = selected;
  }
  auto& compose = ui::NewForm<frmSend>();
  compose.txtSubject.SetText(ShownSubject());
  if (ShowsTextInPart()) compose.txtRecv.SetText(WholeShownText());
  else compose.txtRecv.SetTextRTF(txtRecv.TextRTF());
  compose.txtTo.SetText(ShownRecipients());
  ApplyStoredAppearance(compose);
  compose.Tag = std::to_string(*account);
  // The copy's text holds the signature it went out with already.
  compose.Toolbar1.Buttons()("Sig").SetValue(platform::commctl::tbrUnpressed);
  compose.mnuSig.SetChecked(false);
  compose.cboSig.SetEnabled(false);
  compose.Show(ui::vbModeless);
  compose.SetFocus();
  ui::Unload(*this);
}

void frmDisp::ForwardMessage() {
  // The account of the mailbox the message was opened from, as Reply takes it: the user forwards
  // this message, whichever account the main window shows.
  const long account = AccountNumber();
  if (account < 0) {
    MsgBox("The account this message was opened from has been removed, so it cannot be forwarded from here.",
           vbOKOnly);
    return;
  }
  const std::string n = std::to_string(account);
  std::string serverText = GetRegSetting("A" + n);
  std::size_t split = serverText.find(", ");
  std::string server = split != std::string::npos ? serverText.substr(split + 2) : GetRegSetting("smtp");
  std::string returnAddress = GetRegSetting("R" + n);
  if (!IsSet(returnAddress)) returnAddress = GetRegSetting("email");
  if (!IsSet(server)) {
    MsgBox("You have not specified an outgoing mail server. Under the File menu choose Options", vbOKOnly);
    return;
  }
  if (!IsSet(returnAddress)) {
    MsgBox("You have not specified an email address. Under the File menu choose Options", vbOKOnly);
    return;
  }
  // The address first: until the user gave one, nothing of a running exchange is touched.
  std::string to = platform::dialogs::InputBox("Email Address to forward to?");
  if (TrimBlanks(to).empty()) return;

  // The text as shown. It goes as it is when it can travel so; otherwise quoted-printable,
  // labelled with the charset it really has.
  std::string body = WholeShownText();
  std::string header = "Content-Type: text/plain;charset=us-ascii";
  if (!TravelsUnencoded(body)) {
    header = "Content-Type: text/plain;charset=" + CharsetOf(body) + "\r\nContent-Transfer-Encoding: quoted-printable";
    body = QuotedPrintable(body);
  }
  // Kept in the Outbox first, "Q" until the server accepted it: a kill before that leaves it
  // for Send Queued.
  const std::string record = SendQueueRecord(to, account, "(Fwd) " + ShownSubject(), header, body);
  AppendToSendQueue(record, KeepInOutbox(record), "U");
  // A running SMTP exchange takes the record; otherwise the exchange starts once the socket is
  // free.
  StartSmtpExchange(account);
  ui::Unload(*this);
}
