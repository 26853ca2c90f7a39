#pragma once
// The quote of the day, as the quote client received it.
#include <cstdint>
#include <string>

// Empty until a quote arrives; the composer puts it where a message holds "%%QUOTE%%".
extern std::string QuoteText;

// A quote server that sends nothing for this long ends the fetch.
inline constexpr std::uint32_t kQuoteSilenceMilliseconds = 30000;
