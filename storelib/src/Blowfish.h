#pragma once
// Blowfish with the round count as a parameter: 16 rounds (18 subkeys) is the published cipher,
// the exported function uses 20 rounds (22 subkeys, the four extra starting at 0).
#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace orvane::storelib {

inline constexpr int kStandardRounds = 16;
inline constexpr int kStoreRounds = 20;
inline constexpr std::size_t kBlockSize = 8;

class BlowfishCipher {
 public:
  // `rounds` is even and at least 2. At most 4 * (rounds + 2) key bytes are used, cycled; an
  // empty key acts as the single byte 0.
  BlowfishCipher(int rounds, const unsigned char* key, std::size_t keyLength);
  ~BlowfishCipher();
  BlowfishCipher(const BlowfishCipher&) = delete;
  BlowfishCipher& operator=(const BlowfishCipher&) = delete;

  void EncryptWords(std::uint32_t& left, std::uint32_t& right) const;
  void DecryptWords(std::uint32_t& left, std::uint32_t& right) const;
  // Blocks are two big-endian words; in and out may be the same buffer.
  void EncryptBlock(const unsigned char* in, unsigned char* out) const;
  void DecryptBlock(const unsigned char* in, unsigned char* out) const;

  std::size_t MaxKeyLength() const { return 4 * p_.size(); }

 private:
  std::uint32_t F(std::uint32_t x) const;

  int rounds_;
  std::vector<std::uint32_t> p_;
  std::array<std::array<std::uint32_t, 256>, 4> s_;
};

// CBC from the start block `iv`. Encrypting pads a last partial block with zero bytes and writes
// it whole (`count` rounded up to 8 bytes out). Decrypting writes `count` bytes; the bytes of a
// last partial block carry no meaning.
void CbcEncrypt(const BlowfishCipher& cipher, const unsigned char* iv, const unsigned char* in,
                std::size_t count, unsigned char* out);
void CbcDecrypt(const BlowfishCipher& cipher, const unsigned char* iv, const unsigned char* in,
                std::size_t count, unsigned char* out);

}  // namespace orvane::storelib
