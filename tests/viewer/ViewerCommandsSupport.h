#pragma once
// What the tests of the viewer's commands share: the main window with its accounts in a fresh
// data folder, messages stored the way the transfer stores them, the Ctrl keys, the clock and
// the desktop's opener under the test's control.
#include <memory>
#include <string>
#include <vector>

#include "composer/frmSend.h"
#include "core/OrvaneMsgIO.h"
#include "platform/clock/Clock.h"
#include "platform/shell/Shell.h"
#include "platform/ui/Keys.h"
#include "viewer/ViewerTestSupport.h"

namespace orvane::test {

class ViewerCommandsTest : public ViewerTest {
 protected:
  void SetUp() override {
    ViewerTest::SetUp();
    clock = std::make_unique<platform::clock::TestClock>(*platform::clock::DateTime::FromParts(2026, 3, 1, 9, 0, 0));
    platform::ui::SetShiftStateQuery([this] { return shift; });
    previousLauncher_ = platform::shell::SetLauncher(
        [this](const std::string& program, const std::vector<std::string>& arguments, const std::string&) {
          launches.push_back({program, arguments});
          return true;
        });
  }
  void TearDown() override {
    platform::ui::Form::DiscardAll();
    platform::shell::SetLauncher(previousLauncher_);
    platform::ui::SetShiftStateQuery(nullptr);
    clock.reset();
    ViewerTest::TearDown();
  }

  // The main window with these accounts, `selected` chosen, its timer held.
  frmMain& Main(int selected = 1, const std::vector<std::string>& names = {" Outbox", " MyEmails", " Work"}) {
    for (std::size_t i = 0; i < names.size(); ++i) SaveRegSetting("E" + std::to_string(i), names[i]);
    frmMain& f = platform::ui::SingleInstance<frmMain>();
    f.Timer1.SetEnabled(false);
    f.List1.Clear();
    for (const auto& n : names) f.List1.AddItem(n);
    f.List1.SetListIndex(selected);
    StandInCalls().clear();
    return f;
  }

  // A message stored as the transfer stores it, with this status afterwards.
  static void AddMessage(long mailbox, const std::string& subject, const std::string& status = "U",
                         const std::string& body = "Hello\r\n",
                         const std::string& from = "Ann <ann@example.com>") {
    std::string header = "From: " + from + "\r\nTo: bob@example.com\r\nSubject: " + subject +
                         "\r\nDate: Tue, 25 Dec 2001 10:15:00 -0500";
    MessageRecord m = ParseHeaderBlock(header);
    m.Body = body;
    long n = GetMessageCount(mailbox);
    ASSERT_EQ(StoreMessage(mailbox, n, m), 1);
    if (status != "U") SetMessageStatus(n, mailbox, status);
  }
  static std::vector<std::string> Statuses(long mailbox) {
    std::vector<std::string> out;
    for (const auto& r : OrvaneMsgIO::ReadAllEmailInfo(mailbox).Records) out.push_back(r.Status);
    return out;
  }
  static std::vector<std::string> Subjects(long mailbox) {
    std::vector<std::string> out;
    for (const auto& r : OrvaneMsgIO::ReadAllEmailInfo(mailbox).Records) out.push_back(r.Subject);
    return out;
  }

  // Stored message `number` opened in a viewer, as the main window's View opens it.
  static frmDisp* OpenStored(long account, long number) {
    MessageRecord m;
    if (!OrvaneMsgIO::LoadMessage(account, number, m, true)) return nullptr;
    return Open(m, number, account);
  }
  static void Press(frmDisp& f, const std::string& key) { f.Toolbar1_ButtonClick(f.Toolbar1.Buttons()(key)); }
  // Whether the window is still open (a closed viewer is no longer among the loaded forms).
  static bool IsOpen(const frmDisp* f) {
    for (frmDisp* d : Viewers())
      if (d == f) return true;
    return false;
  }
  static std::vector<frmSend*> ComposeWindows() {
    std::vector<frmSend*> out;
    for (platform::ui::Form* f : platform::ui::Form::LoadedForms())
      if (auto* s = dynamic_cast<frmSend*>(f)) out.push_back(s);
    return out;
  }

  struct Launch {
    std::string program;
    std::vector<std::string> arguments;
  };
  std::vector<Launch> launches;
  std::unique_ptr<platform::clock::TestClock> clock;
  int shift = 0;

 private:
  platform::shell::Launcher previousLauncher_;
};

}  // namespace orvane::test
