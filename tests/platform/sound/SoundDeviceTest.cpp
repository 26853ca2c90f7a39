// Sound with a real sound server: this process starts its own PulseAudio with a null sink in
// its private runtime folder, so nothing is heard and no other sound server is touched.
#include <chrono>
#include <thread>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <gtest/gtest.h>

#include "platform/sound/Sound.h"
#include "platform/sound/WaveFiles.h"
#include "support/TestEnvironment.h"
#include "support/sound/PulseServer.h"

using namespace platform::sound;
using orvane::test::PulseServer;
using wavetest::MakeWave;

namespace {

::testing::Environment* const pulse = ::testing::AddGlobalTestEnvironment(new PulseServer);

struct CountingBeeper {
  CountingBeeper() { previous = SetBeeper([this] { ++beeps; }); }
  ~CountingBeeper() { SetBeeper(previous); }
  int beeps = 0;
  Beeper previous;
};

// Runs the event loop until the condition holds, for at most `ms`.
template <class F>
bool WaitFor(F condition, int ms) {
  QElapsedTimer timer;
  timer.start();
  while (!condition() && timer.elapsed() < ms) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return condition();
}

class SoundDevice : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!PulseServer::WhyNot().empty()) GTEST_SKIP() << PulseServer::WhyNot();
    dir_ = orvane::test::MakeTempDir("sounds");
  }
  void TearDown() override { StopWave(); }
  std::string Wave(const std::string& name, double seconds) {
    std::string path = dir_ + "/" + name;
    orvane::test::WriteFileBytes(path, MakeWave({.seconds = seconds}));
    return path;
  }
  std::string dir_;
};

TEST_F(SoundDevice, CountsTheServersOutput) { EXPECT_GE(WaveOutDeviceCount(), 1); }

TEST_F(SoundDevice, AsynchronousPlaybackReturnsAtOnceAndEnds) {
  ASSERT_TRUE(PlayWave(Wave("short.wav", 0.3), /*async=*/true));
  EXPECT_TRUE(IsWavePlaying());
  EXPECT_TRUE(WaitFor([] { return !IsWavePlaying(); }, 15000));
}

TEST_F(SoundDevice, ANewSoundReplacesThePlayingOne) {
  ASSERT_TRUE(PlayWave(Wave("long.wav", 60), true));
  ASSERT_TRUE(IsWavePlaying());
  ASSERT_TRUE(PlayWave(Wave("short.wav", 0.2), true));
  // Had the long sound gone on, it would play for a minute.
  EXPECT_TRUE(WaitFor([] { return !IsWavePlaying(); }, 15000));
}

TEST_F(SoundDevice, SynchronousPlaybackReturnsWhenTheSoundHasEnded) {
  ASSERT_TRUE(PlayWave(Wave("long.wav", 60), true));
  QElapsedTimer timer;
  timer.start();
  ASSERT_TRUE(PlayWave(Wave("half.wav", 0.5), /*async=*/false));
  EXPECT_GE(timer.elapsed(), 450);
  EXPECT_FALSE(IsWavePlaying());  // the synchronous sound replaced the asynchronous one
}

TEST_F(SoundDevice, AMissingOrBrokenFilePlaysTheDefaultSound) {
  CountingBeeper beeper;
  std::string broken = dir_ + "/broken.wav";
  orvane::test::WriteFileBytes(broken, "RIFF....WAVEnothing");
  EXPECT_TRUE(PlayWave(dir_ + "/missing.wav", true));
  EXPECT_TRUE(PlayWave(broken, false));
  EXPECT_EQ(beeper.beeps, 2);
  EXPECT_FALSE(IsWavePlaying());
}

TEST_F(SoundDevice, TheWatcherSeesWhatPlayedThroughTheServer) {
  CountingBeeper beeper;
  std::vector<PlaybackNote> notes;
  PlaybackWatcher previous = SetPlaybackWatcher([&](const PlaybackNote& note) { notes.push_back(note); });
  const std::string whole = Wave("whole.wav", 0.3), missing = dir_ + "/missing.wav", later = Wave("later.wav", 0.2);
  PlayWave(whole, /*async=*/false);
  PlayWave(missing, false);
  PlayWave(later, true);
  SetPlaybackWatcher(previous);
  ASSERT_EQ(notes.size(), 3u);
  EXPECT_EQ(notes[0].path, whole);
  EXPECT_TRUE(notes[0].played);  // from its start to its end
  EXPECT_FALSE(notes[0].async);
  EXPECT_EQ(notes[1].path, missing);
  EXPECT_FALSE(notes[1].played);  // the default sound stood in
  EXPECT_EQ(notes[2].path, later);
  EXPECT_TRUE(notes[2].async);
  EXPECT_EQ(beeper.beeps, 1);
}

}  // namespace
