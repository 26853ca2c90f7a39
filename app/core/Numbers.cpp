/*
 * Turns text into whole numbers; the other two functions go through ParseWholeNumber, so all three
 * read a text by the same rules.
 */
#include "core/Numbers.h"

#include <limits>

std::optional<std::int64_t> ParseWholeNumber(std::string_view text) {
  std::size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  bool negative = false;
  if (i < n && (text[i] == '+' || text[i] == '-')) {
    negative = text[i] == '-';
    ++i;
  }
  std::size_t digitsStart = i;
  // Accumulate as a negative number so the most negative value fits.
  std::int64_t value = 0;
  constexpr std::int64_t kMin = std::numeric_limits<std::int64_t>::min();
  while (i < n && text[i] >= '0' && text[i] <= '9') {
    int d = text[i] - '0';
    // Tested before multiplying, so the value cannot overflow; the division rounds towards zero.
    // At -922337203685477580 a digit 8 still fits and gives the minimum, while a 9 is refused.
    if (value < (kMin + d) / 10) return std::nullopt;
    value = value * 10 - d;
    ++i;
  }
  if (i == digitsStart) return std::nullopt;
  while (i < n && text[i] == ' ') ++i;
  if (i != n) return std::nullopt;
  if (!negative) {
    // The minimum has no positive counterpart in 64 bits.
    if (value == kMin) return std::nullopt;
    value = -value;
  }
  return value;
}

bool IsNumber(std::string_view text) { return ParseWholeNumber(text).has_value(); }

std::optional<std::int64_t> WholeNumberInRange(std::string_view text, std::int64_t low, std::int64_t high) {
  auto v = ParseWholeNumber(text);
  if (!v || *v < low || *v > high) return std::nullopt;
  return v;
}
