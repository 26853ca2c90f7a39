/*
 * Turns bytes into padded Base64 text and back, keeping no state between calls. The caller sizes
 * the output buffer first, so the size formula has to count exactly what the encoder's loop
 * writes, line ends included. The decoder classifies each character by table-free range checks,
 * gathers four usable ones and then emits one to three bytes.
 */
#include "storelib/src/Base64.h"

namespace orvane::storelib {
namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::size_t kGroupsPerLine = 20;

}  // namespace

int Base64CharValue(unsigned char c) {
  // Adding 1 keeps 'A', whose value is 0, apart from a character to be skipped; the decoder
  // subtracts it again.
  if (c >= 'A' && c <= 'Z') return c - 'A' + 1;
  if (c >= 'a' && c <= 'z') return c - 'a' + 27;
  if (c >= '0' && c <= '9') return c - '0' + 53;
  if (c == '+') return 63;
  if (c == '/') return 64;
  // Padding shares its result with 'A' and so decodes as zero bits, which is why the decoder also
  // keeps the characters themselves.
  if (c == '=') return 1;
  return 0;
}

std::size_t Base64EncodedSize(std::size_t count) {
  std::size_t groups = count / 3 + (count % 3 != 0 ? 1 : 0);
  // 60 bytes give 20 groups, 80 + 2 = 82 characters; 61 bytes give 21 groups, 84 + 2 = 86, as the
  // short last line gets no CR LF.
  return 4 * groups + 2 * (groups / kGroupsPerLine);
}

void Base64EncodeTo(const unsigned char* data, std::size_t count, char* text) {
  std::size_t groups = 0;
  for (std::size_t i = 0; i < count; i += 3) {
    std::size_t left = count - i;
    unsigned b0 = data[i];
    unsigned b1 = left > 1 ? data[i + 1] : 0;
    unsigned b2 = left > 2 ? data[i + 2] : 0;
    *text++ = kAlphabet[b0 >> 2];
    *text++ = kAlphabet[((b0 & 3) << 4) | (b1 >> 4)];
    *text++ = left > 1 ? kAlphabet[((b1 & 15) << 2) | (b2 >> 6)] : '=';
    *text++ = left > 2 ? kAlphabet[b2 & 63] : '=';
    if (++groups % kGroupsPerLine == 0) {
      *text++ = '\r';
      *text++ = '\n';
    }
  }
}

std::size_t Base64DecodeTo(const char* text, unsigned char* data) {
  std::size_t written = 0;
  unsigned char chars[4];
  unsigned values[4];
  int kept = 0;
  for (const char* p = text; *p != '\0'; ++p) {
    unsigned char c = static_cast<unsigned char>(*p);
    int value = Base64CharValue(c);
    if (value == 0) continue;
    chars[kept] = c;
    values[kept] = static_cast<unsigned>(value - 1);
    // Nothing is written before four characters are gathered, so an incomplete group at the end
    // yields no bytes.
    if (++kept < 4) continue;
    kept = 0;
    // A padded group yields its bytes and the decoding goes on with the next group.
    data[written++] = static_cast<unsigned char>((values[0] << 2) | (values[1] >> 4));
    if (chars[2] == '=') continue;
    data[written++] = static_cast<unsigned char>(((values[1] & 15) << 4) | (values[2] >> 2));
    if (chars[3] == '=') continue;
    data[written++] = static_cast<unsigned char>(((values[2] & 3) << 6) | values[3]);
  }
  return written;
}

}  // namespace orvane::storelib
