/*
 * Runs Blowfish with a chosen number of rounds and chains its blocks in CBC mode. The constructor
 * derives all subkeys and S-boxes from the key; afterwards they stay unchanged until the
 * destructor wipes them, so one cipher object can serve many calls. The CBC functions work on
 * bytes, the block methods convert them to big-endian words, and the word methods run the rounds.
 */
#include "storelib/src/Blowfish.h"

#include <cstring>

#include "storelib/src/BlowfishTables.h"

namespace orvane::storelib {
namespace {

std::uint32_t LoadBigEndian(const unsigned char* p) {
  return static_cast<std::uint32_t>(p[0]) << 24 | static_cast<std::uint32_t>(p[1]) << 16 |
         static_cast<std::uint32_t>(p[2]) << 8 | static_cast<std::uint32_t>(p[3]);
}

void StoreBigEndian(std::uint32_t v, unsigned char* p) {
  p[0] = static_cast<unsigned char>(v >> 24);
  p[1] = static_cast<unsigned char>(v >> 16);
  p[2] = static_cast<unsigned char>(v >> 8);
  p[3] = static_cast<unsigned char>(v);
}

void Wipe(void* p, std::size_t n) {
  // Writing through volatile keeps the compiler from dropping stores to memory that is about to be
  // released.
  volatile unsigned char* bytes = static_cast<volatile unsigned char*>(p);
  while (n-- > 0) *bytes++ = 0;
}

}  // namespace

BlowfishCipher::BlowfishCipher(int rounds, const unsigned char* key, std::size_t keyLength)
    : rounds_(rounds), p_(static_cast<std::size_t>(rounds) + 2, 0) {
  // Subkeys past the 18 published ones keep their 0 until the key is mixed in.
  for (std::size_t i = 0; i < p_.size() && i < 18; ++i) p_[i] = kBlowfishInitialP[i];
  for (int box = 0; box < 4; ++box) std::memcpy(s_[box].data(), kBlowfishInitialS[box], sizeof(s_[box]));

  static const unsigned char kZeroKey = 0;
  if (key == nullptr || keyLength == 0) {
    key = &kZeroKey;
    keyLength = 1;
  }
  if (keyLength > MaxKeyLength()) keyLength = MaxKeyLength();
  std::size_t k = 0;
  // The key bytes repeat across word borders: a 3-byte key a, b, c gives the words abca, bcab,
  // cabc and so on.
  for (std::uint32_t& word : p_) {
    std::uint32_t data = 0;
    for (int b = 0; b < 4; ++b) {
      data = data << 8 | key[k];
      k = (k + 1) % keyLength;
    }
    word ^= data;
  }

  std::uint32_t left = 0, right = 0;
  // Each pass encrypts the previous result with the subkeys replaced so far, so the order is part
  // of the cipher. The S-boxes follow with the same running pair; 20 rounds take 11 + 512 = 523
  // encryptions.
  for (std::size_t i = 0; i < p_.size(); i += 2) {
    EncryptWords(left, right);
    p_[i] = left;
    p_[i + 1] = right;
  }
  for (auto& box : s_) {
    for (std::size_t i = 0; i < box.size(); i += 2) {
      EncryptWords(left, right);
      box[i] = left;
      box[i + 1] = right;
    }
  }
}

BlowfishCipher::~BlowfishCipher() {
  Wipe(p_.data(), p_.size() * sizeof(p_[0]));
  Wipe(s_.data(), sizeof(s_));
}

std::uint32_t BlowfishCipher::F(std::uint32_t x) const {
  // Both additions wrap modulo 2^32, which the cipher relies on.
  return ((s_[0][x >> 24] + s_[1][(x >> 16) & 255]) ^ s_[2][(x >> 8) & 255]) + s_[3][x & 255];
}

void BlowfishCipher::EncryptWords(std::uint32_t& left, std::uint32_t& right) const {
  std::uint32_t l = left ^ p_[0], r = right;
  // Two rounds per pass let the halves trade roles without a swap; this is why the round count
  // must be even.
  for (int i = 1; i <= rounds_; i += 2) {
    r ^= F(l) ^ p_[i];
    l ^= F(r) ^ p_[i + 1];
  }
  left = r ^ p_[rounds_ + 1];
  right = l;
}

void BlowfishCipher::DecryptWords(std::uint32_t& left, std::uint32_t& right) const {
  // The same network with the subkeys taken backwards: for 20 rounds 21 first, then 20 down to 1,
  // and 0 last.
  std::uint32_t l = left ^ p_[rounds_ + 1], r = right;
  for (int i = rounds_; i >= 1; i -= 2) {
    r ^= F(l) ^ p_[i];
    l ^= F(r) ^ p_[i - 1];
  }
  left = r ^ p_[0];
  right = l;
}

void BlowfishCipher::EncryptBlock(const unsigned char* in, unsigned char* out) const {
  // Both words are loaded before either is stored, which lets the output overwrite the input.
  std::uint32_t l = LoadBigEndian(in), r = LoadBigEndian(in + 4);
  EncryptWords(l, r);
  StoreBigEndian(l, out);
  StoreBigEndian(r, out + 4);
}

void BlowfishCipher::DecryptBlock(const unsigned char* in, unsigned char* out) const {
  std::uint32_t l = LoadBigEndian(in), r = LoadBigEndian(in + 4);
  DecryptWords(l, r);
  StoreBigEndian(l, out);
  StoreBigEndian(r, out + 4);
}

void CbcEncrypt(const BlowfishCipher& cipher, const unsigned char* iv, const unsigned char* in,
                std::size_t count, unsigned char* out) {
  unsigned char chain[kBlockSize];
  std::memcpy(chain, iv, kBlockSize);
  for (std::size_t at = 0; at < count; at += kBlockSize) {
    std::size_t n = count - at < kBlockSize ? count - at : kBlockSize;
    // The zeros become the padding: of 13 bytes, the second block takes 5 and 3 zeros, and 16
    // bytes are written.
    unsigned char block[kBlockSize] = {};
    std::memcpy(block, in + at, n);
    for (std::size_t i = 0; i < kBlockSize; ++i) block[i] ^= chain[i];
    // The encrypted block lands in the chain, ready to be mixed into the next one.
    cipher.EncryptBlock(block, chain);
    std::memcpy(out + at, chain, kBlockSize);
  }
}

void CbcDecrypt(const BlowfishCipher& cipher, const unsigned char* iv, const unsigned char* in,
                std::size_t count, unsigned char* out) {
  unsigned char chain[kBlockSize];
  std::memcpy(chain, iv, kBlockSize);
  for (std::size_t at = 0; at < count; at += kBlockSize) {
    std::size_t n = count - at < kBlockSize ? count - at : kBlockSize;
    unsigned char block[kBlockSize] = {};
    std::memcpy(block, in + at, n);
    unsigned char plain[kBlockSize];
    cipher.DecryptBlock(block, plain);
    for (std::size_t i = 0; i < kBlockSize; ++i) plain[i] ^= chain[i];
    std::memcpy(out + at, plain, n);
    // The chain takes the saved ciphertext, because when decrypting in place the input has just
    // been overwritten.
    std::memcpy(chain, block, kBlockSize);
  }
}

}  // namespace orvane::storelib
