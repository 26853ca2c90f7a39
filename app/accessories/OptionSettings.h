#pragma once
// The program-wide option settings that the options window and the setup wizard own: their
// names, their first-run values and the reader rules of each (above all of the flag string "Opt",
// addressed by character position from 1). Every reader of these values goes through the rules
// here, so they agree. What the options window shows while a value is missing is what these
// readers make of it, worked out by the window's load (frmOptions), not listed here.
#include <optional>
#include <string>
#include <vector>

namespace OptionSettings {

// One setting of the catalogue.
struct OptionSetting {
  const char* Name;                     // the value's name in the settings store
  std::optional<std::string> FirstRun;  // what the first run writes; nothing when it writes none
};

// Every setting, in the options window's order.
const std::vector<OptionSetting>& Catalogue();
// The entry of a name (letter case ignored), nullptr when the name is not one of them.
const OptionSetting* Find(const std::string& name);

// Positions of the "Opt" flags.
enum OptFlag : int {
  OptAutoRetrieve = 1,   // carried only
  OptCheckOnStart = 2,   // carried only
  OptBold = 3,
  OptItalic = 4,
  OptUnderline = 5,
  OptHideBackground = 6,
  OptSignature = 7,
  OptLeaveOnServer = 8,
  OptNoProgressWindow = 9,
  OptRichText = 10,
};
inline constexpr int kOptLength = 10;
inline constexpr const char* kFirstRunOpt = "1000001011";

// A stored value is set when it is neither missing ("False") nor empty.
bool IsSet(const std::string& value);
// The character at `position` (from 1) is a digit of 1 or more.
bool FlagDigitOn(const std::string& opt, int position);

// The readers of "Opt", each with its own test:
// the options window ticks box k when "Opt" is set and position k is a digit of 1 or more or no
// digit at all;
bool OptionsWindowTicks(const std::string& opt, int position);
// bold (3), italic (4) and underline (5) of the windows: nothing when the position is not tested
// (the style stays as designed), else whether it is "1";
std::optional<bool> AppearanceStyle(const std::string& opt, int position);
// the main window's background picture is hidden;
bool HideBackgroundPicture(const std::string& opt);
// new compose windows start with the signature on, in rich text;
bool ComposeSignatureOn(const std::string& opt);
bool ComposeRichTextOn(const std::string& opt);
// retrieved messages stay on the server;
bool LeaveMailOnServer(const std::string& opt);
// the floating progress window is shown during transfers.
bool ShowProgressWindow(const std::string& opt);

// "Opt" as the setup wizard writes it: "100000" and its four boxes.
std::string WizardOpt(bool signature, bool leaveOnServer, bool noProgressWindow, bool richText);

// Other readers:
// "ShowTips": only "0" switches the tips window off.
bool TipsWanted(const std::string& showTips);
// "mlOC": only "0" opens messages on a double click.
bool OpenOnSingleClick(const std::string& mlOC);
// "dsodr": the Date column shows the date sent (else the date received) for an ordinary mailbox
// or the Outbox; fewer than two characters count as "01".
bool ShowDateSent(const std::string& dsodr, bool outbox);
// "pri_high", "pri_med", "pri_low": the stored colour, or 255, 65535, 65280 while missing.
long PriorityColour(const std::string& value, long whenMissing);
inline constexpr long kHighPriorityColour = 255;
inline constexpr long kNormalPriorityColour = 65535;
inline constexpr long kLowPriorityColour = 65280;
// "Splash": the display time in milliseconds when it is a whole number from 0 to 65535.
std::optional<int> SplashMilliseconds(const std::string& splash);
inline constexpr int kSplashFirstRunMilliseconds = 8000;
// "MaxSize": the size above which the engine asks; missing or empty count as 50000.
inline constexpr long kDefaultMaxSize = 50000;

}  // namespace OptionSettings
