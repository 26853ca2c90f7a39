// POP3 retrieval: log in, ask for the message count, walk the server's messages comparing each
// one's unique id with those already stored, retrieve the new ones, hand each to
// StoreDownloadedMessage (the filters, then the store), and at the end delete on the server
// and sign off.
//
// What keeps mail from being lost:
// - replies arrive in pieces: each reply line, and the whole RETR reply, is gathered before it
//   is judged (Pop3ReplyReader), and each is bounded: a server that never ends one ends the
//   check without QUIT, so the server deletes nothing;
// - DELE goes out only for messages that are in the mailbox (stored now, or known by their
//   unique id) or that a filter dropped on purpose, and only after the store's files are on
//   the disk; a message that could not be stored stops the delete run for the whole check.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "core/HeaderParser.h"
#include "core/Mailbox.h"
#include "core/Numbers.h"
#include "core/OrvaneMsgIO.h"
#include "core/StoreLockWait.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/StringTable.h"
#include "core/TextRoutines.h"
#include "filters/ApplyFilters.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"
#include "transfer/Pop3Reply.h"
#include "transfer/TransferEngine.h"

namespace dialogs = platform::dialogs;

namespace {

bool Begins(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The decimal number at `pos` (at most nine digits, so it fits); -1 when there is none.
std::int64_t NumberAt(std::string_view text, std::size_t& pos) {
  std::size_t start = pos;
  while (pos < text.size() && IsDigit(text[pos]) && pos - start < 9) ++pos;
  if (pos == start) return -1;
  return std::stoll(std::string(text.substr(start, pos - start)));
}

// A command argument from a field: a line end in it would end the command early and send the
// rest as a command of its own.
std::string OneLine(const std::string& text) { return text.substr(0, text.find_first_of("\r\n")); }

}  // namespace

std::int32_t TransferEngine::CheckedMailbox() const {
  return CheckAccount != -1 ? CheckAccount : f_.List1.ListIndex();
}

void TransferEngine::LoadKnownUidls() {
  knownUidls_.clear();
  OrvaneMsgIO::TakeSyncFailure();  // what an earlier flush found is no news of this check
  // A run of stores that a crash cut short is put right first: a record whose text never
  // reached the disk must not pass for a message already stored. Should that fail, nothing is
  // deleted on the server in this check.
  OrvaneMsgIO::ForgetLockProblem();
  if (!OrvaneMsgIO::RecoverInterruptedStores(CheckedMailbox())) {
    storeFailed_ = true;
    lockProblem_ = OrvaneMsgIO::TakeLockProblem();
  }
  // Read once for the whole check, in one pass (the store keeps the same set between stores).
  knownUidls_ = OrvaneMsgIO::StoredUidls(CheckedMailbox());
}

// ---- the data of the POP3 states ----------------------------------------------------------

void TransferEngine::Pop3DataArrival(const std::string& piece, unsigned long long connection) {
  using Event = Pop3ReplyReader::Event;
  pop3_.Feed(piece);
  while (StillOurs(connection) && ExchangeRunning() && WebMailActive != -1 && Protocol::IsPop3State(ProtocolState)) {
    switch (pop3_.Next()) {
      case Event::NeedMore:
        if (ProtocolState == Protocol::Pop3Retr && RetrPhase != 0) Pop3TextProgress(pop3_.TextBytesSoFar());
        return;
      case Event::Line:
        if (ProtocolState == Protocol::Pop3Retr) {
          if (!Pop3MessageStep(connection)) return;
        } else {
          // A copy: a box the step opens lets another exchange start and reset the reader.
          const std::string line = pop3_.Line();
          Pop3Reply(line, connection);
        }
        continue;
      case Event::Text:
        if (!Pop3MessageStep(connection)) return;
        continue;
      case Event::Failed:
        Pop3ReplyOverLimit();
        return;
    }
  }
}

// A reply past its limit: the check ends without QUIT, so the server deletes nothing, and
// nothing of the message that went on and on is stored.
void TransferEngine::Pop3ReplyOverLimit() {
  std::string status;
  if (pop3_.FailureKind() == Pop3ReplyReader::Failure::TextTooLarge)
    status = "Message " + std::to_string(MsgIndex + 1) + " of " + std::to_string(ServerMsgTotal) +
             " went on past " + std::to_string(pop3_.TextLimit()) +
             " bytes without its end; the check was ended and nothing was deleted on the server";
  else
    status = "The mail server sent a reply line longer than " + std::to_string(Pop3ReplyReader::kMaxLine) +
             " bytes; the check was ended and nothing was deleted on the server";
  RetrPhase = 0;
  EndWithStatus(status);
}

void TransferEngine::Pop3TextProgress(std::uint64_t received) {
  if (ExpectedSize <= 0) return;
  double ratio = double(received) / double(ExpectedSize);
  SetProgress(ratio >= 1 ? 100 : std::uint8_t(std::lround(ratio * 100)));
}

void TransferEngine::Pop3Reply(const std::string& reply, unsigned long long connection) {
  const std::string& shown = reply;
  const std::uint8_t state = ProtocolState;
  if (state >= 1 && state <= 29 && state != Protocol::Pop3Retr && !Pop3ReplyTest(reply, shown, connection)) return;
  // The status shows what the server said, except while the messages are walked.
  if (state != Protocol::Pop3Retr && state != Protocol::Pop3Uidl) SetStatus(shown);
  switch (state) {
    case Protocol::Pop3Greeting:
      Send("USER " + OneLine(CheckUser));
      SetProgress(40);
      ProtocolState = Protocol::Pop3User;
      break;
    case Protocol::Pop3User:
      Send("PASS " + OneLine(CheckPassword));
      SetProgress(60);
      ProtocolState = Protocol::Pop3Pass;
      break;
    case Protocol::Pop3Pass:
      Send("STAT");
      SetProgress(80);
      ProtocolState = Protocol::Pop3Stat;
      break;
    case Protocol::Pop3Stat:
      Pop3CountStep(shown);
      break;
    case Protocol::Pop3Uidl:
      Pop3DuplicateTest(shown);
      break;
    case Protocol::Pop3Dele:
      Pop3DeleteRun();
      break;
    case Protocol::Pop3Quit:
      Pop3EndOfCheck();
      break;
    default:
      break;
  }
}

// The reply test of states 1, 2, 3, 4 and 24: true when the state's step follows.
bool TransferEngine::Pop3ReplyTest(const std::string& reply, const std::string& shown, unsigned long long connection) {
  if (Begins(reply, "+OK")) return true;
  const std::uint8_t state = ProtocolState;
  if (Begins(reply, "-ER") && state == Protocol::Pop3Uidl) {
    // The server keeps no unique ids: the message is retrieved without one.
    CurrentUidl.clear();
    ServerMsgNumber = MsgIndex + 1;
    NewMailFlag = -1;
    f_.Winsock1.SendData(NextRetrCommand);
    ProtocolState = Protocol::Pop3Retr;
    RetrPhase = 0;
    return false;
  }
  const std::string text = LoadInterfaceText(111) + " " + std::to_string(state) + " " + shown;
  SetStatus(text);
  Ask(text, dialogs::vbOKOnly);
  if (!StillOurs(connection)) return false;
  f_.Winsock1.Close();
  f_.cmdCheckMail.SetCaption(LoadInterfaceText(10));
  EndWithStatus(text);
  return false;
}

// State 4, the reply to STAT: "+OK 7 4711" says 7 messages.
void TransferEngine::Pop3CountStep(const std::string& shown) {
  std::size_t pos = 4;
  std::int64_t count = shown.size() > 4 ? NumberAt(shown, pos) : -1;
  if (count < 0 || (pos < shown.size() && IsDigit(shown[pos]))) {
    // No count, or one too large to walk.
    EndWithStatus(LoadInterfaceText(111) + " " + std::to_string(Protocol::Pop3Stat) + " " + shown);
    return;
  }
  ServerMsgTotal = ServerMsgCount = std::int32_t(count);
  SetProgress(100);
  if (count == 0) {
    SetStatus(LoadInterfaceText(113));
    ProtocolState = Protocol::Pop3Quit;
    Send("QUIT");
    return;
  }
  // The stored unique ids, once for the whole check.
  LoadKnownUidls();
  safeToDelete_.clear();
  MsgIndex = 0;
  NextRetrCommand = "RETR 1\r\n";
  Send("UIDL 1");
  ProtocolState = Protocol::Pop3Uidl;
  SetStatus(std::to_string(ServerMsgTotal) + " message(s) on server...");
}

// State 24, the reply to UIDL n: "+OK n unique-id".
void TransferEngine::Pop3DuplicateTest(const std::string& shown) {
  std::size_t pos = 3;
  while (pos < shown.size() && shown[pos] == ' ') ++pos;
  std::int64_t number = NumberAt(shown, pos);
  ServerMsgNumber = number >= 0 ? std::int32_t(number) : MsgIndex + 1;
  CurrentUidl = number >= 0 ? TrimBlanks(std::string_view(shown).substr(pos)) : std::string();
  // An empty unique id matches nothing: such a message is always retrieved.
  NewMailFlag = CurrentUidl.empty() || !knownUidls_.count(CurrentUidl) ? -1 : 0;
  if (!lockProblem_.empty()) {
    // The mailbox could not be locked: nothing more is fetched, stored or deleted.
    Send("QUIT");
    SetProgress(100);
    SetStatus("The mailbox could not be locked: nothing was deleted on the server");
    ProtocolState = Protocol::Pop3Quit;
    return;
  }
  if (NewMailFlag == -1) {
    f_.Winsock1.SendData(NextRetrCommand);
    ProtocolState = Protocol::Pop3Retr;
    RetrPhase = 0;
    return;
  }
  // Already stored: it may go in the delete run.
  safeToDelete_.push_back(MsgIndex + 1);
  if (MsgIndex + 1 >= ServerMsgCount) {
    // The last one was known: nothing is deleted on the server.
    Send("QUIT");
    SetProgress(100);
    SetStatus(LoadInterfaceText(110));
    ProtocolState = Protocol::Pop3Quit;
    return;
  }
  ++MsgIndex;
  Send("UIDL " + std::to_string(MsgIndex + 1));
  NextRetrCommand = "RETR " + std::to_string(MsgIndex + 1) + "\r\n";
}

// State 13, the reply to RETR: the status line, then the text up to a line holding "." alone.
// True when the step is done and more received data may follow.
bool TransferEngine::Pop3MessageStep(unsigned long long connection) {
  if (RetrPhase == 0) {
    // The status line never belongs to the message text.
    const std::string status = pop3_.Line();
    RetrPhase = 1;
    SetStatus(LoadInterfaceText(107) + std::to_string(MsgIndex + 1) + " of " + std::to_string(ServerMsgTotal));
    if (!Begins(status, "+OK")) {
      Pop3RetrRefused(status);
      return true;
    }
    // "+OK 4711 octets"; "+OK" alone and "+OK 0 octets" are fine too.
    ExpectedSize = 0;
    std::size_t pos = 3;
    while (pos < status.size() && status[pos] == ' ') ++pos;
    std::int64_t size = NumberAt(status, pos);
    if (size > 5) ExpectedSize = std::int32_t(size - 5);
    pop3_.ExpectText(size > 0 ? std::uint64_t(size) : 0);
    if (ExpectedSize > 0) {
      std::string maxSize = GetRegSetting("MaxSize");
      std::string limitText = maxSize.empty() || maxSize == "False" ? std::string("50000") : maxSize;
      std::int64_t limit = ParseWholeNumber(limitText).value_or(50000);
      if (ExpectedSize > limit) {
        // While the question is open nothing more of this connection is read: the socket holds
        // its events until this handler returns.
        int answer = Ask(LoadInterfaceText(108) + limitText + LoadInterfaceText(109), dialogs::vbOKCancel);
        if (!StillOurs(connection)) return false;
        if (answer != dialogs::vbOK) {
          // Ends without QUIT, so the server deletes nothing.
          EndWithStatus("Cancelled");
          return false;
        }
      }
    }
    SetProgress(0);
    return true;
  }
  std::string text = pop3_.TakeText();
  Pop3TextProgress(text.size());
  RetrPhase = 0;

  // The next message's unique id is asked for before this one is stored: the server looks it
  // up while we store. The commands and their order stay as they are.
  const bool more = MsgIndex + 1 < ServerMsgCount;
  if (more) Send("UIDL " + std::to_string(MsgIndex + 2));
  // Always a new record: filters and plug-ins run, and other programs may add, before it is stored.
  std::int32_t number = std::int32_t(OrvaneMsgIO::kNewMessage);
  holding_ = true;
  DownloadOutcome outcome = StoreDownloadedMessage(number, text);
  holding_ = false;
  NoteActivity();
  if (!StillOurs(connection)) return false;
  switch (outcome) {
    case DownloadOutcome::Stored:
      ++storedCount_;
      [[fallthrough]];
    case DownloadOutcome::AlreadyStored:
      if (!CurrentUidl.empty()) knownUidls_.insert(CurrentUidl);
      [[fallthrough]];
    case DownloadOutcome::Dropped:
      safeToDelete_.push_back(MsgIndex + 1);
      break;
    case DownloadOutcome::Failed:
      storeFailed_ = true;
      SetStatus("Message " + std::to_string(MsgIndex + 1) + " could not be stored");
      break;
  }
  if (more) {
    // As Pop3NextMessage, with the UIDL sent already.
    ++MsgIndex;
    NextRetrCommand = "RETR " + std::to_string(MsgIndex + 1) + "\r\n";
    ProtocolState = Protocol::Pop3Uidl;
    return true;
  }
  Pop3NextMessage(outcome != DownloadOutcome::Failed);
  return true;
}

void TransferEngine::Pop3RetrRefused(const std::string& shown) {
  // Nothing of it is stored, so it stays on the server.
  ++refusedCount_;
  lastRefusal_ = shown;
  SetStatus(LoadInterfaceText(111) + " " + std::to_string(Protocol::Pop3Retr) + " " + shown);
  RetrPhase = 0;
  Pop3NextMessage(false);
}

// After message MsgIndex + 1: the next one's UIDL, or at the end the delete decision.
// `handled`: that message is in the mailbox now or was dropped by a filter.
void TransferEngine::Pop3NextMessage(bool handled) {
  if (MsgIndex + 1 < ServerMsgCount) {
    RetrPhase = 0;
    ++MsgIndex;
    NextRetrCommand = "RETR " + std::to_string(MsgIndex + 1) + "\r\n";
    Send("UIDL " + std::to_string(MsgIndex + 1));
    ProtocolState = Protocol::Pop3Uidl;
    return;
  }
  std::string opt = GetRegSetting("Opt");
  const bool leaveOnServer = opt.size() >= 8 && opt[7] >= '1' && opt[7] <= '9';
  // Nothing is deleted before what was stored is on the disk.
  const bool deleteRun = !leaveOnServer && handled && !storeFailed_ && !safeToDelete_.empty();
  if (deleteRun && !OrvaneMsgIO::FlushStoredMessages()) storeFailed_ = true;
  // A sync that failed at any moment of this check (a message marked read meanwhile flushes
  // too) took messages that count as stored here out of the mailbox again.
  if (OrvaneMsgIO::SyncFailurePending()) storeFailed_ = true;
  if (!deleteRun || storeFailed_) {
    SetStatus(storeFailed_ ? std::string("A message could not be stored: nothing was deleted on the server")
                           : LoadInterfaceText(110));
    SetProgress(100);
    ProtocolState = Protocol::Pop3Quit;
    Send("QUIT");
    return;
  }
  MsgIndex = safeToDelete_.front();
  Send("DELE " + std::to_string(MsgIndex));
  ProtocolState = Protocol::Pop3Dele;
}

// State 112: each reply, whatever it says, moves the run on to the next message that may go.
void TransferEngine::Pop3DeleteRun() {
  auto next = std::upper_bound(safeToDelete_.begin(), safeToDelete_.end(), MsgIndex);
  if (next == safeToDelete_.end()) {
    SetStatus(LoadInterfaceText(110));
    SetProgress(100);
    ProtocolState = Protocol::Pop3Quit;
    Send("QUIT");
    return;
  }
  MsgIndex = *next;
  Send("DELE " + std::to_string(MsgIndex));
}

// State 0, the reply to QUIT.
void TransferEngine::Pop3EndOfCheck() {
  SetStatus(LoadInterfaceText(103));
  // The signals count the messages this check stored.
  if (GetRegSetting("SayMsgs") == "1") AnnounceNewMail(std::int16_t(std::min<std::int32_t>(storedCount_, 32767)));
  if (storedCount_ > 0) PlaySoundFile(AccountSoundFile);
  NewMailFlag = 0;
  f_.IdleMinutes = 0;
  EndTransfer();
  std::string problems;
  if (OrvaneMsgIO::TakeSyncFailure())
    problems += "The messages of this check could not be written to the disk (it reported an error), so they "
                "were not kept. Nothing was deleted on the server; the next check fetches them again.";
  else if (!lockProblem_.empty())
    problems += "Some messages could not be stored in the mailbox (" + lockProblem_ +
                "). Nothing was deleted on the server; the next check fetches them again.";
  else if (storeFailed_)
    problems += "Some messages could not be stored in the mailbox (the disk may be full, or the mail folder "
                "cannot be written). Nothing was deleted on the server; the next check fetches them again.";
  if (refusedCount_ > 0) {
    if (!problems.empty()) problems += "\r\n\r\n";
    problems += "The server did not send " + std::to_string(refusedCount_) + " message(s) (it said \"" +
                lastRefusal_ + "\"). They were left on the server.";
  }
  if (!problems.empty()) dialogs::MsgBox(problems, dialogs::vbOKOnly | dialogs::vbExclamation);
}

// ---- StoreDownloadedMessage ----------------------------------------------------------------

DownloadOutcome TransferEngine::StoreDownloadedMessage(std::int32_t& number, std::string& text) {
  try {
    std::string header, body;
    // How the text is stored: as it came, unless its header ends in a bare LF LF, which the
    // mailbox's readers would not find: that one empty line is written CR LF CR LF.
    bool asItCame = true;
    std::size_t bodyFrom = text.size();
    std::size_t sep = text.find("\r\n\r\n");
    if (sep != std::string::npos) {
      header = text.substr(0, sep);
      bodyFrom = sep + 4;
    } else if ((sep = text.find("\n\n")) != std::string::npos) {
      header = text.substr(0, sep);
      bodyFrom = sep + 2;
      asItCame = false;
    } else {
      // All header, its last line end not part of it.
      header = text;
      if (header.size() >= 2 && header.compare(header.size() - 2, 2, "\r\n") == 0) header.resize(header.size() - 2);
    }
    body = text.substr(bodyFrom);
    const std::string asReceived = header;
    MessageRecord msg = ParseHeaderBlock(header);
    // The record keeps the header as the server sent it (folded lines included), so a copy made
    // from it (a filter's) keeps the message whole; the fields above are read from the parsed form.
    msg.HeaderBlock = asReceived;
    msg.Body = std::move(body);
    msg.Uidl = CurrentUidl;
    msg.ServerNumber = std::to_string(ServerMsgNumber);
    msg.DateReceived = platform::clock::Now();
    std::int32_t mailbox = CheckedMailbox();
    if (mailbox < 0) return DownloadOutcome::Failed;
    // A mailbox that could not be locked takes nothing more in this check: each try would wait.
    if (!lockProblem_.empty()) return DownloadOutcome::Failed;
    OrvaneMsgIO::ForgetLockProblem();
    // A store that fails for want of the lock says so, and ends the check's storing.
    struct NoteLockProblem {
      std::string& problem;
      ~NoteLockProblem() {
        if (problem.empty()) problem = OrvaneMsgIO::TakeLockProblem();
      }
    } noteLockProblem{lockProblem_};
    const bool dropped = ApplyFilters(msg, mailbox) == -1;
    // A filter's copy that could not be stored keeps the original on the server.
    const bool copyFailed = filters::TakeFilterStoreFailure();
    if (dropped) return copyFailed ? DownloadOutcome::Failed : DownloadOutcome::Dropped;
    // A filter that changed the text has its way.
    asItCame = asItCame && msg.HeaderBlock == asReceived && text.compare(bodyFrom, std::string::npos, msg.Body) == 0;
    const OrvaneMsgIO::StoreResult stored =
        asItCame ? OrvaneMsgIO::StoreMessageText(mailbox, number, msg, text, true)
                 : OrvaneMsgIO::StoreMessageWithResult(mailbox, number, msg, true);
    switch (stored) {
      case OrvaneMsgIO::StoreResult::Stored:
        return copyFailed ? DownloadOutcome::Failed : DownloadOutcome::Stored;
      case OrvaneMsgIO::StoreResult::AlreadyStored:
        return copyFailed ? DownloadOutcome::Failed : DownloadOutcome::AlreadyStored;
      case OrvaneMsgIO::StoreResult::Failed:
      case OrvaneMsgIO::StoreResult::TargetGone:
        return DownloadOutcome::Failed;
    }
  } catch (...) {
  }
  return DownloadOutcome::Failed;
}
