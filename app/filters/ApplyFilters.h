#pragma once
// The filter engine's entry: every message that the POP3 retrieval or a check plug-in delivers
// passes through it before it is stored.
#include <cstdint>
#include <functional>
#include <string>

#include "core/MessageRecord.h"

// Runs the filters on a message arriving in `mailbox` (both may be read and changed). -1 when
// a filter's "delete" or an action plug-in dropped the message (the caller must not store it),
// 0 otherwise.
std::int16_t ApplyFilters(MessageRecord& msg, std::int32_t& mailbox);

// Tests filter `filter` against the message: 1 it matches, 99 it does not apply to the mailbox
// or its conditions are not met, 0 it applies but has no condition at all.
std::uint8_t FilterMatches(MessageRecord& msg, std::int16_t& filter, std::int32_t& mailbox);

namespace filters {

// True once after an ApplyFilters run in which a filter's copy could not be stored: the caller
// counts the message as not stored (its original must be kept), whatever it stores itself.
bool TakeFilterStoreFailure();

// The engine keeps the filter file parsed between messages and reads it again only when it
// changed; this forgets it (tests, and a fresh program state).
void ForgetFilterFileCache();
// Where the reply action's text goes instead of a compose window, when set (the fuzz target:
// a compose window takes most of a second to make). Empty: the compose window.
struct ReplyText {
  std::string To, Subject, Text;
  std::int32_t Account = 0;
};
using ReplyOpener = std::function<void(const ReplyText&)>;
void SetReplyOpener(ReplyOpener opener);

// How often the filter file was parsed since the last ForgetFilterFileCache (for tests).
int FilterFileParseCount();

}  // namespace filters
