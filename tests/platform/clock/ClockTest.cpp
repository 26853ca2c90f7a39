/*
 * Checks date arithmetic, the text form of dates, local time and the replaceable clock against
 * fixed values. Dates count seconds from 1899-12-30, whose midnight is zero and also means "no
 * date"; the text form relies on that day to show a time alone. Expected values are mostly built
 * from parts by one helper, so the tests of parts and of zero underpin the rest. The time zone and
 * the test clock are process-wide, so the tests that set them also clear them.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "platform/clock/Clock.h"

using namespace platform::clock;
using namespace std::chrono_literals;

namespace {
// Parts that make no date fail the test but still return the zero date, so the caller goes on
// without reading an empty optional.
DateTime D(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  auto v = DateTime::FromParts(y, mo, d, h, mi, s);
  EXPECT_TRUE(v) << y << "-" << mo << "-" << d;
  return v.value_or(DateTime());
}
}  // namespace

TEST(Clock, ZeroIsNoDate) {
  DateTime zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(D(1899, 12, 30), zero);
  EXPECT_TRUE(zero.OnZeroDay());
  EXPECT_FALSE(zero.HasTimePart());
  EXPECT_EQ(D(1899, 12, 31).Seconds(), 86400);
  // Noon on the 29th is half a day before zero. Day and hour must round down: -43200 seconds is
  // day -1 plus 43200, the 29th at 12; rounding toward zero would give the 30th.
  EXPECT_EQ(D(1899, 12, 29, 12).Seconds(), -43200);
  EXPECT_EQ(D(1899, 12, 29, 12).Day(), 29);
  EXPECT_EQ(D(1899, 12, 29, 12).Hour(), 12);
  // Tuesday is 2, so the count has Monday as 1.
  EXPECT_EQ(D(2001, 12, 25).Weekday(), 2);  // a Tuesday
}

TEST(Clock, PartsAreChecked) {
  // A century year is a leap year only when 400 divides it, so 29 February exists in 2000 but not
  // in 1900. Year 0 and hour 24 are refused.
  struct Case { int y, mo, d, h, mi, s; bool ok; } cases[] = {
      {2024, 2, 29, 0, 0, 0, true},   {2023, 2, 29, 0, 0, 0, false}, {1900, 2, 29, 0, 0, 0, false},
      {2000, 2, 29, 0, 0, 0, true},   {2001, 4, 31, 0, 0, 0, false}, {2001, 13, 1, 0, 0, 0, false},
      {2001, 1, 1, 24, 0, 0, false},  {2001, 1, 1, 23, 59, 59, true}, {2001, 1, 1, 0, 60, 0, false},
      {0, 1, 1, 0, 0, 0, false},      {9999, 12, 31, 23, 59, 59, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(DateTime::FromParts(c.y, c.mo, c.d, c.h, c.mi, c.s).has_value(), c.ok) << c.y << "-" << c.mo << "-" << c.d;
}

TEST(Clock, GeneralDateFormat) {
  struct Case { DateTime value; const char* text; } cases[] = {
      {D(2001, 12, 25, 10, 15, 0), "2001-12-25 10:15:00"},
      {D(2001, 12, 25), "2001-12-25"},                       // no time part: the date alone
      {D(1899, 12, 30, 9, 5, 7), "09:05:07"},                 // on the zero day: the time alone
      {DateTime(), "00:00:00"},
      {D(2024, 2, 29, 23, 59, 59), "2024-02-29 23:59:59"},
      {D(812, 3, 4, 0, 0, 1), "0812-03-04 00:00:01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatGeneralDate(c.value), c.text);
    // A time alone is read onto the zero day, which is why "09:05:07" and even "00:00:00" come
    // back as the values they were written from.
    EXPECT_EQ(ParseGeneralDate(c.text), c.value) << c.text;  // written, read back the same
  }
}

TEST(Clock, ParsingAcceptsOurFormAndTheUsForm) {
  // With AM or PM the hour runs from 1 to 12: 12 AM is 0, 12 PM stays 12, and 0 or 13 is refused.
  // Month, day and hour may have one digit, but minutes need two and a year such as "01" is not
  // taken.
  struct Case { const char* text; std::optional<DateTime> value; } cases[] = {
      {"12/25/2001 10:15:00 AM", D(2001, 12, 25, 10, 15)},
      {"12/25/2001 10:15:00 PM", D(2001, 12, 25, 22, 15)},
      {"1/2/2003 12:00:00 AM", D(2003, 1, 2, 0, 0)},
      {"1/2/2003 12:30:05 PM", D(2003, 1, 2, 12, 30, 5)},
      {"1/2/2003", D(2003, 1, 2)},
      {"10:15:00 am", D(1899, 12, 30, 10, 15)},
      {"3:04 PM", D(1899, 12, 30, 15, 4)},
      {"7/4/1999 6:07:08PM", D(1999, 7, 4, 18, 7, 8)},
      {"  2001-12-25   10:15:00  ", D(2001, 12, 25, 10, 15)},
      {"2001-1-5 7:08:09", D(2001, 1, 5, 7, 8, 9)},
      {"2001-12-25 10:15", D(2001, 12, 25, 10, 15)},
      // Not dates.
      {"", std::nullopt},
      {"   ", std::nullopt},
      {"False", std::nullopt},
      {"2001-02-30", std::nullopt},
      {"13/1/2001", std::nullopt},
      {"2001-12-25 25:00:00", std::nullopt},
      {"10:15:00 XM", std::nullopt},
      {"13:00:00 PM", std::nullopt},
      {"0:15:00 AM", std::nullopt},
      {"2001-12-25 10:15:00 extra", std::nullopt},
      {"Tue, 25 Dec 2001 10:15:00 -0500", std::nullopt},
      {"12/25/01", std::nullopt},
      {"10:5:00", std::nullopt},
      {"AM", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseGeneralDate(c.text), c.value) << "\"" << c.text << "\"";
}

TEST(Clock, SystemTimeIsLocalTime) {
  // Five hours behind UTC in winter, with summer time from March to November. The December date
  // falls outside it, so 15:15 UTC is 10:15 local.
  setenv("TZ", "EST5EDT,M3.2.0,M11.1.0", 1);  // no zone database needed
  tzset();
  auto t = std::chrono::system_clock::from_time_t(1009293300);  // 2001-12-25 15:15:00 UTC
  DateTime local = DateTime::FromSystemTime(t);
  EXPECT_EQ(local, D(2001, 12, 25, 10, 15));
  EXPECT_EQ(local.ToSystemTime(), t);
  unsetenv("TZ");
  tzset();
}

TEST(Clock, TestClockDrivesNowAndTicks) {
  {
    // The ticks start 256 short of the 32-bit wrap, so advancing 1500 ms leaves the counter at
    // 1244; the unsigned difference from the start is still 1500.
    TestClock clock(D(2001, 12, 25, 10, 15), 0xFFFFFF00u);
    EXPECT_EQ(Now(), D(2001, 12, 25, 10, 15));
    std::uint32_t start = TickCount();
    EXPECT_EQ(start, 0xFFFFFF00u);
    clock.Advance(1500ms);
    EXPECT_EQ(Now(), D(2001, 12, 25, 10, 15, 1));
    EXPECT_EQ(TicksBetween(start, TickCount()), 1500u);  // across the 32-bit wrap
    EXPECT_LT(TickCount(), start);
    // Now() shows whole seconds, but the half second left over from the first step is kept: 1500
    // and 500 ms make 2 seconds.
    clock.Advance(500ms);
    EXPECT_EQ(Now(), D(2001, 12, 25, 10, 15, 2));
    clock.Set(D(2002, 1, 1));
    EXPECT_EQ(Now(), D(2002, 1, 1));
    EXPECT_EQ(TicksBetween(start, TickCount()), 2000u);  // setting the date leaves the ticks
    // Only one test clock may exist at a time. The block ends its life, so the lines after it read
    // the system's clock.
    EXPECT_THROW(TestClock second(D(2002, 1, 1)), std::logic_error);
  }
  // Without a test clock: the system's.
  DateTime before = DateTime::FromSystemTime(std::chrono::system_clock::now());
  DateTime now = Now();
  EXPECT_GE(now, before);
  // Leaves room for the second to change between the two readings.
  EXPECT_LE(now.Seconds() - before.Seconds(), 2);
  EXPECT_GT(now.Year(), 2000);
  std::uint32_t a = TickCount(), b = TickCount();
  EXPECT_LE(TicksBetween(a, b), 1000u);
}
