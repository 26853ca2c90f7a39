/*
 * Turns calendar fields into a signed count of seconds from the zero day and back, formats and
 * parses that count as text, and supplies the current time and ticks. Fields enter through
 * FromParts, which checks them before DaysFromCivil numbers the day; the getters go the other way,
 * splitting seconds_ with FloorDiv and handing the day number to CivilFromDays. ParseGeneralDate
 * cuts text into tokens and leaves calendar ranges to FromParts. Now, SystemNow and TickCount
 * share g_testClock, which a TestClock sets when built and clears when destroyed.
 */
#include "platform/clock/Clock.h"

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <stdexcept>
#include <vector>

namespace platform::clock {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's algorithm).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  // Years run from March here, so a leap day comes last; January and February belong to the year
  // before.
  y -= m <= 2;
  // Subtracting 399 first makes the truncating division round down for negative years, which keeps
  // yoe within 0 to 399.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  // Days before the month, counted from March: December is month 9, (153 * 9 + 2) / 5 = 275, and
  // day 30 makes doy 304.
  const unsigned doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

struct Civil {
  std::int64_t year;
  unsigned month, day;
};

// The inverse of DaysFromCivil: -25569 gives era 4, yoe 299 and doy 304, hence 1899-12-30.
constexpr Civil CivilFromDays(std::int64_t z) {
  z += 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Taking out the leap days already passed leaves 365 days to a year, so the last day of a leap
  // year does not spill into the next.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const std::int64_t y = static_cast<std::int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  const unsigned d = doy - (153 * mp + 2) / 5 + 1;
  const unsigned m = mp < 10 ? mp + 3 : mp - 9;
  return {y + (m <= 2), m, d};
}

// Works out to -25569, the shift between this count and days since 1970.
constexpr std::int64_t kZeroDay = DaysFromCivil(1899, 12, 30);

// Rounds toward minus infinity, where plain division rounds toward zero: one second before the
// zero date-time is day -1, not day 0.
std::int64_t FloorDiv(std::int64_t a, std::int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

// The month must already be 1 to 12, as it indexes the table; FromParts tests it first.
int DaysInMonth(int year, int month) {
  static const int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Not owned; null means the system's clocks are read.
TestClock* g_testClock = nullptr;

// Reads 1 to maxDigits decimal digits (exactly `exact` when it is not 0).
bool ReadNumber(std::string_view s, int& out, std::size_t minDigits, std::size_t maxDigits) {
  // The length limit also keeps the sum inside an int, as callers allow at most four digits. An
  // empty part fails because they ask for at least one.
  if (s.size() < minDigits || s.size() > maxDigits) return false;
  out = 0;
  for (char c : s) {
    if (c < '0' || c > '9') return false;
    out = out * 10 + (c - '0');
  }
  return true;
}

// Empty pieces are kept, so "1//2024" gives three parts and the empty one is refused by
// ReadNumber.
std::vector<std::string_view> SplitOn(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (;;) {
    std::size_t at = s.find(sep, start);
    parts.push_back(s.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// A dash selects year-month-day, otherwise month/day/year is expected. Only digit counts are
// checked here, so month 13 passes until FromParts.
bool ParseDate(std::string_view token, int& y, int& m, int& d) {
  if (token.find('-') != std::string_view::npos) {
    auto p = SplitOn(token, '-');
    return p.size() == 3 && ReadNumber(p[0], y, 4, 4) && ReadNumber(p[1], m, 1, 2) && ReadNumber(p[2], d, 1, 2);
  }
  auto p = SplitOn(token, '/');
  return p.size() == 3 && ReadNumber(p[0], m, 1, 2) && ReadNumber(p[1], d, 1, 2) && ReadNumber(p[2], y, 4, 4);
}

bool ParseTime(std::string_view token, int& h, int& mi, int& s) {
  auto p = SplitOn(token, ':');
  if (p.size() != 2 && p.size() != 3) return false;
  // Stays 0 when the text has no seconds.
  s = 0;
  return ReadNumber(p[0], h, 1, 2) && ReadNumber(p[1], mi, 2, 2) && (p.size() == 2 || ReadNumber(p[2], s, 2, 2));
}

bool IsAmPm(std::string_view t, bool& pm) {
  if (t.size() != 2 || (t[1] != 'M' && t[1] != 'm')) return false;
  if (t[0] == 'A' || t[0] == 'a') { pm = false; return true; }
  if (t[0] == 'P' || t[0] == 'p') { pm = true; return true; }
  return false;
}

}  // namespace

std::optional<DateTime> DateTime::FromParts(int year, int month, int day, int hour, int minute, int second) {
  if (year < 1 || year > 9999 || month < 1 || month > 12 || day < 1 || day > DaysInMonth(year, month) || hour < 0 ||
      hour > 23 || minute < 0 || minute > 59 || second < 0 || second > 59)
    return std::nullopt;
  // Both day numbers count from 1970, so their difference counts from the zero day.
  std::int64_t days = DaysFromCivil(year, static_cast<unsigned>(month), static_cast<unsigned>(day)) - kZeroDay;
  return DateTime(days * kSecondsPerDay + hour * 3600 + minute * 60 + second);
}

std::optional<DateTime> DateTime::FromTime(int hour, int minute, int second) {
  return FromParts(1899, 12, 30, hour, minute, second);
}

DateTime DateTime::FromSystemTime(std::chrono::system_clock::time_point t) {
  std::time_t tt = std::chrono::system_clock::to_time_t(t);
  // A moment before 1970 with a fraction could otherwise land one second late.
  if (std::chrono::system_clock::from_time_t(tt) > t) --tt;  // to_time_t may round up
  std::tm tm{};
  localtime_r(&tt, &tm);
  // A leap second reported as 60 is held at 59, which FromParts accepts; a year outside 1 to 9999
  // ends as the zero value.
  return FromParts(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, std::min(tm.tm_sec, 59))
      .value_or(DateTime());
}

std::optional<std::chrono::system_clock::time_point> DateTime::ToSystemTime() const {
  std::tm tm{};
  tm.tm_year = Year() - 1900;
  tm.tm_mon = Month() - 1;
  tm.tm_mday = Day();
  tm.tm_hour = Hour();
  tm.tm_min = Minute();
  tm.tm_sec = Second();
  // Lets mktime work out whether daylight saving applies, since a DateTime does not record it.
  tm.tm_isdst = -1;
  std::time_t tt = mktime(&tm);
  if (tt == static_cast<std::time_t>(-1) && !(tm.tm_year == 69 && tm.tm_mon == 11 && tm.tm_mday == 31))
    return std::nullopt;
  return std::chrono::system_clock::from_time_t(tt);
}

int DateTime::Year() const { return static_cast<int>(CivilFromDays(kZeroDay + FloorDiv(seconds_, kSecondsPerDay)).year); }
int DateTime::Month() const { return static_cast<int>(CivilFromDays(kZeroDay + FloorDiv(seconds_, kSecondsPerDay)).month); }
int DateTime::Day() const { return static_cast<int>(CivilFromDays(kZeroDay + FloorDiv(seconds_, kSecondsPerDay)).day); }

// The floored day leaves a remainder of 0 to 86399 even before the zero day: -1 second reads as
// 23:59:59 of the previous day.
int DateTime::Hour() const {
  return static_cast<int>((seconds_ - FloorDiv(seconds_, kSecondsPerDay) * kSecondsPerDay) / 3600);
}
int DateTime::Minute() const {
  return static_cast<int>((seconds_ - FloorDiv(seconds_, kSecondsPerDay) * kSecondsPerDay) / 60 % 60);
}
int DateTime::Second() const {
  return static_cast<int>((seconds_ - FloorDiv(seconds_, kSecondsPerDay) * kSecondsPerDay) % 60);
}

int DateTime::Weekday() const {
  std::int64_t days = kZeroDay + FloorDiv(seconds_, kSecondsPerDay);  // 1970-01-01 was a Thursday
  // The remainder can be negative, so 7 is added before the final modulo. Day -25569 leaves -5,
  // and (-5 + 7 + 4) % 7 = 6, a Saturday.
  return static_cast<int>(((days % 7) + 7 + 4) % 7);
}

bool DateTime::HasTimePart() const { return seconds_ - FloorDiv(seconds_, kSecondsPerDay) * kSecondsPerDay != 0; }
bool DateTime::OnZeroDay() const { return FloorDiv(seconds_, kSecondsPerDay) == 0; }
DateTime DateTime::DatePart() const { return DateTime(FloorDiv(seconds_, kSecondsPerDay) * kSecondsPerDay); }

std::string FormatGeneralDate(DateTime v) {
  char buf[32];
  // Tested first, so midnight on the zero day prints as "00:00:00" and not as a date.
  if (v.OnZeroDay()) {
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", v.Hour(), v.Minute(), v.Second());
  } else if (!v.HasTimePart()) {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", v.Year(), v.Month(), v.Day());
  } else {
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", v.Year(), v.Month(), v.Day(), v.Hour(),
                  v.Minute(), v.Second());
  }
  return buf;
}

std::optional<DateTime> ParseGeneralDate(std::string_view text) {
  std::vector<std::string_view> tokens;
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == ' ' || text[i] == '\t') {
      ++i;
      continue;
    }
    std::size_t j = i;
    while (j < text.size() && text[j] != ' ' && text[j] != '\t') ++j;
    tokens.push_back(text.substr(i, j - i));
    i = j;
  }
  // "10:15:00AM": the marker written onto the time.
  if (!tokens.empty() && tokens.back().size() > 2) {
    bool pm;
    std::string_view last = tokens.back();
    // The colon test limits the split to times; a date with letters stuck to it stays whole and
    // fails in ParseDate.
    if (last.find(':') != std::string_view::npos && IsAmPm(last.substr(last.size() - 2), pm)) {
      tokens.back() = last.substr(0, last.size() - 2);
      tokens.push_back(last.substr(last.size() - 2));
    }
  }
  // At most a date, a time and a marker; the empty case must leave before tokens[i] is read.
  if (tokens.empty() || tokens.size() > 3) return std::nullopt;

  std::size_t i = 0;
  bool haveDate = false, haveTime = false;
  // Without a date the fields name the zero day, so the result is a time of day alone.
  int y = 1899, mo = 12, d = 30, h = 0, mi = 0, s = 0;
  if (tokens[i].find(':') == std::string_view::npos) {
    if (!ParseDate(tokens[i], y, mo, d)) return std::nullopt;
    haveDate = true;
    ++i;
  }
  if (i < tokens.size()) {
    if (!ParseTime(tokens[i], h, mi, s)) return std::nullopt;
    haveTime = true;
    ++i;
    if (i < tokens.size()) {
      bool pm = false;
      // A marker needs a 12-hour value, so "13:00 PM" is refused.
      if (!IsAmPm(tokens[i], pm) || h < 1 || h > 12) return std::nullopt;
      // 12 counts as 0 before the shift: 12 AM becomes 0, 12 PM 12 and 3 PM 15.
      h = (h % 12) + (pm ? 12 : 0);
      ++i;
    }
  }
  // Catches leftover tokens, such as a second marker in "10:15 AM AM".
  if (i != tokens.size() || (!haveDate && !haveTime)) return std::nullopt;
  return DateTime::FromParts(y, mo, d, h, mi, s);
}

DateTime Now() {
  if (g_testClock) return g_testClock->now();
  return DateTime::FromSystemTime(std::chrono::system_clock::now());
}

std::chrono::system_clock::time_point SystemNow() {
  if (!g_testClock) return std::chrono::system_clock::now();
  auto whole = g_testClock->now().ToSystemTime().value_or(std::chrono::system_clock::time_point());
  // The conversion works in whole seconds, so the test clock's milliseconds are added back here.
  return whole + std::chrono::milliseconds(g_testClock->millisecondsOfSecond());
}

std::uint32_t TickCount() {
  if (g_testClock) return g_testClock->tick();
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  // Summed in 64 bits and then cut to 32, which produces the wrap at 2^32.
  return static_cast<std::uint32_t>(static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                                    static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u);
}

TestClock::TestClock(DateTime start, std::uint32_t startTick) : nowMs_(start.Seconds() * 1000), tick_(startTick) {
  // Throwing here leaves the installed clock in place, as the destructor of an unfinished object
  // does not run.
  if (g_testClock) throw std::logic_error("a test clock is already installed");
  g_testClock = this;
}

TestClock::~TestClock() { g_testClock = nullptr; }

void TestClock::Set(DateTime now) { nowMs_ = now.Seconds() * 1000; }
void TestClock::SetTick(std::uint32_t tick) { tick_ = tick; }

// A negative step moves both back; the tick count then wraps modulo 2^32.
void TestClock::Advance(std::chrono::milliseconds by) {
  nowMs_ += by.count();
  tick_ += static_cast<std::uint32_t>(static_cast<std::uint64_t>(by.count()));
}

// Floored to match millisecondsOfSecond: -1 ms is second -1 plus 999 ms.
DateTime TestClock::now() const { return DateTime::FromSeconds(FloorDiv(nowMs_, 1000)); }

}  // namespace platform::clock
