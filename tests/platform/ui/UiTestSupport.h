#pragma once
// Helpers of the user-interface tests: a small prompter that answers modal forms and boxes from
// a queue (and fails the test on anything unexpected), real drops onto widgets, bounded waits.
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include <QMimeData>
#include <QPoint>
#include <QWidget>

#include "platform/dialogs/Prompter.h"
#include "platform/ui/Form.h"

namespace orvane::test {

class TestPrompter : public platform::dialogs::Prompter {
 public:
  TestPrompter();
  ~TestPrompter() override;

  // Answers for the next modal forms, in order: each fills and presses the form's controls.
  std::deque<std::function<void(platform::ui::Form&)>> modalAnswers;
  // Answers for the next message boxes.
  std::deque<int> msgBoxAnswers;
  // Every prompt shown: "MsgBox:<text>", "Modal:<caption>", ...
  std::vector<std::string> record;
  // Run the real modal loop instead of an answer when the queue is empty.
  bool runRealModalLoop = false;

  int MsgBox(const std::string& prompt, int style, const std::string& title) override;
  std::string InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
  bool ShowCommonDialog(platform::dialogs::CommonDialog& dialog, DialogKind kind) override;
  void ShowModal(platform::ui::Form& form) override;
};

// Delivers a drop of `mime` at `pos` (pixels in `target`) as Qt delivers a real one: drag
// enter, drag move, drop. Returns whether the target accepted the drop.
bool DropOn(QWidget* target, const QMimeData& mime, QPoint pos = QPoint(5, 5));

// Shows a form and waits (a few seconds at most) until Qt reports it exposed and active.
bool ShowAndActivate(platform::ui::Form& form);

}  // namespace orvane::test
