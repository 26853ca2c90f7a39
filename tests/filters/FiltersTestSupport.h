#pragma once
// What the filter tests share: the transfer tests' main window with four accounts (Outbox,
// Work, Bills, Spare), the test plug-in registered in a plug-in folder of the test's own, its
// call log, and short ways to write a filter file and make a message.
#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <string>

#include "composer/frmSend.h"
#include "filters/ApplyFilters.h"
#include "filters/FilterFile.h"
#include "platform/plugins/Plugins.h"
#include "support/app/ProgramState.h"
#include "transfer/TransferTestSupport.h"

namespace orvane::test {

// Names the cases of a parameterised test "Case0", "Case1", ...
struct CaseNumber {
  template <class T>
  std::string operator()(const ::testing::TestParamInfo<T>& info) const {
    return "Case" + std::to_string(info.index);
  }
};

// The test plug-in's own exports: its log and its script.
struct TestPluginLibrary {
  TestPluginLibrary() {
    handle = dlopen(TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    script = reinterpret_cast<void (*)(const char*, int)>(dlsym(handle, "orvane_test_plugin_script"));
    clear = reinterpret_cast<void (*)()>(dlsym(handle, "orvane_test_plugin_clear"));
    log = reinterpret_cast<const char* (*)()>(dlsym(handle, "orvane_test_plugin_log"));
  }
  void* handle = nullptr;
  void (*script)(const char*, int) = nullptr;
  void (*clear)() = nullptr;
  const char* (*log)() = nullptr;
};

class FiltersTest : public TransferTest {
 protected:
  void SetUp() override {
    ResetProgramState();
    TransferTest::SetUp();
    ASSERT_TRUE(plugin.handle && plugin.script && plugin.clear && plugin.log) << dlerror();
    SaveRegSetting("E2", "Bills");
    SaveRegSetting("E3", "Spare");
    f->List1.AddItem(" Bills");
    f->List1.AddItem(" Spare");
    f->List1.SetListIndex(1);
    pluginFolder = MakeTempDir("plugins");
    platform::plugins::SetPluginFolders({pluginFolder});
    WriteFileBytes(pluginFolder + "/OrvaneTest.Recorder.plugin", std::string("Library=") + TEST_PLUGIN_PATH + "\n");
    WriteFileBytes(pluginFolder + "/OrvaneTest.Failing.plugin", std::string("Library=") + TEST_PLUGIN_PATH + "\n");
    plugin.clear();
    filters::ForgetFilterFileCache();
  }
  void TearDown() override {
    TransferTest::TearDown();
    platform::plugins::UseDefaultPluginFolders();
    filters::ForgetFilterFileCache();
    plugin.clear();
    ResetProgramState();
  }
  // The filter file, as given (lines joined by CR LF).
  static void Filters(const std::string& text) { WriteFileBytes(filters::FilterFilePath(), text); }
  static MessageRecord Message(const std::string& subject, const std::string& from = "Ann <ann@example.com>",
                               const std::string& body = "Hello.\r\nSecond line.") {
    MessageRecord m;
    m.Subject = subject;
    m.From = from;
    m.To = "bob@example.org";
    m.Body = body;
    m.HeaderBlock = "From: " + from + "\r\nTo: bob@example.org\r\nSubject: " + subject + "\r\nX-Tag: header-only";
    m.Uidl = "uid-" + subject;
    return m;
  }
  std::vector<frmSend*> ComposeWindows() {
    std::vector<frmSend*> out;
    for (platform::ui::Form* form : platform::ui::Form::LoadedForms())
      if (auto* s = dynamic_cast<frmSend*>(form)) out.push_back(s);
    return out;
  }
  std::string Log() const { return plugin.log(); }

  TestPluginLibrary plugin;
  std::string pluginFolder;
};

}  // namespace orvane::test
