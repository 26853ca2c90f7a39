#pragma once
// What the viewer's commands share with each other.
#include <sys/types.h>

class frmSend;

// The mode of a file the user saves: what any new file of theirs gets (never an execute bit).
mode_t NewDocumentMode();

// The stored appearance ("FontColor", "FontName", "FontSize", "BackColor") on a compose window
// opened from a viewer: its labels' colour, font and size and the window's background.
void ApplyStoredAppearance(frmSend& compose);

// The account selected in the main window's account list; -1 when none is.
long SelectedAccount();
