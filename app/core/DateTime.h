#pragma once
// The date-time type of message records and index entries.
// Provisional until the platform clock lands: seconds since 1970-01-01 as local civil time,
// 0 meaning "no date".
#include <cstdint>

struct DateTime {
  std::int64_t seconds = 0;
  bool IsZero() const { return seconds == 0; }
  friend bool operator==(const DateTime&, const DateTime&) = default;
};
DateTime MakeDateTime(int year, int month, int day, int hour, int minute, int second);
