#pragma once
// The quote of the day, as the quote client received it.
#include <cstdint>
#include <string>

// Empty until a quote arrives; the composer puts it where a message holds "%%QUOTE%%".
extern std::string QuoteText;

// A quote server that sends nothing for this long ends the fetch.
inline constexpr std::uint32_t kQuoteSilenceMilliseconds = 30000;

class frmMain;
// Get New Quote as the start-up runs it: a failure of this fetch nobody asked for just now goes
// to the status bar instead of a box in front of the starting program.
void GetQuoteOnStartup(frmMain& main);
