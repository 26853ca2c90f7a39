#include "platform/sound/Sound.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>

#include <QApplication>
#include <QAudioDevice>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QMediaDevices>
#include <QPointer>
#include <QSoundEffect>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace platform::sound {
namespace {

Beeper& CurrentBeeper() {
  static Beeper beeper;
  return beeper;
}

PlaybackWatcher& CurrentWatcher() {
  static PlaybackWatcher watcher;
  return watcher;
}

void Note(const std::string& path, bool async, bool played) {
  if (CurrentWatcher()) CurrentWatcher()(PlaybackNote{path, async, played});
}

uint32_t Le32(const unsigned char* p) { return p[0] | (p[1] << 8) | (p[2] << 16) | (uint32_t(p[3]) << 24); }
uint16_t Le16(const unsigned char* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

QUrl UrlOf(const std::string& path) { return QUrl::fromLocalFile(QFile::decodeName(QByteArray::fromStdString(path))); }

// The asynchronous player: one effect, so a new sound replaces the one playing.
QSoundEffect* AsyncEffect() {
  static QPointer<QSoundEffect> effect;
  if (!effect && QCoreApplication::instance()) {
    effect = new QSoundEffect(QCoreApplication::instance());
    // A file that turns out unplayable still gives the user a signal.
    QObject::connect(effect, &QSoundEffect::statusChanged, effect, [] {
      if (effect && effect->status() == QSoundEffect::Error) Beep();
    });
  }
  return effect;
}

// Plays one sound on a thread of its own and ends with it, so the caller can block without
// the sound depending on the caller's event loop.
class SyncPlayback : public QThread {
 public:
  SyncPlayback(QUrl url, int timeoutMs) : url_(std::move(url)), timeoutMs_(timeoutMs) {}
  // The sound started and ended on the device (read after the thread has finished).
  bool PlayedThrough() const { return playedThrough_; }

 protected:
  void run() override {
    QSoundEffect effect;
    QEventLoop loop;
    bool started = false;
    QObject::connect(&effect, &QSoundEffect::playingChanged, &loop, [&] {
      if (effect.isPlaying()) {
        started = true;
      } else if (started) {
        playedThrough_ = true;
        loop.quit();
      }
    });
    QObject::connect(&effect, &QSoundEffect::statusChanged, &loop, [&] {
      if (effect.status() == QSoundEffect::Error) loop.quit();
    });
    QTimer::singleShot(timeoutMs_, &loop, &QEventLoop::quit);
    effect.setSource(url_);
    effect.play();
    if (effect.isPlaying()) started = true;
    loop.exec();
    effect.stop();
  }

 private:
  QUrl url_;
  int timeoutMs_;
  bool playedThrough_ = false;
};

void PlayDefaultSound() { Beep(); }

}  // namespace

WaveInfo ReadWaveInfo(const std::string& path) {
  WaveInfo info;
  std::ifstream in(path, std::ios::binary);
  if (!in) return info;
  unsigned char header[12];
  if (!in.read(reinterpret_cast<char*>(header), 12)) return info;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "WAVE", 4) != 0) return info;
  bool haveFormat = false;
  uint32_t byteRate = 0;
  uint16_t format = 0;
  // Walk the chunks; a damaged size ends the walk rather than the program.
  for (int chunks = 0; chunks < 64; ++chunks) {
    unsigned char chunk[8];
    if (!in.read(reinterpret_cast<char*>(chunk), 8)) return WaveInfo{};
    uint32_t size = Le32(chunk + 4);
    if (std::memcmp(chunk, "fmt ", 4) == 0) {
      if (size < 16 || size > 1024) return WaveInfo{};
      unsigned char fmt[1024];
      if (!in.read(reinterpret_cast<char*>(fmt), size)) return WaveInfo{};
      format = Le16(fmt);
      info.channels = Le16(fmt + 2);
      info.sampleRate = static_cast<int>(Le32(fmt + 4));
      byteRate = Le32(fmt + 8);
      info.bitsPerSample = Le16(fmt + 14);
      haveFormat = true;
      if (size & 1) in.ignore(1);
    } else if (std::memcmp(chunk, "data", 4) == 0) {
      // 1 = PCM, 0xFFFE = extensible (PCM inside for the files we meet).
      if (!haveFormat || (format != 1 && format != 0xFFFE) || info.channels < 1 || info.sampleRate < 1 ||
          byteRate == 0 || info.bitsPerSample < 8 || size == 0) {
        return WaveInfo{};
      }
      std::streampos here = in.tellg();
      in.seekg(0, std::ios::end);
      std::streamoff available = in.tellg() - here;
      uint64_t bytes = std::min<uint64_t>(size, available > 0 ? static_cast<uint64_t>(available) : 0);
      if (bytes == 0) return WaveInfo{};
      info.seconds = static_cast<double>(bytes) / byteRate;
      info.valid = true;
      return info;
    } else {
      in.seekg(size + (size & 1), std::ios::cur);
      if (!in) return WaveInfo{};
    }
  }
  return WaveInfo{};
}

int WaveOutDeviceCount() {
  if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance())) return 0;
  return static_cast<int>(QMediaDevices::audioOutputs().size());
}

bool PlayWave(const std::string& path, bool async) {
  if (WaveOutDeviceCount() == 0) return false;
  StopWave();
  WaveInfo info = ReadWaveInfo(path);
  if (!info.valid) {
    PlayDefaultSound();
    Note(path, async, false);
    return true;
  }
  if (async) {
    QSoundEffect* effect = AsyncEffect();
    if (!effect) return false;
    effect->setSource(UrlOf(path));
    effect->play();
    Note(path, async, true);
    return true;
  }
  // Bounded: the sound's length and a margin for the sound server's latency.
  const int timeoutMs = static_cast<int>(std::min(info.seconds, 600.0) * 1000) + 5000;
  auto* playback = new SyncPlayback(UrlOf(path), timeoutMs);
  playback->start();
  if (playback->wait(QDeadlineTimer(timeoutMs + 3000))) {
    Note(path, async, playback->PlayedThrough());
    delete playback;
  } else {
    // Stuck in the sound server: let it finish on its own rather than wait for ever.
    QObject::connect(playback, &QThread::finished, playback, &QObject::deleteLater);
    Note(path, async, false);
  }
  return true;
}

void StopWave() {
  QSoundEffect* effect = AsyncEffect();
  if (effect && effect->isPlaying()) effect->stop();
}

bool IsWavePlaying() {
  QSoundEffect* effect = AsyncEffect();
  return effect && effect->isPlaying();
}

void Beep() {
  if (CurrentBeeper()) {
    CurrentBeeper()();
    return;
  }
  if (qobject_cast<QApplication*>(QCoreApplication::instance())) QApplication::beep();
}

PlaybackWatcher SetPlaybackWatcher(PlaybackWatcher watcher) {
  PlaybackWatcher previous = std::move(CurrentWatcher());
  CurrentWatcher() = std::move(watcher);
  return previous;
}

Beeper SetBeeper(Beeper beeper) {
  Beeper previous = std::move(CurrentBeeper());
  CurrentBeeper() = std::move(beeper);
  return previous;
}

}  // namespace platform::sound
