#pragma once
// The message as the program handles it in memory: a plain value, copied whole.
#include <cstdint>
#include <string>

#include "core/DateTime.h"

struct MessageRecord {
  std::string To;
  std::string From;
  std::string ReplyTo;       // "OUTBOX199..." marks an Outbox copy
  std::string Subject;
  std::string Body;          // "HM": a web-mail message whose text is not downloaded yet
  std::string DateText;      // the Date header as written
  DateTime DateSent;         // zero when there is no readable date
  DateTime DateReceived;
  std::string Uidl;
  std::string MessageId;
  std::string ServerNumber;
  std::string HeaderBlock;   // the normalised header block
  std::string ContentType;   // the whole Content-Type value, parameters included
  std::uint8_t Priority = 0; // 0 none, 1 low, 2 normal, 3 high
};
