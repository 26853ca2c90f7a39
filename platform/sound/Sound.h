#pragma once
// Wave sounds and the beep. Playback goes through Qt Multimedia to the desktop's sound server;
// with no output device (a machine without sound, CI) nothing plays and nothing waits.
// Call from the user-interface thread.
#include <functional>
#include <string>

namespace platform::sound {

// The number of wave output devices: 0 when there is none.
int WaveOutDeviceCount();

// Plays a wave file. Asynchronous: returns at once, and a sound started later (either way)
// replaces it. Synchronous: returns when the sound has ended; the program waits meanwhile
// (events are not processed), at most the sound's length and a few seconds more.
// A file that is missing or is not a wave file plays the default sound instead.
// Returns false, playing nothing, when there is no output device.
bool PlayWave(const std::string& path, bool async);

// Stops the asynchronous sound, if one plays.
void StopWave();
// Whether the asynchronous sound is still playing.
bool IsWavePlaying();

// The desktop's bell.
void Beep();

// What Beep and the default sound do (QApplication::beep); tests count the calls instead.
// Returns the previous one; an empty function restores the real one.
using Beeper = std::function<void()>;
Beeper SetBeeper(Beeper beeper);

// What became of one PlayWave call that reached an output device: the file, whether it was
// asynchronous, and whether it played through the device (a synchronous sound: from its start
// to its end; an asynchronous one: handed to the device). False when the default sound stood
// in for it. Tests watch the sound server with it; an empty watcher stops watching.
struct PlaybackNote {
  std::string path;
  bool async = false;
  bool played = false;
};
using PlaybackWatcher = std::function<void(const PlaybackNote&)>;
// Returns the previous watcher.
PlaybackWatcher SetPlaybackWatcher(PlaybackWatcher watcher);

// The facts of a wave file that playback needs; valid is false for anything that is not a
// PCM wave file with sound data.
struct WaveInfo {
  bool valid = false;
  int channels = 0;
  int sampleRate = 0;
  int bitsPerSample = 0;
  double seconds = 0;
};
WaveInfo ReadWaveInfo(const std::string& path);

}  // namespace platform::sound
