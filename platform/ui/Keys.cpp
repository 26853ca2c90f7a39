/*
 * Translates key, modifier, mouse button and cursor numbers between Qt and the platform's
 * numbering, and answers whether Shift, Ctrl or Alt is down. Key lookups compute runs of
 * consecutive codes by offset and search one shared table for the rest, in either direction. The
 * modifier state comes from a replaceable query if one is set, else from Qt, and GetKeyState
 * builds its answer on that same mask.
 */
#include "platform/ui/Keys.h"

#include <QGuiApplication>
#include <Qt>

namespace platform::ui {
namespace {

struct KeyPair {
  int qt;
  int code;
};

// Order matters: both lookups take the first match. Tab stands before Backtab and Return before
// Enter, so vbKeyTab turns back into Key_Tab and vbKeyReturn into Key_Return.
const KeyPair kKeys[] = {
    {Qt::Key_Backspace, vbKeyBack}, {Qt::Key_Tab, vbKeyTab}, {Qt::Key_Backtab, vbKeyTab},
    {Qt::Key_Clear, vbKeyClear}, {Qt::Key_Return, vbKeyReturn}, {Qt::Key_Enter, vbKeyReturn},
    {Qt::Key_Shift, vbKeyShift}, {Qt::Key_Control, vbKeyControl}, {Qt::Key_Alt, vbKeyMenu},
    {Qt::Key_Pause, vbKeyPause}, {Qt::Key_CapsLock, vbKeyCapital}, {Qt::Key_Escape, vbKeyEscape},
    {Qt::Key_Space, vbKeySpace}, {Qt::Key_PageUp, vbKeyPageUp}, {Qt::Key_PageDown, vbKeyPageDown},
    {Qt::Key_End, vbKeyEnd}, {Qt::Key_Home, vbKeyHome}, {Qt::Key_Left, vbKeyLeft}, {Qt::Key_Up, vbKeyUp},
    {Qt::Key_Right, vbKeyRight}, {Qt::Key_Down, vbKeyDown}, {Qt::Key_Select, vbKeySelect},
    {Qt::Key_Print, vbKeySnapshot}, {Qt::Key_Execute, vbKeyExecute}, {Qt::Key_Insert, vbKeyInsert},
    {Qt::Key_Delete, vbKeyDelete}, {Qt::Key_Help, vbKeyHelp}, {Qt::Key_Asterisk, vbKeyMultiply},
    {Qt::Key_Plus, vbKeyAdd}, {Qt::Key_Minus, vbKeySubtract}, {Qt::Key_Slash, vbKeyDivide},
    {Qt::Key_NumLock, vbKeyNumlock}, {Qt::Key_ScrollLock, vbKeyScrollLock},
    {Qt::Key_Comma, 0xBC}, {Qt::Key_Period, 0xBE}, {Qt::Key_Semicolon, 0xBA}, {Qt::Key_Equal, 0xBB},
    {Qt::Key_QuoteLeft, 0xC0}, {Qt::Key_BracketLeft, 0xDB}, {Qt::Key_Backslash, 0xDC},
    {Qt::Key_BracketRight, 0xDD}, {Qt::Key_Apostrophe, 0xDE},
};

// Held in a function-local static, so it exists before its first use even during static
// initialisation. Returned by reference so that SetShiftStateQuery can assign to it.
std::function<int()>& ShiftQuery() {
  static std::function<int()> query;
  return query;
}

}  // namespace

int KeyCodeFromQtKey(int qtKey) {
  if (qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) return vbKeyA + (qtKey - Qt::Key_A);
  if (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9) return vbKey0 + (qtKey - Qt::Key_0);
  // Works by offset because both numberings run without gaps: Key_F5 gives 0x70 + 4 = 0x74.
  if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24) return vbKeyF1 + (qtKey - Qt::Key_F1);
  for (const auto& k : kKeys)
    if (k.qt == qtKey) return k.code;
  return 0;
}

int QtKeyFromKeyCode(int keyCode) {
  if (keyCode >= vbKeyA && keyCode <= vbKeyZ) return Qt::Key_A + (keyCode - vbKeyA);
  if (keyCode >= vbKey0 && keyCode <= vbKey9) return Qt::Key_0 + (keyCode - vbKey0);
  if (keyCode >= vbKeyF1 && keyCode <= vbKeyF24) return Qt::Key_F1 + (keyCode - vbKeyF1);
  for (const auto& k : kKeys)
    if (k.code == keyCode) return k.qt;
  return 0;
}

// Bits are mapped one by one, since Qt's flags have other values: Shift with Ctrl gives 1 | 2 = 3.
// Other modifiers, such as Meta, are dropped.
int ShiftFromQtModifiers(int modifiers) {
  int shift = 0;
  if (modifiers & Qt::ShiftModifier) shift |= vbShiftMask;
  if (modifiers & Qt::ControlModifier) shift |= vbCtrlMask;
  if (modifiers & Qt::AltModifier) shift |= vbAltMask;
  return shift;
}

int ButtonFromQtButtons(int buttons) {
  int b = 0;
  if (buttons & Qt::LeftButton) b |= vbLeftButton;
  if (buttons & Qt::RightButton) b |= vbRightButton;
  if (buttons & Qt::MiddleButton) b |= vbMiddleButton;
  return b;
}

int QtCursorShapeFromPointer(int pointer) {
  switch (pointer) {
    case vbArrow: return Qt::ArrowCursor;
    case vbCrosshair: return Qt::CrossCursor;
    case vbIbeam: return Qt::IBeamCursor;
    case vbIconPointer: return Qt::ArrowCursor;
    case vbSizePointer: case vbSizeAll: return Qt::SizeAllCursor;
    case vbSizeNESW: return Qt::SizeBDiagCursor;
    case vbSizeNS: return Qt::SizeVerCursor;
    case vbSizeNWSE: return Qt::SizeFDiagCursor;
    case vbSizeWE: return Qt::SizeHorCursor;
    case vbUpArrow: return Qt::UpArrowCursor;
    case vbHourglass: return Qt::WaitCursor;
    case vbNoDrop: return Qt::ForbiddenCursor;
    case vbArrowHourglass: return Qt::BusyCursor;
    case vbArrowQuestion: return Qt::WhatsThisCursor;
    // -1 because 0 is a real shape, Qt::ArrowCursor. vbDefault, vbCustom and unknown numbers end
    // here.
    default: return -1;
  }
}

int CurrentShiftState() {
  // An empty query tests false and falls through to the keyboard.
  if (ShiftQuery()) return ShiftQuery()();
  // Asks for the state at this moment, which may be ahead of the key events processed so far.
  return ShiftFromQtModifiers(int(QGuiApplication::queryKeyboardModifiers()));
}

void SetShiftStateQuery(std::function<int()> query) { ShiftQuery() = std::move(query); }

short GetKeyState(int virtualKey) {
  int shift = CurrentShiftState();
  bool down = false;
  switch (virtualKey) {
    case VK_SHIFT: case VK_LSHIFT: case VK_RSHIFT: down = shift & vbShiftMask; break;
    case VK_CONTROL: case VK_LCONTROL: case VK_RCONTROL: down = shift & vbCtrlMask; break;
    case VK_MENU: case VK_LMENU: case VK_RMENU: down = shift & vbAltMask; break;
    default: break;
  }
  // 0x8001 as a short is -32767, so both a test for a negative value and one of the high bit
  // succeed.
  return down ? static_cast<short>(0x8000u | 1u) : 0;
}

}  // namespace platform::ui
