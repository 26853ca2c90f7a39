#pragma once
// What the message store keeps in step on the main window when the mailbox concerned is the
// one shown: the message list's rows, the caption's counts and the tray icon.
#include <string>

#include "core/MessageRecord.h"

namespace MainWindowSync {

// The selected account of the main window's List1; -1 when the main window is not loaded.
long ShownMailbox();
// After a store into the shown mailbox: the new row, the counts and the new-mail tray image.
// `replaced`: record `number` was replaced; `oldStatus`: the replaced record's status;
// `storeId`: the new record's store id, which the row keeps.
void MessageStored(long number, const MessageRecord& msg, bool replaced, const std::string& oldStatus,
                   const std::string& storeId = "");
// After a message of the shown mailbox was marked read by a load. With `storeId` only a row made
// for that message shows it read (a list that is out of date keeps its other rows as they are).
void MessageMarkedRead(long number, const std::string& storeId = "");
// Rebuilds the message list of the shown mailbox.
void RefreshList();

// The caption's counts: n = "You have " n " message", m = ". You have " m " new"; "no" and
// absent count 0.
void ReadCaptionCounts(const std::string& caption, long& messages, long& unread);
// True when the caption holds both count texts ("no" or a number each); their values then.
bool CaptionHoldsCounts(const std::string& caption, long& messages, long& unread);
std::string CaptionFromCounts(long messages, long unread);

// The shown mailbox's counts: the caption's while it holds the count texts, else the ones the
// main window keeps (a status text written into the caption does not lose them).
void ShownCounts(long& messages, long& unread);
// Keeps the counts and writes them into the caption as the count updaters do.
void WriteUpdatedCounts(long messages, long unread);

}  // namespace MainWindowSync
