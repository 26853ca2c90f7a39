#pragma once
// The quote of the day, as the quote client received it.
#include <string>

// Empty until a quote arrives; the composer puts it where a message holds "%%QUOTE%%".
extern std::string QuoteText;
