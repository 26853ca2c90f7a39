#pragma once
// Randomness. RandomBytes and RandomBelow draw from the operating system (getrandom) and serve
// identifiers, cipher IVs, salts and file names. SeededGenerator is a reproducible generator for
// pseudo-random choices of no consequence, and for tests that need a fixed sequence.
#include <cstddef>
#include <cstdint>
#include <climits>
#include <random>
#include <string>

namespace platform::random {

// Fills `buffer` with `size` bytes from the operating system. False only when the system has
// no random source (the buffer is then not to be used).
bool RandomBytes(void* buffer, std::size_t size);
// `size` random bytes; throws std::system_error when the system has no random source.
std::string RandomBytes(std::size_t size);
// A uniformly distributed number in [0, bound) from the system source, without modulo bias.
// `bound` must be above 0. Throws std::system_error when the system has no random source.
std::uint32_t RandomBelow(std::uint32_t bound);

class SeededGenerator {
 public:
  explicit SeededGenerator(std::uint64_t seed) : engine_(seed) {}
  std::uint32_t Next() { return static_cast<std::uint32_t>(engine_()); }
  // Uniform in [0, bound) (0 when bound is 0); the same sequence on every system for a seed.
  std::uint32_t Below(std::uint32_t bound) {
    if (bound <= 1) return 0;
    const std::uint32_t limit = UINT32_MAX - (UINT32_MAX % bound + 1) % bound;
    for (;;) {
      std::uint32_t v = Next();
      if (v <= limit) return v % bound;
    }
  }
  // Uniform in [0, 1).
  double NextDouble() { return static_cast<double>(engine_() >> 11) * 0x1.0p-53; }

 private:
  std::mt19937_64 engine_;
};

}  // namespace platform::random
