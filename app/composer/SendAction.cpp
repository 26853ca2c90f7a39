// The compose window's Send action: checks, recipients, the message, its Outbox copy, the send
// queue. Every check runs before anything is stored or queued, and the socket is left to the
// sending work, which joins a running exchange instead of cutting it off.
#include "accessories/OptionSettings.h"
#include "accessories/QuoteClient.h"
#include "composer/AddressBookFile.h"
#include "composer/ComposeRecovery.h"
#include "composer/MessageEntity.h"
#include "composer/SignatureFiles.h"
#include "composer/frmSend.h"
#include "core/OrvaneEncryption.h"
#include "core/OrvaneMsgIO.h"
#include "core/StoreLockWait.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "core/TextRoutines.h"
#include "mainwindow/BuildConfig.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"
#include "transfer/SendQueue.h"

namespace ui = platform::ui;
namespace cc = platform::commctl;
using OptionSettings::IsSet;
using platform::dialogs::MsgBox;
using platform::dialogs::vbOKOnly;

namespace {

// The options window's server box shows this host until the user replaces it.
bool IsPlaceholderServer(const std::string& server) {
  std::string host = TrimBlanks(server.substr(0, server.find(':')));
  return LowerCase(host) == LowerCase(WizardSmtpExample);
}

// Clears a flag when the scope ends, however it ends.
struct Running {
  explicit Running(bool& flag) : flag_(flag) { flag_ = true; }
  ~Running() { flag_ = false; }
  bool& flag_;
};

}  // namespace

std::string frmSend::RichTextWithSignature(const std::string* richSignature) {
  // The spell check's marks are the program's, not the writer's: they stay in the window only.
  if (!richSignature) return txtRecv.TextRTFWithoutMarks();
  // The message first, then the signature, each with its own formatting.
  PrintBox.SetTextRTF(*richSignature);
  PrintBox.SetSelStart(0);
  PrintBox.SetSelLength(0);
  PrintBox.InsertRTF(txtRecv.TextRTFWithoutMarks());
  return PrintBox.TextRTF();
}

bool frmSend::AnyWindowSending() {
  for (ui::Form* form : ui::Form::LoadedForms())
    if (auto* compose = dynamic_cast<frmSend*>(form); compose && (compose->sending_ || compose->sendPluginRunning_))
      return true;
  return false;
}

bool frmSend::SendAction() {
  // A second Send while this one runs (pending events run inside it) is refused.
  if (sending_) return false;
  Running running(sending_);

  // Another account took the removed one's number: the message goes out through none of them.
  if (AccountRemoved()) {
    MsgBox(kAccountRemovedText, vbOKOnly);
    return false;
  }
  const bool storeOnly = SendButton().ToolTipText() == "Q";
  const long account = SendingAccount();
  const std::string n = std::to_string(account);

  std::string serverText = GetRegSetting("A" + n);
  std::size_t split = serverText.find(", ");
  std::string server = split != std::string::npos ? serverText.substr(split + 2) : GetRegSetting("smtp");
  std::string returnAddress = GetRegSetting("R" + n);
  if (!IsSet(returnAddress)) returnAddress = GetRegSetting("email");
  if (!IsSet(TrimBlanks(server)) || IsPlaceholderServer(server)) {
    MsgBox("You have not specified an outgoing mail server. Under the File menu choose Options", vbOKOnly);
    return false;
  }
  if (!IsSet(TrimBlanks(returnAddress))) {
    MsgBox("You have not specified a return email address. Under the File menu choose Options", vbOKOnly);
    return false;
  }

  // The boxes keep what the user typed; the resolution works on copies.
  Recipients recipients = SettleRecipients(txtTo.Text(), txtCC.Text(), LookUpNickname);
  if (!recipients.Ok) {
    MsgBox("Invalid Address Book ID, please re-enter ID.", vbOKOnly);
    return false;
  }

  // The message. Reading the boxes first: the wrapping lets other events run.
  EntityInput input;
  input.Text = txtRecv.Text();
  input.RichText = Toolbar1.Buttons()("RTF").Value() == cc::tbrPressed;
  input.Attachments = Attachments;
  input.Quote = QuoteText;
  const bool multipart = input.RichText || HasAttachments(input.Attachments);
  std::optional<std::string> plainSignature, richSignature;
  int k = cboSig.ListIndex();
  if (Toolbar1.Buttons()("Sig").Value() == cc::tbrPressed && k >= 0) {
    SettleSignatureFiles(k);
    plainSignature = ReadStoredTextField(PlainSignaturePath(k));
    if (multipart) richSignature = ReadStoredTextField(RichSignaturePath(k));
  }
  input.Signature = plainSignature && (!multipart || richSignature);
  if (input.Signature) input.PlainSignature = *plainSignature;
  if (input.RichText) input.Rtf = RichTextWithSignature(input.Signature ? &*richSignature : nullptr);
  const std::string subject = txtSubject.Text();
  std::string entity = BuildMessageEntity(input);

  if (mnuEncrypt.Checked()) {
    std::string plain = entity;
    entity = EncryptMessage(plain);
    if (entity.empty()) return false;
  }

  // The Outbox copies, one in every mailbox named " Outbox", each stored with its status in one
  // write. A message to be sent waits "Q" in the first copy until the server accepted it (then
  // it becomes "U"), so a kill before that leaves it queued; the other copies are "U".
  const std::string status = storeOnly ? "Q" : "U";
  const platform::clock::DateTime now = platform::clock::Now();
  std::string outboxStoreId;
  bool stored = false;
  std::string lockProblem;
  if (ui::IsSingleInstanceLoaded<frmMain>()) {
    frmMain& main = ui::SingleInstance<frmMain>();
    const std::string outbox = LoadInterfaceText(20);
    for (int i = 0; i < main.List1.ListCount(); ++i) {
      if (main.List1.List(i) != outbox) continue;
      MessageRecord copy = MakeOutboxCopy(entity, recipients.List, subject, account, input.RichText, now);
      // The window's mark: a kill before the recovery file is written without the window still
      // never offers it again.
      copy.Uidl = TypedMailUidl(*this);
      std::string id;
      OrvaneMsgIO::ForgetLockProblem();
      if (StoreMessage(i, OrvaneMsgIO::kNewMessage, copy, stored ? status : "Q", &id) != 1) {
        if (lockProblem.empty()) lockProblem = OrvaneMsgIO::TakeLockProblem();
        continue;
      }
      if (!stored) outboxStoreId = id;
      stored = true;
    }
  }
  if (storeOnly && !stored) {
    // Queued only: without a copy in the Outbox the message would be gone.
    MsgBox(lockProblem.empty() ? std::string("The message could not be stored in the Outbox, so the window stays open.")
                               : "The message could not be stored in the Outbox (" + lockProblem +
                                     "), so the window stays open.",
           vbOKOnly);
    return false;
  }

  if (!storeOnly) {
    AppendToSendQueue(SendQueueRecord(recipients.List, account, subject, EntityHeader(entity), EntityBody(entity)),
                      outboxStoreId, "U");
    StartSmtpExchange(account);
  }

  Sent = true;
  sending_ = false;
  ui::Unload(*this);
  return true;
}
