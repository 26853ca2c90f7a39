/*
 * Plays the user's part in UI tests. While a TestPrompter exists it receives the program's
 * dialogs, records each one, and answers message boxes and modal forms from queues in the order
 * the test filled them. A dialog without a prepared answer fails the test and returns a cancelling
 * or empty result so the run goes on. The free functions deliver a drag and drop as Qt events and
 * wait for a shown form to become active.
 */
#include "UiTestSupport.h"

#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMainWindow>
#include <QTest>
#include <gtest/gtest.h>

namespace orvane::test {

TestPrompter::TestPrompter() { platform::dialogs::SetPrompter(this); }
// Clears the prompter instead of restoring an earlier one, so two must not overlap.
TestPrompter::~TestPrompter() { platform::dialogs::SetPrompter(nullptr); }

int TestPrompter::MsgBox(const std::string& prompt, int style, const std::string& title) {
  record.push_back("MsgBox:" + prompt);
  if (msgBoxAnswers.empty()) {
    ADD_FAILURE() << "unexpected message box: " << prompt;
    return platform::dialogs::vbCancel;
  }
  int a = msgBoxAnswers.front();
  msgBoxAnswers.pop_front();
  return a;
}

std::string TestPrompter::InputBox(const std::string& prompt, const std::string&, const std::string&) {
  record.push_back("InputBox:" + prompt);
  ADD_FAILURE() << "unexpected input box: " << prompt;
  return "";
}

bool TestPrompter::ShowCommonDialog(platform::dialogs::CommonDialog&, DialogKind) {
  record.push_back("CommonDialog");
  ADD_FAILURE() << "unexpected common dialog";
  return false;
}

void TestPrompter::ShowModal(platform::ui::Form& form) {
  record.push_back("Modal:" + form.Caption());
  if (modalAnswers.empty()) {
    if (runRealModalLoop) {
      form.RunModalLoop();
      return;
    }
    ADD_FAILURE() << "unexpected modal form: " << form.Caption();
    form.Hide();
    return;
  }
  // Taken off the queue before it runs, so an answer that opens another modal form gets the next
  // entry.
  auto answer = std::move(modalAnswers.front());
  modalAnswers.pop_front();
  answer(form);
}

// Stops at the first refusal, so a target that rejects the enter or move never sees the drop.
bool DropOn(QWidget* target, const QMimeData& mime, QPoint pos) {
  QDragEnterEvent enter(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &enter);
  if (!enter.isAccepted()) return false;
  QDragMoveEvent move(pos, Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &move);
  if (!move.isAccepted()) return false;
  QDropEvent drop(QPointF(pos), Qt::CopyAction | Qt::MoveAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(target, &drop);
  return drop.isAccepted();
}

bool ShowAndActivate(platform::ui::Form& form) {
  form.Show();
  return QTest::qWaitForWindowActive(form.Window(), 3000);
}

}  // namespace orvane::test
