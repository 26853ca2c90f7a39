#pragma once
// Find in messages: the place of the text found last, handed to the viewer window it opens.
// Only the hand-over is here so far; the message viewer's subsystem builds the window.

// A found text waits to be selected in the next viewer window.
extern bool SearchHitPending;
// Its start and length in the message text.
extern long SearchHitStart;
extern long SearchHitLength;
