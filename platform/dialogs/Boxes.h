#pragma once
// Message and input boxes. Both go through CurrentPrompter(); a box that names no title of its
// own shows kDefaultBoxTitle.
#include <string>

#include "platform/dialogs/Prompter.h"

namespace platform::dialogs {

// `style` adds buttons, icon and default button (MsgBoxStyle); returns the MsgBoxResult pressed.
int MsgBox(const std::string& prompt, int style = vbOKOnly, const std::string& title = "");
// Returns the text entered, "" when the user cancels.
std::string InputBox(const std::string& prompt, const std::string& title = "", const std::string& defaultText = "");

// The parts of a style value.
inline int MsgBoxButtons(int style) { return style & 0x7; }
inline int MsgBoxIcon(int style) { return style & 0x70; }
inline int MsgBoxDefaultButton(int style) { return style & 0x300; }  // vbDefaultButton1..3

// What a box returns when it is closed without a choice (Esc, the window's close button, or a
// prompt nobody expected in a test): Cancel where the box has it, otherwise the safest answer.
int MsgBoxCancelResult(int style);

}  // namespace platform::dialogs
