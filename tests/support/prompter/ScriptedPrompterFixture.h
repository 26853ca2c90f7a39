#pragma once
// Tests answer every prompt through a scripted prompter: queue the expected prompts with their
// answers, run the code, read back what was asked. A prompt nobody expected fails the test at
// once (and gets the safe answer, so nothing hangs); expected prompts never asked fail it at the
// end.
#include <gtest/gtest.h>

#include "platform/dialogs/ScriptedPrompter.h"

namespace orvane::test {

// Installs a scripted prompter for its lifetime; use it where a test has a fixture of its own.
class ScopedScriptedPrompter {
 public:
  ScopedScriptedPrompter();
  // Restores the previous prompter and reports expected prompts that were never asked.
  ~ScopedScriptedPrompter();
  ScopedScriptedPrompter(const ScopedScriptedPrompter&) = delete;
  ScopedScriptedPrompter& operator=(const ScopedScriptedPrompter&) = delete;

  platform::dialogs::ScriptedPrompter& operator*() { return prompter_; }
  platform::dialogs::ScriptedPrompter* operator->() { return &prompter_; }
  // Fails the running test for each expected prompt not asked yet, and drops them.
  void ExpectAllAnswered();

 private:
  platform::dialogs::ScriptedPrompter prompter_;
  platform::dialogs::Prompter* previous_;
};

// A fixture with a scripted prompter installed around each test. A derived TearDown must call
// ScriptedPrompterTest::TearDown().
class ScriptedPrompterTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  platform::dialogs::ScriptedPrompter prompter;
};

// Makes `prompter` fail the running GoogleTest test on every prompt nobody expected.
void FailTestOnUnexpectedPrompt(platform::dialogs::ScriptedPrompter& prompter);
// Fails the running test for each queued prompt that was never asked, then drops them.
void ExpectAllPromptsAnswered(platform::dialogs::ScriptedPrompter& prompter);

}  // namespace orvane::test
