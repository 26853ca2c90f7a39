#pragma once
// The common-dialog control: one object per form that opens the file, colour, font and print
// dialogs. Callers set the inputs, call ShowOpen/ShowSave/ShowColor/ShowPrinter and read the
// results back from the same properties. Every dialog goes through CurrentPrompter().
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "platform/dialogs/Prompter.h"
#include "platform/print/Printer.h"
#include "platform/ui/Control.h"

namespace platform::dialogs {

// Flags of the file dialogs.
enum FileDialogFlags : long {
  cdlOFNReadOnly = 0x1,
  cdlOFNOverwritePrompt = 0x2,
  cdlOFNHideReadOnly = 0x4,
  cdlOFNNoChangeDir = 0x8,
  cdlOFNPathMustExist = 0x800,
  cdlOFNFileMustExist = 0x1000,
};
// Flags of the colour dialog.
enum ColorDialogFlags : long { cdlCCRGBInit = 0x1, cdlCCFullOpen = 0x2 };
// Flags of the print dialog.
enum PrintDialogFlags : long {
  cdlPDAllPages = 0x0,
  cdlPDSelection = 0x1,
  cdlPDNoSelection = 0x4,
  cdlPDReturnDC = 0x100,
  cdlPDHidePrintToFile = 0x100000,
};

// Thrown by a Show method when the user cancels and CancelError is set.
inline constexpr int cdlCancel = 32755;
class DialogCancelled : public std::runtime_error {
 public:
  DialogCancelled() : std::runtime_error("Cancel was selected.") {}
  int Number() const { return cdlCancel; }
};

// "desc|pattern|desc|pattern" split into (description, pattern) pairs; a description without a
// pattern gets "*". Patterns are separated by ";".
std::vector<std::pair<std::string, std::string>> ParseFilter(const std::string& filter);

class CommonDialog : public platform::ui::Control {
 public:
  CommonDialog() = default;

  // Inputs and results of the file dialogs.
  std::string Filter;
  int FilterIndex = 0;       // 1-based; 0 or out of range selects the first entry
  std::string FileName;      // proposed name in, full path of the chosen file out
  std::string FileTitle;     // out: the chosen file's name without its folder
  std::string DialogTitle;   // "" gives each dialog its own title
  std::string InitDir;
  long Flags = 0;
  // The colour dialog: preset and result, as the decimal colour value.
  long Color = 0;
  // The font dialog.
  std::string FontName;
  double FontSize = 0;
  bool FontBold = false, FontItalic = false, FontUnderline = false;
  // The print dialog: copies in and out; the printer chosen.
  int Copies = 1;
  std::string PrinterName;
  std::string PrintToFile;  // out: a PDF file the user asked to print into (tests set it too)
  // When true a cancelled dialog also throws DialogCancelled.
  bool CancelError = false;

  // Each returns true when the user confirmed the dialog, false when it was cancelled; a
  // cancelled dialog leaves every result property as it was.
  bool ShowOpen();
  bool ShowSave();
  bool ShowColor();
  bool ShowFont();
  bool ShowPrinter();

  // True when the last Show was cancelled.
  bool Cancelled() const { return cancelled_; }
  // Where to print after ShowPrinter: the printer, the copies, the Selection choice.
  platform::print::PrintTarget PrintTarget() const;

 private:
  bool Show(Prompter::DialogKind kind);
  bool cancelled_ = false;
};

}  // namespace platform::dialogs
