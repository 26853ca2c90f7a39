// The first-run setup wizard: what each page writes, and when.
#include <gtest/gtest.h>

#include <QLineEdit>

#include "accessories/frmSetup.h"
#include "core/Encr.h"
#include "mainwindow/MainWindowFixture.h"

using orvane::test::MainWindowTest;
namespace ui = platform::ui;

// Presses the setup window's own buttons and reads back what has landed in the settings store.
// cmdNext leads from the welcome page (WizardPage -1) to the servers page (0), the preferences
// page (1) and a closing screen, while Command1 finishes from the page being shown. The servers
// page is written when it is left or finished, but the preferences wait for Command1. The tests
// compare the order of the stored names as well as their values, so moving a write in the wizard
// breaks them.
class SetupWizardTest : public MainWindowTest {
 protected:
  frmSetup& Wizard() {
    auto& w = ui::NewForm<frmSetup>();
    w.Show(ui::vbModeless);
    return w;
  }
  // Filling the boxes stores nothing by itself; a press of cmdNext or Command1 has to follow.
  void FillServers(frmSetup& w, const std::string& password) {
    w.txtSMTP.SetText("smtp.mine.example");
    w.txtPOP3.SetText("pop.mine.example");
    w.txtEmail.SetText("me@mine.example");
    w.txtName.SetText("Me Myself");
    w.txtUser.SetText("me");
    w.txtPass.SetText(password);
  }
};

TEST_F(SetupWizardTest, OpensOnTheWelcomePageWithTheLoggedOnUsersName) {
  frmSetup& w = Wizard();
  EXPECT_EQ(w.Caption(), "Orvane Mail Setup");
  EXPECT_EQ(w.WizardPage, -1);
  EXPECT_EQ(w.lblScript.Caption(), frmSetup::kWelcomeText);
  EXPECT_FALSE(w.pct0.Visible());
  EXPECT_FALSE(w.pct1.Visible());
  // The logged-on name differs between machines, so the test can only check that the placeholder
  // was replaced.
  EXPECT_NE(w.txtName.Text(), "Your Name Here");
  EXPECT_EQ(w.txtUser.Text(), "yourname");
  EXPECT_EQ(w.txtPass.PasswordChar(), "*");
}

TEST_F(SetupWizardTest, TheExampleHostNamesShowFromTheirBeginning) {
  frmSetup& w = Wizard();
  for (ui::TextBox* box : {&w.txtSMTP, &w.txtPOP3, &w.txtEmail}) {
    EXPECT_NE(box->Text().find("yourprovider.example.com"), std::string::npos) << box->Name;
    // A QLineEdit scrolls to keep its cursor in view, and setting text leaves the cursor at the
    // end. A host name wider than its box would then show only its tail, unless the cursor is put
    // back to 0.
    EXPECT_EQ(static_cast<QLineEdit*>(box->Widget())->cursorPosition(), 0) << box->Name;
  }
}

TEST_F(SetupWizardTest, FinishOnTheWelcomePageWritesNothing) {
  frmSetup& w = Wizard();
  w.Command1.Press();
  EXPECT_TRUE(SettingNames().empty());
  EXPECT_FALSE(w.IsLoaded());
}

TEST_F(SetupWizardTest, LeavingTheServersPageWritesItInOrder) {
  frmSetup& w = Wizard();
  w.cmdNext.Press();
  EXPECT_EQ(w.WizardPage, 0);
  EXPECT_TRUE(w.pct0.Visible());
  EXPECT_EQ(w.lblScript.Caption(), frmSetup::kServersText);
  FillServers(w, "s3cret pass");
  w.cmdNext.Press();
  EXPECT_EQ(w.WizardPage, 1);
  EXPECT_EQ(w.lblScript.Caption(), frmSetup::kPreferencesText);
  EXPECT_FALSE(w.pct0.Visible());
  EXPECT_TRUE(w.pct1.Visible());
  // One typed name fills both Name and N0, and one address fills email, R0 and R1, so six boxes
  // give nine entries.
  EXPECT_EQ(SettingNames(), (std::vector<std::string>{"smtp", "A1", "U1", "Name", "N0", "P1", "email", "R0", "R1"}));
  EXPECT_EQ(Setting("smtp"), "smtp.mine.example");
  EXPECT_EQ(Setting("A1"), "pop.mine.example");
  EXPECT_EQ(Setting("U1"), "me");
  EXPECT_EQ(Setting("Name"), "Me Myself");
  EXPECT_EQ(Setting("N0"), "Me Myself");
  EXPECT_EQ(Setting("email"), "me@mine.example");
  EXPECT_EQ(Setting("R0"), "me@mine.example");
  EXPECT_EQ(Setting("R1"), "me@mine.example");
  // N1 is not among the names listed above: "False" is what Setting returns for a name that was
  // not stored.
  EXPECT_EQ(Setting("N1"), "False");
  // The password is stored protected, never in the clear.
  EXPECT_EQ(Setting("P1").find("s3cret"), std::string::npos);
  EXPECT_EQ(DecodePassword(Setting("P1"), true), "s3cret pass");
}

TEST_F(SetupWizardTest, EmptyBoxesAreWrittenEmpty) {
  frmSetup& w = Wizard();
  w.cmdNext.Press();
  FillServers(w, "");
  w.txtSMTP.SetText("");
  w.Command1.Press();
  // An empty string differs from the "False" of a missing name, so this proves that P1 was written
  // although the password was blank.
  EXPECT_EQ(Setting("P1"), "");
  EXPECT_EQ(Setting("smtp"), "");
  EXPECT_EQ(Setting("ShowTips"), "False");  // Finish on the servers page writes that page only
}

// One run of the preferences page: the state of the eleven boxes, the value of FlashOnNewMail
// beforehand, and the name and value pairs expected in the order they are written.
struct PreferencesCase {
  bool tips, splash, prog, rtf, sig, leave, oc, hover, grid, high, flash;
  std::int32_t flashBefore;
  std::vector<std::pair<std::string, std::string>> written;
};

class WizardPreferencesTest : public SetupWizardTest, public ::testing::WithParamInterface<PreferencesCase> {};

TEST_P(WizardPreferencesTest, FinishingThePreferencesWritesThemInOrder) {
  const auto& c = GetParam();
  StoreAccounts({"Outbox", "MyEmails"});
  frmMain& main = Main();
  FlashOnNewMail = c.flashBefore;
  frmSetup& w = Wizard();
  w.cmdNext.Press();
  // The second press leaves the servers page and so stores its nine names, even though its boxes
  // were not touched.
  w.cmdNext.Press();
  auto set = [](ui::CheckBox& b, bool on) { b.SetValue(on ? ui::vbChecked : ui::vbUnchecked); };
  set(w.chkTips, c.tips);
  set(w.chkSplash, c.splash);
  set(w.chkProg, c.prog);
  set(w.chkRTF, c.rtf);
  set(w.chkSig, c.sig);
  set(w.chkLeave, c.leave);
  set(w.chkOC, c.oc);
  set(w.chkHover, c.hover);
  set(w.chkGridlines, c.grid);
  set(w.chkHigh, c.high);
  set(w.chkFlash, c.flash);
  auto before = SettingNames();
  w.cmdNext.Press();  // the closing screen writes nothing
  EXPECT_EQ(w.lblScript.Caption(), frmSetup::kClosingText);
  EXPECT_FALSE(w.cmdNext.Enabled());
  EXPECT_FALSE(w.pct1.Visible());
  EXPECT_EQ(SettingNames(), before);
  w.Command1.Press();
  std::vector<std::string> names = SettingNames();
  // Two account names from StoreAccounts plus nine from the servers page make 11. The number must
  // follow if either of them stores more or fewer names.
  names.erase(names.begin(), names.begin() + 11);  // E0, E1 and the servers page
  std::vector<std::string> expectedNames;
  for (auto& [n, v] : c.written) {
    expectedNames.push_back(n);
    EXPECT_EQ(Setting(n), v) << n;
  }
  EXPECT_EQ(names, expectedNames);
  // The list settings must also reach the main window that is already open, not just the store.
  EXPECT_EQ(main.lstEmails.GridLines(), c.grid);
  EXPECT_EQ(main.lstEmails.FullRowSelect(), c.high);
  EXPECT_EQ(main.lstEmails.HoverSelection(), c.hover);
}

// The boxes for prog, rtf, sig and leave have no name of their own but share "Opt": turning the
// boxes over flips its last four digits from 1011 to 0100. FOpt is "1" when the flash box is
// ticked or the flag was set before, which is why the second and third cases, both unticked,
// expect "1" and "0".
INSTANTIATE_TEST_SUITE_P(
    Cases, WizardPreferencesTest,
    ::testing::Values(
        // As the wizard shows them.
        PreferencesCase{true, true, true, true, true, false, false, false, true, true, true, 0,
                        {{"ShowTips", "1"}, {"Splash", "8000"}, {"Opt", "1000001011"}, {"mlOC", "0"},
                         {"mlHover", "0"}, {"mlGridlines", "1"}, {"mlHigh", "1"}, {"dsodr", "01"}, {"FOpt", "1"}}},
        // Every box turned over; a flash flag already set stays set.
        PreferencesCase{false, false, false, false, false, true, true, true, false, false, false, 1,
                        {{"ShowTips", "0"}, {"Splash", "0"}, {"Opt", "1000000100"}, {"mlOC", "1"},
                         {"mlHover", "1"}, {"mlGridlines", "0"}, {"mlHigh", "0"}, {"dsodr", "01"}, {"FOpt", "1"}}},
        PreferencesCase{true, true, true, true, true, false, false, false, true, true, false, 0,
                        {{"ShowTips", "1"}, {"Splash", "8000"}, {"Opt", "1000001011"}, {"mlOC", "0"},
                         {"mlHover", "0"}, {"mlGridlines", "1"}, {"mlHigh", "1"}, {"dsodr", "01"}, {"FOpt", "0"}}}),
    orvane::test::CaseNumber());

TEST_F(SetupWizardTest, TheCloseBoxWritesNothing) {
  frmSetup& w = Wizard();
  w.cmdNext.Press();
  FillServers(w, "x");
  // Finishing from this same page would have stored the filled boxes; closing by the window's
  // control menu must drop them.
  w.Unload(ui::vbFormControlMenu);
  EXPECT_TRUE(SettingNames().empty());
}
