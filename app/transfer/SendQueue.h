#pragma once
// The send queue: every sender (the compose window, Send Queued, the viewer's forward) appends
// one record per message, and the SMTP exchange takes them off one per transaction.
#include <cstdint>
#include <string>

// SendQueueRecord records back to back, oldest first.
extern std::string SendQueue;
// Outcome of the last send: 0 none yet, 1 sent, 2 not sent.
extern std::uint8_t SendResult;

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

// Starts sending the queue with `account`'s SMTP server, as Send Queued does, unless the socket
// is in use: then the running exchange takes the new records.
void StartSmtpExchange(long account);
