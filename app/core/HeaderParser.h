#pragma once
// Reading RFC 822 / RFC 5322 header blocks into message records.
#include <string>

#include "core/MessageRecord.h"

// Normalises the caller's header text in place (CR LF line ends, no outer empty lines, folded
// lines joined) and returns a record with the header fields filled.
MessageRecord ParseHeaderBlock(std::string& headerText);
// The value of the first header field of that name (continuation lines joined); "" when none.
std::string GetHeaderField(const std::string& headerText, const std::string& fieldName);
// One parameter (name=value) of a header value, enclosing quotes removed; "" when none.
std::string GetHeaderParam(const std::string& headerValue, const std::string& paramName);
// The value up to its first ";", trimmed.
std::string HeaderMainValue(const std::string& headerValue);

// A calendar date and time as written in a Date header (the zone is not applied).
struct HeaderDate {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
};
// The parts of an RFC 822 date, or false when the text is not one.
bool ParseHeaderDateParts(const std::string& dateText, HeaderDate& out);
// The date-time of an RFC 822 date; the zero date-time when it cannot be read.
DateTime ParseHeaderDate(const std::string& dateText);
