#include "viewer/ShowMessage.h"

#include "mainwindow/StandInCalls.h"

// The viewer window is not built yet: the call is only noted.
void ShowMessage(const MessageRecord& msg, long messageNumber, long account) {
  RecordStandInCall("ShowMessage");
}
