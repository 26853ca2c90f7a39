#pragma once
// Flashing a window to draw the user's attention: on this desktop, the window's urgency hint.
// A call with invert set (re)raises the hint for a moment (kFlashMilliseconds), so a caller
// that flashes on every timer tick keeps the window flashing, and the hint runs out by itself
// soon after the calls stop; a call with invert cleared lets it run out and marks the window
// as no longer flashing.
#include <functional>

#include <QWidget>

namespace platform::tray {

constexpr int kFlashMilliseconds = 1500;

// Returns whether the window was flashing before the call.
bool FlashWindow(QWidget* window, bool invert);
// Whether the program is flashing the window (its last FlashWindow had invert set).
bool IsFlashing(QWidget* window);

// What raises the hint (QApplication::alert); tests record the calls instead. Returns the
// previous one; an empty function restores the real one.
using Alerter = std::function<void(QWidget* window, int milliseconds)>;
Alerter SetAlerter(Alerter alerter);

}  // namespace platform::tray
