#pragma once
// Per-user data protection: a block of bytes sealed so that only this user's key opens it.
//
// AES-256-GCM under a 32-byte key kept in $XDG_CONFIG_HOME/orvane/user.key (mode 0600, folder
// 0700), made from the system's random source on first use. A protected blob is
//   version byte 0x01 | 12-byte nonce | ciphertext | 16-byte tag
// with the version byte as associated data. A blob made under another key, or changed in any
// byte, does not unprotect.
#include <optional>
#include <string>
#include <string_view>

namespace platform::protect {

// nullopt when the key cannot be read or made, or the cipher fails.
std::optional<std::string> Protect(std::string_view plain);
// nullopt when the blob is malformed, was made under another key, or was changed.
std::optional<std::string> Unprotect(std::string_view blob);

// Where the key lives (for messages and tests).
std::string KeyFilePath();

}  // namespace platform::protect
