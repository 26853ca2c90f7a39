#pragma once
// The send queue: every sender (the compose window, Send Queued, the viewer's forward) appends
// one record per message, and the SMTP exchange takes them off one per transaction.
//
// A message is never lost and never goes out twice. The Outbox is the queue on disk: a message
// that is to be sent has its Outbox copy marked "Q" before its record is queued, and the copy
// keeps the "Q" until the server's "250" to its end of data; only then does it get the status
// its sender chose (the compose window's "U", Send Queued's "R"). A kill or a crash at any
// moment therefore leaves every message that was not accepted "Q" in the Outbox, and Send
// Queued sends it. SendQueue mirrors the Outbox in memory: a message the server refused stays
// "Q" and leaves the queue; a message cut off by a dropped connection, a stalled server or
// Cancel goes back to the front of the queue and leaves with the next exchange; Quit puts a
// record that has no copy (there was no Outbox) into the Outbox.
//
// A record is tied to its Outbox copy outside the record: AppendToSendQueue keeps the copy's
// StoreId beside the record (matched by the record's bytes when the record is taken), so the
// record itself keeps its format.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

// SendQueueRecord records back to back, oldest first.
extern std::string SendQueue;
// Outcome of the last send: 0 none yet, 1 sent, 2 not sent.
extern std::uint8_t SendResult;
// Length of the message text when its sending began (progress).
extern std::int32_t SendBodyLength;

// One record: 5, the recipients (", " between them), CR LF, the account number, CR LF,
// "Subject: " and the subject, CR LF, the other header lines (CR LF between them), CR LF CR LF,
// the body, 6. Nothing of the message can break the frame: bytes 5 and 6 are dropped from
// every part, line ends from the recipients and the subject (a subject outside ASCII goes as
// encoded words), and lone CR or LF from the header lines.
std::string SendQueueRecord(const std::string& recipients, long account, const std::string& subject,
                            const std::string& headerLines, const std::string& body);

// Appends one record. `outboxStoreId` is the StoreId of the message's Outbox copy, marked "Q"
// ("" when it has none); the copy gets `sentStatus` once the server accepted the message.
void AppendToSendQueue(const std::string& record, const std::string& outboxStoreId = "",
                       const std::string& sentStatus = "R");
// Stores a copy of `record` in the first Outbox, marked "Q", as the compose window stores one:
// its StoreId, "" when there is no Outbox or the store failed.
std::string KeepInOutbox(const std::string& record);

// Starts sending the queue with `account`'s SMTP server. While an SMTP exchange runs that has
// not signed off yet, it takes the new records itself; while another exchange runs, the start
// waits until it has ended.
void StartSmtpExchange(long account);
// The start that waited for the socket, once no exchange runs any more.
void StartPendingSmtpExchange();

// The address a message from `account` is sent from ("R" + account, else "email"), and the
// name it is sent by ("N" + account, else "name"); "" when unset.
std::string SmtpSenderAddress(long account);
std::string SmtpSenderName(long account);

// ---- what the SMTP exchange and Quit do with the queue

// The first record of SendQueue as the exchange reads it.
struct TakenRecord {
  std::string Recipients;   // from the second character up to the first CR LF
  std::string AccountText;  // the line after it
  std::string SubjectLine;  // the "Subject: " line
  std::string Rest;         // the other header lines, the empty line and the body
};
// Takes the first record off SendQueue; it is in flight until one of the three calls below
// says what became of it. Nothing when the queue holds no record (a queue that holds no
// whole record is emptied).
std::optional<TakenRecord> TakeFirstRecord();
bool MessageInFlight();
// The server accepted the end of its data: it is sent, and its Outbox copy is no longer "Q".
void MessageAccepted();
// The server refused it: it leaves the queue and waits in the Outbox as "Q". False when that
// could not be done (no Outbox, a store that failed): it is then first in the queue again.
bool MessageSetAside();
// Not sent, through no fault of its own: first in the queue again.
void MessageBackInQueue();
// The account the first queued record names; nothing when the queue holds no record.
std::optional<long> FirstQueuedAccount();
// True when the Outbox copy with this StoreId is queued or being sent.
bool IsQueued(const std::string& storeId);

// When account `removed` is gone and every later account moved down by one, what is queued
// follows, so nothing goes out through another account. A message of the removed account
// leaves the queue; its copy stays "Q", naming no account, and Send Queued leaves it there.
//
// The StoreIds of the copies waiting "Q" in these mailboxes, with their mailbox; nothing when
// the index of one of them cannot be read (that mailbox in `unreadable`).
std::optional<std::vector<std::pair<long, std::string>>> QueuedOutboxCopies(const std::vector<long>& outboxes,
                                                                          long* unreadable = nullptr);
// Renumbers the account named by each of these copies (its files already renumbered). Each copy
// is replaced in one write that keeps its "Q" and gives it a new StoreId, so running this again
// after it was cut off changes only the copies not done yet.
struct CopyRenumbering {
  std::unordered_map<std::string, std::string> newIds;  // the new StoreId of each copy replaced, by its old one
  // Copies that still name their account by its old number: a store that failed (a full disk),
  // an Outbox that could not be read, or one whose password was not given (lockRefused).
  int notRenumbered = 0;
  bool lockRefused = false;
  std::string lockProblem;  // an Outbox that could not be locked, in words: its other copies were not tried
};
CopyRenumbering RenumberOutboxCopies(long removed, const std::vector<std::pair<long, std::string>>& copies);
// The copies of the records in memory, and of the message in flight, that were renumbered since.
void FollowRenumberedCopies(const std::unordered_map<std::string, std::string>& newCopyIds);
// The records in memory, the message in flight and a start that waits follow; `newCopyIds` are
// what RenumberOutboxCopies gave.
void RenumberQueuedRecords(long removed, const std::unordered_map<std::string, std::string>& newCopyIds);

// Quit: the message in flight and every queued record wait in the Outbox as "Q".
void KeepUnsentMessages();

// Empties the queue and forgets what goes with it (the copies, the message in flight, a start
// that waits).
void ResetSendQueueState();
