#include "accessories/OptionSettings.h"

#include "core/Numbers.h"
#include "core/TextRoutines.h"
#include "mainwindow/BuildConfig.h"

namespace OptionSettings {

const std::vector<OptionSetting>& Catalogue() {
  static const std::vector<OptionSetting> settings = {
      {"smtp", std::string(DefaultSmtpHost)},
      {"email", std::string(DefaultReturnAddress)},
      {"MaxSize", std::nullopt},
      {"Opt", std::string(kFirstRunOpt)},
      {"PMask", std::string("*")},
      {"FontName", std::string("Arial")},
      {"FontSize", std::string("8")},
      {"FontColor", std::string("16777215")},
      {"BackColor", std::string("4227072")},
      {"BGI", std::nullopt},
      {"Splash", std::string("8000")},
      {"ShowTips", std::nullopt},
      {"Name", std::nullopt},
      {"FOpt", std::nullopt},
      {"mlOC", std::string("1")},
      {"mlHover", std::string("1")},
      {"mlGridlines", std::string("1")},
      {"mlHigh", std::string("1")},
      {"pri_high", std::nullopt},
      {"pri_med", std::nullopt},
      {"pri_low", std::nullopt},
      {"EnableLinks", std::nullopt},
      {"SayMsgs", std::nullopt},
      {"EvenNone", std::nullopt},
      {"dsodr", std::string("01")},
      {"QuoteServer", std::string(DefaultQuoteServer)},
      {"PreviewWindow", std::nullopt},
      {"PreviewAOT", std::nullopt},
  };
  return settings;
}

const OptionSetting* Find(const std::string& name) {
  for (const auto& s : Catalogue())
    if (LowerCase(s.Name) == LowerCase(name)) return &s;
  return nullptr;
}

bool IsSet(const std::string& value) { return !value.empty() && value != "False"; }

namespace {

// The character at a position from 1, or 0 beyond the end.
char At(const std::string& text, int position) {
  return position >= 1 && std::size_t(position) <= text.size() ? text[std::size_t(position) - 1] : '\0';
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool FlagDigitOn(const std::string& opt, int position) {
  char c = At(opt, position);
  return IsDigit(c) && c >= '1';
}

bool OptionsWindowTicks(const std::string& opt, int position) {
  if (!IsSet(opt)) return false;
  char c = At(opt, position);
  if (c == '\0') return false;
  return !IsDigit(c) || c >= '1';
}

std::optional<bool> AppearanceStyle(const std::string& opt, int position) {
  // Bold is tested only on a set value of more than 2 characters; italic and underline on any
  // text read of at least 4 or 5 characters (a missing value reads "False", which has them).
  if (position == OptBold) {
    if (!IsSet(opt) || opt.size() <= 2) return std::nullopt;
  } else if (position == OptItalic || position == OptUnderline) {
    if (opt.size() < std::size_t(position)) return std::nullopt;
  } else {
    return std::nullopt;
  }
  return At(opt, position) == '1';
}

bool HideBackgroundPicture(const std::string& opt) {
  return IsSet(opt) && opt.size() > 5 && FlagDigitOn(opt, OptHideBackground);
}

bool ComposeSignatureOn(const std::string& opt) {
  return IsSet(opt) && opt.size() > 6 && FlagDigitOn(opt, OptSignature);
}

bool ComposeRichTextOn(const std::string& opt) {
  return IsSet(opt) && opt.size() > 9 && FlagDigitOn(opt, OptRichText);
}

bool LeaveMailOnServer(const std::string& opt) {
  return IsSet(opt) && opt.size() >= 8 && FlagDigitOn(opt, OptLeaveOnServer);
}

bool ShowProgressWindow(const std::string& opt) {
  return opt.size() < 9 || At(opt, OptNoProgressWindow) == '0';
}

std::string WizardOpt(bool signature, bool leaveOnServer, bool noProgressWindow, bool richText) {
  std::string opt = "100000";
  for (bool on : {signature, leaveOnServer, noProgressWindow, richText}) opt += on ? '1' : '0';
  return opt;
}

bool TipsWanted(const std::string& showTips) { return showTips != "0"; }

bool OpenOnSingleClick(const std::string& mlOC) { return mlOC != "0"; }

bool ShowDateSent(const std::string& dsodr, bool outbox) {
  std::string v = dsodr.size() < 2 ? std::string("01") : dsodr;
  return v[outbox ? 1 : 0] != '0';
}

long PriorityColour(const std::string& value, long whenMissing) {
  if (!IsSet(value)) return whenMissing;
  auto v = WholeNumberInRange(value, 0, 0xFFFFFF);
  return v ? long(*v) : whenMissing;
}

std::optional<int> SplashMilliseconds(const std::string& splash) {
  if (!IsSet(splash)) return std::nullopt;
  auto v = WholeNumberInRange(splash, 0, 65535);
  if (!v) return std::nullopt;
  return int(*v);
}

}  // namespace OptionSettings
