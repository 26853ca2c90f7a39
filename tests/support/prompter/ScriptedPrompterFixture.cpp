/*
 * Ties the scripted prompter to GoogleTest: an unexpected prompt and a queued prompt that was
 * never asked both become failures of the running test. The scoped class and the fixture install
 * their prompter through SetPrompter() and share two free functions, one called at the start to
 * set the hook, the other at the end to report leftovers.
 */
#include "support/prompter/ScriptedPrompterFixture.h"

#include "platform/dialogs/Prompter.h"

namespace orvane::test {

using platform::dialogs::ScriptedPrompter;

void FailTestOnUnexpectedPrompt(ScriptedPrompter& prompter) {
  prompter.SetFailureHook([](const std::string& message) { ADD_FAILURE() << message; });
}

void ExpectAllPromptsAnswered(ScriptedPrompter& prompter) {
  for (const std::string& d : prompter.RemainingDescriptions()) ADD_FAILURE() << "Expected prompt never asked: " << d;
  // Dropping them keeps a second call, such as the destructor's after ExpectAllAnswered(), from
  // reporting the same prompts again.
  prompter.ClearExpectations();
}

ScopedScriptedPrompter::ScopedScriptedPrompter() : previous_(&platform::dialogs::CurrentPrompter()) {
  FailTestOnUnexpectedPrompt(prompter_);
  platform::dialogs::SetPrompter(&prompter_);
}

ScopedScriptedPrompter::~ScopedScriptedPrompter() {
  ExpectAllAnswered();
  // The Qt prompter is what CurrentPrompter() falls back to; restore any other one explicitly.
  platform::dialogs::SetPrompter(nullptr);
  if (previous_ != &platform::dialogs::CurrentPrompter()) platform::dialogs::SetPrompter(previous_);
}

void ScopedScriptedPrompter::ExpectAllAnswered() { ExpectAllPromptsAnswered(prompter_); }

void ScriptedPrompterTest::SetUp() {
  FailTestOnUnexpectedPrompt(prompter);
  platform::dialogs::SetPrompter(&prompter);
}

void ScriptedPrompterTest::TearDown() {
  ExpectAllPromptsAnswered(prompter);
  platform::dialogs::SetPrompter(nullptr);
}

}  // namespace orvane::test
