#pragma once
// Key codes, shift and button masks and mouse pointers as the platform numbers them, and the
// state of the Shift, Ctrl and Alt keys (GetKeyState), replaceable for tests.
#include <functional>

namespace platform::ui {

// Shift argument of key and mouse events.
enum ShiftConstants : int { vbShiftMask = 1, vbCtrlMask = 2, vbAltMask = 4 };
// Button argument of mouse events.
enum MouseButtonConstants : int { vbLeftButton = 1, vbRightButton = 2, vbMiddleButton = 4 };

// Mouse pointers.
enum MousePointerConstants : int {
  vbDefault = 0, vbArrow = 1, vbCrosshair = 2, vbIbeam = 3, vbIconPointer = 4, vbSizePointer = 5,
  vbSizeNESW = 6, vbSizeNS = 7, vbSizeNWSE = 8, vbSizeWE = 9, vbUpArrow = 10, vbHourglass = 11,
  vbNoDrop = 12, vbArrowHourglass = 13, vbArrowQuestion = 14, vbSizeAll = 15, vbCustom = 99,
};

// Key codes (the virtual-key numbers): letters and digits are their upper-case ASCII codes.
enum KeyCodeConstants : int {
  vbKeyLButton = 0x01, vbKeyRButton = 0x02, vbKeyCancel = 0x03, vbKeyMButton = 0x04,
  vbKeyBack = 0x08, vbKeyTab = 0x09, vbKeyClear = 0x0C, vbKeyReturn = 0x0D,
  vbKeyShift = 0x10, vbKeyControl = 0x11, vbKeyMenu = 0x12, vbKeyPause = 0x13, vbKeyCapital = 0x14,
  vbKeyEscape = 0x1B, vbKeySpace = 0x20, vbKeyPageUp = 0x21, vbKeyPageDown = 0x22,
  vbKeyEnd = 0x23, vbKeyHome = 0x24, vbKeyLeft = 0x25, vbKeyUp = 0x26, vbKeyRight = 0x27,
  vbKeyDown = 0x28, vbKeySelect = 0x29, vbKeyPrint = 0x2A, vbKeyExecute = 0x2B,
  vbKeySnapshot = 0x2C, vbKeyInsert = 0x2D, vbKeyDelete = 0x2E, vbKeyHelp = 0x2F,
  vbKey0 = 0x30, vbKey9 = 0x39, vbKeyA = 0x41, vbKeyZ = 0x5A,
  vbKeyNumpad0 = 0x60, vbKeyNumpad9 = 0x69, vbKeyMultiply = 0x6A, vbKeyAdd = 0x6B,
  vbKeySeparator = 0x6C, vbKeySubtract = 0x6D, vbKeyDecimal = 0x6E, vbKeyDivide = 0x6F,
  vbKeyF1 = 0x70, vbKeyF2, vbKeyF3, vbKeyF4, vbKeyF5, vbKeyF6, vbKeyF7, vbKeyF8, vbKeyF9, vbKeyF10, vbKeyF11,
  vbKeyF12 = 0x7B, vbKeyF24 = 0x87, vbKeyNumlock = 0x90, vbKeyScrollLock = 0x91,
};

// Virtual-key numbers for GetKeyState.
enum VirtualKeys : int {
  VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12,
  VK_LSHIFT = 0xA0, VK_RSHIFT = 0xA1, VK_LCONTROL = 0xA2, VK_RCONTROL = 0xA3, VK_LMENU = 0xA4, VK_RMENU = 0xA5,
};

// The key code for a Qt key (Qt::Key), 0 when there is none.
int KeyCodeFromQtKey(int qtKey);
// The Qt key for a key code, 0 when there is none.
int QtKeyFromKeyCode(int keyCode);
// The Shift argument for Qt keyboard modifiers (Qt::KeyboardModifiers as int).
int ShiftFromQtModifiers(int modifiers);
// The Button mask for Qt mouse buttons (Qt::MouseButtons as int).
int ButtonFromQtButtons(int buttons);

// The Qt cursor shape (Qt::CursorShape) for a mouse pointer, -1 for the default pointer.
int QtCursorShapeFromPointer(int pointer);

// GetKeyState: high bit set (the result is negative) while the key is down. Shift, Ctrl and
// Alt (either side) are known; other keys read as up.
short GetKeyState(int virtualKey);
// The state of Shift, Ctrl and Alt as a Shift mask.
int CurrentShiftState();
// Tests replace where the modifier state comes from (nullptr restores the real keyboard). The
// query returns a Shift mask.
void SetShiftStateQuery(std::function<int()> query);

}  // namespace platform::ui
