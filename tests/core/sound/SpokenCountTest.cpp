// AnnounceNewMail with the wave files that come with the program, played through a sound
// server of this process's own: each word plays to its end before the next one starts.
#include <gtest/gtest.h>

#include <QElapsedTimer>

#include "core/Settings.h"
#include "core/Status.h"
#include "platform/sound/Sound.h"
#include "support/TestEnvironment.h"
#include "support/app/ProgramState.h"
#include "support/sound/PulseServer.h"

using orvane::test::PulseServer;
namespace sound = platform::sound;

namespace {

::testing::Environment* const pulse = ::testing::AddGlobalTestEnvironment(new PulseServer);

struct SpokenCase {
  int count;
  bool evenNone;
  // The words in the order they play; "!" marks one with no file (the default sound stands in).
  std::vector<std::string> words;
};

class SpokenCountTest : public ::testing::TestWithParam<SpokenCase> {
 protected:
  void SetUp() override {
    if (!PulseServer::WhyNot().empty()) GTEST_SKIP() << PulseServer::WhyNot();
    orvane::test::ResetProgramState();
    ProgramDataDir = orvane::test::MakeTempDir("program") + "/";
    InstallShippedSounds();
    previousBeeper_ = sound::SetBeeper([] {});
    previousWatcher_ = sound::SetPlaybackWatcher([this](const sound::PlaybackNote& note) { notes_.push_back(note); });
  }
  void TearDown() override {
    sound::SetPlaybackWatcher(previousWatcher_);
    sound::SetBeeper(previousBeeper_);
    ProgramDataDir.clear();
  }
  std::vector<sound::PlaybackNote> notes_;
  sound::PlaybackWatcher previousWatcher_;
  sound::Beeper previousBeeper_;
};

TEST_P(SpokenCountTest, PlaysTheWordsOneAfterAnother) {
  const SpokenCase& c = GetParam();
  if (c.evenNone) SaveRegSetting("EvenNone", "1");
  QElapsedTimer timer;
  timer.start();
  AnnounceNewMail(std::int16_t(c.count));
  const qint64 elapsed = timer.elapsed();

  std::vector<std::string> heard;
  double seconds = 0;
  for (const sound::PlaybackNote& note : notes_) {
    EXPECT_FALSE(note.async) << note.path;
    const std::string name = note.path.substr(note.path.rfind('/') + 1);
    heard.push_back(note.played ? name.substr(0, name.size() - 4) : "!" + name.substr(0, name.size() - 4));
    if (note.played) seconds += sound::ReadWaveInfo(note.path).seconds;
  }
  EXPECT_EQ(heard, c.words);
  // Synchronous, one after another: the call lasts at least as long as its words together.
  EXPECT_GE(elapsed, qint64(seconds * 1000 * 0.9));
}

INSTANTIATE_TEST_SUITE_P(
    Cases, SpokenCountTest,
    ::testing::Values(SpokenCase{0, false, {}}, SpokenCase{0, true, {"youhave", "0", "newmessages"}},
                      SpokenCase{1, false, {"youhave", "1", "newmessage"}},
                      SpokenCase{7, false, {"youhave", "7", "newmessages"}},
                      SpokenCase{19, false, {"youhave", "19", "newmessages"}},
                      SpokenCase{20, false, {"youhave", "20", "newmessages"}},
                      SpokenCase{21, false, {"youhave", "20", "1", "newmessages"}},
                      SpokenCase{45, false, {"youhave", "40", "5", "newmessages"}},
                      SpokenCase{100, false, {"youhave", "100", "newmessages"}},
                      // No word for 140 comes with the program: the rest is still spoken.
                      SpokenCase{145, false, {"youhave", "!140", "5", "newmessages"}}),
    [](const ::testing::TestParamInfo<SpokenCase>& info) {
      return "Count" + std::to_string(info.param.count) + (info.param.evenNone ? "EvenIfNone" : "");
    });

}  // namespace
