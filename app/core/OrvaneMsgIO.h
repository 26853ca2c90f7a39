#pragma once
// The program's one way into its message store: each mailbox's index file ("ovtoc" n ".dat")
// and message file ("ovmbx" n ".dat") in UserDataDir, through the store library.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "core/MessageRecord.h"

namespace OrvaneMsgIO {

// The mailbox-lock password entered during this run ("" when none); never written to disk.
extern std::string MailboxPassword;

// UserDataDir + "ovtoc" (kind 1) or "ovmbx" (kind 2) + mailbox + ".dat"; "" for another kind.
std::string MailboxFilePath(long mailbox, int kind);

// A store always adds a new record: its number is the index's count, taken under the mailbox's
// lock, whatever number the caller passes (a count the caller read before may be out of date: a
// record another writer added meanwhile is never taken for one to replace). kNewMessage says so.
inline constexpr long kNewMessage = -1;
// Stores a message as a new record: 1 stored, 0 not stored (a duplicate unique id, or a failure).
// The record gets `status` in the same write ("Q" for an Outbox copy that waits to be sent), so
// it never has any other. With `storedId`, it gets the new record's StoreId when it was stored.
int StoreMessage(long mailbox, long number, const MessageRecord& msg, const std::string& status = "U",
                 std::string* storedId = nullptr);

// What StoreMessageWithResult did. A caller that deletes the original (a mail server's copy)
// must tell a message that is safely there from one that could not be stored.
enum class StoreResult {
  Stored,         // the text and its index record are written
  AlreadyStored,  // a message with the same unique id is in the mailbox; nothing changed
  Failed,         // nothing was stored; both files are as they were
  TargetGone,     // the record to replace is not there any more (or not at its number): nothing changed
};
// StoreMessage with its outcomes. With `deferSync` the new text is not forced to the disk at
// once (a mail check stores many messages); FlushStoredMessages does it for all of them.
StoreResult StoreMessageWithResult(long mailbox, long number, const MessageRecord& msg, bool deferSync = false,
                                   const std::string& status = "U", std::string* storedId = nullptr);
// The same with `text` stored as the message's text byte for byte (a downloaded message as the
// server sent it) instead of msg's HeaderBlock, an empty line and Body; the index record's
// fields come from msg.
StoreResult StoreMessageText(long mailbox, long number, const MessageRecord& msg, std::string_view text,
                             bool deferSync = false, const std::string& status = "U",
                             std::string* storedId = nullptr);

// The record a replacing store writes over, named by what the caller read: its StoreId, and the
// number it was read at (-1: wherever that record is now).
struct ReplaceTarget {
  long Number = -1;
  std::string StoreId;
};
// Replaces the target record with the message (a new text and StoreId; the record keeps its place
// and gets msg's fields, `status` and Received from msg.DateReceived) and cuts the old text out.
// The target is looked for under the mailbox's lock: when no record holds its StoreId (or the one
// at its number does not), nothing changes and the result is TargetGone. A unique id that another
// record holds is AlreadyStored, as for an add.
StoreResult ReplaceMessage(long mailbox, const ReplaceTarget& target, const MessageRecord& msg,
                           const std::string& status = "U", std::string* storedId = nullptr);
// Forces to the disk the files of every store made with deferSync since the last flush. True
// when all of them are on the disk (also when there was nothing to flush).
bool FlushStoredMessages();
// Puts right a run of deferred stores into the mailbox that a crash or power cut ended before
// it was flushed: the index and the mailbox file are cut back to the last message that reached
// the disk whole, so no record is left without its text. A check calls it before it compares
// the server's unique ids with the mailbox's. False when the files could not be put right.
bool RecoverInterruptedStores(long mailbox);
// The unique ids of the mailbox's records (blanks trimmed, none empty), read in one pass.
std::unordered_set<std::string> StoredUidls(long mailbox);
// Forgets what the store keeps between calls: the ids known of each index file and the files
// waiting for a flush (for a fresh start, such as the next test).
void ForgetStoreState();
// Finds where the texts of the mailbox's file lie while the program is idle, a piece at each
// turn of the event loop, so that the first open after the list is shown reads only its own
// message. A later call for another mailbox takes its place.
void FindTextPlacesWhileIdle(long mailbox);
// True while that search is under way.
bool FindingTextPlaces();
// Loads record `number` into msg; asks for the lock and decryption passwords when needed.
// With `decrypt` false an encrypted body is left as stored (for copying the stored text).
bool LoadMessage(long mailbox, long number, MessageRecord& msg, bool markRead, bool decrypt = true);
// Removes record `number` and its text (after the lock check).
void DeleteMessage(long mailbox, long number, bool refresh);

// What DeleteMessages did. Unless Deleted is above 0, nothing changed on the disk.
struct DeleteResult {
  long Deleted = 0;          // records taken out of the index, their texts out of the mailbox file
  bool OutOfDate = false;    // a message was not the one expected at its number: nothing deleted
  bool LockRefused = false;  // the mailbox's lock was not opened: nothing deleted
  bool NoRoom = false;       // no room on the disk for the files' new contents: nothing deleted
  bool Failed = false;       // the files could not be read or written: nothing deleted
  bool TextsLeft = false;    // deleted, but the texts stayed in the mailbox file unreferenced
  bool ChangedMeanwhile = false;  // a file changed during the delete (another program): nothing deleted
  std::string LockProblem;  // the mailbox could not be locked, in words (see TakeLockProblem): nothing deleted
  std::vector<long> DeletedNumbers;  // the numbers the deleted records had, lowest first
  long CountBefore = -1;             // the record count the index claimed before (as GetMessageCount)
};
// Removes several records and their texts in one go: the lock is checked once, and each file
// is rewritten once, streamed, whatever the number of messages. With `storeIds` (one for each
// number) every record must still hold its id, or nothing is deleted. Just before they are
// replaced both files must still be as they were read: one that another program changed meanwhile
// deletes nothing (ChangedMeanwhile). A kill at any moment leaves the old records or the new ones,
// every message that stays whole.
DeleteResult DeleteMessages(long mailbox, const std::vector<long>& numbers,
                            const std::vector<std::string>& storeIds = {});
// Removes the temporary files that rewrites of the mailboxes' files in UserDataDir left behind
// when they were killed (those no process holds locked: a rewrite under way, in this program or
// another user of the store, keeps its own). The start calls it once the data folder is held.
void RemoveStoreLeftovers();
// What the user is told after a delete of `count` messages that did not go as asked ("" when
// it did, or when the user gave up the lock).
std::string DeleteProblemText(const DeleteResult& result, long count);
// Number of records; 0 when the index file is missing or unreadable.
long GetMessageCount(long mailbox);
// Message number first, mailbox second. False when the record could not be read or the new
// status could not be written (the record then keeps its old one).
bool SetMessageStatus(long number, long mailbox, const std::string& status);
std::string GetMessageStatus(long number, long mailbox);
// A record's unique id as it is (From) and as it is to be (To), the record known by its StoreId.
struct UidlChange {
  std::string StoreId, From, To;
};
// Gives every record whose StoreId and unique id are those of a change the change's new id, in
// one replacement of the index file; every other byte stays as it was, and nothing is written
// when no record changes (so doing it again changes nothing). False when the index could not be
// read or written; it is then as it was.
bool ChangeMessageUidls(long mailbox, const std::vector<UidlChange>& changes);

// A new status for message Number; with CheckStoreId its record must still hold StoreId.
struct StatusChange {
  long Number = -1;
  std::string Status;
  bool CheckStoreId = false;
  std::string StoreId;
};
struct StatusResult {
  std::vector<bool> Done;  // one for each change: written (or already so)
  long Written = 0;
  bool OutOfDate = false;  // a record was not the one expected: nothing was changed
  std::string LockProblem;  // the mailbox could not be locked, in words: nothing was changed
};
// Sets the statuses of several messages of one mailbox with one read of the index and one sync
// (a letter for a letter is written in place); every other field stays byte for byte.
StatusResult SetMessagesStatus(long mailbox, const std::vector<StatusChange>& changes);
std::string GetMessageUidl(long number, long mailbox);

// True when the mailbox is unlocked or the right password is now in MailboxPassword; false
// when the user gave up.
bool CheckMailboxLock(long mailbox, const std::string& mailboxFileBytes);

// A new 16-character store identifier from the operating system's random source.
std::string NewStoreId();

// One index record read whole (no 255-byte cut), for callers that must keep every byte.
struct IndexRecord {
  std::string Subject, From, Date, Received, Status, StoreId, Uidl;
  std::int32_t Priority = 0;
  std::int32_t Length = 0;
  bool Readable = true;  // false: the store library cannot read this record (its fields are "")
};
// Every readable record of an index file, in order; stops at the first record that does not
// read (a damaged count never makes a reader loop past the file).
std::vector<IndexRecord> ReadIndexRecords(const std::string& indexPath);

// Every entry of a mailbox's index in one pass over the file, with the store library's own
// rules: Records[i] is what GetEmailInfo reads for message i (Readable false where it fails).
// Records stops where the file ends; every message number from Records.size() up to
// RecordCount fails to read as well.
struct MailboxIndex {
  bool Opened = false;            // the index file exists and was read
  std::uint32_t RecordCount = 0;  // the count the file claims (GetMessageCount)
  std::vector<IndexRecord> Records;
  std::size_t FileSize = 0;       // bytes of the index file
};
MailboxIndex ReadAllEmailInfo(long mailbox);
MailboxIndex ReadAllEmailInfoFile(const std::string& indexPath);

// The StoreId of record `number` ("" when it cannot be read): what a window that shows a
// message keeps to find it again after other messages moved.
std::string GetMessageStoreId(long number, long mailbox);

// Every message of a mailbox for a reader that goes through many of them (find in messages):
// the index is read once and the lock is checked once, where LoadMessage would do both for every
// message. The mailbox file is never held whole: each text is read from its own place, and the
// places are found by one pass over the file in pieces when it opens.
class MailboxScan {
 public:
  // False when the mailbox file is missing or unreadable, or the lock was not opened.
  bool Open(long mailbox);
  // True when Open failed because the user gave up the lock password.
  bool LockRefused() const { return lockRefused_; }
  // The records that can be read, in message order.
  long Count() const { return long(index_.Records.size()); }
  // Message `number` as LoadMessage loads it (the decryption password asked for when the body
  // is encrypted), without marking it read. False where LoadMessage fails.
  bool Load(long number, MessageRecord& msg) const;
  // The store id of message `number` as the scan read it ("" past the records).
  std::string StoreId(long number) const {
    return number >= 0 && number < Count() ? index_.Records[std::size_t(number)].StoreId : std::string();
  }

 private:
  long mailbox_ = -1;
  bool lockRefused_ = false;
  MailboxIndex index_;
  std::string boxPath_;
};

// What a load with mark-read does: a status of exactly "U" becomes "R", and the shown mailbox's
// row and counts follow. With `storeId` (what the caller read at `number`) only that record is
// marked, wherever it is now; another record at `number` stays as it is.
void MarkReadIfUnread(long mailbox, long number, const std::string& storeId = {});

// The dialogs of the mailbox lock (their windows live with the accessories).
void ShowPasswordDialog();

}  // namespace OrvaneMsgIO

using OrvaneMsgIO::CheckMailboxLock;
using OrvaneMsgIO::DeleteMessage;
using OrvaneMsgIO::GetMessageCount;
using OrvaneMsgIO::GetMessageStatus;
using OrvaneMsgIO::GetMessageUidl;
using OrvaneMsgIO::LoadMessage;
using OrvaneMsgIO::MailboxFilePath;
using OrvaneMsgIO::MailboxPassword;
using OrvaneMsgIO::SetMessageStatus;
using OrvaneMsgIO::StoreMessage;
