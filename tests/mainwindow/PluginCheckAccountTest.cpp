// A check through a mail-check plug-in that lets events run during its call: the messages go to
// the account that was checked, through that account's filters, whichever account the user
// clicks meanwhile; Check Mail and Remove do nothing to it until its last message is stored, and
// Remove says why.
#include <gtest/gtest.h>

#include <dlfcn.h>

#include <QListWidget>
#include <QTest>

#include "filters/ApplyFilters.h"
#include "filters/FilterFile.h"
#include "filters/PluginMenus.h"
#include "filters/PluginTable.h"
#include "mainwindow/AccountsFixture.h"
#include "platform/loop/DoEvents.h"
#include "transfer/TransferEngine.h"

using orvane::test::AccountsTest;
namespace dlg = platform::dialogs;
namespace ui = platform::ui;

namespace {

// The test plug-in's script and its hook into CheckMail, reached in its library.
struct SlowPlugin {
  SlowPlugin() {
    handle = dlopen(TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    script = reinterpret_cast<void (*)(const char*, int)>(dlsym(handle, "orvane_test_plugin_script"));
    clear = reinterpret_cast<void (*)()>(dlsym(handle, "orvane_test_plugin_clear"));
    log = reinterpret_cast<const char* (*)()>(dlsym(handle, "orvane_test_plugin_log"));
    during = reinterpret_cast<void (*)(void (*)(void*), void*)>(dlsym(handle, "orvane_test_plugin_during_check"));
  }
  ~SlowPlugin() {
    if (during) during(nullptr, nullptr);
    if (clear) clear();
  }
  void* handle = nullptr;
  void (*script)(const char*, int) = nullptr;
  void (*clear)() = nullptr;
  const char* (*log)() = nullptr;
  void (*during)(void (*)(void*), void*) = nullptr;
};

const char* const kRemoveWhileCheck =
    "Mail is being checked or sent right now. Wait until it has finished, then remove the account.";

class PluginCheckAccountTest : public AccountsTest {
 public:
  void SetUp() override {
    AccountsTest::SetUp();
    ASSERT_TRUE(plugin.script && plugin.clear && plugin.log && plugin.during) << dlerror();
    const std::string folder = orvane::test::MakeTempDir("plugins");
    platform::plugins::SetPluginFolders({folder});
    orvane::test::WriteFileBytes(folder + "/OrvaneTest.Recorder.plugin",
                                 std::string("Library=") + TEST_PLUGIN_PATH + "\n");
    plugin.clear();
    plugin.script("CheckMail.count", 2);
    plugin.script("CheckMail.reported", 2);
    ASSERT_TRUE(PluginTable::Append("OrvaneTest.Recorder", "Recorder", "1", PluginTable::kCheck).has_value());
    // Bravo fetches through the plug-in; Alpha and Delta are POP3 accounts.
    StoreAccounts({"Outbox", "Alpha", "Bravo", "Delta"});
    Store("A1", "pop.alpha.example.org");
    Store("U1", "alpha-user");
    Store("A2", "bravo.example.org");
    Store("U2", "bravo-user");
    Store("T2", "OrvaneTest.Recorder");
    Store("A3", "pop.delta.example.org");
    Store("U3", "delta-user");
    // Alpha's and Delta's filters delete every message; Bravo's copies its second one to Alpha.
    orvane::test::WriteFileBytes(filters::FilterFilePath(),
                                 "[main]\r\nlength=2\r\n"
                                 "[filt0]\r\nkeysubj0=message\r\ndelete=1\r\ntofilter0=1\r\ntofilter1=3\r\n"
                                 "tofilter2=0\r\ntofilter3=\r\n"
                                 "[filt1]\r\nkeysubj0=message 2\r\ncopyen=1\r\ncopyto=1\r\ntofilter0=2\r\n"
                                 "tofilter1=\r\n");
    main = &Main();
    main->Show(ui::vbModeless);
    main->RebuildAccountList();
    RebuildPluginMenus(*main);
    Click(2);
    ASSERT_EQ(main->Text2.Text(), "bravo.example.org");
    ASSERT_TRUE(main->mnuSSep.Exists(1) && main->mnuSSep[1].Checked());
    StandInCalls().clear();
  }
  void TearDown() override {
    plugin.during(nullptr, nullptr);
    filters::ForgetFilterFileCache();
    AccountsTest::TearDown();
  }

  // A click of the mouse on row `row` of the account list.
  void Click(int row) {
    auto* list = static_cast<QListWidget*>(main->List1.Widget());
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, list->visualItemRect(list->item(row)).center());
  }
  static void Click(ui::Control& button) { QTest::mouseClick(button.Widget(), Qt::LeftButton); }

  static std::vector<std::string> Subjects(long box) {
    std::vector<std::string> out;
    for (const auto& r : OrvaneMsgIO::ReadAllEmailInfo(box).Records) out.push_back(r.Subject);
    return out;
  }

  // For the plug-in's wait, which answers the boxes.
  platform::dialogs::ScriptedPrompter& Prompter() { return prompter; }
  SlowPlugin plugin;
  frmMain* main = nullptr;
};

TEST_F(PluginCheckAccountTest, MailLandsInTheCheckedAccountWhateverIsClickedDuringTheCall) {
  for (int other : {3, 1, 0}) {
    SCOPED_TRACE("account " + std::to_string(other) + " clicked during the call");
    for (long box = 0; box < 4; ++box)
      for (int kind : {1, 2}) platform::files::DeleteFile(MailboxFilePath(box, kind));
    OrvaneMsgIO::ForgetStoreState();
    Click(2);
    plugin.clear();
    struct During {
      PluginCheckAccountTest* test;
      int other;
      bool ran = false;
    } during{this, other};
    plugin.during(
        [](void* p) {
          auto& d = *static_cast<During*>(p);
          frmMain& f = *d.test->main;
          d.ran = true;
          // Another account is chosen, and the user tries to check it and to remove it.
          d.test->Click(d.other);
          platform::loop::DoEvents();
          EXPECT_EQ(f.List1.ListIndex(), d.other);
          EXPECT_TRUE(f.Transfer.PluginCheckRunning());
          Click(f.cmdCheckMail);
          d.test->Prompter().ExpectMsgBox(kRemoveWhileCheck, dlg::vbOK);
          Click(f.cmdRemove);
          platform::loop::DoEvents();
        },
        &during);
    Click(main->cmdCheckMail);
    plugin.during(nullptr, nullptr);
    ASSERT_TRUE(during.ran);
    orvane::test::ExpectAllPromptsAnswered(prompter);

    // The plug-in read Bravo's server box as it was when the check started.
    const std::string log = plugin.log();
    EXPECT_NE(log.find("CheckMail server \"bravo.example.org\""), std::string::npos) << log;
    // Bravo's two messages in Bravo, through Bravo's filter (its copy to Alpha); nothing in the
    // account clicked, none deleted by Alpha's or Delta's filter; no second check ran.
    EXPECT_EQ(Subjects(2), (std::vector<std::string>{"message 1", "message 2"}));
    EXPECT_EQ(Subjects(1), std::vector<std::string>{"message 2"});
    EXPECT_TRUE(Subjects(3).empty());
    EXPECT_TRUE(Subjects(0).empty());
    EXPECT_EQ(log.find("create OrvaneTest.Recorder#2"), std::string::npos) << log;
    EXPECT_FALSE(main->Transfer.ExchangeRunning());
    EXPECT_FALSE(main->Transfer.PluginCheckRunning());
    EXPECT_EQ(main->List1.ListCount(), 4);
    // The account clicked keeps its own fields.
    EXPECT_EQ(main->txtUser.Text(), GetRegSetting("U" + std::to_string(other)) == "False"
                                        ? std::string()
                                        : GetRegSetting("U" + std::to_string(other)));
  }
  // Once the check is over, Remove asks again.
  Click(3);
  prompter.ExpectMsgBox("Delete selected user and all their emails?", dlg::vbCancel);
  Click(main->cmdRemove);
  EXPECT_EQ(main->List1.ListCount(), 4);
  orvane::test::ExpectAllPromptsAnswered(prompter);
}

}  // namespace
