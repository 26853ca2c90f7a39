#pragma once
// The filter engine's entry: every message that the POP3 retrieval or a check plug-in delivers
// passes through it before it is stored.
#include <cstdint>

#include "core/MessageRecord.h"

// Runs the filters on a message arriving in `mailbox` (both may be read and changed). -1 when
// a filter moved or deleted the message (the caller must not store it), 0 otherwise.
std::int16_t ApplyFilters(MessageRecord& msg, std::int32_t& mailbox);
