#pragma once
// Every question the program asks the user goes through one replaceable prompter: message
// boxes, input boxes, the common dialogs and the program's own modal forms. The real one shows
// Qt dialogs; tests install a scripted one that answers from a queue and records every prompt.
#include <string>

namespace platform::ui {
class Form;
}

namespace platform::dialogs {

class CommonDialog;

// MsgBox buttons, icons and default button (added together), as the platform numbers them.
enum MsgBoxStyle : int {
  vbOKOnly = 0,
  vbOKCancel = 1,
  vbAbortRetryIgnore = 2,
  vbYesNoCancel = 3,
  vbYesNo = 4,
  vbRetryCancel = 5,
  vbCritical = 16,
  vbQuestion = 32,
  vbExclamation = 48,
  vbInformation = 64,
  vbDefaultButton1 = 0,
  vbDefaultButton2 = 256,
  vbDefaultButton3 = 512,
};

// MsgBox results.
enum MsgBoxResult : int { vbOK = 1, vbCancel = 2, vbAbort = 3, vbRetry = 4, vbIgnore = 5, vbYes = 6, vbNo = 7 };

// The title a box gets when the caller gives none.
inline constexpr const char* kDefaultBoxTitle = "Orvane Mail";

class Prompter {
 public:
  virtual ~Prompter() = default;
  virtual int MsgBox(const std::string& prompt, int style, const std::string& title) = 0;
  // Returns "" when the user cancels.
  virtual std::string InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) = 0;
  // The common dialogs: `kind` says which; returns false when cancelled. The dialog object
  // carries the inputs (Filter, FileName, Color, ...) and receives the results.
  enum class DialogKind { Open, Save, Color, Printer, Font };
  virtual bool ShowCommonDialog(CommonDialog& dialog, DialogKind kind) = 0;
  // A modal form of the program: returns when the form is hidden or unloaded.
  virtual void ShowModal(platform::ui::Form& form) = 0;
};

// The prompter in force (the Qt one unless a test installed another).
Prompter& CurrentPrompter();
// Installs a prompter (nullptr restores the Qt one). The caller keeps ownership.
void SetPrompter(Prompter* prompter);

}  // namespace platform::dialogs
