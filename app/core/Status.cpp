/*
 * Shows the progress and status text of a transfer, plays sounds, and applies the stored colours
 * and fonts to a window. SetStatus and SetProgress write to the main window only if it is loaded,
 * but load the progress window on demand; EndTransfer resets both and unloads the latter. Sounds
 * go through Play, which prefers a player set with SetSoundPlayer over the platform's.
 * InstallShippedSounds fills the folder from which AnnounceNewMail takes its clips.
 */
#include "core/Status.h"

#include <cstdlib>
#include <set>

#include <QMainWindow>
#include <QWidget>

#include "accessories/frmProgress.h"
#include "core/Numbers.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "mainwindow/frmMain.h"
#include "platform/files/Files.h"
#include "platform/sound/Sound.h"

bool ShowDoneStatus = false;

namespace ui = platform::ui;

namespace {

// Held in a function-local static, so it is constructed on first use, whatever the order in which
// globals are set up. An empty player means platform playback.
SoundPlayer& Player() {
  static SoundPlayer player;
  return player;
}

bool Play(const std::string& path, bool async) {
  if (Player()) return Player()(path, async);
  return platform::sound::PlayWave(path, async);
}

// Asks whether the window is loaded before touching it, so that a status update does not create
// the main window.
frmMain* LoadedMainWindow() {
  return ui::IsSingleInstanceLoaded<frmMain>() ? &ui::SingleInstance<frmMain>() : nullptr;
}

// A stored setting that is neither missing nor empty.
bool IsSet(const std::string& value) { return !value.empty() && value != "False"; }

std::optional<double> ParseSize(const std::string& text) {
  if (!IsSet(text)) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  while (end && *end == ' ') ++end;
  // Trailing spaces are accepted, so "9.5 " gives 9.5, while "12pt", "0" and "1001" are refused.
  // Written as !(v > 0) so that a NaN fails as well.
  if (!end || *end != '\0' || !(v > 0) || v > 1000) return std::nullopt;
  return v;
}

}  // namespace

// Returns the previous player so that the caller can put it back; setting an empty one brings
// platform playback back.
SoundPlayer SetSoundPlayer(SoundPlayer player) {
  SoundPlayer old = std::move(Player());
  Player() = std::move(player);
  return old;
}

void SetStatus(const std::string& text) {
  if (frmMain* f = LoadedMainWindow()) f->Label7.SetCaption(text);
  // Touching the progress window loads it, hidden, when it is not there yet.
  ui::SingleInstance<frmProgress>().Label1.SetCaption(text);
}

void SetProgress(std::uint8_t percent) {
  if (percent > 100) percent = 100;
  if (frmMain* f = LoadedMainWindow()) f->Bar.SetValue(percent);
  frmProgress& progress = ui::SingleInstance<frmProgress>();
  if (!progress.Visible()) {
    std::string opt = GetRegSetting("Opt");
    // The ninth character of "Opt" decides: "0" shows the window, anything else keeps it hidden. A
    // missing setting reads as "False", five characters, and so counts as show.
    if (opt.size() > 8 ? opt[8] == '0' : true) progress.Show(ui::vbModeless);
  }
  progress.Bar.SetValue(percent);
}

void EndTransfer() {
  // What the transfer stored goes to the disk before anything else happens.
  OrvaneMsgIO::FlushStoredMessages();
  frmMain* f = LoadedMainWindow();
  if (f) {
    f->Winsock1.Close();
    f->Transfer.ExchangeEnded();
    // The next check brings its new rows into view again.
    f->lstEmails.ReleaseUserHold();
    f->cmdCheckMail.SetCaption(LoadInterfaceText(10));
    f->SetMousePointer(0);
    // The index is tested first because List1 may have no selected row.
    if (f->List1.ListIndex() >= 0 && f->List1.List(f->List1.ListIndex()) == LoadInterfaceText(20))
      f->cmdCheckMail.SetEnabled(false);
  }
  // Comes before the unload, as SetProgress can itself load and show the progress window.
  SetProgress(0);
  if (ui::IsSingleInstanceLoaded<frmProgress>()) ui::Unload(ui::SingleInstance<frmProgress>());
  // The flag works once per request. SetStatus loads the progress window again here, but does not
  // show it.
  if (ShowDoneStatus) {
    SetStatus(LoadInterfaceText(113));
    ShowDoneStatus = false;
  }
}

void PlaySoundFile(const std::string& path) {
  // A player that was set is used without asking for a sound device.
  if (Player() || platform::sound::WaveOutDeviceCount() >= 1)
    Play(path, true);
  else
    SetStatus(LoadInterfaceText(92));
}

// Builds the sentence from separate clips: 1 plays "youhave", "1", "newmessage"; 47 plays
// "youhave", "40", "7", "newmessages"; 20 needs no units clip. Nothing is said if the opening clip
// is absent, nor for a count of 0 unless "EvenNone" is "1".
void AnnounceNewMail(std::int16_t count) {
  std::string folder = ProgramDataDir + "sounds/";
  if (!platform::files::FileExists(folder + "youhave.wav")) return;
  if (count == 0 && GetRegSetting("EvenNone") != "1") return;
  std::vector<std::string> names{"youhave"};
  int n = count < 0 ? 0 : count;
  if (n < 20) {
    names.push_back(std::to_string(n));
  } else {
    names.push_back(std::to_string(n - n % 10));
    if (n % 10 != 0) names.push_back(std::to_string(n % 10));
  }
  names.push_back(n == 1 ? "newmessage" : "newmessages");
  // Played with async off, so that the words follow one another instead of overlapping.
  for (const auto& name : names) Play(folder + name + ".wav", false);
}

void InstallShippedSounds() {
  if (ProgramDataDir.empty()) return;
  const std::string from = ShippedDataFolder() + "sounds/";
  const std::string to = ProgramDataDir + "sounds/";
  for (const std::string& name : platform::files::ListFiles(from + "*.wav")) {
    // A sound already in place is kept, even if its content differs, so repeated runs add only
    // what is missing.
    if (platform::files::FileExists(to + name)) continue;
    std::optional<std::string> bytes = platform::files::ReadWholeFile(from + name);
    if (!bytes || !platform::files::CreateFolderPath(to)) continue;
    platform::files::ReplaceFileAtomically(to + name, *bytes, 0644);
  }
}

void ApplyAppearance(ui::Form& window) {
  // Every control of the window, once each.
  std::vector<ui::Control*> controls;
  // Several widgets can lead to the same control; the set drops repeats while the vector keeps the
  // order in which they were found.
  std::set<ui::Control*> seen;
  if (QWidget* top = window.Window()) {
    for (QWidget* w : top->findChildren<QWidget*>()) {
      ui::Control* c = ui::Control::FromWidget(w);
      if (c && seen.insert(c).second) controls.push_back(c);
    }
  }
  // Applies to colours only; these controls still get the font settings. The match is on the start
  // of the name and is case-sensitive, so "txtTo" is left out and "lblTo" is coloured.
  auto excludedFromColours = [&](const ui::Control& c) {
    for (const char* prefix : {"txt", "cbo", "Combo", "Text", "cmd"})
      if (c.Name.compare(0, std::string(prefix).size(), prefix) == 0) return true;
    return window.Name == "frmAddressBook" && c.Name == "List1";
  };

  std::string back = GetRegSetting("BackColor");
  if (IsSet(back)) {
    if (auto colour = ParseWholeNumber(back)) {
      // Setters here and below run only when the value differs, which spares needless changes when
      // the settings are applied again.
      if (window.BackColor() != *colour) window.SetBackColor(long(*colour));
      for (ui::Control* c : controls)
        if (!excludedFromColours(*c) && c->BackColor() != *colour) c->SetBackColor(long(*colour));
    }
  }
  std::string fore = GetRegSetting("FontColor");
  if (IsSet(fore)) {
    if (auto colour = ParseWholeNumber(fore)) {
      for (ui::Control* c : controls)
        if (!excludedFromColours(*c) && c->ForeColor() != *colour) c->SetForeColor(long(*colour));
    }
  }
  std::string fontName = GetRegSetting("FontName");
  if (IsSet(fontName)) {
    for (ui::Control* c : controls)
      if (c->FontName() != fontName) c->SetFontName(fontName);
  }
  if (auto size = ParseSize(GetRegSetting("FontSize"))) {
    for (ui::Control* c : controls)
      if (c->FontSize() != *size) c->SetFontSize(*size);
  }
  std::string opt = GetRegSetting("Opt");
  // Characters 2, 3 and 4, counted from 0, switch bold, italic and underline: "00101" gives bold
  // and underline without italic. A shorter text leaves the styles it does not reach as they are.
  // "False" needs its own test, since at five characters it would pass the length checks and turn
  // all three off.
  if (opt != "False" && opt.size() > 2) {
    for (ui::Control* c : controls)
      if (c->FontBold() != (opt[2] == '1')) c->SetFontBold(opt[2] == '1');
    if (opt.size() >= 4) {
      for (ui::Control* c : controls)
        if (c->FontItalic() != (opt[3] == '1')) c->SetFontItalic(opt[3] == '1');
    }
    if (opt.size() >= 5) {
      for (ui::Control* c : controls)
        if (c->FontUnderline() != (opt[4] == '1')) c->SetFontUnderline(opt[4] == '1');
    }
  }
}
