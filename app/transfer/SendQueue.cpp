#include "transfer/SendQueue.h"

#include "composer/MessageEntity.h"
#include "mainwindow/StandInCalls.h"

std::string SendQueue;
std::uint8_t SendResult = 0;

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

}  // namespace

std::string SendQueueRecord(const std::string& recipients, long account, const std::string& subject,
                            const std::string& headerLines, const std::string& body) {
  return std::string(1, '\x05') + OneLine(recipients, "") + "\r\n" + std::to_string(account) +
         "\r\nSubject: " + EncodeHeaderText(OneLine(subject, " ")) + "\r\n" + HeaderLines(headerLines) +
         "\r\n\r\n" + WithoutFrameMarks(body) + std::string(1, '\x06');
}

void AppendToSendQueue(const std::string& record, const std::string& outboxStoreId) { SendQueue += record; }

// The SMTP exchange is not built yet: the start is only noted.
void StartSmtpExchange(long account) { RecordStandInCall("StartSmtpExchange"); }
