#pragma once
// The prompter tests install: it answers every prompt from a queue of expected prompts, keeps a
// record of every prompt asked, and calls a failure hook (then gives the safe answer: Cancel, an
// empty text, a cancelled dialog, a modal form left alone) on a prompt nobody expected, so a test
// fails instead of hanging on a dialog.
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "platform/dialogs/Prompter.h"

namespace platform::dialogs {

enum class PromptKind { MsgBox, InputBox, Dialog, Modal };

// What the user "does" in a common dialog. Fields left empty keep the dialog's inputs.
struct DialogAnswer {
  bool Accept = true;  // false: the user cancels
  std::optional<std::string> FileName;
  std::optional<int> FilterIndex;
  std::optional<long> Color;
  std::optional<int> Copies;
  std::optional<std::string> PrinterName;
  std::optional<std::string> PrintToFile;  // a PDF file to print into
  std::optional<bool> Selection;           // the print dialog's Selection range
  std::optional<std::string> FontName;
  std::optional<double> FontSize;
};

// One prompt as it was asked.
struct PromptRecord {
  PromptKind Kind = PromptKind::MsgBox;
  std::string Text;         // the prompt of a box; the DialogTitle of a dialog
  int Style = 0;            // a message box's buttons + icon + default button
  std::string Title;        // the title shown
  std::string DefaultText;  // an input box's proposed text
  Prompter::DialogKind Dialog = Prompter::DialogKind::Open;
  // A common dialog's inputs when it opened.
  std::string Filter;
  int FilterIndex = 0;
  std::string FileName;
  long Flags = 0;
  long Color = 0;
  int Copies = 0;
  const platform::ui::Form* Form = nullptr;  // a modal form
  bool Expected = true;     // false: nobody expected it (the failure hook was called)
};

const char* PromptKindName(PromptKind kind);
const char* DialogKindName(Prompter::DialogKind kind);

class ScriptedPrompter : public Prompter {
 public:
  using FailureHook = std::function<void(const std::string& message)>;
  using FormAction = std::function<void(platform::ui::Form&)>;

  // Expected prompts, answered in the order queued. A text, when given, must equal the prompt.
  ScriptedPrompter& ExpectMsgBox(int result);
  ScriptedPrompter& ExpectMsgBox(const std::string& text, int result);
  ScriptedPrompter& ExpectInputBox(const std::string& answer);
  ScriptedPrompter& ExpectInputBox(const std::string& text, const std::string& answer);
  ScriptedPrompter& ExpectDialog(DialogKind kind, const DialogAnswer& answer);
  ScriptedPrompter& ExpectDialogCancel(DialogKind kind);
  // The action fills the form's controls and presses its buttons; it normally ends with the
  // form hiding or unloading itself, as the real modal loop would return then.
  ScriptedPrompter& ExpectModal(FormAction action);

  // Every prompt asked so far, expected or not.
  const std::vector<PromptRecord>& Prompts() const { return records_; }
  // Expected prompts not asked yet, and their descriptions for a failure message.
  std::size_t Remaining() const { return queue_.size(); }
  std::vector<std::string> RemainingDescriptions() const;
  void ClearExpectations() { queue_.clear(); }
  // Forgets the queue and the record.
  void Clear();

  // Called with a description of each prompt nobody expected, and of a modal form its script
  // left open. The default writes to stderr.
  void SetFailureHook(FailureHook hook) { failureHook_ = std::move(hook); }

  int MsgBox(const std::string& prompt, int style, const std::string& title) override;
  std::string InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) override;
  bool ShowCommonDialog(CommonDialog& dialog, DialogKind kind) override;
  void ShowModal(platform::ui::Form& form) override;

 private:
  struct Expectation {
    PromptKind Kind = PromptKind::MsgBox;
    std::optional<std::string> Text;
    int Result = 0;
    std::string Input;
    DialogKind Dialog = DialogKind::Open;
    DialogAnswer Answer;
    FormAction Action;
  };
  static std::string Describe(const Expectation& e);
  static std::string Describe(const PromptRecord& r);
  // Takes the next expectation when it matches the prompt; otherwise reports and returns nothing.
  std::optional<Expectation> Take(PromptRecord& record);

  std::deque<Expectation> queue_;
  std::vector<PromptRecord> records_;
  FailureHook failureHook_;
};

}  // namespace platform::dialogs
