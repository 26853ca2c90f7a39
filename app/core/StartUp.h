#pragma once
// The program's entry routine: settings root and per-user folder, the hidden main window with
// its first run, the splash window (whose load step runs the main window's one-time set-up), the
// help folder, default window positions, then the splash or the tips window.

// Runs once, before the event loop; returns with the windows of the start shown.
void StartUp();
