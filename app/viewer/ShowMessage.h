#pragma once
// Opens a new viewer window for one loaded message. Every opener (the main window's View
// command, the preview, find in messages, the viewer's Next and Previous) goes through here.
#include <string>
#include <string_view>

#include "core/MessageRecord.h"

// `messageNumber`: the message's position in its mailbox; `account`: the mailbox it was loaded
// from; `storeId`: the store id its record held when it was loaded (read from the index when
// "", which only a caller that just loaded it by number may leave so).
void ShowMessage(const MessageRecord& msg, long messageNumber, long account, const std::string& storeId = "");

// A web-mail message whose text has not been fetched yet: ShowMessage opens no window for it.
bool IsWebMailPlaceholder(std::string_view body);

// What a load of the message a row or a window stands for found.
enum class LoadOfId {
  Loaded,     // msg holds the message of that store id
  OtherThere, // record `number` holds another message now (or none): nothing loaded or marked
  Failed,     // it is there but could not be read (or its lock was not opened)
};
// Loads message `number` of `account` only while its record holds `storeId`; with `markRead`
// it is marked read afterwards only if the record still holds it. A row of a record that does
// not read keeps "" and loads nothing.
LoadOfId LoadMessageOfId(long account, long number, const std::string& storeId, MessageRecord& msg, bool markRead,
                         bool decrypt = true);
