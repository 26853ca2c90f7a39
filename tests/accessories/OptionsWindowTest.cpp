// The options window: every control against its setting (what a missing or stored value shows,
// what Apply stores and what it changes in the running program), OK, Cancel, the font list,
// the colour dialogs, the picture browser and the failing steps.
#include <gtest/gtest.h>

#include <functional>

#include <QMainWindow>
#include <QPixmap>
#include <QString>

#include "accessories/frmOptions.h"
#include "composer/frmSend.h"
#include "core/TextRoutines.h"
#include "mainwindow/MessageListFixture.h"
#include "platform/tray/FlashWindow.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Screen.h"
#include "support/TestEnvironment.h"
#include "viewer/frmPreview.h"

using orvane::test::MessageListTest;
namespace ui = platform::ui;
using platform::ui::Raise;
using platform::dialogs::DialogAnswer;
using Kind = platform::dialogs::Prompter::DialogKind;

namespace {

// Turns a box into "0" or "1", so that what a control shows can be compared as text and joined
// into the flag strings below.
std::string Box(const ui::CheckBox& b) { return std::to_string(b.Value()); }
void Tick(ui::CheckBox& b, bool on) { b.SetValue(on ? ui::vbChecked : ui::vbUnchecked); }

// One row of the table test. The setting is stored or left missing, the window is opened, `shown`
// is compared, `change` edits the controls, Apply is pressed, and then `expectStored` and `effect`
// are checked. `shown` and `change` are called without a test, so a row must fill both; only
// `effect` may stay empty.
struct ControlCase {
  const char* setting;
  const char* stored;  // nullptr: missing
  std::function<std::string(frmOptions&)> shown;
  const char* expectShown;
  std::function<void(frmOptions&)> change;
  const char* expectStored;
  std::function<void(frmMain&, frmOptions&)> effect;  // checked after Apply; may be empty
};

// Builds the rows when the tests are registered, before any window exists. That is why the helpers
// take pointers to members and return closures that receive the window later, instead of holding
// references to controls.
std::vector<ControlCase> ControlCases() {
  auto box = [](ui::CheckBox frmOptions::*member) {
    return [member](frmOptions& o) { return Box(o.*member); };
  };
  auto tick = [](ui::CheckBox frmOptions::*member, bool on) {
    return [member, on](frmOptions& o) { Tick(o.*member, on); };
  };
  auto text = [](ui::TextBox frmOptions::*member) {
    return [member](frmOptions& o) { return (o.*member).Text(); };
  };
  // The text is captured by value, since the closure runs long after this call has returned.
  auto type = [](ui::TextBox frmOptions::*member, std::string value) {
    return [member, value](frmOptions& o) { (o.*member).SetText(value); };
  };
  // Gives the two date choices in the order "dsodr" stores them: optSnt first, optOutSnt second.
  // "01" therefore means that only optOutSnt is chosen.
  auto dates = [](frmOptions& o) {
    return std::string(o.optSnt.Value() ? "1" : "0") + (o.optOutSnt.Value() ? "1" : "0");
  };
  // Reads the ten boxes in the order of the positions in "Opt", so the order of this list matters.
  // Bold is position 3, the signature 7 and rich text 10; ticking chkDel turns "1000001011" into
  // "1000001111" at position 8.
  auto opt = [](frmOptions& o) {
    std::string s;
    for (ui::CheckBox* b : {&o.Check1, &o.Check2, &o.chkBold, &o.chkItalic, &o.chkUnderline, &o.chkBack, &o.chkSig,
                            &o.chkDel, &o.chkProg, &o.chkRTF})
      s += Box(*b);
    return s;
  };
  // Joins the box and the scroll bar, so "1:8" is a ticked box with the bar at 8 seconds.
  auto splash = [](frmOptions& o) { return Box(o.chkSplash) + ":" + std::to_string(o.HScroll1.Value()); };
  // A setting appears in several rows where its missing, short or odd values take different paths.
  // Rows whose change does nothing show that Apply stores the value in effect: a missing "Splash"
  // becomes "8000". For "500", half a second rounds to the even 0, yet the bar shows 1 and "1000"
  // is stored. For "0" the box is clear while the bar stands at 3, so ticking it again stores
  // "3000".
  return {
      // A missing "ShowTips" lets the tips show, so the box shows ticked.
      {"ShowTips", nullptr, box(&frmOptions::chkTips), "1", tick(&frmOptions::chkTips, false), "0", {}},
      {"ShowTips", "0", box(&frmOptions::chkTips), "0", tick(&frmOptions::chkTips, true), "1", {}},
      // A missing "mlOC" opens on one click.
      {"mlOC", nullptr, box(&frmOptions::chkOC), "1", tick(&frmOptions::chkOC, false), "0", {}},
      {"mlGridlines", "1", box(&frmOptions::chkGridlines), "1", tick(&frmOptions::chkGridlines, false), "0",
       [](frmMain& f, frmOptions&) { EXPECT_FALSE(f.lstEmails.GridLines()); }},
      {"mlGridlines", nullptr, box(&frmOptions::chkGridlines), "0", tick(&frmOptions::chkGridlines, true), "1",
       [](frmMain& f, frmOptions&) { EXPECT_TRUE(f.lstEmails.GridLines()); }},
      {"mlHigh", "0", box(&frmOptions::chkHigh), "0", tick(&frmOptions::chkHigh, true), "1",
       [](frmMain& f, frmOptions&) { EXPECT_TRUE(f.lstEmails.FullRowSelect()); }},
      {"mlHover", "1", box(&frmOptions::chkHover), "1", tick(&frmOptions::chkHover, false), "0",
       [](frmMain& f, frmOptions&) { EXPECT_FALSE(f.lstEmails.HoverSelection()); }},
      {"EnableLinks", nullptr, box(&frmOptions::chkEnableLinks), "0", tick(&frmOptions::chkEnableLinks, true), "1",
       {}},
      {"EnableLinks", "1", box(&frmOptions::chkEnableLinks), "1", tick(&frmOptions::chkEnableLinks, false), "0", {}},
      {"SayMsgs", "1", box(&frmOptions::chkSayMsgs), "1", tick(&frmOptions::chkSayMsgs, false), "0",
       [](frmMain&, frmOptions& o) { EXPECT_FALSE(o.chkEven.Enabled()); }},
      {"EvenNone", "1", box(&frmOptions::chkEven), "1", tick(&frmOptions::chkEven, false), "0", {}},
      // The message list shows the date sent everywhere while "dsodr" is missing.
      {"dsodr", nullptr, dates, "11", [](frmOptions& o) { o.optRcv.SetValue(true); }, "01", {}},
      {"dsodr", "01", dates, "01", [](frmOptions& o) { o.optOutRcv.SetValue(true); }, "00", {}},
      {"dsodr", "0", dates, "01", [](frmOptions& o) { o.optSnt.SetValue(true); }, "11", {}},
      {"PMask", "#", text(&frmOptions::Text1), "#", type(&frmOptions::Text1, "%"), "%",
       [](frmMain& f, frmOptions&) { EXPECT_EQ(f.txtPass.PasswordChar(), "%"); }},
      // An emptied box keeps the stored character and the main window's.
      {"PMask", "#", text(&frmOptions::Text1), "#", type(&frmOptions::Text1, ""), "#",
       [](frmMain& f, frmOptions&) { EXPECT_EQ(f.txtPass.PasswordChar(), "#"); }},
      {"smtp", "mail.example.net:2525", text(&frmOptions::txtSmtp), "mail.example.net:2525",
       type(&frmOptions::txtSmtp, "smtp.example.net"), "smtp.example.net", {}},
      {"email", nullptr, text(&frmOptions::txtEmail), "yourname@yourprovider.example.com",
       type(&frmOptions::txtEmail, "ann@example.org"), "ann@example.org", {}},
      {"MaxSize", nullptr, text(&frmOptions::txtMaxSize), "50000", type(&frmOptions::txtMaxSize, "120000"), "120000",
       {}},
      {"Name", nullptr, text(&frmOptions::txtName), "", type(&frmOptions::txtName, "Ann Example"), "Ann Example", {}},
      {"QuoteServer", "quote.example.net", text(&frmOptions::txtQuoteServer), "quote.example.net",
       type(&frmOptions::txtQuoteServer, ""), "", {}},
      {"FontSize", "12", text(&frmOptions::txtFSize), "12", type(&frmOptions::txtFSize, "10"), "10",
       [](frmMain&, frmOptions& o) { EXPECT_EQ(o.lblFont.FontSize(), 10); }},
      {"Opt", "1000001011", opt, "1000001011", tick(&frmOptions::chkDel, true), "1000001111", {}},
      // A missing "Opt": every flag off, the progress window shows.
      {"Opt", nullptr, opt, "0000000000", tick(&frmOptions::chkRTF, true), "0000000001", {}},
      // Read position by position as the program reads it: "2" ticks the carried boxes only,
      // "x" is no bold; positions beyond the end are off.
      {"Opt", "12x0", opt, "1100000000", tick(&frmOptions::chkItalic, true), "1101000000", {}},
      // Apply gives the main window the appearance at once.
      {"Opt", "0000000000", opt, "0000000000", tick(&frmOptions::chkBold, true), "0010000000",
       [](frmMain& f, frmOptions&) { EXPECT_TRUE(f.Label7.FontBold()); }},
      {"Opt", "0000001101", opt, "0000001101", tick(&frmOptions::chkBack, true), "0000011101",
       [](frmMain& f, frmOptions&) { EXPECT_FALSE(f.Image1[0].Visible()); }},
      // The splash window's own reading: 8 seconds for a missing value, halves to even.
      {"Splash", nullptr, splash, "1:8", [](frmOptions&) {}, "8000", {}},
      {"Splash", "2500", splash, "1:2", [](frmOptions& o) { o.HScroll1.SetValue(30); }, "30000",
       [](frmMain&, frmOptions& o) { EXPECT_EQ(o.lblSplash.Caption(), "Duration of 30 seconds"); }},
      {"Splash", "3500", splash, "1:4", tick(&frmOptions::chkSplash, false), "0",
       [](frmMain&, frmOptions& o) { EXPECT_FALSE(o.HScroll1.Enabled()); }},
      {"Splash", "0", splash, "0:3", tick(&frmOptions::chkSplash, true), "3000", {}},
      {"Splash", "500", splash, "1:1", [](frmOptions&) {}, "1000", {}},
      {"PreviewAOT", "1", box(&frmOptions::chkPAOT), "1", tick(&frmOptions::chkPAOT, false), "0", {}},
  };
}

}  // namespace

// Shared base of the window tests: it opens the options window over the main window of the message
// list fixture and puts back the flashing state that a test may have changed.
class OptionsWindow : public MessageListTest {
 protected:
  // FlashOnNewMail belongs to the running program and not to the fixture, so a value set by one
  // test would otherwise be seen by the next.
  void TearDown() override {
    FlashOnNewMail = 0;
    MessageListTest::TearDown();
  }
  // Returns the one shared window. The reference is good only until OK or Cancel unloads that
  // window; after that, call Open again instead of using the old reference.
  frmOptions& Open() {
    ShowOptionsWindow();
    return ui::SingleInstance<frmOptions>();
  }
};

// Adds the table row as a parameter to the window fixture, so the rows can use Store, Showing and
// Open like the plain tests.
class OptionsControl : public OptionsWindow, public ::testing::WithParamInterface<ControlCase> {};

// Runs one row from the stored value to the effect. The value must be stored before Open, because
// the controls are filled when the window is loaded and do not follow later changes of the
// settings.
TEST_P(OptionsControl, ShowsTheValueInEffectAndApplyStoresAndAppliesIt) {
  const ControlCase& c = GetParam();
  if (c.stored) Store(c.setting, c.stored);
  frmMain& f = Showing(1);
  // Gives the main window the stored character by hand. The row that empties the box can then show
  // that Apply left this character alone, and not merely that none was ever set.
  if (std::string(c.setting) == "PMask" && c.stored) f.txtPass.SetPasswordChar(c.stored);
  frmOptions& o = Open();
  EXPECT_EQ(c.shown(o), c.expectShown);
  c.change(o);
  o.cmdApply.Press();
  EXPECT_EQ(Setting(c.setting), c.expectStored);
  // An empty std::function would throw when called, so rows without an effect are skipped here.
  if (c.effect) c.effect(f, o);
  EXPECT_TRUE(o.Visible());  // Apply leaves the window open
}

// Each row becomes a test of its own with a new fixture object, so a failing row does not keep the
// others from running.
INSTANTIATE_TEST_SUITE_P(Table, OptionsControl, ::testing::ValuesIn(ControlCases()), orvane::test::CaseNumber());

TEST_F(OptionsWindow, CancelWritesNothingAndOkWritesEveryValueAsShown) {
  frmMain& f = Showing(1);
  // Taken after the main window is up, so that a name stored while it was being shown does not
  // count against Cancel.
  auto before = SettingNames();
  frmOptions& o = Open();
  o.chkTips.SetValue(ui::vbUnchecked);
  o.txtName.SetText("changed");
  // Cancel unloads the window, so `o` must not be used below this line.
  o.cmdCancel.Press();
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmOptions>());
  EXPECT_EQ(SettingNames(), before);

  // A newly loaded window is confirmed without any edit. The empty name and the ticked tips below
  // prove that nothing typed before Cancel was carried over.
  Open().cmdOK.Press();
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmOptions>());
  EXPECT_EQ(Setting("Name"), "");
  EXPECT_EQ(Setting("ShowTips"), "1");
  // OK turns defaults into stored values: settings that were missing until now are written as the
  // window showed them, such as "11" for the dates and "8000" for the splash time.
  EXPECT_EQ(Setting("mlOC"), "1");
  EXPECT_EQ(Setting("dsodr"), "11");
  EXPECT_EQ(Setting("Opt"), "0000000000");
  EXPECT_EQ(Setting("pri_high"), "255");
  EXPECT_EQ(Setting("pri_med"), "65535");
  EXPECT_EQ(Setting("pri_low"), "65280");
  EXPECT_EQ(Setting("Splash"), "8000");
  // The colours shown were the main window's own, so its look does not change.
  EXPECT_EQ(Setting("BackColor"), std::to_string(f.BackColor()));
  // A run in which every step succeeds asks and tells the user nothing.
  EXPECT_TRUE(prompter.Prompts().empty());
}

TEST_F(OptionsWindow, TheDateColumnFollowsApplyAtOnce) {
  // The first digit is "0", so the list starts with the date received; that makes the switch to
  // the date sent visible.
  Store("dsodr", "01");
  AddEntry(1, Entry{});
  frmMain& f = Showing(1);
  f.RefreshMessageList();
  // Checked with ASSERT because the later comparison means nothing unless the row starts with the
  // other date.
  ASSERT_EQ(f.lstEmails.ListItems()("MSG0").SubItems(3), "2026-01-11 09:45");
  frmOptions& o = Open();
  o.optSnt.SetValue(true);
  o.cmdApply.Press();
  // The list is not refreshed by the test after Apply, so both the heading and the rows must have
  // been renewed by Apply itself.
  EXPECT_EQ(f.lstEmails.ColumnHeaders()("Date").Text(), "Date Sent");
  EXPECT_EQ(f.lstEmails.ListItems()("MSG0").SubItems(3), "2026-01-10 08:30");
}

TEST_F(OptionsWindow, PreviewWindowOpensAndClosesWithTheBox) {
  Showing(1);
  frmOptions& o = Open();
  EXPECT_EQ(o.chkPreview.Value(), ui::vbUnchecked);
  // The always-on-top box depends on the preview box. It is enabled as soon as that one is ticked,
  // without waiting for Apply, while the preview window itself opens only with Apply.
  EXPECT_FALSE(o.chkPAOT.Enabled());
  o.chkPreview.SetValue(ui::vbChecked);
  EXPECT_TRUE(o.chkPAOT.Enabled());
  o.chkPAOT.SetValue(ui::vbChecked);
  o.cmdApply.Press();
  // Asked before the window is used, so that a preview that did not open ends the test here.
  ASSERT_TRUE(ui::IsSingleInstanceLoaded<frmPreview>());
  EXPECT_TRUE(ui::SingleInstance<frmPreview>().Visible());
  EXPECT_TRUE(ui::SingleInstance<frmPreview>().AlwaysOnTop());
  EXPECT_EQ(Setting("PreviewWindow"), "1");
  EXPECT_EQ(Setting("PreviewAOT"), "1");
  // `o` is still valid, since Apply does not unload the window. The second Apply has to close the
  // preview that the first one opened.
  o.chkPreview.SetValue(ui::vbUnchecked);
  o.cmdApply.Press();
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmPreview>());
  EXPECT_EQ(Setting("PreviewWindow"), "0");
}

TEST_F(OptionsWindow, ClearingTheFlashBoxStopsTheFlashing) {
  frmMain& f = Showing(1);
  // Set before Open, because the box takes its state from this variable. The value 3 shows that a
  // number other than 1 ticks the box too.
  FlashOnNewMail = 3;
  // Starts the flashing directly, without new mail, so there is something for Apply to stop.
  platform::tray::FlashWindow(f.Window(), true);
  frmOptions& o = Open();
  EXPECT_EQ(o.chkFlash.Value(), ui::vbChecked);
  o.chkFlash.SetValue(ui::vbUnchecked);
  o.cmdApply.Press();
  // Clearing the box has to reach three places: the running variable, the stored setting and the
  // flashing that is already under way.
  EXPECT_EQ(FlashOnNewMail, 0);
  EXPECT_EQ(Setting("FOpt"), "0");
  EXPECT_FALSE(platform::tray::IsFlashing(f.Window()));
  o.chkFlash.SetValue(ui::vbChecked);
  o.cmdApply.Press();
  // Ticking the box again stores a plain "1"; the earlier 3 does not come back.
  EXPECT_EQ(Setting("FOpt"), "1");
}

// Each dialog answer is queued before the press that opens the dialog, because the prompter stands
// in for the user during that press. Answers and cancels alternate, so a cancelled dialog that
// took over the colour chosen just before it would be noticed.
TEST_F(OptionsWindow, ColourDialogsSetTheSampleAndStripsAndCancelKeepsTheColour) {
  Store("FontColor", "255");
  Store("BackColor", "4227072");
  Showing(1);
  frmOptions& o = Open();
  EXPECT_EQ(o.SampleForeColour(), 255);
  EXPECT_EQ(o.SampleBackColour(), 4227072);
  DialogAnswer yellow;
  // Red is the low byte and green the next one: 255 + 255 * 256 = 65535 is yellow.
  yellow.Color = 65535;
  prompter.ExpectDialog(Kind::Color, yellow);
  o.Command1.Press();
  EXPECT_EQ(o.SampleForeColour(), 65535);
  prompter.ExpectDialogCancel(Kind::Color);
  o.cmdBackGround.Press();
  EXPECT_EQ(o.SampleBackColour(), 4227072);
  DialogAnswer blue;
  // Blue is the third byte: 255 * 65536 = 16711680.
  blue.Color = 16711680;
  prompter.ExpectDialog(Kind::Color, blue);
  Raise(o.pctLow.Click);
  prompter.ExpectDialogCancel(Kind::Color);
  Raise(o.pctHigh.Click);
  EXPECT_EQ(o.pctLow.BackColor(), 16711680);
  // The cancelled strip keeps the default of a missing setting, 255, and not the blue that was
  // just chosen for the other strip.
  EXPECT_EQ(o.pctHigh.BackColor(), 255);
  o.cmdApply.Press();
  // Apply writes all four colours, the ones whose dialog was cancelled as well, so those are
  // stored with the value they already showed.
  EXPECT_EQ(Setting("FontColor"), "65535");
  EXPECT_EQ(Setting("BackColor"), "4227072");
  EXPECT_EQ(Setting("pri_low"), "16711680");
  EXPECT_EQ(Setting("pri_high"), "255");
}

TEST_F(OptionsWindow, PictureBrowserFillsTheBoxAndApplyShowsThePicture) {
  frmMain& f = Showing(1);
  std::string dir = orvane::test::MakeTempDir("pictures");
  std::string picture = dir + "/back.png";
  {
    // A real image is needed, because Apply loads the file and the main window must end up with a
    // picture that is not empty.
    QPixmap pm(8, 8);
    pm.fill(Qt::red);
    ASSERT_TRUE(pm.save(QString::fromStdString(picture), "PNG"));
  }
  frmOptions& o = Open();
  // The first browse is cancelled and must leave the box empty; only the second one fills it.
  prompter.ExpectDialogCancel(Kind::Open);
  Raise(o.Text2.DblClick);
  EXPECT_EQ(o.Text2.Text(), "");
  DialogAnswer chosen;
  chosen.FileName = picture;
  prompter.ExpectDialog(Kind::Open, chosen);
  Raise(o.Text2.DblClick);
  ASSERT_EQ(prompter.Prompts().size(), 2u);
  // The cancelled dialog was recorded too, so the second browse is entry 1.
  EXPECT_EQ(prompter.Prompts()[1].Filter, frmOptions::kPictureFilter);
  EXPECT_EQ(prompter.Prompts()[1].FilterIndex, 2);
  EXPECT_EQ(o.Text2.Text(), picture);
  o.cmdApply.Press();
  EXPECT_EQ(Setting("BGI"), picture);
  EXPECT_FALSE(f.Image1[0].GetPicture().IsEmpty());
  // Emptying the box removes the picture from the main window and stores an empty value, which is
  // not the same as a missing one; that would read "False".
  o.Text2.SetText("");
  o.cmdApply.Press();
  EXPECT_TRUE(f.Image1[0].GetPicture().IsEmpty());
  EXPECT_EQ(Setting("BGI"), "");
}

// Mixes three values that Apply has to refuse with two it can take, and shows that a failing step
// does not end the run. The sizes and the font are stored beforehand, so that "kept" can be told
// from "never written".
TEST_F(OptionsWindow, FailingStepsAreNamedAndTheOthersStillRun) {
  frmMain& f = Showing(1);
  Store("MaxSize", "40000");
  // An installed font, so the only font that can fail is the one typed below.
  Store("FontName", ui::Screen.FontList().front());
  frmOptions& o = Open();
  o.Text2.SetText("/nonexistent/picture.bmp");
  o.cboFonts.SetText("No Such Font Family");
  o.txtMaxSize.SetText("-5");
  o.txtName.SetText("Still stored");
  o.chkGridlines.SetValue(ui::vbChecked);
  // One message is expected for three failures: they are collected and told together, not one box
  // after another.
  prompter.ExpectMsgBox(platform::dialogs::vbOK);
  o.cmdOK.Press();
  ASSERT_EQ(prompter.Prompts().size(), 1u);
  const std::string& text = prompter.Prompts()[0].Text;
  EXPECT_NE(text.find("/nonexistent/picture.bmp"), std::string::npos) << text;
  EXPECT_NE(text.find("No Such Font Family"), std::string::npos) << text;
  // The refused size is quoted as it was typed, so the user can see which entry is meant.
  EXPECT_NE(text.find("\"-5\""), std::string::npos) << text;
  // OK closes after naming what it could not take; every other value was written and applied.
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmOptions>());
  // "False" means that the path was never stored, not even for a moment that lasted until OK had
  // finished.
  EXPECT_EQ(Setting("BGI"), "False");
  EXPECT_EQ(Setting("FontName"), ui::Screen.FontList().front());
  EXPECT_EQ(Setting("MaxSize"), "40000");
  EXPECT_EQ(Setting("Name"), "Still stored");
  EXPECT_TRUE(f.lstEmails.GridLines());
  // OK unloaded the first window, so the second half needs a new reference.
  frmOptions& again = Open();
  for (const char* bad : {"0", "abc", ""}) {
    // Picture and font are set to values that can be applied, which leaves the size as the one
    // thing to refuse in each round.
    again.Text2.SetText("");
    again.cboFonts.SetText(ui::Screen.FontList().front());
    again.txtMaxSize.SetText(bad);
    prompter.ExpectMsgBox(platform::dialogs::vbOK);
    again.cmdApply.Press();
    EXPECT_EQ(Setting("MaxSize"), "40000") << bad;
    EXPECT_TRUE(again.Visible());  // Apply stays open
  }
}

// A font size that is not a positive number is named and not stored, as the maximum message
// size is; the colours stored beside it still are.
TEST_F(OptionsWindow, AFontSizeThatIsNoPositiveNumberIsNamedAndNotStored) {
  Showing(1);
  // The known value that each refused size has to leave in place.
  Store("FontSize", "10");
  frmOptions& o = Open();
  // Besides signs, zero and words, the list holds near misses: digits with a unit, an exponent,
  // two decimal points and a number that is too large. The empty box is refused as well, unlike
  // the password character, where an empty box is passed over without a message.
  for (const char* bad : {"-3", "0", "abc", "", "12pt", "1e3", "1001", "8.5.1"}) {
    o.txtFSize.SetText(bad);
    // Plants a colour in the sample, so that finding "255" stored afterwards proves that the
    // colour was written although the size was refused.
    o.lblFont.SetForeColor(255);
    prompter.ExpectMsgBox(platform::dialogs::vbOK);
    o.cmdApply.Press();
    // back() on an empty list would be undefined, so the round stops here if no message came.
    ASSERT_FALSE(prompter.Prompts().empty()) << bad;
    const std::string& text = prompter.Prompts().back().Text;
    EXPECT_NE(text.find("font size"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("\"") + bad + "\""), std::string::npos) << text;
    EXPECT_EQ(Setting("FontSize"), "10") << bad;
    EXPECT_EQ(Setting("FontColor"), "255") << bad;
    // Puts another colour back into the settings; otherwise the "255" of this round would satisfy
    // the check of the next one.
    Store("FontColor", "0");
  }
  // The refused sizes have already left messages, so the accepted ones are measured against this
  // count.
  const std::size_t asked = prompter.Prompts().size();
  // A fraction is allowed, and blanks around the number are too. " 14 " is stored just as it was
  // typed, with its blanks.
  for (const char* good : {"9.75", "12", " 14 "}) {
    o.txtFSize.SetText(good);
    o.cmdApply.Press();
    EXPECT_EQ(Setting("FontSize"), good);
  }
  EXPECT_EQ(prompter.Prompts().size(), asked);
}

// A background picture stored earlier and deleted since: OK on the unchanged window says so,
// writes everything else and closes.
TEST_F(OptionsWindow, OkWithAStoredPictureThatIsGoneNamesItAndCloses) {
  std::string dir = orvane::test::MakeTempDir("pictures");
  // Only the path is made up here; no file is ever written under it, so loading it has to fail.
  const std::string gone = dir + "/deleted.png";
  Store("BGI", gone);
  Store("Name", "Ann");
  Showing(1);
  frmOptions& o = Open();
  // The box shows the stored path without regard to whether the file can still be found.
  EXPECT_EQ(o.Text2.Text(), gone);
  prompter.ExpectMsgBox(platform::dialogs::vbOK);
  o.cmdOK.Press();
  ASSERT_EQ(prompter.Prompts().size(), 1u);
  EXPECT_NE(prompter.Prompts()[0].Text.find(gone), std::string::npos) << prompter.Prompts()[0].Text;
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmOptions>());
  EXPECT_EQ(Setting("BGI"), gone);  // kept as it was
  EXPECT_EQ(Setting("Name"), "Ann");
  // These settings were missing before, so their presence shows that the steps beyond the picture
  // were carried out.
  EXPECT_EQ(Setting("ShowTips"), "1");
  EXPECT_EQ(Setting("Opt"), "0000000000");
  EXPECT_EQ(Setting("mlOC"), "1");
}

TEST_F(OptionsWindow, FontListPutsTheAppearanceFontFirstAndOthersCopyIt) {
  std::vector<std::string> fonts = ui::Screen.FontList();
  ASSERT_GE(fonts.size(), 2u);
  // The last font of the system list is chosen because it has to move furthest; the first one
  // would prove nothing about the order.
  std::string chosen = fonts.back();
  // Stored in lower case, so that it can be found only by a comparison that ignores case.
  Store("FontName", LowerCase(chosen));
  // Asking for the list loads the options window as a side effect, and the rest of the test builds
  // on that hidden window.
  std::vector<std::string> list = OptionsFontList();
  ASSERT_TRUE(ui::IsSingleInstanceLoaded<frmOptions>());
  EXPECT_FALSE(ui::SingleInstance<frmOptions>().Visible());  // loaded hidden
  ASSERT_EQ(list.size(), fonts.size());
  EXPECT_EQ(list[0], chosen);  // as the system spells it
  // The rest in the list's own order: without regard to case, each once.
  for (std::size_t i = 2; i < list.size(); ++i)
    EXPECT_LT(QString::compare(QString::fromStdString(list[i - 1]), QString::fromStdString(list[i]), Qt::CaseInsensitive),
              0) << list[i - 1] << " / " << list[i];
  // The expected remainder is the system list without the chosen font, in unchanged order. Moving
  // a font to the front must neither sort the others anew nor leave a second copy behind.
  std::vector<std::string> others = fonts;
  others.erase(std::find(others.begin(), others.end(), chosen));
  EXPECT_EQ(std::vector<std::string>(list.begin() + 1, list.end()), others);
  // The sample label keeps the spelling of the setting, while the list uses that of the system.
  EXPECT_EQ(ui::SingleInstance<frmOptions>().lblFont.Caption(), LowerCase(chosen));

  // The compose window copies the box; the Options command later shows the same window.
  frmSend& compose = ui::NewForm<frmSend>();
  // Checked with ASSERT because the next line reads entry 0.
  ASSERT_EQ(compose.cboFonts.ListCount(), int(list.size()));
  EXPECT_EQ(compose.cboFonts.List(0), chosen);
  // The address is kept to show below that the command reuses the hidden window and does not load
  // a second one.
  frmOptions* loaded = &ui::SingleInstance<frmOptions>();
  // Stored after loading on purpose: showing a window that is already loaded does not read the
  // settings again.
  Store("Name", "read later");
  ShowOptionsWindow();
  EXPECT_EQ(&ui::SingleInstance<frmOptions>(), loaded);
  EXPECT_TRUE(loaded->Visible());
  EXPECT_EQ(loaded->txtName.Text(), "");  // the values read when it was loaded
}

TEST_F(OptionsWindow, ApplyGivesTheMainWindowTheChosenFontAndSize) {
  std::vector<std::string> fonts = ui::Screen.FontList();
  ASSERT_GE(fonts.size(), 2u);
  // The stored font heads the list, so entry 1 is certain to be a different one and Apply has
  // something to change.
  Store("FontName", fonts[0]);
  frmMain& f = Showing(1);
  frmOptions& o = Open();
  EXPECT_EQ(o.cboFonts.Text(), fonts[0]);
  o.cboFonts.SetListIndex(1);
  // Choosing an entry changes the sample at once, before Apply.
  EXPECT_EQ(o.lblFont.Caption(), o.cboFonts.Text());
  o.txtFSize.SetText("11");
  o.cmdApply.Press();
  EXPECT_EQ(Setting("FontName"), o.cboFonts.Text());
  EXPECT_EQ(f.Label7.FontName(), o.cboFonts.Text());
  EXPECT_EQ(f.Label7.FontSize(), 11);
}

// The list may open with the font the system draws in place of the missing one, so the missing
// name itself is never added as an entry.
TEST_F(OptionsWindow, AFontThatIsNotInstalledStandsForTheFontDrawnInstead) {
  Store("FontName", "No Such Font Family");
  std::vector<std::string> list = OptionsFontList();
  std::string drawn = ui::Screen.ResolvedFont("No Such Font Family");
  std::vector<std::string> fonts = ui::Screen.FontList();
  // The substitute may be a name that the system list does not hold. Only when it is listed can it
  // be expected in front.
  if (std::find(fonts.begin(), fonts.end(), drawn) != fonts.end()) EXPECT_EQ(list[0], drawn);
  // Holds in both cases: the list gains no entry for the missing font and loses none.
  EXPECT_EQ(list.size(), fonts.size());
}

TEST_F(OptionsWindow, CtrlTabStepsThroughTheTabsAndCtrlShiftTabDoesNot) {
  Showing(1);
  frmOptions& o = Open();
  // Asks the window anew at each call, so every check sees the current tab.
  auto selected = [&] { return o.tbsOptions.SelectedItem()->Index(); };
  EXPECT_EQ(selected(), 1);
  EXPECT_TRUE(o.picOptions0.Visible());
  EXPECT_FALSE(o.pctMore.Visible());
  // Set again before each call, so that a handler that changes the key code cannot influence the
  // next step.
  int key = ui::vbKeyTab;
  o.PreviewKeyDown(key, ui::vbCtrlMask);
  EXPECT_EQ(selected(), 2);
  EXPECT_TRUE(o.pctMore.Visible());
  key = ui::vbKeyTab;
  o.PreviewKeyDown(key, ui::vbCtrlMask);
  EXPECT_EQ(selected(), 3);
  EXPECT_TRUE(o.picOptions1.Visible());
  EXPECT_FALSE(o.pctMore.Visible());
  key = ui::vbKeyTab;
  // With Shift held as well, the key is not taken for a step in either direction, so the third tab
  // stays.
  o.PreviewKeyDown(key, ui::vbCtrlMask | ui::vbShiftMask);
  EXPECT_EQ(selected(), 3);
  key = ui::vbKeyTab;
  // The third tab is the last one, so the step wraps round to the first, and the panels follow.
  o.PreviewKeyDown(key, ui::vbCtrlMask);
  EXPECT_EQ(selected(), 1);
  EXPECT_TRUE(o.picOptions0.Visible());
  EXPECT_FALSE(o.picOptions1.Visible());
}
