#pragma once
// The send queue: every sender (the compose window, Send Queued, the viewer's forward) appends
// one record per message, and the SMTP exchange takes them off one per transaction.
//
// A message is never lost and never goes out twice. While its record waits in SendQueue, or is
// being sent, the record is the message; the server's "250" to its end of data makes it sent.
// A message the server refused goes back to the Outbox as "Q" (its Outbox copy is marked again,
// or, for a forward, which has none, one is stored), so Send Queued offers it again; a message
// cut off by a dropped connection, a stalled server or Cancel goes back to the front of the
// queue and leaves with the next exchange. When the program quits, every record still queued
// goes to the Outbox as "Q": nothing rests on the queue in memory alone.
//
// A record is tied to its Outbox copy outside the record: AppendToSendQueue keeps the copy's
// StoreId beside the record (matched by the record's bytes when the record is taken), so the
// record itself keeps its format.
#include <cstdint>
#include <optional>
#include <string>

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

// Appends one record. `outboxStoreId` is the StoreId of the message's Outbox copy ("" when it
// has none), so that a message the server never accepted can be found there again.
void AppendToSendQueue(const std::string& record, const std::string& outboxStoreId = "");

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
// The server accepted the end of its data: it is sent.
void MessageAccepted();
// The server refused it: back in the Outbox as "Q". False when that could not be done (no
// Outbox, a store that failed): it is then first in the queue again.
bool MessageSetAside();
// Not sent, through no fault of its own: first in the queue again.
void MessageBackInQueue();
// The account the first queued record names; nothing when the queue holds no record.
std::optional<long> FirstQueuedAccount();
// True when the Outbox copy with this StoreId is queued or being sent.
bool IsQueued(const std::string& storeId);

// Quit: the message in flight and every queued record go to the Outbox as "Q".
void KeepUnsentMessages();

// Empties the queue and forgets what goes with it (the copies, the message in flight, a start
// that waits).
void ResetSendQueueState();
