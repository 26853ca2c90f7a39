#pragma once
// The prompter the program runs with: Qt's message box, input dialog and standard dialogs,
// each modal on the active window.
#include <QStringList>

#include "platform/dialogs/Prompter.h"

namespace platform::dialogs {

class QtPrompter : public Prompter {
 public:
  int MsgBox(const std::string& prompt, int style, const std::string& title) override;
  std::string InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
  bool ShowCommonDialog(CommonDialog& dialog, DialogKind kind) override;
  void ShowModal(platform::ui::Form& form) override;
};

// A "desc|pattern|..." filter as QFileDialog name filters, in the same order. Each entry keeps
// its description as shown and carries its patterns in the trailing parentheses Qt reads.
QStringList QtNameFilters(const std::string& filter);

}  // namespace platform::dialogs
