#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include "platform/dialogs/Boxes.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/dialogs/ScriptedPrompter.h"
#include "support/prompter/ScriptedPrompterFixture.h"

namespace {

using namespace platform::dialogs;
using orvane::test::ScopedScriptedPrompter;
using orvane::test::ScriptedPrompterTest;

using ScriptedPrompterAnswers = ScriptedPrompterTest;

// Expectations are used up in the order they were queued. The last one gives no text, so it
// accepts whatever message box comes next, here "Help?".
TEST_F(ScriptedPrompterAnswers, AnswersInOrderAndRecordsEveryPrompt) {
  prompter.ExpectMsgBox("Delete selected message?", vbCancel)
      .ExpectInputBox("Name of new entry?", "Work")
      .ExpectMsgBox(vbYes);

  EXPECT_EQ(MsgBox("Delete selected message?", vbOKCancel), vbCancel);
  EXPECT_EQ(InputBox("Name of new entry?", "Add User", ""), "Work");
  EXPECT_EQ(MsgBox("Help?", vbYesNo + vbQuestion + vbDefaultButton2, "Help"), vbYes);

  const auto& r = prompter.Prompts();
  ASSERT_EQ(r.size(), 3u);
  EXPECT_EQ(r[0].Kind, PromptKind::MsgBox);
  EXPECT_EQ(r[0].Style, vbOKCancel);
  EXPECT_EQ(r[0].Title, "Orvane Mail");  // no title of its own
  EXPECT_EQ(r[1].Kind, PromptKind::InputBox);
  EXPECT_EQ(r[1].Title, "Add User");
  EXPECT_EQ(r[2].Text, "Help?");
  // The style is recorded exactly as passed, with the icon and default button still in the sum.
  EXPECT_EQ(r[2].Style, vbYesNo + vbQuestion + vbDefaultButton2);
  EXPECT_EQ(r[2].Title, "Help");
  EXPECT_EQ(prompter.Remaining(), 0u);
}

// A prompt nobody expected must not hang the test: the hook hears of it and the box gets the
// answer that does the least (Cancel where there is one).
TEST(ScriptedPrompterUnexpected, GivesTheSafeAnswerAndCallsTheHook) {
  // `answer` is what each style gives when nobody expected the box. Yes/No has no Cancel and must
  // give No, even though its default button is Yes.
  struct Case {
    int style;
    int answer;
  } cases[] = {
      {vbOKOnly, vbOK},         {vbOKCancel, vbCancel}, {vbAbortRetryIgnore, vbAbort},
      {vbYesNoCancel, vbCancel}, {vbYesNo + vbDefaultButton1, vbNo}, {vbRetryCancel + vbCritical, vbCancel},
  };
  ScriptedPrompter prompter;
  std::vector<std::string> failures;
  prompter.SetFailureHook([&](const std::string& m) { failures.push_back(m); });
  SetPrompter(&prompter);
  for (const auto& c : cases) EXPECT_EQ(MsgBox("Quit?", c.style), c.answer) << "style " << c.style;
  EXPECT_EQ(InputBox("Nick?"), "");
  CommonDialog comm;
  comm.FileName = "keep.txt";
  // An unexpected dialog counts as cancelled, so the file name stays.
  EXPECT_FALSE(comm.ShowSave());
  EXPECT_EQ(comm.FileName, "keep.txt");
  SetPrompter(nullptr);

  // One failure for each box in the table, plus one for the input box and one for the save dialog.
  EXPECT_EQ(failures.size(), std::size(cases) + 2);
  EXPECT_NE(failures[0].find("Quit?"), std::string::npos);
  for (const auto& r : prompter.Prompts()) EXPECT_FALSE(r.Expected);
}

// The single expectation is met first with the wrong text, then with the wrong kind of prompt.
// Neither uses it up, so the third call, which fits, still gets vbYes and nothing remains.
TEST(ScriptedPrompterUnexpected, WrongTextOrKindIsReportedAndTheExpectationKept) {
  ScriptedPrompter prompter;
  std::vector<std::string> failures;
  prompter.SetFailureHook([&](const std::string& m) { failures.push_back(m); });
  SetPrompter(&prompter);
  prompter.ExpectMsgBox("Delete current message?", vbYes);
  EXPECT_EQ(MsgBox("Delete all?", vbYesNo), vbNo);
  EXPECT_EQ(InputBox("Delete current message?"), "");
  EXPECT_EQ(MsgBox("Delete current message?", vbYesNo), vbYes);
  SetPrompter(nullptr);
  ASSERT_EQ(failures.size(), 2u);
  // The report names the prompt that was expected, not only the one that came.
  EXPECT_NE(failures[0].find("Delete current message?"), std::string::npos);
  EXPECT_NE(failures[1].find("input box"), std::string::npos);
  EXPECT_EQ(prompter.Remaining(), 0u);
}

TEST(ScriptedPrompterGlue, UnexpectedPromptFailsTheRunningTest) {
  // The macro catches the failure raised inside its block and itself fails unless there is exactly
  // one containing the given text.
  EXPECT_NONFATAL_FAILURE(
      {
        ScopedScriptedPrompter p;
        MsgBox("Surprise", vbOKCancel);
      },
      "Unexpected message box \"Surprise\"");
}

TEST(ScriptedPrompterGlue, ExpectedPromptNeverAskedFailsAtTheEnd) {
  // The complaint comes when the scoped prompter is destroyed at the end of the block, with its
  // expectation still waiting.
  EXPECT_NONFATAL_FAILURE(
      {
        ScopedScriptedPrompter p;
        p->ExpectInputBox("Nick?", "bob");
      },
      "never asked: input box \"Nick?\"");
}

TEST_F(ScriptedPrompterAnswers, FileDialogAnswerFillsTheControl) {
  DialogAnswer answer;
  answer.FileName = "/tmp/out/message.rtf";
  answer.FilterIndex = 3;
  prompter.ExpectDialog(Prompter::DialogKind::Save, answer);

  CommonDialog comm;
  comm.DialogTitle = "Save Message As";
  comm.Filter = "All Files (*.*)|*.*|Text Files (*.txt)|*.txt|Rich Text Files (*.rtf)|*.rtf";
  comm.FilterIndex = 3;
  comm.Flags = cdlOFNHideReadOnly;
  ASSERT_TRUE(comm.ShowSave());
  EXPECT_FALSE(comm.Cancelled());
  EXPECT_EQ(comm.FileName, "/tmp/out/message.rtf");
  // The answer sets no title; it is the last part of the path in FileName.
  EXPECT_EQ(comm.FileTitle, "message.rtf");
  EXPECT_EQ(comm.FilterIndex, 3);

  const PromptRecord& r = prompter.Prompts().at(0);
  EXPECT_EQ(r.Kind, PromptKind::Dialog);
  EXPECT_EQ(r.Dialog, Prompter::DialogKind::Save);
  EXPECT_EQ(r.Text, "Save Message As");
  EXPECT_EQ(r.Filter, comm.Filter);
  EXPECT_EQ(r.Flags, cdlOFNHideReadOnly);
}

TEST_F(ScriptedPrompterAnswers, CancelKeepsTheInputsAndCancelErrorThrows) {
  // One cancel for each of the two ShowColor calls below, first with CancelError off and then with
  // it on.
  prompter.ExpectDialogCancel(Prompter::DialogKind::Color).ExpectDialogCancel(Prompter::DialogKind::Color);
  CommonDialog comm;
  comm.Color = 255;
  EXPECT_FALSE(comm.ShowColor());
  EXPECT_TRUE(comm.Cancelled());
  EXPECT_EQ(comm.Color, 255);

  comm.CancelError = true;
  try {
    comm.ShowColor();
    // Reached only if ShowColor returned normally, which would otherwise pass unnoticed.
    ADD_FAILURE() << "no DialogCancelled";
  } catch (const DialogCancelled& e) {
    EXPECT_EQ(e.Number(), cdlCancel);
  }
  EXPECT_EQ(comm.Color, 255);
}

TEST_F(ScriptedPrompterAnswers, PrintDialogAnswerGivesThePrintTarget) {
  DialogAnswer answer;
  answer.Copies = 3;
  answer.PrintToFile = "/tmp/x.pdf";
  // The flags ask for the selection but the answer declines it, and the answer decides. The prompt
  // record still holds the flags as they were asked.
  answer.Selection = false;
  prompter.ExpectDialog(Prompter::DialogKind::Printer, answer);
  CommonDialog comm;
  comm.Flags = cdlPDReturnDC | cdlPDSelection;
  ASSERT_TRUE(comm.ShowPrinter());
  auto target = comm.PrintTarget();
  EXPECT_EQ(target.Copies, 3);
  EXPECT_EQ(target.OutputFile, "/tmp/x.pdf");
  EXPECT_FALSE(target.Selection);
  EXPECT_EQ(prompter.Prompts().at(0).Flags, cdlPDReturnDC | cdlPDSelection);
}

// Pairs are split at the bars, and a pattern list such as *.bmp;*.dib stays in one piece. In
// "Odd|*.a|Lonely" the last description has no pattern and gets "*"; an empty filter has no
// entries.
TEST(CommonDialogFilter, ParsesDescriptionPatternPairs) {
  struct Case {
    const char* filter;
    std::vector<std::pair<std::string, std::string>> entries;
  } cases[] = {
      {"", {}},
      {"All Files (*.*)|*.*", {{"All Files (*.*)", "*.*"}}},
      {"Text Files (*.txt)|*.txt|Rich Text Files (*.rtf)|*.rtf",
       {{"Text Files (*.txt)", "*.txt"}, {"Rich Text Files (*.rtf)", "*.rtf"}}},
      {"Bitmap Images (*.bmp, *.dib)|*.bmp;*.dib", {{"Bitmap Images (*.bmp, *.dib)", "*.bmp;*.dib"}}},
      {"Odd|*.a|Lonely", {{"Odd", "*.a"}, {"Lonely", "*"}}},
  };
  for (const auto& c : cases) EXPECT_EQ(ParseFilter(c.filter), c.entries) << c.filter;
}

}  // namespace
