#include "transfer/SendQueue.h"

#include "mainwindow/StandInCalls.h"

std::string SendQueue;
std::uint8_t SendResult = 0;

std::string SendQueueRecord(const std::string& recipients, long account, const std::string& subject,
                            const std::string& headerLines, const std::string& body) {
  return std::string(1, '\x05') + recipients + "\r\n" + std::to_string(account) + "\r\nSubject: " + subject +
         "\r\n" + headerLines + "\r\n\r\n" + body + std::string(1, '\x06');
}

void AppendToSendQueue(const std::string& record, const std::string& outboxStoreId) { SendQueue += record; }

// The SMTP exchange is not built yet: the start is only noted.
void StartSmtpExchange(long account) { RecordStandInCall("StartSmtpExchange"); }
