/*
 * Reads, checks and builds the lock head of a mailbox file. ReadMailboxLock splits the head from
 * the body, and MailboxLockMatches takes the result and either derives the digest again from the
 * password or compares clear text. A verifier that matched is kept in LastMailboxLockMatch, which
 * later checks try first, until ForgetMailboxLockMatch wipes it or another match replaces it.
 * MakeMailboxLock writes what these functions read back, so field order and separators must agree
 * on both sides.
 */
#include "core/MailboxLock.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <QByteArray>

#include "core/Numbers.h"

namespace {

constexpr const char* kVerifierTag = "$ovk1$";
constexpr int kSaltBytes = 16;
constexpr int kDigestBytes = 32;

bool Pbkdf2(const std::string& password, const std::string& salt, int iterations, unsigned char* out) {
  return PKCS5_PBKDF2_HMAC(password.data(), static_cast<int>(password.size()),
                           reinterpret_cast<const unsigned char*>(salt.data()), static_cast<int>(salt.size()),
                           iterations, EVP_sha256(), kDigestBytes, out) == 1;
}

std::string ToBase64(const std::string& bytes) {
  return QByteArray(bytes.data(), qsizetype(bytes.size())).toBase64().toStdString();
}

bool FromBase64(const std::string& text, std::string& out) {
  auto r = QByteArray::fromBase64Encoding(QByteArray(text.data(), qsizetype(text.size())),
                                          QByteArray::AbortOnBase64DecodingErrors);
  if (!r) return false;
  out = r.decoded.toStdString();
  return true;
}

}  // namespace

MailboxLockMatch LastMailboxLockMatch;

MailboxLockInfo ReadMailboxLock(const std::string& fileBytes) {
  MailboxLockInfo info;
  if (fileBytes.empty() || fileBytes[0] != kMailboxLockByte) return info;
  info.locked = true;
  // The search starts behind the opening byte, which would otherwise be found as its own end. For
  // 0x11 abc 0x11 the end is 4, the value is the 3 bytes from 1, and the body starts at 5.
  std::size_t end = fileBytes.find(kMailboxLockByte, 1);
  if (end == std::string::npos) {
    info.damaged = true;
    return info;
  }
  info.value = fileBytes.substr(1, end - 1);
  info.bodyStart = end + 1;
  return info;
}

void ForgetMailboxLockMatch() {
  // Overwritten before the assignment, which could leave the old password's bytes in the string's
  // buffer.
  OPENSSL_cleanse(LastMailboxLockMatch.password.data(), LastMailboxLockMatch.password.size());
  LastMailboxLockMatch = {};
}

bool MailboxLockMatches(const std::string& lockValue, const std::string& password) {
  const std::string& matchedValue = LastMailboxLockMatch.value;
  const std::string& matchedPassword = LastMailboxLockMatch.password;
  if (!matchedValue.empty() && lockValue.size() == matchedValue.size() && password.size() == matchedPassword.size() &&
      CRYPTO_memcmp(lockValue.data(), matchedValue.data(), lockValue.size()) == 0 &&
      CRYPTO_memcmp(password.data(), matchedPassword.data(), password.size()) == 0)
    return true;
  // The 6 is the length of kVerifierTag. A value with the tag is judged as a verifier only: a
  // malformed part returns false and does not fall through to the clear-text comparison.
  if (lockValue.compare(0, 6, kVerifierTag) == 0) {
    // $ovk1$<iterations>$<salt>$<digest>
    std::size_t a = 6;
    std::size_t b = lockValue.find('$', a);
    if (b == std::string::npos) return false;
    std::size_t c = lockValue.find('$', b + 1);
    if (c == std::string::npos) return false;
    // The upper limit bounds the work a head can demand and keeps the count within an int for the
    // cast below.
    auto iterations = WholeNumberInRange(lockValue.substr(a, b - a), 1, 100000000);
    std::string salt, digest;
    if (!iterations || !FromBase64(lockValue.substr(b + 1, c - b - 1), salt) ||
        !FromBase64(lockValue.substr(c + 1), digest) || digest.size() != kDigestBytes)
      return false;
    unsigned char computed[kDigestBytes];
    if (!Pbkdf2(password, salt, int(*iterations), computed)) return false;
    if (CRYPTO_memcmp(computed, digest.data(), kDigestBytes) != 0) return false;
    LastMailboxLockMatch = {lockValue, password};
    return true;
  }
  // Clear-text form of older files: byte for byte, case and blanks counting.
  if (lockValue.size() != password.size()) return false;
  return CRYPTO_memcmp(lockValue.data(), password.data(), password.size()) == 0;
}

bool MailboxLockMatches(const MailboxLockInfo& lock, const std::string& password) {
  if (!lock.locked) return true;
  if (lock.damaged) return false;
  return MailboxLockMatches(lock.value, password);
}

std::string MakeMailboxLock(const std::string& password, int iterations) {
  std::string salt(kSaltBytes, '\0');
  // An empty string reports failure, so a caller has to test for it before writing the head.
  if (RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) return {};
  unsigned char digest[kDigestBytes];
  if (!Pbkdf2(password, salt, iterations, digest)) return {};
  // Base64 has no '$', so the separators stay unambiguous. With 100000 iterations the value is 13
  // + 24 + 1 + 44 = 82 characters.
  std::string value = std::string(kVerifierTag) + std::to_string(iterations) + "$" + ToBase64(salt) + "$" +
                      ToBase64(std::string(reinterpret_cast<char*>(digest), kDigestBytes));
  return kMailboxLockByte + value + kMailboxLockByte;
}
