#pragma once
// Dates, times and the tick count.
//
// DateTime is a local date and time without a zone, to the second, counted from the zero
// date-time 1899-12-30 00:00:00. The zero value stands for "no date". A value whose date is the
// zero day (1899-12-30) is a time of day alone.
//
// The general date format is fixed, so stored files never depend on the locale:
//   "YYYY-MM-DD HH:MM:SS"  a date with a time
//   "YYYY-MM-DD"           a date at midnight (no time part)
//   "HH:MM:SS"             a time on the zero day, also the zero value itself ("00:00:00")
// Parsing accepts those forms and the common US form "M/D/YYYY h:mm:ss AM" (date alone, time
// alone, seconds optional, AM/PM optional on a time), so index files written elsewhere open.
#include <chrono>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace platform::clock {

class DateTime {
 public:
  constexpr DateTime() = default;  // the zero value: no date

  // Checked: year 1 to 9999, a real day of that month, hour 0-23, minute and second 0-59.
  static std::optional<DateTime> FromParts(int year, int month, int day, int hour = 0, int minute = 0,
                                           int second = 0);
  // A time of day on the zero day.
  static std::optional<DateTime> FromTime(int hour, int minute, int second);
  static constexpr DateTime FromSeconds(std::int64_t secondsSinceZero) { return DateTime(secondsSinceZero); }
  // The local date and time of a moment; and back (nullopt when out of range).
  static DateTime FromSystemTime(std::chrono::system_clock::time_point t);
  std::optional<std::chrono::system_clock::time_point> ToSystemTime() const;

  constexpr std::int64_t Seconds() const { return seconds_; }
  constexpr bool IsZero() const { return seconds_ == 0; }

  int Year() const;
  int Month() const;
  int Day() const;
  int Hour() const;
  int Minute() const;
  int Second() const;
  int Weekday() const;  // 0 = Sunday
  bool HasTimePart() const;  // not midnight
  bool OnZeroDay() const;    // the date part is 1899-12-30

  constexpr DateTime AddSeconds(std::int64_t s) const { return DateTime(seconds_ + s); }
  constexpr DateTime AddDays(std::int64_t d) const { return DateTime(seconds_ + d * 86400); }
  DateTime DatePart() const;  // midnight of the same day

  constexpr auto operator<=>(const DateTime&) const = default;

 private:
  constexpr explicit DateTime(std::int64_t s) : seconds_(s) {}
  std::int64_t seconds_ = 0;
};

std::string FormatGeneralDate(DateTime value);
// nullopt when the text is none of the accepted forms or names no real date or time. Blanks
// around the text are ignored.
std::optional<DateTime> ParseGeneralDate(std::string_view text);

// The current local date and time (the test clock's when one is installed).
DateTime Now();

// The current moment (the test clock's, to the millisecond, when one is installed, its local
// date and time read in the system's zone).
std::chrono::system_clock::time_point SystemNow();

// Milliseconds since an arbitrary start (monotonic, the test clock's when installed), wrapping
// at 2^32 as the platform's tick count does. Differences of two counts taken with
// TicksBetween stay right across the wrap.
std::uint32_t TickCount();
constexpr std::uint32_t TicksBetween(std::uint32_t earlier, std::uint32_t later) { return later - earlier; }

// A clock for tests: while one exists, Now() and TickCount() read it instead of the system's.
// It stands still until the test moves it. Only one may exist at a time.
class TestClock {
 public:
  explicit TestClock(DateTime start, std::uint32_t startTick = 1000);
  ~TestClock();
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  void Set(DateTime now);               // the date and time only
  void SetTick(std::uint32_t tick);     // the tick count only
  void Advance(std::chrono::milliseconds by);  // both
  DateTime now() const;
  std::int64_t millisecondsOfSecond() const { return ((nowMs_ % 1000) + 1000) % 1000; }
  std::uint32_t tick() const { return tick_; }

 private:
  std::int64_t nowMs_;  // milliseconds since the zero date-time
  std::uint32_t tick_;
};

}  // namespace platform::clock
