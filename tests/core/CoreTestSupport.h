#pragma once
// A fixture for core tests: fresh data folders, settings under HKEY_LOCAL_MACHINE, a scripted
// prompter, and no mailbox password or main window left over from another test.
#include <gtest/gtest.h>

#include <string>

#include "core/HeaderParser.h"
#include "core/OrvaneEncryption.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "mainwindow/frmMain.h"
#include "support/TestEnvironment.h"
#include "support/prompter/ScriptedPrompterFixture.h"

namespace orvane::test {

class CoreTest : public ScriptedPrompterTest {
 protected:
  void SetUp() override {
    ScriptedPrompterTest::SetUp();
    PerUserSettings = false;
    UserDataDir = MakeTempDir("user") + "/";
    ProgramDataDir = MakeTempDir("program") + "/";
    HelpFolder.clear();
    MailboxPassword.clear();
    OrvaneMsgIO::ForgetStoreState();
    EncPassword.clear();
    EncOK = false;
  }
  void TearDown() override {
    // The main window refuses to unload (it only asks to quit): end every window as Quit does.
    platform::ui::Form::DiscardAll();
    ScriptedPrompterTest::TearDown();
  }
  // The main window, loaded, with accounts and one of them selected.
  frmMain& MainWindowShowing(int selected, int accounts = 3) {
    // An existing first account: the window's load step runs no first-run setup.
    SaveRegSetting("E0", " Outbox");
    frmMain& f = platform::ui::SingleInstance<frmMain>();
    f.List1.Clear();
    f.List1.AddItem(" Outbox");
    for (int i = 1; i < accounts; ++i) f.List1.AddItem("Account " + std::to_string(i));
    f.List1.SetListIndex(selected);
    return f;
  }
};

// A parsed message ready to store.
inline MessageRecord SampleMessage(const std::string& subject, const std::string& uidl = "",
                                   const std::string& body = "Hello\r\nWorld\r\n") {
  std::string header = "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nSubject: " + subject +
                       "\r\nDate: Tue, 25 Dec 2001 10:15:00 -0500\r\nX-Priority: 1";
  MessageRecord m = ParseHeaderBlock(header);
  m.Body = body;
  m.Uidl = uidl;
  return m;
}

}  // namespace orvane::test
