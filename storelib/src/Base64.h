#pragma once
// Base64 with the RFC 2045 alphabet, in lines of 80 characters (20 groups), each full line ended
// by CR LF. The decoder skips everything outside the alphabet and "=".
#include <cstddef>
#include <cstdint>

namespace orvane::storelib {

// The character's value plus 1 (1 to 64), 1 for "=", 0 for any other character.
int Base64CharValue(unsigned char c);

// Characters Base64Encode writes for `count` bytes.
std::size_t Base64EncodedSize(std::size_t count);

// Writes Base64EncodedSize(count) characters, no NUL.
void Base64EncodeTo(const unsigned char* data, std::size_t count, char* text);

// Decodes the NUL-terminated `text` into `data`, which holds 3 bytes for every 4 characters of
// the alphabet in it; returns the number of bytes written.
std::size_t Base64DecodeTo(const char* text, unsigned char* data);

}  // namespace orvane::storelib
