// The compose window's send plug-in menu with the shared test plug-in: the items built from the
// plug-in table at load, SendProc with its nine arguments, the values taken back, the failures.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include "ComposerFixture.h"
#include "composer/MessageEntity.h"
#include "core/Settings.h"
#include "filters/frmPlugins.h"
#include "platform/plugins/Plugins.h"

using orvane::test::ComposerTest;
using orvane::test::WriteFileBytes;
namespace dlg = platform::dialogs;

namespace {

const char* kFailure = "There was an error activating the plugin. Make sure the plugin is still on your system.";

// The test plug-in's own exports: its call log and its script.
struct TestPluginControl {
  // The dynamic loader counts references per library, so opening the same path as the
  // registrations below reaches the same loaded copy and the same log the compose window's calls
  // write to. A failed load or a missing export leaves a null pointer, which SetUp checks for.
  TestPluginControl() {
    handle = dlopen(TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    log = reinterpret_cast<const char* (*)()>(dlsym(handle, "orvane_test_plugin_log"));
    clear = reinterpret_cast<void (*)()>(dlsym(handle, "orvane_test_plugin_clear"));
    script = reinterpret_cast<void (*)(const char*, int)>(dlsym(handle, "orvane_test_plugin_script"));
    live = reinterpret_cast<int (*)()>(dlsym(handle, "orvane_test_plugin_live_objects"));
  }
  // This drops one reference. Holding it for the whole test keeps the library's log readable after
  // the window has released its plug-in object.
  ~TestPluginControl() {
    if (handle) dlclose(handle);
  }
  void* handle = nullptr;
  const char* (*log)() = nullptr;
  void (*clear)() = nullptr;
  void (*script)(const char*, int) = nullptr;
  int (*live)() = nullptr;
};

class SendPluginMenuTest : public ComposerTest {
 protected:
  void SetUp() override {
    ComposerTest::SetUp();
    // A fatal failure here makes the test body be skipped, so the tests may call these pointers
    // without checking them.
    ASSERT_TRUE(plugin.handle && plugin.log && plugin.clear && plugin.script && plugin.live);
    folder = orvane::test::MakeTempDir("plugins");
    // With the temporary folder as the one place searched, the test does not depend on plug-ins
    // installed on the machine.
    platform::plugins::SetPluginFolders({folder});
    // A registration is a file named after the class id, holding one line with the library's path.
    // Both ids point to the same library.
    for (const char* id : {"OrvaneTest.Recorder", "OrvaneTest.Failing"})
      WriteFileBytes(folder + "/" + id + ".plugin", std::string("Library=") + TEST_PLUGIN_PATH + "\n");
    // Registered like the other two, but the library does not make this class, which separates a
    // failed creation from an absent registration.
    WriteFileBytes(folder + "/OrvaneTest.Unmade.plugin", std::string("Library=") + TEST_PLUGIN_PATH + "\n");
    plugin.clear();
  }
  void TearDown() override {
    platform::plugins::UseDefaultPluginFolders();
    plugin.clear();
    ComposerTest::TearDown();
  }
  // Plug-in i of the table; sendproc "1" when it offers send processing.
  static void TablePlugin(int i, const std::string& name, const std::string& progId, bool sendProc) {
    const std::string s = "Plug" + std::to_string(i);
    SetTocValue(s, "name", name, "plg");
    SetTocValue(s, "class", progId, "plg");
    SetTocValue(s, "sendproc", sendProc ? "1" : "0", "plg");
  }
  std::string Log() const { return plugin.log(); }

  TestPluginControl plugin;
  std::string folder;
};

TEST_F(SendPluginMenuTest, ATableWithoutTocGivesSetupAndTheSeparatorOnly) {
  frmSend& f = NewCompose();
  EXPECT_EQ(f.mnuPSep.Indexes(), std::vector<int>{0});
  EXPECT_EQ(f.mnuSPlug.Caption(), "&Setup Plugins");
  EXPECT_EQ(f.mnuPSep[0].Caption(), "-");
  // "Setup Plugins" opens the one plug-in manager.
  f.mnuSPlug_Click();
  EXPECT_TRUE(platform::ui::IsSingleInstanceLoaded<frmPlugins>() &&
              platform::ui::SingleInstance<frmPlugins>().Visible());
}

TEST_F(SendPluginMenuTest, TheItemsFollowThePluginNumbersAndSendProcTakesTheWindowsContent) {
  SetTocValue("TOC", "len", "3", "plg");
  TablePlugin(0, "Failing one", "OrvaneTest.Failing", true);
  TablePlugin(1, "No send", "OrvaneTest.Recorder", false);
  TablePlugin(2, "Recorder", "OrvaneTest.Recorder", true);
  frmSend& f = NewCompose("1");
  // An item's index is the plug-in number plus one, because 0 is the separator: plug-in 0 gives 1
  // and plug-in 2 gives 3. Plug-in 1 does not offer send processing, so index 2 stays a gap and
  // the later item does not move up.
  ASSERT_EQ(f.mnuPSep.Indexes(), (std::vector<int>{0, 1, 3}));
  EXPECT_EQ(f.mnuPSep[1].Caption(), "Failing one");
  EXPECT_EQ(f.mnuPSep[3].Caption(), "Recorder");
  // A table changed later shows in windows opened later only.
  SetTocValue("Plug1", "sendproc", "1", "plg");
  EXPECT_EQ(f.mnuPSep.Indexes(), (std::vector<int>{0, 1, 3}));

  SaveRegSetting("NSig", "2");
  SaveRegSetting("Sig0", "Standard");
  SaveRegSetting("Sig1", "Work");
  f.SetFocus();
  ASSERT_TRUE(QTest::qWaitForWindowActive(f.Window(), 3000));
  f.cboSig.SetListIndex(1);
  f.txtTo.SetText("ann@example.org");
  f.txtCC.SetText("cc@example.org");
  f.txtSubject.SetText("Hi");
  f.txtRecv.SetText("body text");
  f.AddAttachment(WriteFile("a.txt", "A\r\n"));
  const std::string rtfBefore = f.txtRecv.TextRTF();
  Choose(f.mnuPSep[3]);
  const std::string log = Log();
  // Searching backwards from position 0 can match only at the start, so this is a prefix test:
  // creating the object must be the first thing logged.
  EXPECT_EQ(log.rfind("create OrvaneTest.Recorder#1\n", 0), 0u) << log;
  EXPECT_NE(log.find("OrvaneTest.Recorder#1 SendProc(&\"ann@example.org\", &\"cc@example.org\", &\"Hi\", &\"body text\", &\""),
            std::string::npos) << log;
  // The log is matched in two pieces because the rich text and the attachment parts lie between
  // them. The closing dashes end the attachment parts' last boundary.
  EXPECT_NE(log.find("--\", &i16:1, i16:0, &i16:1)\n"), std::string::npos) << log;  // account, 0 by value, signature
  EXPECT_NE(log.find("release #1"), std::string::npos);
  EXPECT_EQ(plugin.live(), 0);
  // The plug-in's changes are the window's: the subject, the emptied attachment parts (the list
  // keeps its names); the rich text it left unchanged is what the window shows.
  EXPECT_EQ(f.txtSubject.Text(), "Hi [processed]");
  // The caption is made of the subject and the recipient, so it shows that the changed subject
  // reached the title too.
  EXPECT_EQ(f.Caption(), "Hi [processed], ann@example.org");
  EXPECT_EQ(f.Attachments, "");
  EXPECT_EQ(f.lstAttach.ListCount(), 1);
  EXPECT_EQ(f.txtRecv.Text(), "body text");
  EXPECT_EQ(f.txtRecv.TextRTF(), rtfBefore);
  EXPECT_EQ(f.cboSig.ListIndex(), 1);
  EXPECT_EQ(f.Tag, "1");
  EXPECT_TRUE(prompter.Prompts().empty());
}

TEST_F(SendPluginMenuTest, FailuresGiveTheMessageAndLeaveTheWindowUsable) {
  SetTocValue("TOC", "len", "4", "plg");
  TablePlugin(0, "Recorder", "OrvaneTest.Recorder", true);
  TablePlugin(1, "Failing", "OrvaneTest.Failing", true);
  TablePlugin(2, "Not made", "OrvaneTest.Unmade", true);
  TablePlugin(3, "Not there", "OrvaneTest.Gone", true);
  struct Case {
    const char* what;
    // Index into mnuPSep, again the plug-in number plus one: item 4 is plug-in 3, whose class has
    // no registration file.
    int item;
    const char* tag;
    // Scripted answer of SendProc. It is 0 in the first case only; the others use 1, so their
    // message must come from another cause than a False answer.
    int sendProcResult;
    const char* subjectAfter;
    // Whether the log must show a SendProc call. The failing plug-in logs its call before it
    // fails, so that case expects true with an unchanged subject.
    bool called;
  } cases[] = {
      {"SendProc answers False: its changes stay", 1, "1", 0, "Hi [processed]", true},
      {"an empty Tag: made, not called", 1, "", 1, "Hi", false},
      {"the call fails inside the plug-in", 2, "1", 1, "Hi", true},
      {"the library does not make the class", 3, "1", 1, "Hi", false},
      {"no registration", 4, "1", 1, "Hi", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plugin.clear();
    plugin.script("SendProc", c.sendProcResult);
    frmSend& f = NewCompose(c.tag);
    f.txtSubject.SetText("Hi");
    // The expectation is set before the choice because the box comes up while the command runs.
    // The same text serves a False answer, an empty Tag and a plug-in that cannot be made.
    prompter.ExpectMsgBox(kFailure, dlg::vbOK);
    Choose(f.mnuPSep[c.item]);
    EXPECT_EQ(f.txtSubject.Text(), c.subjectAfter);
    EXPECT_EQ(Log().find("SendProc(") != std::string::npos, c.called) << Log();
    EXPECT_EQ(plugin.live(), 0);
    // Still usable: another tool works.
    Click(f, "Flush");
    // With no files attached, rebuilding the parts leaves just the closing boundary, whatever the
    // plug-in did before.
    EXPECT_EQ(f.Attachments, "--=====================806638704==_0--");
    // Each case needs a new window with its own Tag, so f must not be used after this line.
    platform::ui::Form::DiscardAll();
  }
}

}  // namespace
