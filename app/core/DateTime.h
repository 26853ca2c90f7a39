#pragma once
// The date-time of message records and index entries: the platform's local date-time, zero
// meaning "no date".
#include "platform/clock/Clock.h"

using DateTime = platform::clock::DateTime;

// A checked date and time; the zero value when the parts name no real date and time.
DateTime MakeDateTime(int year, int month, int day, int hour, int minute, int second);
