/*
 * Builds complete RIFF/WAVE files in memory from a small description, so that tests can have both
 * sound and deliberately damaged input. MakeWave generates a sine tone, writes the header fields
 * low byte first through Put16 and Put32, and returns the bytes without touching the disk.
 */
#pragma once
// Wave files made on the spot for the sound tests.
#include <cmath>
#include <cstdint>
#include <string>

namespace wavetest {

inline void Put32(std::string& s, uint32_t v) {
  for (int i = 0; i < 4; ++i) s += static_cast<char>((v >> (8 * i)) & 0xff);
}
inline void Put16(std::string& s, uint16_t v) {
  s += static_cast<char>(v & 0xff);
  s += static_cast<char>(v >> 8);
}

struct WaveSpec {
  uint16_t format = 1;
  uint16_t channels = 1;
  uint32_t rate = 8000;
  uint16_t bits = 16;
  double seconds = 0.25;
  std::string extraChunkBeforeData;  // a whole chunk (id, size, body) put between fmt and data
  int64_t declaredDataSize = -1;     // -1: the real size
};

inline std::string MakeWave(const WaveSpec& spec) {
  // The fraction is dropped: 0.25 s at 11025 gives 2756 frames.
  const uint32_t frames = static_cast<uint32_t>(spec.seconds * spec.rate);
  const uint16_t blockAlign = static_cast<uint16_t>(spec.channels * spec.bits / 8);
  std::string data;
  for (uint32_t f = 0; f < frames; ++f) {
    double sample = std::sin(f * 2 * 3.14159265 * 440 / spec.rate) * 0.3;
    for (int c = 0; c < spec.channels; ++c) {
      // 8-bit samples are unsigned around 128, here about 90 to 166; 16-bit ones are signed around
      // 0.
      if (spec.bits == 8) data += static_cast<char>(128 + static_cast<int>(sample * 127));
      else Put16(data, static_cast<uint16_t>(static_cast<int16_t>(sample * 32767)));
    }
  }
  std::string body = "WAVE";
  body += "fmt ";
  Put32(body, 16);
  Put16(body, spec.format);
  Put16(body, spec.channels);
  Put32(body, spec.rate);
  Put32(body, spec.rate * blockAlign);
  Put16(body, blockAlign);
  Put16(body, spec.bits);
  body += spec.extraChunkBeforeData;
  body += "data";
  // An override changes this field alone; the data and the outer RIFF size stay true.
  Put32(body, spec.declaredDataSize < 0 ? static_cast<uint32_t>(data.size())
                                        : static_cast<uint32_t>(spec.declaredDataSize));
  body += data;
  std::string file = "RIFF";
  Put32(file, static_cast<uint32_t>(body.size()));
  return file + body;
}

}  // namespace wavetest
