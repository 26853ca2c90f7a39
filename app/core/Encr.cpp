/*
 * Converts an account password to its stored text and back. Encoding writes one form, a tag
 * followed by Base64 of the protected bytes; decoding chooses among three forms by the value's
 * first characters and treats whatever has no known prefix as scrambled digits. Failures end in an
 * empty string, with a message box unless the caller asked for quiet decoding.
 */
#include "core/Encr.h"

#include <vector>

#include <QByteArray>

#include "platform/dialogs/Boxes.h"
#include "platform/protect/Protect.h"

namespace Encr {

namespace {

constexpr const char* kDecodeError =
    "There was an error while decrypting data. If this was an account password then please re-type it and click "
    "save again.";

constexpr const char* kProtectError =
    "The password could not be protected for storing, so it was not saved. Please type it again.";

// Empty text is refused as well, so std::stoll below never meets a sign, a blank or nothing at
// all.
bool AllDigits(const std::string& s) {
  for (char c : s)
    if (c < '0' || c > '9') return false;
  return !s.empty();
}

// From the end: seven noise digits, a terminator of three, then groups of three whose last is the
// marker. "094046325" plus noise gives offset 325 - 300 = 25, shift 46 - 25 - 17 = 4 and code 94 -
// 25 - 4 = 65, "A". `out` is written only on success.
bool DecodeScrambled(std::string value, std::string& out) {
  std::string digits;
  for (char c : value)
    if (c != '-') digits += c;
  if (digits.size() < 7 + 3) return false;
  digits.resize(digits.size() - 7);  // noise
  std::string terminator = digits.substr(digits.size() - 3);
  if (!AllDigits(terminator)) return false;
  long long offset = std::stoll(terminator) - kTerminatorConstant;
  digits.resize(digits.size() - 3);
  std::vector<long long> codes;
  for (std::size_t i = 0; i + 3 <= digits.size(); i += 3) {
    std::string group = digits.substr(i, 3);
    if (!AllDigits(group)) return false;
    long long g = std::stoll(group);
    // A group above 400 repeats the code before it: 402 adds two more copies, so it cannot come
    // first.
    if (g > kRunBase) {
      if (codes.empty()) return false;
      long long copies = g - kRunBase;
      long long prev = codes.back();
      for (long long k = 0; k < copies; ++k) codes.push_back(prev);
    } else {
      codes.push_back(g);
    }
  }
  if (codes.empty()) return false;
  long long shift = codes.back() - offset - kMarkerConstant;
  codes.pop_back();
  std::string password;
  for (long long g : codes) {
    long long code = g - offset - shift;
    if (code < 0 || code > 255) return false;
    password += static_cast<char>(code);
  }
  out = password;
  return true;
}

}  // namespace

std::string EncodePassword(const std::string& password, bool* failed) {
  if (failed) *failed = false;
  if (password.empty()) return {};
  auto sealed = platform::protect::Protect(password);
  if (!sealed) {
    // Storing nothing without a word would leave the user wondering why checks fail.
    if (failed) *failed = true;
    platform::dialogs::MsgBox(kProtectError, platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
    return {};
  }
  return kProtectedTag + QByteArray(sealed->data(), qsizetype(sealed->size())).toBase64().toStdString();
}

std::string DecodePassword(const std::string& value, bool quiet) {
  if (value.empty()) return {};
  std::string password;
  bool ok = false;
  std::string tag = kProtectedTag;
  // A value shorter than the tag simply compares unequal.
  if (value.compare(0, tag.size(), tag) == 0) {
    // Strict decoding makes a damaged value fail here instead of passing on bytes with the bad
    // characters skipped.
    auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(value.substr(tag.size())),
                                                  QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) {
      auto opened = platform::protect::Unprotect(decoded.decoded.toStdString());
      if (opened) {
        password = *opened;
        ok = true;
      }
    }
  } else if (value.compare(0, 2, "NE") == 0) {
    password = value.substr(2);
    ok = true;
  } else {
    ok = DecodeScrambled(value, password);
  }
  if (!ok) {
    if (!quiet) platform::dialogs::MsgBox(kDecodeError, platform::dialogs::vbOKOnly);
    return {};
  }
  return password;
}

}  // namespace Encr
