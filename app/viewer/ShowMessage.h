#pragma once
// Opens a new viewer window for one loaded message. Every opener (the main window's View
// command, the preview, find in messages, the viewer's Next and Previous) goes through here.
#include "core/MessageRecord.h"

// `messageNumber`: the message's position in its mailbox; `account`: the mailbox it was loaded
// from.
void ShowMessage(const MessageRecord& msg, long messageNumber, long account);
