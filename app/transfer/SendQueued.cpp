// Send Queued (mnuQueue, offered while the Outbox is selected): a queue record for every
// message of the Outbox that waits with "Q", then the exchange that sends them. The copies keep
// their "Q" until the server has accepted each one, so a kill at any moment leaves every
// message that was not sent queued for the next Send Queued.
#include <vector>

#include "core/Numbers.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/TextRoutines.h"
#include "mainwindow/AccountRemoval.h"
#include "mainwindow/BuildConfig.h"
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "transfer/SendQueue.h"
#include "transfer/ServerAddress.h"
#include "transfer/TransferEngine.h"

namespace {

// The header line of `header` that begins with `name` ("" when none), with the lines that
// continue it (a multipart type's boundary may stand on one), without its last line end.
std::string HeaderLineOf(const std::string& header, const std::string& name) {
  std::size_t at = 0;
  if (header.rfind(name, 0) != 0) {
    at = header.find("\r\n" + name);
    if (at == std::string::npos) return {};
    at += 2;
  }
  std::size_t end = header.find("\r\n", at);
  while (end != std::string::npos && end + 2 < header.size() && (header[end + 2] == ' ' || header[end + 2] == '\t'))
    end = header.find("\r\n", end + 2);
  return header.substr(at, end == std::string::npos ? std::string::npos : end - at);
}

bool IsSet(const std::string& value) {
  std::string v = TrimBlanks(value);
  return !v.empty() && v != "False";
}

// The outgoing server `account` sends through is set, and is no placeholder.
bool HasOutgoingServer(long account) {
  std::optional<HostAndPort> server =
      SmtpServerOf(GetRegSetting("A" + std::to_string(account)), GetRegSetting("smtp"));
  return server && IsSet(server->Host) && LowerCase(TrimBlanks(server->Host)) != LowerCase(WizardSmtpExample);
}

}  // namespace

// Noted as before it was built, so the menu's tests go on seeing it.
void frmMain::mnuQueue_Click() {
  RecordStandInCall("mnuQueue_Click");
  try {
    Transfer.SendQueued();
  } catch (...) {
    // A failing step ends the command quietly; what was done before stays done.
  }
}

void TransferEngine::SendQueued() {
  SendAccount = -1;
  const long mailbox = f_.List1.ListIndex();
  if (mailbox < 0) return;
  struct Queued {
    std::string record;
    std::string storeId;
  };
  std::vector<Queued> queued;
  int withoutAccount = 0, held = 0;
  // A removal that could not renumber every copy yet: those still name their accounts by the
  // old numbers, which may be other accounts now.
  const AccountRemoval::HeldCopies notRenumbered = AccountRemoval::CopiesAwaitingRenumbering();
  const OrvaneMsgIO::MailboxIndex index = OrvaneMsgIO::ReadAllEmailInfo(mailbox);
  for (long i = 0; i < long(index.Records.size()); ++i) {
    const OrvaneMsgIO::IndexRecord& info = index.Records[std::size_t(i)];
    if (!info.Readable || info.Status != "Q") continue;
    // Already in the queue, or going out now: it must not go twice.
    if (IsQueued(info.StoreId)) continue;
    MessageRecord msg;
    // The text goes as it was queued: an encrypted message stays encrypted.
    if (!LoadMessage(mailbox, i, msg, true, false)) continue;
    const std::string contentType = HeaderLineOf(msg.HeaderBlock, "Content-Type: ");
    std::string from = msg.From;
    std::size_t gt = from.find("> ");
    if (contentType.empty()) continue;  // stays queued
    std::optional<std::int64_t> account;
    if (gt != std::string::npos) account = WholeNumberInRange(from.substr(gt + 2), 0, 32767);
    // A copy that names no account (its account was removed) stays queued: it must not go out
    // through another one.
    if (!account) {
      ++withoutAccount;
      continue;
    }
    if (notRenumbered.Holds(info.StoreId, long(*account))) {
      ++held;
      continue;
    }
    if (SendAccount == -1) SendAccount = std::int16_t(*account);
    // The entity's transfer encoding goes with its type (a forward kept here has one).
    std::string headerLines = contentType;
    const std::string encoding = HeaderLineOf(msg.HeaderBlock, "Content-Transfer-Encoding: ");
    if (!encoding.empty()) headerLines += "\r\n" + encoding;
    queued.push_back({SendQueueRecord(msg.To, long(*account), msg.Subject, headerLines, msg.Body), info.StoreId});
  }
  if (withoutAccount > 0)
    SetStatus(std::to_string(withoutAccount) +
              " queued message(s) name no account and stay in the Outbox; open one and use Resend to send it");
  if (held > 0)
    SetStatus(std::to_string(held) +
              " queued message(s) stay in the Outbox until they have their accounts' new numbers after a removal; "
              "Orvane gives them those when it next starts");
  if (queued.empty()) {
    // Records that an exchange which ended early left in the queue go now.
    if (ExchangeRunning() || SendQueue.empty()) return;
    std::optional<long> account = FirstQueuedAccount();
    if (!account) return;
    SendAccount = std::int16_t(*account);
  }

  // An exchange that starts now needs a server and a return address; without them nothing
  // leaves the Outbox.
  if (!ExchangeRunning()) {
    if (!HasOutgoingServer(SendAccount)) {
      platform::dialogs::MsgBox("You have not specified an outgoing mail server. Under the File menu choose Options",
                                platform::dialogs::vbOKOnly);
      return;
    }
    if (SmtpSenderAddress(SendAccount).empty()) {
      platform::dialogs::MsgBox("You have not specified a return email address. Under the File menu choose Options",
                                platform::dialogs::vbOKOnly);
      return;
    }
  }
  // Each copy stays "Q" until the server accepted its message; then it is marked "R".
  for (const Queued& q : queued) AppendToSendQueue(q.record, q.storeId, "R");
  StartSmtpExchange(SendAccount);
}
