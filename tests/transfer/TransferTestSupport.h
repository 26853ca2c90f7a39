#pragma once
// What the transfer tests share: fresh data folders, the main window loaded with an Outbox and
// one account whose fields point at a test server, a scripted prompter, recorded sounds, and
// every program-wide value of the engine and the store put back before and after each test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/ScriptedPrompter.h"
#include "platform/files/Files.h"
#include "platform/ui/Form.h"
#include "support/TestEnvironment.h"
#include "support/net/ScriptedServer.h"
#include "support/prompter/ScriptedPrompterFixture.h"
#include "transfer/Pop3TestServer.h"
#include "transfer/TransferEngine.h"

namespace orvane::test {

class TransferTest : public ScriptedPrompterTest {
 protected:
  void SetUp() override {
    ScriptedPrompterTest::SetUp();
    PerUserSettings = false;
    UserDataDir = MakeTempDir("user") + "/";
    ProgramDataDir = MakeTempDir("program") + "/";
    OrvaneMsgIO::MailboxPassword.clear();
    ResetTransferState();
    OrvaneMsgIO::ForgetStoreState();
    ShowDoneStatus = false;
    StandInCalls().clear();
    SetSoundPlayer([this](const std::string& path, bool) {
      sounds.push_back(path);
      return true;
    });
    // An existing first account: the window's load step runs no first-run setup.
    SaveRegSetting("E0", " Outbox");
    SaveRegSetting("E1", "Work");
    f = &platform::ui::SingleInstance<frmMain>();
    f->Timer1.SetEnabled(false);
    f->List1.Clear();
    f->List1.AddItem(" Outbox");
    f->List1.AddItem(" Work");
    f->List1.SetListIndex(1);
  }

  void TearDown() override {
    // The window, its socket and the engine go before the next test; so do the values they set.
    platform::ui::Form::DiscardAll();
    f = nullptr;
    SetSoundPlayer(nullptr);
    ResetTransferState();
    OrvaneMsgIO::ForgetStoreState();
    ShowDoneStatus = false;
    StandInCalls().clear();
    ScriptedPrompterTest::TearDown();
  }

  // The selected account's fields point at `server`.
  void UseServer(const Pop3TestServer& server, const std::string& user = "bob", const std::string& password = "secret") {
    f->Text2.SetText(server.Address());
    f->txtUser.SetText(user);
    f->txtPass.SetText(password);
  }

  bool Running() const { return f->cmdCheckMail.Caption() != "&Check Mail"; }

  // Presses Check Mail and waits until the check has ended.
  bool RunCheck(int timeoutMs = 15000) {
    f->cmdCheckMail_Click();
    return WaitUntil([&] { return !Running(); }, timeoutMs);
  }

  std::string Status() const { return f->Label7.Caption(); }

  // The stored texts of a mailbox, byte for byte, in index order.
  static std::vector<std::string> StoredTexts(long mailbox = 1) {
    std::vector<std::string> texts;
    const std::string path = OrvaneMsgIO::MailboxFilePath(mailbox, 2);
    std::string box = platform::files::FileExists(path) ? ReadFileBytes(path) : std::string();
    for (const auto& r : OrvaneMsgIO::ReadIndexRecords(OrvaneMsgIO::MailboxFilePath(mailbox, 1))) {
      std::size_t at = box.find("\x05" + r.StoreId + "\x06");
      texts.push_back(at == std::string::npos ? std::string("<missing>")
                                              : box.substr(at + 18, std::size_t(std::max(r.Length, 0))));
    }
    return texts;
  }
  static std::vector<std::string> StoredUidls(long mailbox = 1) {
    std::vector<std::string> uidls;
    for (const auto& r : OrvaneMsgIO::ReadIndexRecords(OrvaneMsgIO::MailboxFilePath(mailbox, 1)))
      uidls.push_back(r.Uidl);
    return uidls;
  }

  // The texts of the prompts asked so far.
  std::vector<std::string> PromptTexts() const {
    std::vector<std::string> texts;
    for (const auto& p : prompter.Prompts()) texts.push_back(p.Text);
    return texts;
  }

  frmMain* f = nullptr;
  std::vector<std::string> sounds;
};

// A small message with a header and a body, as a server holds it.
inline std::string MessageText(const std::string& subject, const std::string& body = "Hello.\r\n") {
  return "From: Ann <ann@example.com>\r\nTo: bob@example.com\r\nSubject: " + subject +
         "\r\nDate: Tue, 25 Dec 2001 10:15:00 -0500\r\n\r\n" + body;
}

// N messages with unique ids "uid-1" ... and subjects "message 1" ...
inline std::vector<Pop3TestServer::Message> Messages(int count, int first = 1) {
  std::vector<Pop3TestServer::Message> m;
  for (int i = first; i < first + count; ++i)
    m.push_back({"uid-" + std::to_string(i), MessageText("message " + std::to_string(i), "Body " + std::to_string(i) + "\r\n")});
  return m;
}

}  // namespace orvane::test
