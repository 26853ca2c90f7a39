// Button 3 of the viewer: Forward sends the shown text on to an address the user types, through
// the send queue; for an Outbox copy it is Resend, which opens a compose window with the copy.
#include "composer/MessageEntity.h"
#include "composer/frmSend.h"
#include "core/Settings.h"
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

}  // namespace

void frmDisp::ResendMessage() {
  auto& compose = ui::NewForm<frmSend>();
  compose.txtSubject.SetText(ShownSubject());
  if (ShowsTextInPart()) compose.txtRecv.SetText(WholeShownText());
  else compose.txtRecv.SetTextRTF(txtRecv.TextRTF());
  compose.txtTo.SetText(ShownRecipients());
  ApplyStoredAppearance(compose);
  compose.Tag = std::to_string(SelectedAccount());
  compose.Show(ui::vbModeless);
  compose.SetFocus();
  ui::Unload(*this);
}

void frmDisp::ForwardMessage() {
  const long account = SelectedAccount();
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
