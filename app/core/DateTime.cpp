/*
 * Builds a date-time from parts, turning impossible ones into zero.
 */
#include "core/DateTime.h"

DateTime MakeDateTime(int year, int month, int day, int hour, int minute, int second) {
  return DateTime::FromParts(year, month, day, hour, minute, second).value_or(DateTime{});
}
