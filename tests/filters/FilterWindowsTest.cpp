// The filter editor and the plug-in manager, driven through their controls as a user would.
#include "FiltersTestSupport.h"
#include "filters/PluginTable.h"
#include "filters/frmFilters.h"
#include "filters/frmPlugins.h"
#include "platform/sound/Sound.h"

using namespace orvane::test;
namespace dlg = platform::dialogs;
namespace ui = platform::ui;

namespace {

// Works the filter editor and the plug-in manager through their controls, then checks what the
// windows show, what reached the filter file or the plug-in table, and which calls the test
// plug-in logged. The fixture counts beeps and opens the editor through the main window's menu
// handler; the plug-in manager's fixture builds on it. Answers to message and input boxes are
// queued on the prompter before the press that brings the box up. Both windows are single
// instances.
class FilterWindows : public FiltersTest {
 protected:
  void SetUp() override {
    FiltersTest::SetUp();
    platform::sound::SetBeeper([this] { ++beeps; });
  }
  // The beeper's lambda holds a pointer to this fixture, so it has to go before the fixture does;
  // a later beep would write to a dead object.
  void TearDown() override {
    platform::sound::SetBeeper(nullptr);
    FiltersTest::TearDown();
  }
  // Opens the editor by its menu handler and returns the one instance. After ui::Unload it has to
  // be called again to load the window anew.
  frmFilters& Editor() {
    f->mnuFilters_Click();
    return ui::SingleInstance<frmFilters>();
  }
  static std::string Value(const std::string& section, const std::string& key) {
    return ReadIniValue(section, key, filters::FilterFilePath());
  }
  // All keyword lists share the box txtAdd; the button passed in decides which list gets the text.
  static void Type(frmFilters& e, const std::string& text, ui::CommandButton& add) {
    e.txtAdd.SetText(text);
    add.Press();
  }
  int beeps = 0;
};

TEST_F(FilterWindows, AFirstRunShowsAnEmptyFilter0AndWritesLength) {
  frmFilters& e = Editor();
  EXPECT_TRUE(e.Visible());
  EXPECT_EQ(e.Caption(), "Filtering");
  EXPECT_EQ(e.lblFilterNumber.Caption(), "Filter #0");
  EXPECT_EQ(Value("main", "length"), "1");
  // One row for each of the four accounts that the base fixture sets up.
  EXPECT_EQ(e.lstToFilter.ListCount(), 4);
  EXPECT_EQ(e.Combo5.ListCount(), 4);
  EXPECT_EQ(e.Combo5.ListIndex(), 1);  // the selected account
  EXPECT_TRUE(e.optAnd.Value());
  // Combo5 holds the mailbox for copying, and copying is not ticked yet.
  EXPECT_FALSE(e.Combo5.Enabled());
  // There is no filter before 0, so Back only beeps.
  e.cmdBack.Press();
  EXPECT_EQ(beeps, 1);
  // Past the last filter: the question, No stays, Yes adds.
  prompter.ExpectMsgBox("Insert new filter?", dlg::vbNo);
  e.cmdForward.Press();
  EXPECT_EQ(e.lblFilterNumber.Caption(), "Filter #0");
  // Answering No must leave the file alone as well as the display.
  EXPECT_EQ(Value("main", "length"), "1");
  prompter.ExpectMsgBox("Insert new filter?", dlg::vbYes);
  e.cmdForward.Press();
  EXPECT_EQ(e.lblFilterNumber.Caption(), "Filter #1");
  EXPECT_EQ(Value("main", "length"), "2");
  EXPECT_EQ(prompter.Prompts().back().Style, dlg::vbYesNo);
}

// Fills in one filter through the controls, saves it, checks the keys in the file and then opens
// the window again to see the same state read back.
TEST_F(FilterWindows, WhatIsTypedIsSavedInTheFileAndShownAgain) {
  // Plug-ins: 0 a mail check, 1 a condition, 2 a condition and an action.
  PluginTable::Append("OrvaneTest.Check", "Check", "1", PluginTable::kCheck);
  PluginTable::Append("OrvaneTest.Cond", "Cond", "1", PluginTable::kCFilter);
  PluginTable::Append("OrvaneTest.Both", "Both", "1", PluginTable::kCFilter | PluginTable::kAFilter);
  frmFilters& e = Editor();
  // The list shows conditions only, so the mail check is left out and row 1 is table entry 2. Rows
  // and table numbers must not be confused.
  ASSERT_EQ(e.lstPlugins.ListCount(), 2);
  EXPECT_EQ(e.lstPlugins.List(1), "Both");
  ASSERT_EQ(e.lstPlugins2.ListCount(), 1);
  Type(e, "Invoice", e.cmdSAdd);
  // A typed keyword is turned into lower case.
  EXPECT_EQ(e.Combo2.Text(), "invoice");
  EXPECT_EQ(e.txtAdd.Text(), "");
  for (const char* w : {"one", "two", "three"}) Type(e, w, e.cmdBAdd);
  e.cmdBAdd.Press();  // nothing typed
  EXPECT_EQ(beeps, 1);
  // Row 1 is "two". Once it is deleted, "one" and "three" must be saved as keybody0 and keybody1
  // without a gap.
  e.Combo1.SetListIndex(1);
  e.cmdBDel.Press();
  e.lstPlugins.SetSelected(1, true);
  e.lstToFilter.SetSelected(1, true);
  e.lstToFilter.SetSelected(3, true);
  e.optOr.SetValue(true);
  e.chkMove.SetValue(1);
  // Ticking the move box is what makes its mailbox list usable.
  EXPECT_TRUE(e.Combo7.Enabled());
  e.Combo7.SetListIndex(2);
  EXPECT_EQ(e.chkMove.ToolTipText(), "Current Mailbox: 2");
  e.chkAlert.SetValue(1);
  prompter.ExpectInputBox("Enter a text string for the alert message", "Bills came");
  e.cmdEdit.Press();
  prompter.ExpectInputBox("");  // an empty answer keeps the text
  e.cmdEdit.Press();
  // Still the first answer, so the empty second one did not wipe the text.
  prompter.ExpectMsgBox("Filter Message: Bills came", dlg::vbOK);
  e.cmdTry.Press();
  e.cmdSave.Press();

  EXPECT_EQ(Value("filt0", "keysubj0"), "invoice");
  EXPECT_EQ(Value("filt0", "keybody0"), "one");
  EXPECT_EQ(Value("filt0", "keybody1"), "three");
  EXPECT_EQ(Value("filt0", "keybody2"), "");
  // The ticked row is saved as its class name, not as a row number.
  EXPECT_EQ(Value("filt0", "plugin0"), "OrvaneTest.Both");
  EXPECT_EQ(Value("filt0", "plugin1"), "");
  // The ticked rows 1 and 3 are saved one after the other as tofilter0 and tofilter1.
  EXPECT_EQ(Value("filt0", "tofilter0"), "1");
  EXPECT_EQ(Value("filt0", "tofilter1"), "3");
  EXPECT_EQ(Value("filt0", "boolean"), "False");
  EXPECT_EQ(Value("filt0", "moveen"), "1");
  EXPECT_EQ(Value("filt0", "moveto"), "2");
  // Copying was not ticked, so no mailbox is saved for it.
  EXPECT_EQ(Value("filt0", "copyto"), "");
  EXPECT_EQ(Value("filt0", "txtaltxt"), "Bills came");

  // Shown again after closing and opening the window.
  ui::Unload(e);
  // The new window has only the file to go by, so what it shows was really saved.
  frmFilters& again = Editor();
  EXPECT_EQ(again.Combo1.ListCount(), 2);
  EXPECT_TRUE(again.lstPlugins.Selected(1));
  EXPECT_FALSE(again.lstPlugins.Selected(0));
  EXPECT_TRUE(again.lstToFilter.Selected(3));
  EXPECT_TRUE(again.optOr.Value());
  EXPECT_EQ(again.Combo7.ListIndex(), 2);
  EXPECT_EQ(again.chkMove.Value(), 1);
}

// A copy without a target holds back the whole save, and the same press works once a mailbox is
// chosen.
TEST_F(FilterWindows, ATickedCopyWithoutAChosenMailboxIsNotSaved) {
  frmFilters& e = Editor();
  Type(e, "x", e.cmdSAdd);
  e.chkCopy.SetValue(1);  // none was chosen for this filter: the list shows none
  EXPECT_EQ(e.chkCopy.Tag, "");
  EXPECT_EQ(e.Combo5.ListIndex(), -1);
  prompter.ExpectMsgBox(dlg::vbOK);
  e.cmdSave.Press();
  EXPECT_NE(prompter.Prompts().back().Text.find("The filter was not saved"), std::string::npos);
  // The keyword was fine, yet it is not written either: a refused save leaves no part of the
  // filter behind.
  EXPECT_EQ(Value("filt0", "keysubj0"), "");
  // Two choices in a row; the save must take the last one, 2.
  e.Combo5.SetListIndex(0);
  e.Combo5.SetListIndex(2);
  e.cmdSave.Press();
  EXPECT_EQ(Value("filt0", "copyto"), "2");
}

TEST_F(FilterWindows, DeleteCurrentRenumbersAndTheHelpIconOnlyHelps) {
  // The file has to be there before the editor opens, because the editor shows what it reads from
  // it.
  Filters("[main]\r\nlength=3\r\n[filt0]\r\nkeysubj0=a\r\n[filt1]\r\nkeysubj0=b\r\n[filt2]\r\nkeysubj0=c\r\n");
  frmFilters& e = Editor();
  e.cmdForward.Press();
  EXPECT_EQ(e.Combo2.Text(), "b");
  prompter.ExpectMsgBox("Click this button to delete the currently displayed filter.", dlg::vbOK);
  // Dropping the help icon on the button explains it and must not act as a press; filter 1 is
  // still "b" afterwards.
  e.Command1.DragDrop(e.Image1, 0, 0);
  EXPECT_EQ(prompter.Prompts().back().Title, "Orvane Mail Help");
  EXPECT_EQ(Value("filt1", "keysubj0"), "b");
  // Filter 1 goes, "c" moves from 2 to 1, length falls from 3 to 2 and the display returns to
  // filter 0.
  e.Command1.Press();
  EXPECT_EQ(e.lblFilterNumber.Caption(), "Filter #0");
  EXPECT_EQ(Value("filt1", "keysubj0"), "c");
  EXPECT_EQ(Value("main", "length"), "2");
  // A failed rewrite says so and changes nothing.
  const std::string before = ReadFileBytes(filters::FilterFilePath());
  // Now filter 0 is on display and the file cannot be replaced, so the press must end in a message
  // and unchanged bytes.
  platform::files::SetReplaceHook([](const std::string&) { return false; });
  prompter.ExpectMsgBox(dlg::vbOK);
  e.Command1.Press();
  platform::files::SetReplaceHook(nullptr);
  EXPECT_NE(prompter.Prompts().back().Text.find("was not deleted"), std::string::npos);
  EXPECT_EQ(ReadFileBytes(filters::FilterFilePath()), before);
}

// ---------------------------------------------------------------- the plug-in manager

class PluginManager : public FilterWindows {
 protected:
  // Opens the manager through the main window's menu handler, as Editor() does for the filters.
  frmPlugins& Manager() {
    f->mnuPSetup_Click();
    return ui::SingleInstance<frmPlugins>();
  }
};

TEST_F(PluginManager, WithAnEmptyTableNothingWorksOnASelection) {
  frmPlugins& m = Manager();
  EXPECT_EQ(m.Caption(), "Orvane Mail Plug-Ins");
  EXPECT_EQ(m.lstPlugins.ListCount(), 0);
  // Nothing is selected, so these buttons have no plug-in to work on and must neither call one nor
  // bring up a box.
  m.chkAbout.Press();
  m.cmdConfig.Press();
  m.cmdRemove.Press();
  // Name and hook changes are normally written at once; with no selection they must not create a
  // table file.
  m.txtName.SetText("x");
  m.chkStart.SetValue(1);
  EXPECT_FALSE(platform::files::FileExists(PluginTable::TablePath()));
  EXPECT_EQ(Log(), "");
  // An empty answer creates nothing; a class that is not there is refused.
  prompter.ExpectInputBox("Please enter the Class Name of the plug-in you want to add", "");
  m.cmdAdd.Press();
  prompter.ExpectInputBox("No.Such.Plugin");
  prompter.ExpectMsgBox("There was an error initializing the plug-in. Make sure it exists on your system.", dlg::vbOK);
  m.cmdAdd.Press();
  // GetPlugInfo answering False refuses it too.
  plugin.script("GetPlugInfo", 0);
  prompter.ExpectInputBox("OrvaneTest.Recorder");
  prompter.ExpectMsgBox("There was an error initializing the plug-in. Make sure it exists on your system.", dlg::vbOK);
  m.cmdAdd.Press();
  EXPECT_EQ(m.lstPlugins.ListCount(), 0);
  EXPECT_FALSE(platform::files::FileExists(PluginTable::TablePath()));
}

// Adds the same class three times with different flags, renames the last entry and closes the
// window, then checks the menu items built from the table.
TEST_F(PluginManager, AddedPluginsGetTheirItemsAtDoneAndTheMenusCallThem) {
  frmPlugins& m = Manager();
  // Plug-in 0: start; 1: check; 2: start and check.
  for (int flags : {2, 64, 66}) {
    // 2 stands for start and 64 for check, so 66 sets both.
    plugin.script("flags", flags);
    prompter.ExpectInputBox("OrvaneTest.Recorder");
    m.cmdAdd.Press();
  }
  ASSERT_EQ(m.lstPlugins.ListCount(), 3);
  EXPECT_EQ(m.lstPlugins.List(2), "Recorder Plug-in");
  EXPECT_EQ(m.chkCheck.Value(), 1);  // the last one added is shown
  EXPECT_EQ(m.chkStart.Value(), 1);
  // The boxes show the flags of entry 2 while entry 0 is the selected one. Filling the boxes must
  // not write those flags to entry 0, which has only start.
  EXPECT_EQ(PluginTable::FlagValue(0, "start"), "1");  // the selected one is untouched
  EXPECT_EQ(PluginTable::FlagValue(0, "check"), "0");
  // Rename plug-in 2 at each keystroke.
  m.lstPlugins.SetListIndex(2);
  m.txtName.SetText("Fetcher");
  EXPECT_EQ(PluginTable::Read(2).Name, "Fetcher");
  EXPECT_EQ(m.lstPlugins.List(2), "Fetcher");
  m.cmdClose.Press();
  EXPECT_FALSE(ui::IsSingleInstanceLoaded<frmPlugins>());
  // Index 0 is the separator and plug-in n gets index n + 1. Start is set for 0 and 2, giving 1
  // and 3; check is set for 1 and 2, giving 2 and 3.
  EXPECT_EQ(f->mnuPSep.Indexes(), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(f->mnuSSep.Indexes(), (std::vector<int>{0, 2, 3}));
  EXPECT_EQ(f->mnuSSep[3].Caption(), "Fetcher");
  EXPECT_EQ(StartPluginClasses[2], "OrvaneTest.Recorder");
  // Empties the log so that it holds only what the menu clicks cause.
  plugin.clear();
  f->mnuPSep.Click(3);
  EXPECT_NE(Log().find("OrvaneTest.Recorder#1 start()"), std::string::npos) << Log();
  f->mnuPSep.Click(0);  // the separator
  EXPECT_EQ(Log().find("#2"), std::string::npos);
}

// The middle entry is a class that fails when it is called, so the test also shows that such a
// plug-in can still be removed.
TEST_F(PluginManager, RemoveTakesTheRowAwayAndTheLaterOnesMoveUp) {
  PluginTable::Append("OrvaneTest.Recorder", "A", "1", 2);
  PluginTable::Append("OrvaneTest.Failing", "B", "1", 2);
  PluginTable::Append("OrvaneTest.Recorder", "C", "1", 2);
  frmPlugins& m = Manager();
  EXPECT_EQ(m.lstPlugins.ListIndex(), 0);
  m.lstPlugins.SetListIndex(1);
  prompter.ExpectMsgBox("There was an error activating the plug-in. Make sure it exists on your system.", dlg::vbOK);
  m.chkAbout.Press();
  prompter.ExpectMsgBox("There was an error configuring the plug-in. Make sure it exists on your system.", dlg::vbOK);
  m.cmdConfig.Press();
  m.cmdRemove.Press();
  ASSERT_EQ(m.lstPlugins.ListCount(), 2);
  // "C" moves from row 2 to row 1 in the list and from entry 2 to entry 1 in the table, so the two
  // still agree.
  EXPECT_EQ(m.lstPlugins.List(1), "C");
  EXPECT_EQ(PluginTable::Count(), 2);
  EXPECT_EQ(PluginTable::Read(1).Name, "C");
  // Row 1 now means "C"; if the window still held the old class, About would reach the failing
  // one.
  m.lstPlugins.SetListIndex(1);
  plugin.clear();
  m.chkAbout.Press();  // the Recorder's about box: no error
  EXPECT_NE(Log().find("OrvaneTest.Recorder#1 About()"), std::string::npos) << Log();
  // A hook box writes its flag of the selected plug-in.
  m.cmdAdvanced.Press();
  EXPECT_FALSE(m.Picture1.Visible());
  m.chkAFilter.SetValue(1);
  EXPECT_EQ(PluginTable::FlagValue(1, "afilter"), "1");
}

// Checks by mouse hits and by pixels that the hook boxes lie hidden under the panel until the
// button takes it away.
TEST_F(PluginManager, ThePanelHidesTheHookBoxesUntilShowAdvanced) {
  frmPlugins& m = Manager();
  ASSERT_TRUE(m.Visible());
  QWidget* client = m.ContainerWidget();
  ui::CheckBox* boxes[] = {&m.chkInit, &m.chkAFilter, &m.chkStart, &m.chkDispProc,
                           &m.chkCFilter, &m.chkSendProc, &m.chkCheck};
  // Maps a point of the box to the client area and returns the topmost visible widget there, which
  // is what a click would reach.
  auto at = [&](ui::CheckBox* b, QPoint p) { return client->childAt(b->Widget()->mapTo(client, p)); };
  auto corners = [](QWidget* w) {
    QRect r = w->rect();
    // QRect's right and bottom edges are the last pixels inside it, so these corners still belong
    // to the widget.
    return std::vector<QPoint>{r.topLeft(), r.topRight(), r.bottomLeft(), r.bottomRight(), r.center()};
  };
  const QRect panel = m.Picture1.Widget()->geometry();
  // The picture is taken from the client area, not from the panel, because only there could a box
  // drawn over the panel show up.
  const QImage covered = client->grab(panel).toImage();
  for (ui::CheckBox* b : boxes) {
    // Wherever a click on it lands, the panel (or its button) takes it.
    for (QPoint p : corners(b->Widget())) {
      QWidget* hit = at(b, p);
      EXPECT_TRUE(hit == m.Picture1.Widget() || hit == m.cmdAdvanced.Widget()) << b->Name << " at " << p.x() << "," << p.y();
    }
    // Hidden only after its own hits are checked. With all of them hidden, an unchanged picture
    // proves that they added nothing to it.
    b->Widget()->hide();
  }
  // Nothing of them shows through the panel or beside it.
  EXPECT_TRUE(client->grab(panel).toImage() == covered);
  // Showing the boxes again must not bring them in front of the panel.
  for (ui::CheckBox* b : boxes) b->Widget()->show();
  EXPECT_TRUE(client->grab(panel).toImage() == covered);

  m.cmdAdvanced.Press();
  EXPECT_FALSE(m.Picture1.Visible());
  // With the panel gone, the centre of each box must belong to the box itself.
  for (ui::CheckBox* b : boxes) EXPECT_EQ(at(b, b->Widget()->rect().center()), b->Widget()) << b->Name;
}

}  // namespace
