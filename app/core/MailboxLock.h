#pragma once
// The optional lock head of a mailbox file: 0x11, the lock value, 0x11.
//
// The lock value is either the verifier form written by this program,
//   "$ovk1$" <iterations> "$" <salt, base64> "$" <PBKDF2-HMAC-SHA256 digest, base64>
// (printable ASCII: never 0x05, 0x06, 0x11, CR or LF), or the clear-text form of older files:
// the password's bytes themselves.
#include <cstddef>
#include <string>

struct MailboxLockInfo {
  bool locked = false;      // the file's first byte is 0x11
  bool damaged = false;     // locked, but no second 0x11: no password matches
  std::string value;        // the lock value between the two 0x11 bytes
  std::size_t bodyStart = 0;  // the first byte after the head (0 when not locked)
};

inline constexpr char kMailboxLockByte = '\x11';
// PBKDF2 cost of newly written heads; the count is stored in each head.
inline constexpr int kMailboxLockIterations = 100000;

// The last lock value and password that matched, remembered for the run so opening message after
// message does not pay the key-stretching cost each time (empty value: none yet).
struct MailboxLockMatch {
  std::string value;
  std::string password;
};
extern MailboxLockMatch LastMailboxLockMatch;

MailboxLockInfo ReadMailboxLock(const std::string& fileBytes);
// True when the password opens the lock value (verifier or clear-text form).
bool MailboxLockMatches(const std::string& lockValue, const std::string& password);
bool MailboxLockMatches(const MailboxLockInfo& lock, const std::string& password);
// Forgets the match remembered for the run, so the next check stretches the key again.
void ForgetMailboxLockMatch();
// The complete head in the verifier form, with a fresh random salt.
std::string MakeMailboxLock(const std::string& password, int iterations = kMailboxLockIterations);
