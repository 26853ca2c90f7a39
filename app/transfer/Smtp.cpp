// SMTP sending, the states 30 to 36 and 66: the send queue's records go out one transaction
// each. The SMTP exchange fills these in; until then they only note that they were reached.
//
// The dispatch of the data event hands SmtpStep every piece received in an SMTP state as it
// came (the exchange gathers whole replies, and shows them as the status text, itself), and
// every SendComplete of the socket to SmtpSendComplete. A starter of an SMTP exchange sets
// ProtocolState to 30, connects Winsock1, sets the Check Mail button to "&Cancel" and then calls
// BeginExchange. The Close and Error handlers, Cancel and the watchdog end the exchange with
// EndTransfer and call SmtpConnectionEnded first.
#include "mainwindow/StandInCalls.h"
#include "transfer/TransferEngine.h"

void TransferEngine::SmtpStep(const std::string& piece, unsigned long long connection) {
  RecordStandInCall("SmtpStep");
}

void TransferEngine::SmtpSendComplete() { RecordStandInCall("SmtpSendComplete"); }

// The connection went before the exchange's end (the server closed it, it failed, or it
// stalled): the SMTP side keeps its records and notes the outcome here.
void TransferEngine::SmtpConnectionEnded() {}
