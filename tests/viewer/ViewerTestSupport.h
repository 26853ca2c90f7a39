#pragma once
// What the viewer's tests share: fresh data folders and settings, no search hit, stand-in calls
// or part folders left from another test, and short ways to build messages and open them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/HeaderParser.h"
#include "core/Settings.h"
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"
#include "platform/files/Files.h"
#include "platform/ui/Form.h"
#include "support/TestEnvironment.h"
#include "support/app/ProgramState.h"
#include "support/prompter/ScriptedPrompterFixture.h"
#include "viewer/PartFiles.h"
#include "viewer/ShowMessage.h"
#include "viewer/frmDisp.h"
#include "viewer/frmSearch.h"

namespace orvane::test {

// Every line end as CR LF, as messages are stored.
inline std::string Crlf(const std::string& text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32);
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r')) out += '\r';
    out += text[i];
  }
  return out;
}

// A stored message from its raw text: the header block parsed, the rest the body.
inline MessageRecord MessageFromRaw(const std::string& rawText) {
  std::string raw = Crlf(rawText);
  std::size_t cut = raw.find("\r\n\r\n");
  std::string header = raw.substr(0, cut);
  MessageRecord m = ParseHeaderBlock(header);
  m.Body = cut == std::string::npos ? std::string() : raw.substr(cut + 4);
  return m;
}

// A message with these header lines (CR LF between them) and this body.
inline MessageRecord Message(const std::string& headerLines, const std::string& body) {
  return MessageFromRaw(headerLines + "\r\n\r\n" + body);
}

class ViewerTest : public ScriptedPrompterTest {
 protected:
  void SetUp() override {
    ResetProgramState();
    ScriptedPrompterTest::SetUp();
    PerUserSettings = false;
    UserDataDir = MakeTempDir("user") + "/";
    ProgramDataDir = MakeTempDir("program") + "/";
    SearchHitPending = false;
    SearchHitStart = 0;
    SearchHitLength = 0;
    SearchHitPart = -1;
    MainWindowActive = false;
    StandInCalls().clear();
    RemoveAllPartFolders();
  }
  void TearDown() override {
    platform::ui::Form::DiscardAll();
    RemoveAllPartFolders();
    StandInCalls().clear();
    ScriptedPrompterTest::TearDown();
  }

  // The viewer windows open now, oldest first.
  static std::vector<frmDisp*> Viewers() {
    std::vector<frmDisp*> out;
    for (platform::ui::Form* f : platform::ui::Form::LoadedForms())
      if (auto* d = dynamic_cast<frmDisp*>(f)) out.push_back(d);
    return out;
  }
  // Opens the message and returns its new window (nullptr when none opened).
  static frmDisp* Open(const MessageRecord& msg, long number = 4, long account = 2) {
    std::size_t before = Viewers().size();
    ShowMessage(msg, number, account);
    auto now = Viewers();
    return now.size() > before ? now.back() : nullptr;
  }
  // The items of the part list.
  static std::vector<std::string> Items(frmDisp& f) {
    std::vector<std::string> items;
    for (int i = 0; i < f.cboMIME.ListCount(); ++i) items.push_back(f.cboMIME.List(i));
    return items;
  }
  // The files of the window's part folder, by name.
  static std::vector<std::string> PartFileNames(frmDisp& f) {
    if (f.PartFolder().empty()) return {};
    return platform::files::ListFiles(f.PartFolder() + "/*");
  }
};

// Names the cases of a parameterised test "Case0", "Case1", ...
struct CaseNumber {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return "Case" + std::to_string(info.index);
  }
};

}  // namespace orvane::test
