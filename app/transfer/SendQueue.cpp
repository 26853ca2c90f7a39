#include "transfer/SendQueue.h"

#include <algorithm>
#include <deque>
#include <functional>
#include <unordered_map>
#include <unordered_set>

#include "composer/MessageEntity.h"
#include "core/MainWindowSync.h"
#include "core/Numbers.h"
#include "core/OrvaneMsgIO.h"
#include "core/StoreLockWait.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/StringTable.h"
#include "core/TextRoutines.h"
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "transfer/TransferEngine.h"

namespace ui = platform::ui;

std::string SendQueue;
std::uint8_t SendResult = 0;
std::int32_t SendBodyLength = 0;

namespace {

// Bytes 5 and 6 frame a record: they never come from the message itself.
std::string WithoutFrameMarks(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text)
    if (c != '\x05' && c != '\x06') out += c;
  return out;
}

// A value of one line: line ends inside it become blanks (or vanish, for addresses).
std::string OneLine(const std::string& text, const char* lineEndBecomes) {
  std::string out;
  for (char c : WithoutFrameMarks(text)) {
    if (c == '\r' || c == '\n')
      out += lineEndBecomes;
    else
      out += c;
  }
  return out;
}

// Header lines joined by CR LF; a lone CR or LF would start a line of its own on the wire.
std::string HeaderLines(const std::string& text) {
  std::string in = WithoutFrameMarks(text), out;
  for (std::size_t i = 0; i < in.size(); ++i) {
    if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') {
      out += "\r\n";
      ++i;
    } else if (in[i] != '\r' && in[i] != '\n') {
      out += in[i];
    }
  }
  return out;
}

bool IsSet(const std::string& value) {
  std::string v = TrimBlanks(value);
  return !v.empty() && v != "False";
}

// ---- the records' Outbox copies

// A record with the StoreId of its Outbox copy; the record is known by its bytes.
struct CopyOfRecord {
  std::size_t hash = 0;
  std::size_t length = 0;
  std::string storeId;
  std::string sentStatus;  // what the copy becomes once the server accepted the message
};
std::deque<CopyOfRecord> g_copies;  // in queue order; records without a copy have no entry

struct InFlight {
  bool active = false;
  std::string record;  // the whole record as it was queued
  std::string storeId;
  std::string sentStatus;
  TakenRecord parts;
};
InFlight g_inFlight;

std::optional<long> g_pendingStart;  // the account of a start that waits for the socket

std::size_t HashOf(const std::string& record) { return std::hash<std::string>{}(record); }

void RememberCopy(const std::string& record, const std::string& storeId, const std::string& sentStatus,
                  bool atFront) {
  if (storeId.empty()) return;
  CopyOfRecord c{HashOf(record), record.size(), storeId, sentStatus};
  if (atFront)
    g_copies.push_front(std::move(c));
  else
    g_copies.push_back(std::move(c));
}

// What is kept for a record taken off the queue (no StoreId when it has no copy).
CopyOfRecord TakeCopyOf(const std::string& record) {
  const std::size_t hash = HashOf(record);
  for (auto it = g_copies.begin(); it != g_copies.end(); ++it) {
    if (it->hash == hash && it->length == record.size()) {
      CopyOfRecord c = std::move(*it);
      g_copies.erase(it);
      return c;
    }
  }
  return {};
}

frmMain* MainWindow() { return ui::IsSingleInstanceLoaded<frmMain>() ? &ui::SingleInstance<frmMain>() : nullptr; }

// The mailboxes named " Outbox", in list order.
std::vector<long> Outboxes() {
  std::vector<long> boxes;
  frmMain* f = MainWindow();
  if (!f) return boxes;
  const std::string outbox = LoadInterfaceText(20);
  for (int i = 0; i < f->List1.ListCount(); ++i)
    if (f->List1.List(i) == outbox) boxes.push_back(i);
  return boxes;
}

void ShowQueued(long mailbox) {
  if (MainWindowSync::ShownMailbox() == mailbox) MainWindowSync::RefreshList();
}

// Gives the Outbox copy with this StoreId the status; false when there is no such copy or its
// status could not be written.
bool MarkCopy(const std::string& storeId, const std::string& status, int attempts = 3) {
  if (storeId.empty()) return false;
  for (long box : Outboxes()) {
    const auto index = OrvaneMsgIO::ReadAllEmailInfo(box);
    for (std::size_t i = 0; i < index.Records.size(); ++i) {
      if (index.Records[i].StoreId != storeId) continue;
      const std::string before = index.Records[i].Status;
      if (before == status) return true;
      // The copy read, not whatever another program's delete moved to its number meanwhile.
      OrvaneMsgIO::StatusChange change;
      change.Number = long(i);
      change.Status = status;
      change.CheckStoreId = true;
      change.StoreId = storeId;
      const OrvaneMsgIO::StatusResult result = OrvaneMsgIO::SetMessagesStatus(box, {change});
      if (result.OutOfDate) return attempts > 1 && MarkCopy(storeId, status, attempts - 1);
      if (result.Written != 1) return false;
      // Between "Q" and "R" only the row's flag changes (Send Queued of many messages must not
      // rebuild the list for each); an unread "U" changes the counts too.
      frmMain* f = MainWindow();
      auto* row = f && MainWindowSync::ShownMailbox() == box && before != "U" && status != "U"
                      ? f->lstEmails.ListItems().Find("MSG" + std::to_string(i))
                      : nullptr;
      if (row)
        row->SetSubItems(1, status);
      else
        ShowQueued(box);
      return true;
    }
  }
  return false;
}

// A copy of a record as the compose window stores one, "Q", in the first Outbox: its StoreId,
// "" when it could not be stored.
std::string StoreQueuedCopy(const TakenRecord& parts) {
  const std::vector<long> boxes = Outboxes();
  if (boxes.empty()) return {};
  long account = 0;
  if (auto n = WholeNumberInRange(parts.AccountText, 0, 32767)) account = long(*n);
  std::string subject = parts.SubjectLine.rfind("Subject: ", 0) == 0 ? parts.SubjectLine.substr(9) : parts.SubjectLine;
  std::string entity = parts.Rest;
  if (EntityHeader(entity).find("Content-Type: ") == std::string::npos)
    entity = "Content-Type: text/plain;charset=us-ascii\r\n" + entity;
  MessageRecord copy = MakeOutboxCopy(entity, parts.Recipients, subject, account, false, platform::clock::Now());
  const long box = boxes.front();
  std::string id;
  if (StoreMessage(box, OrvaneMsgIO::kNewMessage, copy, "Q", &id) != 1) return {};
  return id;
}

// Makes sure a message that was not sent waits in the Outbox as "Q": its own copy when it still
// has one, else a copy made from the record.
bool BackInOutbox(const TakenRecord& parts, const std::string& storeId) {
  if (MarkCopy(storeId, "Q")) return true;
  // A record without a copy, or a copy deleted meanwhile.
  return !StoreQueuedCopy(parts).empty();
}

// One record read from the front of `q`: its parts and where it ends (after its end mark, or
// the end of `q`). Nothing when `q` holds no whole record.
std::optional<std::pair<TakenRecord, std::size_t>> ParseRecord(const std::string& q) {
  if (q.empty()) return std::nullopt;
  const std::size_t c1 = q.find("\r\n");
  const std::size_t c2 = c1 == std::string::npos ? c1 : q.find("\r\n", c1 + 2);
  const std::size_t c3 = c2 == std::string::npos ? c2 : q.find("\r\n", c2 + 2);
  if (c3 == std::string::npos) return std::nullopt;
  std::size_t e = q.find('\x06', c3);
  if (e == std::string::npos) e = q.size();  // a record without its end mark ends the queue
  TakenRecord r;
  r.Recipients = c1 >= 1 ? q.substr(1, c1 - 1) : std::string();
  r.AccountText = q.substr(c1 + 2, c2 - c1 - 2);
  r.SubjectLine = q.substr(c2 + 2, c3 - c2 - 2);
  r.Rest = q.substr(c3 + 2, e - c3 - 2);
  return std::make_pair(std::move(r), std::min(e + 1, q.size()));
}

// The reader: the first record of the queue, taken off it, with the whole record's bytes.
std::optional<std::pair<TakenRecord, std::string>> ReadFirstRecord() {
  std::string& q = SendQueue;
  auto parsed = ParseRecord(q);
  if (!parsed) {
    // No whole record is left: nothing in it can be sent.
    q.clear();
    g_copies.clear();
    return std::nullopt;
  }
  std::string record = q.substr(0, parsed->second);
  q.erase(0, parsed->second);
  return std::make_pair(std::move(parsed->first), std::move(record));
}

}  // namespace

std::string SendQueueRecord(const std::string& recipients, long account, const std::string& subject,
                            const std::string& headerLines, const std::string& body) {
  return std::string(1, '\x05') + OneLine(recipients, "") + "\r\n" + std::to_string(account) +
         "\r\nSubject: " + EncodeHeaderText(OneLine(subject, " ")) + "\r\n" + HeaderLines(headerLines) +
         "\r\n\r\n" + WithoutFrameMarks(body) + std::string(1, '\x06');
}

void AppendToSendQueue(const std::string& record, const std::string& outboxStoreId, const std::string& sentStatus) {
  SendQueue += record;
  RememberCopy(record, outboxStoreId, sentStatus, false);
}

std::string KeepInOutbox(const std::string& record) {
  auto parsed = ParseRecord(record);
  return parsed ? StoreQueuedCopy(parsed->first) : std::string();
}

std::string SmtpSenderAddress(long account) {
  std::string address = GetRegSetting("R" + std::to_string(account));
  if (!IsSet(address)) address = GetRegSetting("email");
  return IsSet(address) ? TrimBlanks(OneLine(address, "")) : std::string();
}

std::string SmtpSenderName(long account) {
  std::string name = GetRegSetting("N" + std::to_string(account));
  if (!IsSet(name)) name = GetRegSetting("name");
  return IsSet(name) ? TrimBlanks(OneLine(name, " ")) : std::string();
}

void StartSmtpExchange(long account) {
  // Noted as before, so the senders' own tests see the start.
  RecordStandInCall("StartSmtpExchange");
  frmMain* f = MainWindow();
  if (!f || SendQueue.empty()) return;
  if (f->Transfer.ExchangeRunning()) {
    // An SMTP exchange that has not signed off takes the new records after its present one.
    if (Protocol::IsSmtpState(ProtocolState) && ProtocolState != Protocol::SmtpQuit) return;
    g_pendingStart = account;
    return;
  }
  g_pendingStart.reset();
  f->Transfer.ConnectSmtp(account);
}

void StartPendingSmtpExchange() {
  if (!g_pendingStart) return;
  frmMain* f = MainWindow();
  if (!f || f->Transfer.ExchangeRunning()) return;
  const long account = *g_pendingStart;
  g_pendingStart.reset();
  if (!SendQueue.empty()) f->Transfer.ConnectSmtp(account);
}

std::optional<TakenRecord> TakeFirstRecord() {
  if (g_inFlight.active) MessageBackInQueue();
  auto taken = ReadFirstRecord();
  if (!taken) return std::nullopt;
  g_inFlight.active = true;
  g_inFlight.parts = taken->first;
  g_inFlight.record = std::move(taken->second);
  CopyOfRecord copy = TakeCopyOf(g_inFlight.record);
  g_inFlight.storeId = std::move(copy.storeId);
  g_inFlight.sentStatus = std::move(copy.sentStatus);
  return std::move(taken->first);
}

bool MessageInFlight() { return g_inFlight.active; }

void MessageAccepted() {
  // A copy deleted meanwhile has nothing to mark; a mark that fails leaves it "Q", and it may go
  // again (as when the 250 is lost with the connection) rather than be lost.
  if (g_inFlight.active && !g_inFlight.storeId.empty()) MarkCopy(g_inFlight.storeId, g_inFlight.sentStatus);
  g_inFlight = InFlight{};
}

bool MessageSetAside() {
  if (!g_inFlight.active) return true;
  if (!BackInOutbox(g_inFlight.parts, g_inFlight.storeId)) {
    MessageBackInQueue();
    return false;
  }
  g_inFlight = InFlight{};
  return true;
}

void MessageBackInQueue() {
  if (!g_inFlight.active) return;
  SendQueue.insert(0, g_inFlight.record);
  RememberCopy(g_inFlight.record, g_inFlight.storeId, g_inFlight.sentStatus, true);
  g_inFlight = InFlight{};
}

std::optional<long> FirstQueuedAccount() {
  const std::size_t c1 = SendQueue.find("\r\n");
  if (c1 == std::string::npos) return std::nullopt;
  const std::size_t c2 = SendQueue.find("\r\n", c1 + 2);
  if (c2 == std::string::npos) return std::nullopt;
  if (auto n = WholeNumberInRange(SendQueue.substr(c1 + 2, c2 - c1 - 2), 0, 32767)) return long(*n);
  return std::nullopt;
}

bool IsQueued(const std::string& storeId) {
  if (storeId.empty()) return false;
  if (g_inFlight.active && g_inFlight.storeId == storeId) return true;
  for (const auto& c : g_copies)
    if (c.storeId == storeId) return true;
  return false;
}

namespace {

// Where the account number of an Outbox copy's "From: " line ("Name <address> n") begins in
// its header block, and where that line ends; nothing when the line names none.
std::optional<std::pair<std::size_t, std::size_t>> AccountInFromLine(const std::string& header) {
  std::size_t at = header.rfind("From: ", 0) == 0 ? 0 : header.find("\r\nFrom: ");
  if (at == std::string::npos) return std::nullopt;
  if (at != 0) at += 2;
  std::size_t end = header.find("\r\n", at);
  if (end == std::string::npos) end = header.size();
  const std::size_t gt = header.rfind("> ", end);
  if (gt == std::string::npos || gt < at) return std::nullopt;
  return std::make_pair(gt + 2, end);
}

}  // namespace

namespace {

// Where an account number goes when account `removed` is gone: nothing for the removed one.
std::optional<long> MovedAccount(long removed, long account) {
  if (account == removed) return std::nullopt;
  return account > removed ? account - 1 : account;
}

}  // namespace

std::optional<std::vector<std::pair<long, std::string>>> QueuedOutboxCopies(const std::vector<long>& outboxes,
                                                                          long* unreadable) {
  std::vector<std::pair<long, std::string>> copies;
  for (long box : outboxes) {
    const auto index = OrvaneMsgIO::ReadAllEmailInfo(box);
    if (!index.Opened && platform::files::FileExists(MailboxFilePath(box, 1))) {
      if (unreadable) *unreadable = box;
      return std::nullopt;
    }
    for (const OrvaneMsgIO::IndexRecord& info : index.Records)
      if (info.Readable && info.Status == "Q") copies.emplace_back(box, info.StoreId);
  }
  return copies;
}

namespace {

// `from` with the account number after its first "> " made `now` ("" for none); as it was when
// it names another number, or none.
std::string WithAccountNumber(const std::string& from, long account, std::optional<long> now) {
  const std::size_t gt = from.find("> ");
  if (gt == std::string::npos || WholeNumberInRange(from.substr(gt + 2), 0, 32767) != account) return from;
  return now ? from.substr(0, gt + 2) + std::to_string(*now) : from.substr(0, gt + 1);
}

}  // namespace

CopyRenumbering RenumberOutboxCopies(long removed, const std::vector<std::pair<long, std::string>>& copies) {
  CopyRenumbering result;
  std::unordered_map<long, std::unordered_set<std::string>> wanted;  // by mailbox
  std::vector<long> boxes;
  for (const auto& [box, id] : copies) {
    auto [it, fresh] = wanted.try_emplace(box);
    if (fresh) boxes.push_back(box);
    it->second.insert(id);
  }
  for (long box : boxes) {
    // A copy renumbered already has another StoreId, so doing this again changes nothing.
    auto queued = [&](const OrvaneMsgIO::IndexRecord& info) {
      return info.Readable && info.Status == "Q" && wanted[box].count(info.StoreId) > 0;
    };
    auto index = OrvaneMsgIO::ReadAllEmailInfo(box);
    std::vector<std::string> todo;
    for (const OrvaneMsgIO::IndexRecord& info : index.Records)
      if (queued(info)) todo.push_back(info.StoreId);
    if (!index.Opened) {
      // The index cannot be read (the folder is gone): none of its copies is done.
      result.notRenumbered += int(wanted[box].size());
      continue;
    }
    if (todo.empty()) continue;
    // The lock is asked once for the mailbox: a password not given leaves all its copies.
    auto bytes = platform::files::ReadWholeFile(MailboxFilePath(box, 2));
    if (!bytes || !CheckMailboxLock(box, *bytes)) {
      if (bytes) result.lockRefused = true;
      result.notRenumbered += int(todo.size());
      continue;
    }
    bytes.reset();
    // Read again after the question, which let other events run; each copy is then named by its
    // StoreId, and a copy that moved meanwhile is looked for again.
    index = OrvaneMsgIO::ReadAllEmailInfo(box);
    bool boxLocked = false;
    for (const std::string& id : todo) {
      bool done = false;
      for (int attempt = 0; attempt < 3 && !done; ++attempt) {
        if (attempt > 0) index = OrvaneMsgIO::ReadAllEmailInfo(box);
        long i = -1;
        for (std::size_t r = 0; r < index.Records.size() && i < 0; ++r)
          if (index.Records[r].StoreId == id && queued(index.Records[r])) i = long(r);
        // Sent or deleted meanwhile: nothing of it is left to renumber.
        if (i < 0) {
          done = true;
          break;
        }
        const OrvaneMsgIO::IndexRecord info = index.Records[std::size_t(i)];
        MessageRecord msg;
        // A copy whose text cannot be read from a file that reads cannot be sent either.
        if (!LoadMessage(box, i, msg, false, false)) {
          done = true;
          break;
        }
        auto where = AccountInFromLine(msg.HeaderBlock);
        auto account = where ? WholeNumberInRange(msg.HeaderBlock.substr(where->first, where->second - where->first), 0, 32767)
                             : std::nullopt;
        std::optional<long> now = account ? MovedAccount(removed, long(*account)) : std::nullopt;
        if (!account || (now && *now == *account)) {
          done = true;
          break;
        }
        msg.HeaderBlock.replace(where->first, where->second - where->first, now ? std::to_string(*now) : std::string());
        // The index keeps its own fields, the account's number in the sender too.
        msg.From = WithAccountNumber(info.From, long(*account), now);
        msg.Subject = info.Subject;
        msg.Priority = std::uint8_t(info.Priority);
        // Replaced in one write that keeps the "Q": the copy is never unqueued on the way. Only
        // the copy read is replaced; one that moved meanwhile is read again.
        std::string newId;
        OrvaneMsgIO::ReplaceTarget copy;
        copy.Number = i;
        copy.StoreId = id;
        OrvaneMsgIO::ForgetLockProblem();
        const OrvaneMsgIO::StoreResult stored = OrvaneMsgIO::ReplaceMessage(box, copy, msg, "Q", &newId);
        if (stored == OrvaneMsgIO::StoreResult::TargetGone) continue;
        if (stored == OrvaneMsgIO::StoreResult::Stored) result.newIds[id] = newId;
        else ++result.notRenumbered;
        done = true;
        // An Outbox that cannot be locked: the rest of its copies would each wait in vain.
        if (stored != OrvaneMsgIO::StoreResult::Stored) {
          if (std::string why = OrvaneMsgIO::TakeLockProblem(); !why.empty()) {
            result.lockProblem = std::move(why);
            result.notRenumbered += int(todo.end() - std::find(todo.begin(), todo.end(), id)) - 1;
            boxLocked = true;
          }
        }
      }
      if (!done) ++result.notRenumbered;
      if (boxLocked) break;
    }
  }
  return result;
}

void FollowRenumberedCopies(const std::unordered_map<std::string, std::string>& newCopyIds) {
  auto follow = [&](std::string& id) {
    auto it = newCopyIds.find(id);
    if (it != newCopyIds.end()) id = it->second;
  };
  follow(g_inFlight.storeId);
  for (CopyOfRecord& c : g_copies) follow(c.storeId);
}

void RenumberQueuedRecords(long removed, const std::unordered_map<std::string, std::string>& newCopyIds) {
  auto follow = [&](std::string& id) {
    auto it = newCopyIds.find(id);
    if (it != newCopyIds.end()) id = it->second;
  };
  follow(g_inFlight.storeId);
  std::string kept;
  std::deque<CopyOfRecord> keptCopies;
  while (auto taken = ReadFirstRecord()) {
    CopyOfRecord copy = TakeCopyOf(taken->second);
    follow(copy.storeId);
    std::string record = std::move(taken->second);
    if (auto account = WholeNumberInRange(taken->first.AccountText, 0, 32767)) {
      std::optional<long> now = MovedAccount(removed, long(*account));
      if (!now) continue;  // its account is gone; its copy waits in the Outbox
      if (*now != *account) {
        const std::size_t c1 = record.find("\r\n");
        const std::size_t c2 = record.find("\r\n", c1 + 2);
        record.replace(c1 + 2, c2 - c1 - 2, std::to_string(*now));
      }
    }
    kept += record;
    if (!copy.storeId.empty()) keptCopies.push_back({HashOf(record), record.size(), copy.storeId, copy.sentStatus});
  }
  SendQueue = kept;
  g_copies = keptCopies;
  if (g_pendingStart) {
    g_pendingStart = MovedAccount(removed, *g_pendingStart);
    if (!g_pendingStart && !SendQueue.empty()) g_pendingStart = FirstQueuedAccount();
  }
}

void KeepUnsentMessages() {
  frmMain* f = MainWindow();
  // The exchange ends here: nothing it does later may count a message twice.
  if (f && f->Transfer.ExchangeRunning() && Protocol::IsSmtpState(ProtocolState)) EndTransfer();
  if (g_inFlight.active) MessageBackInQueue();
  g_pendingStart.reset();
  std::string kept;
  std::deque<CopyOfRecord> keptCopies;
  int lost = 0;
  // An Outbox that cannot be locked is not tried again for each message: each try would wait.
  std::string lockProblem;
  while (auto taken = ReadFirstRecord()) {
    CopyOfRecord copy = TakeCopyOf(taken->second);
    OrvaneMsgIO::ForgetLockProblem();
    if (!lockProblem.empty() || !BackInOutbox(taken->first, copy.storeId)) {
      if (lockProblem.empty()) lockProblem = OrvaneMsgIO::TakeLockProblem();
      ++lost;
      kept += taken->second;
      if (!copy.storeId.empty())
        keptCopies.push_back({HashOf(taken->second), taken->second.size(), copy.storeId, copy.sentStatus});
    }
  }
  SendQueue = kept;
  g_copies = keptCopies;
  if (lost > 0)
    platform::dialogs::MsgBox(std::to_string(lost) + " unsent message(s) could not be kept in the Outbox" +
                                  (lockProblem.empty() ? std::string() : " (" + lockProblem + ")") +
                                  " and will be lost.",
                              platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
}

void ResetSendQueueState() {
  SendQueue.clear();
  SendBodyLength = 0;
  g_copies.clear();
  g_inFlight = InFlight{};
  g_pendingStart.reset();
}
