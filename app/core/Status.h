#pragma once
// What the user sees and hears of a transfer: status text, progress, the end of a transfer,
// sounds, the spoken new-mail count, and the stored colours and fonts of a window.
#include <cstdint>
#include <functional>
#include <string>

namespace platform::ui {
class Form;
}

// When true, the next EndTransfer shows "Done checking mail" and clears it (set by web-mail).
extern bool ShowDoneStatus;

// The main window's status label and the progress window's label.
void SetStatus(const std::string& text);
// The main window's and the progress window's bars (0 to 100), showing the progress window
// unless the 9th character of "Opt" turns it off.
void SetProgress(std::uint8_t percent);
// Ends every mail transfer: socket closed, Check Mail restored, progress window closed.
void EndTransfer();
// Plays a wave file asynchronously, or says that there is no wave device.
void PlaySoundFile(const std::string& path);
// Speaks the count of new messages with the wave files in ProgramDataDir + "sounds/".
void AnnounceNewMail(std::int16_t count);
// Copies the wave files of the spoken count that come with the program (the shipped data
// folder's "sounds/") into ProgramDataDir + "sounds/", each one that is missing there; files
// already there are kept. Run at start-up, once ProgramDataDir is settled.
void InstallShippedSounds();
// Applies "BackColor", "FontColor", "FontName", "FontSize" and the bold, italic and underline
// flags of "Opt" to the window and its controls.
void ApplyAppearance(platform::ui::Form& window);

// Plays one wave file (path, asynchronous); the platform's player unless a test installed
// another. Returns false when nothing could play.
using SoundPlayer = std::function<bool(const std::string& path, bool async)>;
SoundPlayer SetSoundPlayer(SoundPlayer player);
