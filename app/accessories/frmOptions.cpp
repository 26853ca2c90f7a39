/*
 * Loads the stored settings into a three-page window, previews font and colours on a sample label,
 * and writes the choices back while updating the open main window. The constructor places the
 * controls with their defaults and then connects the handlers; Form_Load lays the stored values
 * over those defaults, group by group. Apply and OK both go through SaveAndApply, which returns a
 * message for a value it refused, and ShowFailures shows them together. Unloading applies the
 * appearance, so OK leaves that to Form_Unload while Apply has it done at once. The main window
 * may be absent; the settings are then still written.
 */
#include "accessories/frmOptions.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <optional>

#include <QMainWindow>

#include "accessories/OptionSettings.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/TextRoutines.h"
#include "mainwindow/BuildConfig.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/text/Text.h"
#include "platform/tray/FlashWindow.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Screen.h"
#include "viewer/frmPreview.h"

namespace ui = platform::ui;
namespace cc = platform::commctl;
using platform::dialogs::MsgBox;
using OptionSettings::IsSet;

const char* const frmOptions::kPictureFilter =
    "All Files (*.*)|*.*|Bitmap Images (*.bmp, *.dib)|*.bmp;*.dib|Gif Images (*.gif)|*.gif|JPEG Images "
    "(*.jpg)|*.jpg|Metafiles (*.wmf, *.emf)|*.wmf;*.emf|Icon Images (*.ico)|*.ico";

namespace {

// Each step on its own: a step that throws is passed over.
template <class F>
void Step(F&& f) {
  // A throw abandons just the rest of its own group: the controls not yet reached keep what they
  // had, normally the defaults from PlaceControls, and the window still opens.
  try {
    f();
  } catch (...) {
  }
}

// Null while the main window is not loaded, so callers test the result before they touch it. The
// loaded check comes first so that asking does not bring the window into being.
frmMain* MainWindow() { return ui::IsSingleInstanceLoaded<frmMain>() ? &ui::SingleInstance<frmMain>() : nullptr; }

const char* State(const ui::CheckBox& box) { return box.Value() == ui::vbChecked ? "1" : "0"; }
int Tick(bool on) { return on ? ui::vbChecked : ui::vbUnchecked; }

// The main window's reading of the message-list flags: a number (0 is off) or "True"/"False".
std::optional<bool> ListFlag(const std::string& v) {
  // "0" gives false and "2" gives true; a text that is neither a number nor one of the two words
  // gives no value, and Form_Load then keeps the list's present state.
  if (auto n = ParseWholeNumber(v)) return *n != 0;
  if (v == "True") return true;
  if (v == "False") return false;
  return std::nullopt;
}

// A font size in points, as the sample can take it.
std::optional<double> FontPoints(const std::string& text) {
  std::string t = TrimBlanks(text);
  if (t.empty()) return std::nullopt;
  char* end = nullptr;
  double v = std::strtod(t.c_str(), &end);
  // The end pointer must reach the end of the text, so "9pt" is refused although strtod reads a 9
  // from it. The range is written as a negated test so that "nan", which strtod accepts, fails it
  // too.
  if (end != t.c_str() + t.size() || !(v >= 1 && v <= 1638)) return std::nullopt;
  return v;
}

// A font size the windows take ("8", "9.75"): digits with at most one decimal point, above 0
// and at most 1000, as typed (blanks around it allowed).
bool StorableFontSize(const std::string& text) {
  // Stricter in form than FontPoints, since signs and exponents are refused: "1e2" can size the
  // sample but is not stored. The lower limit is looser: "0.5" can be stored while the sample
  // ignores it.
  const std::string t = TrimBlanks(text);
  bool digit = false, point = false;
  for (char c : t) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  // Refuses an empty text and a lone ".", which pass the loop without a digit.
  if (!digit) return false;
  const double v = std::strtod(t.c_str(), nullptr);
  return v > 0 && v <= 1000;
}

std::string PointsText(double points) {
  char buffer[32];
  // %g drops trailing zeros, so 8.0 becomes "8" and 9.75 stays "9.75", both forms that
  // StorableFontSize accepts.
  std::snprintf(buffer, sizeof buffer, "%g", points);
  return buffer;
}

// The first character of a text, a whole UTF-8 character.
std::string FirstCharacter(const std::string& text) {
  if (text.empty()) return text;
  std::size_t n = 1;
  // The lead byte tells the length: 0xE2 starts a three-byte character, while a byte below 0xC0
  // counts as one. The cast keeps bytes above 0x7F from comparing as negative, and min keeps a
  // cut-off character within the text.
  unsigned char c = static_cast<unsigned char>(text[0]);
  if (c >= 0xF0) n = 4;
  else if (c >= 0xE0) n = 3;
  else if (c >= 0xC0) n = 2;
  return text.substr(0, std::min(n, text.size()));
}

// The installed font of that name (letter case ignored), as the system spells it.
std::optional<std::string> InstalledFont(const std::vector<std::string>& fonts, const std::string& name) {
  // Returns the list's own spelling, which lets LoadFontList compare names exactly afterwards.
  for (const auto& f : fonts)
    if (platform::text::EqualsIgnoreCase(f, name)) return f;
  return std::nullopt;
}

// The splash time in whole seconds the bar can show for a stored "Splash" that is not "0".
int SplashSeconds(const std::string& splash) {
  // The splash window takes 8 seconds for a value it cannot read.
  int ms = OptionSettings::SplashMilliseconds(splash).value_or(OptionSettings::kSplashFirstRunMilliseconds);
  // nearbyint follows the current rounding mode, so it is set here first, and it stays set
  // afterwards. 2500 ms gives 2 seconds and 3500 ms gives 4; 400 ms rounds to 0 and is raised to
  // 1, the lowest position of the bar.
  std::fesetround(FE_TONEAREST);
  int seconds = int(std::nearbyint(double(ms) / 1000.0));  // halves to the even neighbour
  return std::clamp(seconds, 1, 30);
}

}  // namespace

frmOptions::frmOptions() {
  Name = "frmOptions";
  SetCaption("Options");
  SetBorderStyle(ui::vbFixedDialog);
  SetMinButton(false);
  SetMaxButton(false);
  SetShowInTaskbar(false);
  SetKeyPreview(true);
  Move(0, 0, 6150, 4920);
  // The layout is measured for the designed 8-point text.
  SetFontSize(8);
  // A first guess at the designed font, used when the main window is not loaded; Form_Load
  // replaces it with the font of the main window's Label7.
  designFontName_ = lblFont.FontName();
  designFontSize_ = lblFont.FontSize() > 0 ? lblFont.FontSize() : 8;
  // Comes before the handlers are connected, so setting the default values cannot run a handler on
  // a half-built window.
  PlaceControls();

  cmdOK.Click = [this] { cmdOK_Click(); };
  cmdApply.Click = [this] { cmdApply_Click(); };
  cmdCancel.Click = [this] { cmdCancel_Click(); };
  cboFonts.Click = [this] { cboFonts_Click(); };
  chkBold.Click = [this] { chkStyle_Click(); };
  chkItalic.Click = [this] { chkStyle_Click(); };
  chkUnderline.Click = [this] { chkStyle_Click(); };
  txtFSize.Change = [this] { txtFSize_Change(); };
  Command1.Click = [this] { Command1_Click(); };
  cmdBackGround.Click = [this] { cmdBackGround_Click(); };
  pctHigh.Click = [this] { PriorityStrip_Click(pctHigh); };
  pctMed.Click = [this] { PriorityStrip_Click(pctMed); };
  pctLow.Click = [this] { PriorityStrip_Click(pctLow); };
  Text2.DblClick = [this] { Text2_DblClick(); };
  HScroll1.Change = [this] { HScroll1_Change(); };
  // Scroll reports the thumb while it is dragged and Change its final position; sharing one
  // handler keeps the seconds text in step during the drag.
  HScroll1.Scroll = [this] { HScroll1_Change(); };
  chkSplash.Click = [this] { chkSplash_Click(); };
  chkSayMsgs.Click = [this] { chkSayMsgs_Click(); };
  chkPreview.Click = [this] { chkPreview_Click(); };
  tbsOptions.Click = [this] { tbsOptions_Click(); };
}

void frmOptions::PlaceControls() {
  auto name = [](ui::Control& c, const char* n) { c.Name = n; };
  name(tbsOptions, "tbsOptions");
  tbsOptions.Move(60, 60, 5925, 3885);
  tbsOptions.Tabs().Add(0, "", "Orvane Options");
  tbsOptions.Tabs().Add(0, "", "More Orvane Options");
  tbsOptions.Tabs().Add(0, "", "Still More Options");

  // The pages lie over the tab strip's client area, below the tabs.
  for (ui::PictureBox* page : {&picOptions0, &pctMore, &picOptions1}) {
    // The three pages have the same place and size and lie on top of one another; tbsOptions_Click
    // decides which one shows.
    page->SetBorderStyle(ui::vbBSNoBorder);
    page->Move(120, 480, 5805, 3390);
  }
  name(picOptions0, "picOptions");
  picOptions0.Index = 0;
  name(pctMore, "pctMore");
  name(picOptions1, "picOptions");
  picOptions1.Index = 1;
  pctMore.SetVisible(false);
  picOptions1.SetVisible(false);

  // --- tab 1
  name(fraSending, "fraSending");
  fraSending.Move(0, 0, 2835, 1335);
  name(lblSmtp, "lblSmtp");
  lblSmtp.Move(120, 240, 2595, 225);
  name(txtSmtp, "txtSmtp");
  txtSmtp.Move(120, 465, 2595, 300);
  txtSmtp.SetText(WizardSmtpExample);
  name(lblEmail, "lblEmail");
  lblEmail.Move(120, 780, 2595, 225);
  name(txtEmail, "txtEmail");
  txtEmail.Move(120, 1005, 2595, 300);
  txtEmail.SetText(WizardPlaceholderAddress);

  name(fraMessage, "fraMessage");
  fraMessage.Move(0, 1410, 2835, 1965);
  name(lblMaxSize, "lblMaxSize");
  lblMaxSize.Move(120, 240, 2595, 225);
  name(txtMaxSize, "txtMaxSize");
  txtMaxSize.Move(120, 465, 2595, 300);
  txtMaxSize.SetText("50000");
  name(chkRTF, "chkRTF");
  chkRTF.Move(120, 870, 2595, 270);
  name(chkDel, "chkDel");
  chkDel.Move(120, 1170, 2595, 270);
  name(chkSig, "chkSig");
  chkSig.Move(120, 1470, 2595, 270);
  // These three are out of the user's sight but still carry state: Form_Load fills them from "Opt"
  // and SaveAndApply writes them back, so saving does not lose their settings. chkBack also
  // decides whether the main window's picture shows.
  for (ui::CheckBox* hidden : {&Check1, &Check2, &chkBack}) {
    hidden->Move(120, 1650, 2595, 270);
    hidden->SetVisible(false);
  }
  name(Check1, "Check1");
  name(Check2, "Check2");
  name(chkBack, "chkBack");

  name(fraAppearance, "fraAppearance");
  fraAppearance.Move(2955, 0, 2835, 3375);
  name(lblPMask, "lblPMask");
  lblPMask.Move(120, 270, 1815, 225);
  name(Text1, "Text1");
  Text1.Move(2055, 225, 660, 300);
  Text1.SetMaxLength(1);
  Text1.SetText("*");
  name(lblFonts, "lblFonts");
  lblFonts.Move(120, 645, 600, 225);
  name(cboFonts, "cboFonts");
  cboFonts.Move(720, 600, 1995, 315);
  cboFonts.SetSorted(true);
  name(lblFSize, "lblFSize");
  lblFSize.Move(120, 1020, 600, 225);
  name(txtFSize, "txtFSize");
  txtFSize.Move(720, 975, 660, 300);
  name(lblStyle, "lblStyle");
  lblStyle.Move(120, 1350, 2595, 225);
  name(chkBold, "chkBold");
  chkBold.Move(120, 1575, 750, 270);
  chkBold.SetFontBold(true);
  name(chkItalic, "chkItalic");
  chkItalic.Move(870, 1575, 750, 270);
  chkItalic.SetFontItalic(true);
  name(chkUnderline, "chkUnderline");
  chkUnderline.Move(1620, 1575, 1155, 270);
  chkUnderline.SetFontUnderline(true);
  name(lblFont, "lblFont");
  lblFont.Move(120, 1890, 2595, 645);
  lblFont.SetAlignment(ui::vbCenter);
  lblFont.SetBackColor(0x000000);
  lblFont.SetForeColor(0xFFFFFF);
  name(Command1, "Command1");
  Command1.Move(120, 2610, 2595, 330);
  name(cmdBackGround, "cmdBackGround");
  cmdBackGround.Move(120, 2970, 2595, 330);

  // --- tab 2
  name(fraStartup, "fraStartup");
  fraStartup.Move(0, 0, 2835, 1455);
  name(chkSplash, "chkSplash");
  chkSplash.Move(120, 240, 2595, 270);
  chkSplash.SetValue(ui::vbChecked);
  name(lblSplash, "lblSplash");
  lblSplash.Move(120, 540, 2595, 225);
  name(HScroll1, "HScroll1");
  HScroll1.Move(120, 795, 2595, 255);
  // The range matches the clamp in SplashSeconds. Since the lowest position is 1, a ticked splash
  // is saved as at least "1000" and cannot be mistaken for "0", which means off.
  HScroll1.SetMin(1);
  HScroll1.SetMax(30);
  HScroll1.SetLargeChange(5);
  HScroll1.SetValue(3);
  name(chkTips, "chkTips");
  chkTips.Move(120, 1110, 2595, 270);
  chkTips.SetValue(ui::vbChecked);

  name(fraOther, "fraOther");
  fraOther.Move(0, 1530, 2835, 1845);
  name(chkProg, "chkProg");
  chkProg.Move(120, 240, 2595, 270);
  name(chkFlash, "chkFlash");
  chkFlash.Move(120, 540, 2595, 270);
  name(lblName, "lblName");
  lblName.Move(120, 915, 1050, 225);
  name(txtName, "txtName");
  txtName.Move(1200, 870, 1515, 300);
  name(lblBackground, "lblBackground");
  lblBackground.Move(120, 1335, 1050, 225);
  name(Text2, "Text2");
  Text2.Move(1200, 1290, 1515, 300);
  Text2.SetToolTipText("Double click to browse for a file");

  name(fraList, "fraList");
  fraList.Move(2955, 0, 2835, 1455);
  name(chkOC, "chkOC");
  chkOC.Move(120, 240, 2595, 270);
  name(chkHover, "chkHover");
  chkHover.Move(120, 525, 2595, 270);
  name(chkGridlines, "chkGridlines");
  chkGridlines.Move(120, 810, 2595, 270);
  name(chkHigh, "chkHigh");
  chkHigh.Move(120, 1095, 2595, 270);

  name(fraPriority, "fraPriority");
  fraPriority.Move(2955, 1530, 2835, 1845);
  struct Strip { ui::Label& label; const char* labelName; ui::PictureBox& strip; const char* stripName; long colour; };
  Strip strips[] = {{lblHigh, "lblHigh", pctHigh, "pctHigh", OptionSettings::kHighPriorityColour},
                    {lblMed, "lblMed", pctMed, "pctMed", OptionSettings::kNormalPriorityColour},
                    {lblLow, "lblLow", pctLow, "pctLow", OptionSettings::kLowPriorityColour}};
  int top = 360;
  for (Strip& s : strips) {
    s.label.Name = s.labelName;
    s.label.Move(120, top + 30, 720, 225);
    s.strip.Name = s.stripName;
    s.strip.Move(870, top, 1845, 300);
    s.strip.SetBackColor(s.colour);
    top += 450;
  }

  // --- tab 3
  name(chkEnableLinks, "chkEnableLinks");
  chkEnableLinks.Move(120, 120, 3000, 270);
  name(chkSayMsgs, "chkSayMsgs");
  chkSayMsgs.Move(120, 435, 3000, 270);
  name(chkEven, "chkEven");
  chkEven.Move(360, 720, 2460, 270);
  // Depends on chkSayMsgs, which starts unticked; Form_Load and chkSayMsgs_Click enable it when
  // that box is ticked. chkPAOT depends on chkPreview in the same way.
  chkEven.SetEnabled(false);
  name(lblQuoteServer, "lblQuoteServer");
  lblQuoteServer.Move(120, 1095, 2700, 225);
  name(txtQuoteServer, "txtQuoteServer");
  txtQuoteServer.Move(120, 1335, 2700, 300);
  name(chkPreview, "chkPreview");
  chkPreview.Move(120, 1770, 2700, 270);
  name(chkPAOT, "chkPAOT");
  chkPAOT.Move(360, 2055, 2460, 270);
  chkPAOT.SetEnabled(false);
  name(fraOutbox, "fraOutbox");
  fraOutbox.Move(3180, 0, 2610, 915);
  name(optOutSnt, "optOutSnt");
  optOutSnt.Move(120, 240, 2400, 270);
  name(optOutRcv, "optOutRcv");
  optOutRcv.Move(120, 540, 2400, 270);
  // The Outbox pair and the pair for the other boxes sit in separate frames and are chosen
  // independently; Form_Load replaces both defaults.
  optOutSnt.SetValue(true);
  name(fraOtherBoxes, "fraOtherBoxes");
  fraOtherBoxes.Move(3180, 1035, 2610, 915);
  name(optSnt, "optSnt");
  optSnt.Move(120, 240, 2400, 270);
  name(optRcv, "optRcv");
  optRcv.Move(120, 540, 2400, 270);
  optRcv.SetValue(true);

  // --- buttons
  name(cmdOK, "cmdOK");
  cmdOK.Move(2625, 4020, 1035, 345);
  cmdOK.SetDefault(true);
  name(cmdCancel, "cmdCancel");
  cmdCancel.Move(3765, 4020, 1035, 345);
  cmdCancel.SetCancel(true);
  name(cmdApply, "cmdApply");
  cmdApply.Move(4905, 4020, 1035, 345);
}

// ------------------------------------------------------------------------------ load

void frmOptions::LoadFontList() {
  std::vector<std::string> fonts = ui::Screen.FontList();
  // The font the windows really use goes first: the stored one, or while none is stored the
  // designed one; a name that is not installed stands for the font the system draws it with.
  std::string stored = GetRegSetting("FontName");
  // Stays empty when neither the wanted name nor its substitute is installed; the list is then
  // simply sorted, and its first entry is selected below.
  std::optional<std::string> first;
  if (IsSet(stored)) {
    first = InstalledFont(fonts, stored);
    // The name may be unknown to the list although the system draws it with another font; looking
    // that font up puts what the user really sees at the top.
    if (!first) first = InstalledFont(fonts, ui::Screen.ResolvedFont(stored));
  } else {
    first = InstalledFont(fonts, "ms sans serif");
    if (!first) first = InstalledFont(fonts, ui::Screen.ResolvedFont(designFontName_));
  }
  cboFonts.Clear();
  // The leading font is left out here because it is added separately below; otherwise it would
  // appear twice.
  for (const auto& f : fonts)
    if (!first || f != *first) cboFonts.AddItem(f);
  if (first) cboFonts.AddItem(*first, 0);  // ahead of the sorted entries
  // The selected entry is what SaveAndApply reads, so pressing OK without touching the list stores
  // this font, even where no font was stored before.
  if (cboFonts.ListCount() > 0) cboFonts.SetListIndex(0);
}

void frmOptions::Form_Load() {
  frmMain* main = MainWindow();
  Step([&] {
    std::string bgi = GetRegSetting("BGI");
    // "False" stands for no stored value here, as it does for "Name" and "QuoteServer" below, and
    // must not appear in the box as a file name.
    if (bgi != "False") Text2.SetText(bgi);
  });
  // While no font is stored the windows keep the font they were drawn with.
  if (main) {
    // Has to come before LoadFontList, which looks for this name when none is stored, and before
    // the size step, which shows this size when none is stored.
    designFontName_ = main->Label7.FontName();
    if (main->Label7.FontSize() > 0) designFontSize_ = main->Label7.FontSize();
  }
  Step([&] { LoadFontList(); });
  Step([&] {
    chkEnableLinks.SetValue(Tick(GetRegSetting("EnableLinks") == "1"));
    chkSayMsgs.SetValue(Tick(GetRegSetting("SayMsgs") == "1"));
    chkEven.SetValue(Tick(GetRegSetting("EvenNone") == "1"));
    // Set directly as well as in the click handler, since the dependent box must be right even if
    // setting the value above changed nothing.
    chkEven.SetEnabled(chkSayMsgs.Value() == ui::vbChecked);
  });
  Step([&] {
    // The message list's own rule.
    std::string dsodr = GetRegSetting("dsodr");
    (OptionSettings::ShowDateSent(dsodr, false) ? optSnt : optRcv).SetValue(true);
    (OptionSettings::ShowDateSent(dsodr, true) ? optOutSnt : optOutRcv).SetValue(true);
  });
  Step([&] {
    bool found = false;
    std::string v = GetRegSetting("smtp", &found);
    // The server and the address replace their sample texts whenever the setting is found, even
    // with an empty value. The size must also pass IsSet, or the default 50000 stays.
    if (found) txtSmtp.SetText(v);
    v = GetRegSetting("email", &found);
    if (found) txtEmail.SetText(v);
    v = GetRegSetting("MaxSize", &found);
    if (found && IsSet(v)) txtMaxSize.SetText(v);
    v = GetRegSetting("PMask");
    // A stored mask wins, then the character the main window's password box uses now, and last the
    // "*" from PlaceControls.
    if (IsSet(v)) Text1.SetText(FirstCharacter(v));
    else if (main && !main->txtPass.PasswordChar().empty()) Text1.SetText(main->txtPass.PasswordChar());
  });
  Step([&] {
    // A font that is not installed: the sample keeps the font the list chose for it.
    std::string name = GetRegSetting("FontName");
    if (IsSet(name) && InstalledFont(ui::Screen.FontList(), name)) {
      lblFont.SetFontName(name);
      lblFont.SetCaption(name);
    }
  });
  Step([&] {
    std::string opt = GetRegSetting("Opt");
    using namespace OptionSettings;
    // "Opt" holds one character per box, in the order in which SaveAndApply writes them. The
    // helpers read it by position, so the two sides must change together.
    Check1.SetValue(Tick(OptionsWindowTicks(opt, OptAutoRetrieve)));
    Check2.SetValue(Tick(OptionsWindowTicks(opt, OptCheckOnStart)));
    chkBold.SetValue(Tick(AppearanceStyle(opt, OptBold).value_or(false)));
    chkItalic.SetValue(Tick(AppearanceStyle(opt, OptItalic).value_or(false)));
    chkUnderline.SetValue(Tick(AppearanceStyle(opt, OptUnderline).value_or(false)));
    chkBack.SetValue(Tick(HideBackgroundPicture(opt)));
    chkSig.SetValue(Tick(ComposeSignatureOn(opt)));
    chkDel.SetValue(Tick(LeaveMailOnServer(opt)));
    // The box has the opposite sense of the helper: a tick means that the progress window is not
    // shown.
    chkProg.SetValue(Tick(!ShowProgressWindow(opt)));
    chkRTF.SetValue(Tick(ComposeRichTextOn(opt)));
  });
  Step([&] {
    std::string size = GetRegSetting("FontSize");
    txtFSize.SetText(IsSet(size) ? size : PointsText(designFontSize_));
    // While a colour is not stored, the sample shows the main window's own colours.
    std::string fore = GetRegSetting("FontColor");
    // A colour counts only as a whole number from 0 to 0xFFFFFF. One that is missing, malformed or
    // out of range gives way to the main window's colour, or to the sample's white on black when
    // there is no main window.
    if (auto c = IsSet(fore) ? WholeNumberInRange(fore, 0, 0xFFFFFF) : std::nullopt) lblFont.SetForeColor(long(*c));
    else if (main) lblFont.SetForeColor(main->Label7.ForeColor());
    std::string back = GetRegSetting("BackColor");
    if (auto c = IsSet(back) ? WholeNumberInRange(back, 0, 0xFFFFFF) : std::nullopt) lblFont.SetBackColor(long(*c));
    else if (main) lblFont.SetBackColor(main->BackColor());
  });
  Step([&] {
    std::string splash = GetRegSetting("Splash");
    if (splash == "0") {
      // The bar is left at its default of 3 seconds, which is the duration offered if the user
      // ticks the box again.
      chkSplash.SetValue(ui::vbUnchecked);
    } else {
      chkSplash.SetValue(ui::vbChecked);
      HScroll1.SetValue(SplashSeconds(splash));
    }
  });
  Step([&] {
    std::string name = GetRegSetting("Name");
    txtName.SetText(name == "False" ? "" : name);
  });
  // Called outright because chkSplash starts out ticked: setting it to ticked again need not raise
  // a click, and the bar and its label must match the box either way.
  Step([&] { chkSplash_Click(); });
  Step([&] { chkTips.SetValue(Tick(OptionSettings::TipsWanted(GetRegSetting("ShowTips")))); });
  Step([&] { CenterOnScreen(); });
  Step([&] {
    chkOC.SetValue(Tick(OptionSettings::OpenOnSingleClick(GetRegSetting("mlOC"))));
    // The main window keeps the list's state for a value it cannot read.
    auto flag = [&](const char* setting, bool current) { return ListFlag(GetRegSetting(setting)).value_or(current); };
    // Without a main window the fallback is false, so an unreadable flag shows as unticked.
    chkHover.SetValue(Tick(flag("mlHover", main && main->lstEmails.HoverSelection())));
    chkGridlines.SetValue(Tick(flag("mlGridlines", main && main->lstEmails.GridLines())));
    chkHigh.SetValue(Tick(flag("mlHigh", main && main->lstEmails.FullRowSelect())));
  });
  Step([&] {
    using namespace OptionSettings;
    pctHigh.SetBackColor(PriorityColour(GetRegSetting("pri_high"), kHighPriorityColour));
    pctMed.SetBackColor(PriorityColour(GetRegSetting("pri_med"), kNormalPriorityColour));
    pctLow.SetBackColor(PriorityColour(GetRegSetting("pri_low"), kLowPriorityColour));
  });
  Step([&] {
    std::string v = GetRegSetting("QuoteServer");
    txtQuoteServer.SetText(v == "False" ? "" : v);
  });
  Step([&] {
    chkPAOT.SetValue(Tick(GetRegSetting("PreviewAOT") == "1"));
    // Ticked also when the preview window is open although the setting is off, so that pressing OK
    // does not close a window the user has in front of them.
    bool preview = GetRegSetting("PreviewWindow") == "1" || ui::IsSingleInstanceLoaded<frmPreview>();
    chkPreview.SetValue(Tick(preview));
    chkPreview_Click();
  });
  // Read from the running program's variable instead of the stored "FOpt", so the box shows what
  // is in force now.
  Step([&] { chkFlash.SetValue(Tick(FlashOnNewMail != 0)); });
}

void frmOptions::Form_Activate() { MainWindowActive = false; }

void frmOptions::Form_KeyDown(int& keyCode, int shift) {
  // Wants Ctrl alone: the comparison is exact, so Ctrl+Shift+Tab passes through untouched. The
  // form sees the key ahead of its controls because KeyPreview is on.
  if (keyCode != ui::vbKeyTab || shift != ui::vbCtrlMask) return;
  int count = tbsOptions.Tabs().Count();
  if (count == 0) return;
  cc::Tab* selected = tbsOptions.SelectedItem();
  // Tabs count from 1, so with three tabs 1 leads to 2, 2 to 3, and 3 % 3 + 1 back to 1.
  int next = selected ? selected->Index() % count + 1 : 1;
  tbsOptions.Tabs()(next).SetSelected(true);
  // Marks the key as used, so that it does not also act in the control that has the focus.
  keyCode = 0;
}

void frmOptions::Form_Unload(int& cancel) {
  // Runs however the window closes, Cancel included. cmdOK_Click depends on it, because it calls
  // SaveAndApply without the appearance.
  if (frmMain* main = MainWindow()) Step([&] { ApplyAppearance(*main); });
}

// ------------------------------------------------------------------------------ small handlers

void frmOptions::cboFonts_Click() {
  // The index is negative while nothing is selected, and List must not be asked for such an entry.
  if (cboFonts.ListIndex() < 0) return;
  std::string name = cboFonts.List(cboFonts.ListIndex());
  lblFont.SetFontName(name);
  lblFont.SetCaption(name);
  // The styles are set again after the name, so the newly chosen font shows with the ticked bold,
  // italic and underline.
  chkStyle_Click();
}

void frmOptions::chkStyle_Click() {
  lblFont.SetFontBold(chkBold.Value() == ui::vbChecked);
  lblFont.SetFontItalic(chkItalic.Value() == ui::vbChecked);
  lblFont.SetFontUnderline(chkUnderline.Value() == ui::vbChecked);
}

void frmOptions::txtFSize_Change() {
  // Text that is no usable size, such as an emptied box in the middle of typing, leaves the sample
  // at its last good size.
  if (auto points = FontPoints(txtFSize.Text())) lblFont.SetFontSize(*points);
}

// A cancelled colour dialog keeps the colour.
void frmOptions::Command1_Click() {
  if (Comm.ShowColor()) lblFont.SetForeColor(Comm.Color);
}

void frmOptions::cmdBackGround_Click() {
  if (Comm.ShowColor()) lblFont.SetBackColor(Comm.Color);
}

void frmOptions::PriorityStrip_Click(ui::PictureBox& strip) {
  // The strip's background is the only place where the choice is held until SaveAndApply writes
  // it, so Cancel drops it without further work.
  if (Comm.ShowColor()) strip.SetBackColor(Comm.Color);
}

void frmOptions::Text2_DblClick() {
  Comm.Filter = kPictureFilter;
  // Filters count from 1, so the dialog starts with the bitmap entry, the second pair of
  // kPictureFilter.
  Comm.FilterIndex = 2;
  Comm.Flags = platform::dialogs::cdlOFNHideReadOnly;
  Comm.FileName = Text2.Text();
  Comm.DialogTitle = "";
  if (Comm.ShowOpen() && !Comm.FileName.empty()) Text2.SetText(Comm.FileName);
}

void frmOptions::HScroll1_Change() {
  int v = HScroll1.Value();
  lblSplash.SetCaption("Duration of " + std::to_string(v) + (v == 1 ? " second" : " seconds"));
}

void frmOptions::chkSplash_Click() {
  bool on = chkSplash.Value() == ui::vbChecked;
  lblSplash.SetEnabled(on);
  HScroll1.SetEnabled(on);
}

// Disabling leaves the tick in place, and SaveAndApply stores the tick whether or not the box is
// enabled. The user's choice thus comes back when the parent box is ticked again.
void frmOptions::chkSayMsgs_Click() { chkEven.SetEnabled(chkSayMsgs.Value() == ui::vbChecked); }

void frmOptions::chkPreview_Click() { chkPAOT.SetEnabled(chkPreview.Value() == ui::vbChecked); }

void frmOptions::tbsOptions_Click() {
  cc::Tab* tab = tbsOptions.SelectedItem();
  // With no tab selected the first page shows, so the window is not left blank.
  int index = tab ? tab->Index() : 1;
  // Only the selected tab's page shows, so the keyboard never reaches a covered control.
  picOptions0.SetVisible(index == 1);
  pctMore.SetVisible(index == 2);
  picOptions1.SetVisible(index == 3);
}

// ------------------------------------------------------------------------------ OK, Apply, Cancel

std::vector<std::string> frmOptions::SaveAndApply(bool applyAppearance) {
  // Collects one message per refused value. A refused value returns before its save, which leaves
  // the earlier setting in force; a throw is swallowed and adds no message.
  std::vector<std::string> failures;
  frmMain* main = MainWindow();
  // Each step on its own; a step that cannot be carried out says so and the others still run.
  auto step = [&](auto&& f) {
    try {
      f();
    } catch (...) {
    }
  };

  // The background picture: stored only when it can be shown (an empty name clears it).
  step([&] {
    std::string path = Text2.Text();
    // Starts out empty and stays so for an empty path, which makes the assignment below clear the
    // main window's picture. The file is loaded before anything is saved, so a bad path changes
    // neither the setting nor the picture.
    ui::Picture picture;
    if (!path.empty() && !ui::LoadPicture(path, picture)) {
      failures.push_back("The background picture \"" + path + "\" could not be loaded; the picture was not changed.");
      return;
    }
    SaveRegSetting("BGI", path);
    if (main) main->Image1[0].SetPicture(picture);
  });
  step([&] {
    if (chkFlash.Value() != ui::vbChecked) {
      // Unticking clears the whole value, while ticking sets just the lowest bit and keeps the
      // others: 2 becomes 3. A flash under way is stopped only if flashing was on.
      if (FlashOnNewMail != 0) {
        FlashOnNewMail = 0;
        if (main) platform::tray::FlashWindow(main->Window(), false);
      }
    } else {
      FlashOnNewMail |= 1;
    }
  });
  step([&] {
    SaveRegSetting("PreviewAOT", State(chkPAOT));
    SaveRegSetting("PreviewWindow", State(chkPreview));
  });
  step([&] {
    if (chkPreview.Value() == ui::vbChecked) {
      // Asked before the window is fetched and shown, since afterwards it would count as loaded in
      // either case. Only a window that was already open is given the new always-on-top state
      // here.
      bool loaded = ui::IsSingleInstanceLoaded<frmPreview>();
      frmPreview& preview = ui::SingleInstance<frmPreview>();
      if (loaded) preview.SetAlwaysOnTop(chkPAOT.Value() == ui::vbChecked);
      preview.Show(ui::vbModeless);
    } else if (ui::IsSingleInstanceLoaded<frmPreview>()) {
      frmPreview& preview = ui::SingleInstance<frmPreview>();
      preview.Hide();
      ui::Unload(preview);
    }
  });
  // Must follow the chkFlash step, which works out the value stored here.
  step([&] { SaveRegSetting("FOpt", std::to_string(FlashOnNewMail)); });
  step([&] {
    std::string font = cboFonts.Text();
    // An empty name keeps the designed font; any other must be installed.
    if (!font.empty() && !InstalledFont(ui::Screen.FontList(), font)) {
      failures.push_back("The font \"" + font + "\" is not installed; the font was not changed.");
      return;
    }
    SaveRegSetting("FontName", font);
  });
  step([&] {
    // An empty box keeps both the stored mask and the one in use, because a password box without a
    // mask character would show its text in the clear.
    if (Text1.Text().empty()) return;
    SaveRegSetting("PMask", Text1.Text());
    if (main) main->txtPass.SetPasswordChar(FirstCharacter(Text1.Text()));
  });
  step([&] { SaveRegSetting("QuoteServer", txtQuoteServer.Text()); });
  step([&] {
    SaveRegSetting("EnableLinks", State(chkEnableLinks));
    SaveRegSetting("SayMsgs", State(chkSayMsgs));
    SaveRegSetting("EvenNone", State(chkEven));
  });
  step([&] {
    std::string before = GetRegSetting("dsodr");
    // Two digits, the first for the other boxes and the second for the Outbox, where 1 means the
    // date sent: "01" shows the date sent in the Outbox alone. The old value is read first so that
    // the list is rebuilt only after a real change and with an entry selected in List1.
    std::string dsodr = std::string(optSnt.Value() ? "1" : "0") + (optOutSnt.Value() ? "1" : "0");
    SaveRegSetting("dsodr", dsodr);
    // The Date column follows at once.
    if (main && before != dsodr && main->List1.ListIndex() >= 0) main->RefreshMessageList();
  });
  step([&] {
    SaveRegSetting("pri_high", std::to_string(pctHigh.BackColor()));
    SaveRegSetting("pri_med", std::to_string(pctMed.BackColor()));
    SaveRegSetting("pri_low", std::to_string(pctLow.BackColor()));
  });
  step([&] {
    SaveRegSetting("FontColor", std::to_string(SampleForeColour()));
    SaveRegSetting("BackColor", std::to_string(SampleBackColour()));
  });
  step([&] {
    if (!StorableFontSize(txtFSize.Text())) {
      failures.push_back("The font size must be a positive number of points, at most 1000; \"" + txtFSize.Text() +
                         "\" was not stored.");
      return;
    }
    // Stored as typed, with any blanks around it. "9.75" passes, while "9,75" fails on the comma
    // and the earlier size stays.
    SaveRegSetting("FontSize", txtFSize.Text());
  });
  step([&] { SaveRegSetting("smtp", txtSmtp.Text()); });
  step([&] {
    std::string opt;
    // The position in the text is the meaning, so this order must not change and a new box belongs
    // at the end. With only bold and the signature ticked the result is "0010001000".
    for (ui::CheckBox* box : {&Check1, &Check2, &chkBold, &chkItalic, &chkUnderline, &chkBack, &chkSig, &chkDel,
                              &chkProg, &chkRTF})
      opt += State(*box);
    SaveRegSetting("Opt", opt);
  });
  step([&] {
    // The upper limit is the largest signed 32-bit number; zero, negative numbers and fractions
    // are refused as well.
    if (!WholeNumberInRange(txtMaxSize.Text(), 1, 2147483647)) {
      failures.push_back("The maximum message size must be a positive whole number of bytes; \"" + txtMaxSize.Text() +
                         "\" was not stored.");
      return;
    }
    SaveRegSetting("MaxSize", txtMaxSize.Text());
  });
  step([&] { SaveRegSetting("email", txtEmail.Text()); });
  // Placed after the steps that write font, colours, size and styles, so that those settings are
  // already stored when the appearance is applied.
  if (applyAppearance && main) step([&] { ApplyAppearance(*main); });
  step([&] {
    if (main) main->Image1[0].SetVisible(chkBack.Value() != ui::vbChecked);
  });
  step([&] { SaveRegSetting("ShowTips", State(chkTips)); });
  step([&] {
    // The bar counts seconds and the setting milliseconds: position 3 is stored as "3000", which
    // SplashSeconds turns back into 3. "0" is the mark that Form_Load reads as no splash.
    SaveRegSetting("Splash", chkSplash.Value() == ui::vbChecked ? std::to_string(HScroll1.Value() * 1000) : "0");
  });
  step([&] { SaveRegSetting("Name", txtName.Text()); });
  step([&] {
    SaveRegSetting("mlOC", State(chkOC));
    SaveRegSetting("mlHover", State(chkHover));
    SaveRegSetting("mlGridlines", State(chkGridlines));
    SaveRegSetting("mlHigh", State(chkHigh));
  });
  step([&] {
    if (!main) return;
    // The open list takes the three display flags at once. The single-click setting has no call
    // here and is just stored.
    main->lstEmails.SetGridLines(chkGridlines.Value() == ui::vbChecked);
    main->lstEmails.SetFullRowSelect(chkHigh.Value() == ui::vbChecked);
    main->lstEmails.SetHoverSelection(chkHover.Value() == ui::vbChecked);
  });
  return failures;
}

void frmOptions::ShowFailures(const std::vector<std::string>& failures) {
  std::string text = "Some options could not be applied:";
  // Joined into one box with a blank line between the entries, so the user has a single message to
  // dismiss however many values were refused.
  for (const auto& f : failures) text += "\r\n\r\n" + f;
  MsgBox(text, platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
}

void frmOptions::cmdApply_Click() {
  // Asks for the appearance here because the window stays open and Form_Unload does not run yet.
  auto failures = SaveAndApply(true);
  if (!failures.empty()) ShowFailures(failures);
}

// OK writes what it can and closes even when a step failed: a stored value that went bad since
// (a deleted background picture) would otherwise keep the window from ever closing. The message
// names what was not taken.
void frmOptions::cmdOK_Click() {
  auto failures = SaveAndApply(false);
  if (!failures.empty()) ShowFailures(failures);
  ui::Unload(*this);
}

void frmOptions::cmdCancel_Click() { ui::Unload(*this); }

std::vector<std::string> OptionsFontList() {
  frmOptions& options = ui::SingleInstance<frmOptions>();
  std::vector<std::string> fonts;
  // Gives the order of the combo box, not a purely alphabetical one: the font in use comes first
  // if LoadFontList found it, followed by the sorted rest.
  for (int i = 0; i < options.cboFonts.ListCount(); ++i) fonts.push_back(options.cboFonts.List(i));
  return fonts;
}

void ShowOptionsWindow() {
  frmOptions& options = ui::SingleInstance<frmOptions>();
  // The one instance is reused, so calling this again does not open a second window; SetFocus then
  // brings the user to the one already open.
  options.Show(ui::vbModeless);
  options.SetFocus();
}
