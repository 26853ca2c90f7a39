/*
 * Supplies the default title, passes each box to the current prompter, and picks the answer for a
 * box closed without a choice.
 */
#include "platform/dialogs/Boxes.h"

namespace platform::dialogs {

int MsgBoxCancelResult(int style) {
  // Only the low three bits choose the case, so style 0x24 is handled as 4.
  switch (MsgBoxButtons(style)) {
    case vbOKCancel: return vbCancel;
    case vbAbortRetryIgnore: return vbAbort;
    case vbYesNoCancel: return vbCancel;
    case vbYesNo: return vbNo;
    case vbRetryCancel: return vbCancel;
    default: return vbOK;
  }
}

int MsgBox(const std::string& prompt, int style, const std::string& title) {
  return CurrentPrompter().MsgBox(prompt, style, title.empty() ? kDefaultBoxTitle : title);
}

std::string InputBox(const std::string& prompt, const std::string& title, const std::string& defaultText) {
  return CurrentPrompter().InputBox(prompt, title.empty() ? kDefaultBoxTitle : title, defaultText);
}

}  // namespace platform::dialogs
