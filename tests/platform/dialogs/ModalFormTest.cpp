// Modal forms of the program go through the prompter: a script fills them and presses their
// buttons; the real prompter runs the form's nested loop until the form hides.
#include <QAbstractButton>
#include <QApplication>
#include <gtest/gtest.h>

#include "ModalHelper.h"
#include "platform/dialogs/QtPrompter.h"
#include "platform/dialogs/ScriptedPrompter.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "support/prompter/ScriptedPrompterFixture.h"

namespace {

using namespace platform::dialogs;
using namespace platform::ui;

// A small password form. OK copies the text into Answer before hiding, and hiding is what ends a
// modal Show, so the caller can read Answer as soon as Show returns.
class frmAsk : public Form {
 public:
  frmAsk() {
    SetCaption("Enter Password");
    cmdOK.Click = [this] {
      Answer = txtPass.Text();
      Hide();
    };
  }
  TextBox txtPass{*this};
  CommandButton cmdOK{*this, "&OK"};
  std::string Answer;
  int Loads = 0;

 protected:
  // Counted so a test can tell that one modal Show loads the form exactly once.
  void Form_Load() override { ++Loads; }
};

// Clicks the underlying Qt button, so the form's Click handler runs the way it does for a user's
// press.
void Press(CommandButton& button) { qobject_cast<QAbstractButton*>(button.Widget())->click(); }

using ScriptedModal = orvane::test::ScriptedPrompterTest;

TEST_F(ScriptedModal, TheScriptFillsTheFormAndPressesItsButton) {
  // Recorded inside the script because the form is hidden again by the time Show returns.
  bool wasVisible = false;
  prompter.ExpectModal([&](Form& f) {
    auto& form = dynamic_cast<frmAsk&>(f);
    wasVisible = form.Visible();
    form.txtPass.SetText("secret");
    Press(form.cmdOK);
  });
  frmAsk form;
  form.Show(vbModal);
  EXPECT_TRUE(wasVisible);
  EXPECT_EQ(form.Answer, "secret");
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(form.Loads, 1);
  ASSERT_EQ(prompter.Prompts().size(), 1u);
  EXPECT_EQ(prompter.Prompts()[0].Kind, PromptKind::Modal);
  EXPECT_EQ(prompter.Prompts()[0].Text, "Enter Password");
  EXPECT_EQ(prompter.Prompts()[0].Form, &form);
}

TEST(ScriptedModalFailures, AFormNobodyExpectedIsLeftAloneAndReported) {
  ScriptedPrompter prompter;
  std::vector<std::string> failures;
  // Failures are collected here instead of failing the test, since the report itself is what is
  // being checked.
  prompter.SetFailureHook([&](const std::string& m) { failures.push_back(m); });
  SetPrompter(&prompter);
  frmAsk form;
  form.Show(vbModal);
  // The prompter is a local object, so it is uninstalled before it goes out of scope; later tests
  // get the Qt prompter back.
  SetPrompter(nullptr);
  EXPECT_FALSE(form.Visible());
  EXPECT_EQ(form.Answer, "");
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("modal form"), std::string::npos);
}

TEST(ScriptedModalFailures, AScriptThatLeavesTheFormOpenIsReportedAndTheFormHidden) {
  ScriptedPrompter prompter;
  std::vector<std::string> failures;
  prompter.SetFailureHook([&](const std::string& m) { failures.push_back(m); });
  // The script returns without pressing anything, so the prompter has to hide the form itself, or
  // Show would never end.
  prompter.ExpectModal([](Form&) {});
  SetPrompter(&prompter);
  frmAsk form;
  form.Show(vbModal);
  SetPrompter(nullptr);
  EXPECT_FALSE(form.Visible());
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("Enter Password"), std::string::npos);
}

TEST(QtPrompterModal, RunsTheFormUntilItHides) {
  frmAsk form;
  // Arranged before Show, which blocks until the form hides.
  orvane::test::WhenModalAppears([&](QWidget*) {
    form.txtPass.SetText("typed");
    Press(form.cmdOK);
  });
  form.Show(vbModal);  // the Qt prompter is in force
  EXPECT_EQ(form.Answer, "typed");
  EXPECT_FALSE(form.Visible());
}

}  // namespace
