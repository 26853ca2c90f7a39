/*
 * Seals a string with AES-256-GCM and opens it again under one per-user key. Both directions load
 * the key from disk on each call into a holder that wipes itself, and create the key file if there
 * is none. Sealing lays version, nonce, ciphertext and tag into one buffer; opening walks the same
 * offsets and feeds the cipher in the same order. Failures come back as nullopt, without partial
 * output.
 */
#include "platform/protect/Protect.h"

#include <cerrno>
#include <algorithm>
#include <cstdio>
#include <memory>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <openssl/crypto.h>
#include <openssl/evp.h>

#include "platform/files/Files.h"
#include "platform/random/Random.h"

namespace platform::protect {
namespace {

constexpr unsigned char kVersion = 0x01;
constexpr std::size_t kKeySize = 32, kNonceSize = 12, kTagSize = 16;

// A key that wipes itself.
struct Key {
  unsigned char bytes[kKeySize];
  // A plain memset on a dying object could be optimised away; OPENSSL_cleanse is not.
  ~Key() { OPENSSL_cleanse(bytes, sizeof bytes); }
};

// Accepts only a file of exactly 32 bytes. The file's buffer is wiped whether or not the size
// fits.
bool ReadKey(const std::string& path, Key& key) {
  auto data = files::ReadWholeFile(path);
  if (!data) return false;
  bool ok = data->size() == kKeySize;
  if (ok) std::copy(data->begin(), data->end(), key.bytes);
  OPENSSL_cleanse(data->data(), data->size());
  if (!ok) std::fprintf(stderr, "orvane: %s is not a key file; protected data cannot be opened\n", path.c_str());
  return ok;
}

// Reads the user's key, making it on first use. A key file that exists but is damaged is never
// replaced: that would make everything protected under it unreadable for good.
bool LoadKey(Key& key) {
  std::string path = KeyFilePath();
  if (files::FileExists(path)) return ReadKey(path, key);
  std::string folder = files::ConfigHome() + "/orvane";
  if (!files::CreateFolderPath(folder, 0700)) return false;
  if (!random::RandomBytes(key.bytes, kKeySize)) return false;
  std::string bytes(reinterpret_cast<const char*>(key.bytes), kKeySize);
  // Written under a temporary name and linked into place, so a reader never sees half a key and
  // two first uses at once agree on one key.
  std::string temp = folder + "/.user.key." + std::to_string(getpid());
  ::unlink(temp.c_str());
  bool written = files::CreateFileExclusively(temp, bytes);
  // Wiped before the result is checked, so both outcomes clear this second copy of the key.
  OPENSSL_cleanse(bytes.data(), bytes.size());
  if (!written) return false;
  // Flushed before linking, so that a crash is less likely to leave the final name on incomplete
  // data. Failing to open here does not stop key creation.
  int fd = ::open(temp.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
  // Unlike rename, link fails when the target exists, so a key already in use is never
  // overwritten.
  bool linked = ::link(temp.c_str(), path.c_str()) == 0;
  ::unlink(temp.c_str());
  if (linked) return true;
  return errno == EEXIST && ReadKey(path, key);  // another process made it first: use that one
}

struct CipherContext {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
};

}  // namespace

std::string KeyFilePath() { return files::ConfigHome() + "/orvane/user.key"; }

std::optional<std::string> Protect(std::string_view plain) {
  if (plain.size() > (1u << 30)) return std::nullopt;
  Key key;
  if (!LoadKey(key)) return std::nullopt;
  // Five plain bytes give 1 + 12 + 5 + 16 = 34: nonce at offset 1, ciphertext at 13, tag at 18.
  std::string out(1 + kNonceSize + plain.size() + kTagSize, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  o[0] = kVersion;
  // Each call needs a fresh nonce: repeating one under the same key breaks GCM's secrecy and its
  // tag.
  if (!random::RandomBytes(o + 1, kNonceSize)) return std::nullopt;
  CipherContext c;
  int len = 0;
  // The cipher is chosen first so the nonce length can be set before key and nonce go in. The
  // update with a null output authenticates the version byte without encrypting it.
  if (!c.ctx || EVP_EncryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) != 1 ||
      EVP_EncryptInit_ex(c.ctx, nullptr, nullptr, key.bytes, o + 1) != 1 ||
      EVP_EncryptUpdate(c.ctx, nullptr, &len, o, 1) != 1)
    return std::nullopt;
  unsigned char* body = o + 1 + kNonceSize;
  if (!plain.empty() && EVP_EncryptUpdate(c.ctx, body, &len, reinterpret_cast<const unsigned char*>(plain.data()),
                                          static_cast<int>(plain.size())) != 1)
    return std::nullopt;
  // The tag exists only after the final call, which itself adds no ciphertext in GCM.
  if (EVP_EncryptFinal_ex(c.ctx, body + plain.size(), &len) != 1 ||
      EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), body + plain.size()) != 1)
    return std::nullopt;
  return out;
}

std::optional<std::string> Unprotect(std::string_view blob) {
  // The shortest blob, from an empty string, is 29 bytes; this check also keeps the bodySize
  // subtraction from wrapping.
  if (blob.size() < 1 + kNonceSize + kTagSize || static_cast<unsigned char>(blob[0]) != kVersion) return std::nullopt;
  Key key;
  if (!LoadKey(key)) return std::nullopt;
  const auto* b = reinterpret_cast<const unsigned char*>(blob.data());
  std::size_t bodySize = blob.size() - 1 - kNonceSize - kTagSize;
  if (bodySize > (1u << 30)) return std::nullopt;  // Protect makes none larger; the cipher takes an int
  std::string out(bodySize, '\0');
  auto* o = reinterpret_cast<unsigned char*>(out.data());
  CipherContext c;
  int len = 0;
  unsigned char tag[kTagSize];
  std::copy(b + 1 + kNonceSize + bodySize, b + blob.size(), tag);
  // The expected tag must be set before the final call, which is where it is compared.
  bool ok = c.ctx && EVP_DecryptInit_ex(c.ctx, EVP_aes_256_gcm(), nullptr, nullptr, nullptr) == 1 &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_IVLEN, static_cast<int>(kNonceSize), nullptr) == 1 &&
            EVP_DecryptInit_ex(c.ctx, nullptr, nullptr, key.bytes, b + 1) == 1 &&
            EVP_DecryptUpdate(c.ctx, nullptr, &len, b, 1) == 1 &&
            (bodySize == 0 ||
             EVP_DecryptUpdate(c.ctx, o, &len, b + 1 + kNonceSize, static_cast<int>(bodySize)) == 1) &&
            EVP_CIPHER_CTX_ctrl(c.ctx, EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag) == 1 &&
            EVP_DecryptFinal_ex(c.ctx, o + bodySize, &len) == 1;
  // Decryption fills the buffer before the tag is checked, so unverified plaintext is wiped here.
  if (!ok) {
    OPENSSL_cleanse(out.data(), out.size());
    return std::nullopt;
  }
  return out;
}

}  // namespace platform::protect
