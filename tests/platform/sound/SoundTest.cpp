// Sound on a machine without any output device, as CI is.
#include <cstdlib>

#include <gtest/gtest.h>

#include "platform/sound/Sound.h"
#include "platform/sound/WaveFiles.h"
#include "support/TestEnvironment.h"

using namespace platform::sound;
using wavetest::MakeWave;
using wavetest::WaveSpec;

namespace {

// Swaps a counter in for the process-wide beeper and puts the earlier one back on destruction. The
// installed lambda holds this object's address, so the object must stay where it is until then.
struct CountingBeeper {
  CountingBeeper() { previous = SetBeeper([this] { ++beeps; }); }
  ~CountingBeeper() { SetBeeper(previous); }
  int beeps = 0;
  Beeper previous;
};

std::string WriteWave(const std::string& name, const std::string& bytes) {
  // Made on the first call and shared by later ones, so writing a name a second time replaces the
  // earlier file.
  static const std::string dir = orvane::test::MakeTempDir("sounds");
  orvane::test::WriteFileBytes(dir + "/" + name, bytes);
  return dir + "/" + name;
}

class NoSoundDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    // Nowhere to connect: the sound server of whoever runs the tests must not answer.
    setenv("PULSE_SERVER", ("unix:" + orvane::test::PrivateHome() + "/no-such-server").c_str(), 1);
  }
};

TEST_F(NoSoundDevice, CountsNoDeviceAndPlaysNothingWithoutWaiting) {
  CountingBeeper beeper;
  std::string wave = WriteWave("long.wav", MakeWave({.seconds = 30}));
  EXPECT_EQ(WaveOutDeviceCount(), 0);
  EXPECT_FALSE(PlayWave(wave, /*async=*/true));
  EXPECT_FALSE(IsWavePlaying());
  EXPECT_FALSE(PlayWave(wave, /*async=*/false));  // a 30-second sound: must return at once
  EXPECT_FALSE(PlayWave(wave + ".missing", true));
  EXPECT_EQ(beeper.beeps, 0);
  StopWave();
}

TEST(Beep, RingsTheBell) {
  {
    CountingBeeper beeper;
    Beep();
    Beep();
    EXPECT_EQ(beeper.beeps, 2);
  }
  Beep();  // the real bell on the offscreen desktop: nothing to hear, nothing breaks
}

struct WaveCase {
  const char* name;
  std::string bytes;
  bool valid;
  double seconds;
};

// The size field holds the body's true length, and an odd body gets a padding byte that is not
// counted. "INFOabc" gives size 7 and 16 bytes in all: 4 id, 4 size, 7 body, 1 padding.
std::string Chunk(const std::string& id, const std::string& body) {
  std::string c = id;
  wavetest::Put32(c, static_cast<uint32_t>(body.size()));
  c += body;
  if (body.size() & 1) c += '\0';
  return c;
}

TEST(ReadWaveInfo, AcceptsPcmWaveFilesOnly) {
  // Half a second at 8000 frames of 2 bytes is 8000 data bytes behind a 44-byte header. Keeping
  // 4000 of them leaves 4000 / 16000 = 0.25 s, so a length must come from the bytes present and
  // not from the declared size.
  std::string good = MakeWave({.seconds = 0.5});
  WaveCase cases[] = {
      {"mono16", good, true, 0.5},
      {"stereo8", MakeWave({.channels = 2, .rate = 11025, .bits = 8, .seconds = 1.0}), true, 1.0},
      {"list chunk first", MakeWave({.seconds = 0.5, .extraChunkBeforeData = Chunk("LIST", "INFOabc")}), true, 0.5},
      {"data size beyond the file", MakeWave({.seconds = 0.5, .declaredDataSize = 0x7fffffff}), true, 0.5},
      {"truncated data", good.substr(0, 44 + 4000), true, 0.25},
      {"compressed", MakeWave({.format = 2, .seconds = 0.5}), false, 0},
      {"no sound data", MakeWave({.seconds = 0}), false, 0},
      {"not RIFF", "RIFX" + good.substr(4), false, 0},
      {"not WAVE", good.substr(0, 8) + "AVI " + good.substr(12), false, 0},
      {"header only", good.substr(0, 12), false, 0},
      {"cut inside fmt", good.substr(0, 30), false, 0},
      {"huge chunk size", std::string("RIFF\x24\0\0\0WAVEJUNK\xff\xff\xff\x7f", 20), false, 0},
      {"empty", "", false, 0},
      {"text", "hello, this is not a sound", false, 0},
  };
  for (const WaveCase& c : cases) {
    // Each round overwrites the same file, so the case is told apart by its name in the failure
    // message.
    WaveInfo info = ReadWaveInfo(WriteWave("case.wav", c.bytes));
    EXPECT_EQ(info.valid, c.valid) << c.name;
    if (c.valid) {
      EXPECT_NEAR(info.seconds, c.seconds, 0.01) << c.name;
    }
  }
  EXPECT_FALSE(ReadWaveInfo(orvane::test::PrivateHome() + "/missing.wav").valid);
  // Here the rate, channels and sample width all differ from the defaults of WaveSpec, so a reader
  // that returned fixed values would be noticed.
  WaveInfo stereo = ReadWaveInfo(WriteWave("s.wav", MakeWave({.channels = 2, .rate = 11025, .bits = 8})));
  EXPECT_EQ(stereo.channels, 2);
  EXPECT_EQ(stereo.sampleRate, 11025);
  EXPECT_EQ(stereo.bitsPerSample, 8);
}

}  // namespace
