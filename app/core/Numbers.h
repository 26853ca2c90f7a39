#pragma once
// The one parser behind every "is a number" and "as a whole number" of the program: optional
// blanks, an optional sign, decimal digits, optional blanks. Nothing else is a number (no
// fractions, no exponents, no hexadecimal, no thousands separators).
#include <cstdint>
#include <optional>
#include <string_view>

// The value of the text, or nothing when it is not a number or does not fit 64 bits.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text);
// True when ParseWholeNumber gives a value.
bool IsNumber(std::string_view text);
// The value when it is a number within [low, high], else nothing.
std::optional<std::int64_t> WholeNumberInRange(std::string_view text, std::int64_t low, std::int64_t high);
