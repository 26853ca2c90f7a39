#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QStyle>
#include <QStyleOptionButton>
#include <algorithm>
#include <cstdlib>

#include "CoreTestSupport.h"
#include "accessories/frmProgress.h"
#include "accessories/frmTime.h"
#include "core/Status.h"
#include "core/StringTable.h"
#include "core/Tray.h"
#include "platform/files/Files.h"
#include "platform/sound/Sound.h"
#include "platform/ui/Units.h"

namespace ui = platform::ui;

namespace {

class StatusTest : public orvane::test::CoreTest {
 protected:
  // The player, the progress window and ShowDoneStatus outlive a single test, so they are put back
  // here before the base class cleans up. The loaded check is needed because SingleInstance would
  // otherwise create the window just to unload it.
  void TearDown() override {
    SetSoundPlayer(nullptr);
    if (ui::IsSingleInstanceLoaded<frmProgress>()) ui::Unload(ui::SingleInstance<frmProgress>());
    ShowDoneStatus = false;
    CoreTest::TearDown();
  }
  // The sounds played, by file name.
  std::vector<std::string> Played(std::int16_t count) {
    std::vector<std::string> played;
    // Each sound must be asked for with async false, so that one word ends before the next begins.
    // Returning true reports it as played.
    SetSoundPlayer([&](const std::string& path, bool async) {
      EXPECT_FALSE(async);
      played.push_back(path.substr(path.rfind('/') + 1));
      return true;
    });
    AnnounceNewMail(count);
    // The player holds a reference to the local list, so it has to be taken off before this method
    // returns.
    SetSoundPlayer(nullptr);
    return played;
  }
  // Puts just the opening word in place. Its four bytes are no playable sound, which does not
  // matter because Played replaces the player.
  void InstallYouHave() {
    platform::files::CreateFolder(ProgramDataDir + "sounds");
    orvane::test::WriteFileBytes(ProgramDataDir + "sounds/youhave.wav", "RIFF");
  }
};

TEST_F(StatusTest, SetStatusFillsBothLabelsAndLoadsTheProgressWindowHidden) {
  frmMain& f = MainWindowShowing(1);
  SetStatus("Connected...");
  EXPECT_EQ(f.Label7.Caption(), "Connected...");
  // This must come before the next lines, since SingleInstance would load the window itself and
  // hide a failure.
  ASSERT_TRUE(ui::IsSingleInstanceLoaded<frmProgress>());
  EXPECT_EQ(ui::SingleInstance<frmProgress>().Label1.Caption(), "Connected...");
  EXPECT_FALSE(ui::SingleInstance<frmProgress>().Visible());
}

TEST_F(StatusTest, SetProgressShowsTheWindowUnlessOptTurnsItOff) {
  frmMain& f = MainWindowShowing(1);
  // The ninth character of "Opt" decides: '1' there keeps the window hidden. A text of eight
  // characters is too short to have one and counts as not set, like a missing value.
  struct Case {
    const char* opt;
    bool shown;
  } cases[] = {{nullptr, true}, {"00000000", true}, {"0000000010", false}, {"0000000000", true}};
  // The case without a value has to be first, because a saved "Opt" stays for the cases after it.
  for (const auto& c : cases) {
    if (c.opt) SaveRegSetting("Opt", c.opt);
    SetProgress(40);
    EXPECT_EQ(f.Bar.Value(), 40);
    EXPECT_EQ(ui::SingleInstance<frmProgress>().Bar.Value(), 40);
    EXPECT_EQ(ui::SingleInstance<frmProgress>().Visible(), c.shown) << (c.opt ? c.opt : "missing");
    // Each case needs a window that is not yet visible, as one already showing stays visible
    // whatever "Opt" says.
    ui::Unload(ui::SingleInstance<frmProgress>());
  }
  // Already visible: stays so whatever "Opt" says now.
  SaveRegSetting("Opt", "00000000");
  SetProgress(10);
  SaveRegSetting("Opt", "0000000010");
  SetProgress(20);
  EXPECT_TRUE(ui::SingleInstance<frmProgress>().Visible());
}

TEST_F(StatusTest, EndTransfer) {
  frmMain& f = MainWindowShowing(0);  // the Outbox
  f.cmdCheckMail.SetCaption(LoadInterfaceText(102));
  f.Label7.SetCaption("Messages Transferred");
  // Loads the progress window, so that EndTransfer has one to unload and a position to save in
  // "PPosL" and "PPosT".
  SetProgress(50);
  ui::SingleInstance<frmProgress>().Move(1000, 2000, 4935, 615);
  EndTransfer();
  EXPECT_EQ(f.cmdCheckMail.Caption(), "&Check Mail");
  // With the Outbox showing, the button gets its caption back but ends up disabled; the second
  // half shows that with list entry 1 it stays enabled.
  EXPECT_FALSE(f.cmdCheckMail.Enabled());
  EXPECT_EQ(f.Bar.Value(), 0);
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmProgress>());
  EXPECT_EQ(GetRegSetting("PPosL"), "1000");
  EXPECT_EQ(GetRegSetting("PPosT"), "2000");
  EXPECT_EQ(f.Label7.Caption(), "Messages Transferred");  // ShowDoneStatus false: unchanged

  f.List1.SetListIndex(1);
  // The first call left the button disabled, so it is enabled again to show that this call leaves
  // it so.
  f.cmdCheckMail.SetEnabled(true);
  // The flag works once: EndTransfer shows the closing text and then clears it.
  ShowDoneStatus = true;
  EndTransfer();
  EXPECT_TRUE(f.cmdCheckMail.Enabled());
  EXPECT_EQ(f.Label7.Caption(), "Done checking mail");
  EXPECT_FALSE(ShowDoneStatus);
}

TEST_F(StatusTest, ProgressWindowPlacement) {
  frmProgress& p = ui::SingleInstance<frmProgress>();
  EXPECT_EQ(p.Left(), 375);
  EXPECT_EQ(p.Top(), 195);
  EXPECT_EQ(p.Label1.Caption(), "Welcome to Orvane Mail");
  // The saved position is read when the window loads, so it must be unloaded for the new values to
  // count. The reference p must not be used after this.
  ui::Unload(p);
  SaveRegSetting("PPosL", "3000");
  SaveRegSetting("PPosT", "nonsense");
  frmProgress& q = ui::SingleInstance<frmProgress>();
  EXPECT_EQ(q.Left(), 3000);
  // Each coordinate is judged by itself: "nonsense" falls back to the default 195 while the saved
  // 3000 is used for the left edge.
  EXPECT_EQ(q.Top(), 195);
}

TEST_F(StatusTest, PlaySoundWithoutDevicesSaysSo) {
  if (platform::sound::WaveOutDeviceCount() > 0) GTEST_SKIP() << "this machine has a sound device";
  frmMain& f = MainWindowShowing(1);
  PlaySoundFile("/nonexistent.wav");
  // The text speaks of devices although the file is missing too, so the lack of a device is what
  // gets reported.
  EXPECT_EQ(f.Label7.Caption(), "No wave devices available, unable to play sound");
}

TEST_F(StatusTest, AnnounceNewMailSequences) {
  EXPECT_TRUE(Played(3).empty());  // no youhave.wav
  InstallYouHave();
  using V = std::vector<std::string>;
  // No new mail is announced in silence until "EvenNone" is set to "1".
  EXPECT_EQ(Played(0), V{});
  SaveRegSetting("EvenNone", "1");
  EXPECT_EQ(Played(0), (V{"youhave.wav", "0.wav", "newmessages.wav"}));
  EXPECT_EQ(Played(1), (V{"youhave.wav", "1.wav", "newmessage.wav"}));
  EXPECT_EQ(Played(7), (V{"youhave.wav", "7.wav", "newmessages.wav"}));
  EXPECT_EQ(Played(20), (V{"youhave.wav", "20.wav", "newmessages.wav"}));
  // Counts above 20 that are not whole tens are spoken as tens and units: 25 becomes "20.wav" and
  // "5.wav". Just a count of 1 takes the singular "newmessage.wav", so 0 takes the plural.
  EXPECT_EQ(Played(25), (V{"youhave.wav", "20.wav", "5.wav", "newmessages.wav"}));
  EXPECT_EQ(Played(100), (V{"youhave.wav", "100.wav", "newmessages.wav"}));
}

// Every word the spoken count is made of, by file name.
std::vector<std::string> SpokenCountFiles() {
  std::vector<std::string> names{"youhave.wav", "newmessage.wav", "newmessages.wav"};
  // Numbers up to 19 have a file each and the tens from 20 to 100 one each, which makes 20 + 9
  // files, or 32 with the three phrases.
  for (int n = 0; n <= 19; ++n) names.push_back(std::to_string(n) + ".wav");
  for (int n = 20; n <= 100; n += 10) names.push_back(std::to_string(n) + ".wav");
  return names;
}

TEST_F(StatusTest, TheProgramComesWithAWaveFileForEveryWordOfTheSpokenCount) {
  const std::string shipped = ShippedDataFolder() + "sounds/";
  for (const std::string& name : SpokenCountFiles()) {
    platform::sound::WaveInfo info = platform::sound::ReadWaveInfo(shipped + name);
    EXPECT_TRUE(info.valid) << name;
    EXPECT_EQ(info.channels, 1) << name;
    EXPECT_GE(info.sampleRate, 8000) << name;
    EXPECT_EQ(info.bitsPerSample, 16) << name;
    // A word or two: neither silence nor a speech.
    EXPECT_GT(info.seconds, 0.2) << name;
    EXPECT_LT(info.seconds, 3.0) << name;
  }
  // Every listed name was found above, so an equal count means the folder holds no other files.
  EXPECT_EQ(platform::files::ListFiles(shipped + "*").size(), SpokenCountFiles().size());
}

TEST_F(StatusTest, InstallingTheSoundsFillsInWhatIsMissingAndKeepsTheRest) {
  const std::string shipped = ShippedDataFolder() + "sounds/";
  const std::string mine = ProgramDataDir + "sounds/";
  platform::files::CreateFolder(mine);
  // Not a wave file on purpose: a file is kept because it exists, whatever it contains.
  orvane::test::WriteFileBytes(mine + "youhave.wav", "my own voice");
  InstallShippedSounds();
  EXPECT_EQ(orvane::test::ReadFileBytes(mine + "youhave.wav"), "my own voice");
  for (const std::string& name : SpokenCountFiles()) {
    if (name == "youhave.wav") continue;
    EXPECT_EQ(orvane::test::ReadFileBytes(mine + name), orvane::test::ReadFileBytes(shipped + name)) << name;
  }
  // A file the user deleted comes back on the next start; nothing else changes.
  platform::files::DeleteFile(mine + "7.wav");
  InstallShippedSounds();
  EXPECT_TRUE(platform::files::FileExists(mine + "7.wav"));
  EXPECT_EQ(orvane::test::ReadFileBytes(mine + "youhave.wav"), "my own voice");
}

// A window with controls of every kind the appearance routine treats differently.
class AppearanceForm : public ui::Form {
 public:
  // The members below are built before this body runs, so their names can be set here. The form's
  // own name is a parameter because ApplyAppearance treats the same control differently by form.
  explicit AppearanceForm(const std::string& name) {
    Name = name;
    Label1.Name = "Label1";
    List1.Name = "List1";
    txtName.Name = "txtName";
    cboKind.Name = "cboKind";
    Combo1.Name = "Combo1";
    Text1.Name = "Text1";
    cmdGo.Name = "cmdGo";
  }
  ui::Label Label1{*this, "label"};
  ui::ListBox List1{*this};
  ui::TextBox txtName{*this};
  ui::ComboBox cboKind{*this};
  ui::ComboBox Combo1{*this};
  ui::TextBox Text1{*this};
  ui::CommandButton cmdGo{*this, "Go"};
};

TEST_F(StatusTest, ApplyAppearanceColours) {
  SaveRegSetting("BackColor", "255");
  SaveRegSetting("FontColor", "65280");
  for (const char* name : {"frmOptions", "frmAddressBook"}) {
    AppearanceForm w(name);
    w.Load();
    // Controls that keep their colours show it by keeping these.
    for (ui::Control* c : std::initializer_list<ui::Control*>{&w.List1, &w.txtName, &w.cboKind, &w.Combo1, &w.Text1,
                                                              &w.cmdGo}) {
      // Marker colours that differ from both saved settings, so a control that was passed over can
      // be told from one that was painted.
      c->SetBackColor(123);
      c->SetForeColor(456);
    }
    ApplyAppearance(w);
    EXPECT_EQ(w.BackColor(), 255);
    EXPECT_EQ(w.Label1.BackColor(), 255);
    EXPECT_EQ(w.Label1.ForeColor(), 65280);
    for (ui::Control* c : std::initializer_list<ui::Control*>{&w.txtName, &w.cboKind, &w.Combo1, &w.Text1, &w.cmdGo}) {
      EXPECT_EQ(c->BackColor(), 123) << c->Name;
      EXPECT_EQ(c->ForeColor(), 456) << c->Name;
    }
    // The list box takes the colours on frmOptions but keeps its own on frmAddressBook, so it is
    // checked apart from the controls that keep theirs on both.
    bool addressBook = std::string(name) == "frmAddressBook";
    EXPECT_EQ(w.List1.BackColor(), addressBook ? 123 : 255) << name;
    EXPECT_EQ(w.List1.ForeColor(), addressBook ? 456 : 65280) << name;
  }
}

TEST_F(StatusTest, ApplyAppearanceFonts) {
  SaveRegSetting("FontName", "DejaVu Sans");
  SaveRegSetting("FontSize", "12");
  SaveRegSetting("Opt", "00011");
  AppearanceForm w("frmOptions");
  w.Load();
  // Set beforehand so that the check below proves a '0' in "Opt" clears bold and does not merely
  // leave it alone.
  w.Label1.SetFontBold(true);
  ApplyAppearance(w);
  for (ui::Control* c : std::initializer_list<ui::Control*>{&w.Label1, &w.txtName, &w.cmdGo}) {
    EXPECT_FALSE(c->FontBold()) << c->Name;
    EXPECT_TRUE(c->FontItalic()) << c->Name;
    EXPECT_TRUE(c->FontUnderline()) << c->Name;
    EXPECT_EQ(c->FontName(), "DejaVu Sans") << c->Name;
    EXPECT_EQ(c->FontSize(), 12) << c->Name;
  }
  // The third, fourth and fifth characters of "Opt" stand for bold, italic and underline. "001"
  // ends after the third, so bold is turned on while italic and underline stay as the first call
  // set them.
  SaveRegSetting("Opt", "001");
  ApplyAppearance(w);
  EXPECT_TRUE(w.Label1.FontBold());
  EXPECT_TRUE(w.Label1.FontItalic());
  EXPECT_TRUE(w.Label1.FontUnderline());
}

// How far apart two colours are, the largest of the channel differences.
int Distance(QColor a, QColor b) {
  return std::max({std::abs(a.red() - b.red()), std::abs(a.green() - b.green()), std::abs(a.blue() - b.blue())});
}

TEST_F(StatusTest, AppearanceColoursPassOverScrollBarsAndLeaveCheckBoxesReadable) {
  // The first run's colours: white text on dark green.
  SaveRegSetting("FontColor", "16777215");
  SaveRegSetting("BackColor", "4227072");
  const QColor green = ui::QColorFromValue(4227072);
  frmMain& f = MainWindowShowing(1);
  ApplyAppearance(f);
  // The scroll bar has no colours to set: it draws its arrows and thumb as the style does.
  QWidget* bar = f.HScroll1.Widget();
  // Qt sets this attribute when a widget is given a palette of its own, so its absence means the
  // bar still follows the style.
  EXPECT_FALSE(bar->testAttribute(Qt::WA_SetPalette));
  const QPalette style = QApplication::palette(bar);
  for (QPalette::ColorRole role : {QPalette::WindowText, QPalette::ButtonText, QPalette::Button, QPalette::Text})
    EXPECT_EQ(bar->palette().color(role), style.color(role)) << role;

  // The Time window's daylight-saving box: its caption takes the colours, its box does not.
  frmTime& t = ui::SingleInstance<frmTime>();
  auto* box = static_cast<QCheckBox*>(t.chkDST.Widget());
  // Nothing here calls ApplyAppearance for this window, so the colours must have been applied
  // while it loaded.
  EXPECT_EQ(t.chkDST.ForeColor(), 16777215);
  EXPECT_EQ(t.chkDST.BackColor(), 4227072);
  EXPECT_EQ(box->palette().color(QPalette::WindowText), QColor(Qt::white));
  const QPalette boxStyle = QApplication::palette(box);
  EXPECT_EQ(box->palette().color(QPalette::Base), boxStyle.color(QPalette::Base));
  EXPECT_EQ(box->palette().color(QPalette::Text), boxStyle.color(QPalette::Text));
  // As drawn: the box stands out from the green, and its tick from the box.
  QStyleOptionButton opt;
  opt.initFrom(box);
  const QRect indicator = box->style()->subElementRect(QStyle::SE_CheckBoxIndicator, &opt, box);
  // The loop further down leaves out two pixels at each side to miss the frame; a box 5 wide still
  // has one column left, a box 4 wide has none.
  ASSERT_GT(indicator.width(), 4);
  // The two pictures differ in the value alone, so a difference inside the box can only be the
  // tick.
  t.chkDST.SetValue(ui::vbUnchecked);
  const QImage clear = box->grab().toImage();
  t.chkDST.SetValue(ui::vbChecked);
  const QImage ticked = box->grab().toImage();
  const qreal ratio = box->devicePixelRatioF();
  // The indicator's rectangle is in logical units but a grabbed image is in device pixels: at a
  // ratio of 2, point (5, 5) is read at (10, 10).
  auto pixel = [&](const QImage& image, QPoint p) { return image.pixelColor((QPointF(p) * ratio).toPoint()); };
  // The middle of the unticked box gives its fill, the colour that the green and the tick are both
  // measured against.
  const QColor fill = pixel(clear, indicator.center());
  EXPECT_GT(Distance(fill, green), 96) << fill.name().toStdString();
  // Keeps the strongest difference found anywhere inside the box, since a thin tick may miss any
  // one chosen pixel.
  int most = 0;
  for (int y = indicator.top() + 2; y < indicator.bottom() - 1; ++y)
    for (int x = indicator.left() + 2; x < indicator.right() - 1; ++x)
      most = std::max(most, Distance(pixel(ticked, {x, y}), fill));
  EXPECT_GT(most, 96);
}

TEST_F(StatusTest, TrayIconRoutines) {
  AddTrayIcon("Orvane Mail 0.99", QIcon());
  EXPECT_EQ(TrayIconIndex, 13);
  SetTrayIcon(9);
  EXPECT_EQ(TrayIconIndex, 9);
  SetTrayIcon(12);
  EXPECT_EQ(TrayIconIndex, 12);
  // A tip holds at most 63 characters: exactly 63 are kept whole, and of the 66 set next the last
  // three are cut.
  std::string tip63(63, 't');
  SetTrayTip(tip63);
  EXPECT_EQ(TrayIconData.Tip, tip63);
  SetTrayTip(tip63 + "xyz");
  EXPECT_EQ(TrayIconData.Tip, tip63);
  RemoveTrayIcon();
  // Removing an icon that is already gone must do nothing, so the call is made twice.
  RemoveTrayIcon();
  EXPECT_FALSE(TrayIconObject().IsAdded());
}

}  // namespace
