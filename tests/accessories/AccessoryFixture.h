#pragma once
// What the network accessories' tests share: the main window's fixture (scripted prompter, test
// clock, fresh program state), the replies recorded from the real password-change service, and
// a count of beeps.
#include <functional>
#include <map>
#include <string>

#include "mainwindow/MainWindowFixture.h"
#include "platform/sound/Sound.h"
#include "support/TestEnvironment.h"
#include "support/net/ScriptedServer.h"

namespace orvane::test {

class AccessoryTest : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    previousBeeper = platform::sound::SetBeeper([this] { ++beeps; });
  }
  void TearDown() override {
    platform::sound::SetBeeper(previousBeeper);
    MainWindowTest::TearDown();
  }
  // The replies of the real poppassd, by step ("greeting", "user", "pass", "newpass", "wrong-pass").
  static std::map<std::string, std::string> RecordedPoppassdReplies() {
    std::map<std::string, std::string> out;
    std::string text = ReadFileBytes(FixturePath("accessories/poppassd-replies.txt"));
    std::size_t at = 0;
    while (at < text.size()) {
      std::size_t end = text.find('\n', at);
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(at, end - at);
      at = end + 1;
      if (line.empty() || line[0] == '#') continue;
      std::size_t eq = line.find('=');
      if (eq != std::string::npos) out[line.substr(0, eq)] = line.substr(eq + 1) + "\r\n";
    }
    return out;
  }
  int beeps = 0;
  platform::sound::Beeper previousBeeper;
};

}  // namespace orvane::test
