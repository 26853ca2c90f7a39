// The web-mail exchange, state 40. The web-mail exchange fills these in; until then they only
// note that they were reached.
//
// Check Mail calls StartWebMailCheck with the address part when it is the web-mail or the proxy
// form (WebMailServerOf gives the host and port to connect to); the start sets WebMailActive to
// -1, ProtocolState to 40 and WebMode to 0, connects, sets the Check Mail button to "&Cancel"
// and calls BeginExchange. While WebMailActive is -1 the Connect event calls WebMailConnect and
// every piece of data goes to WebMailStep, and a close by the server does not end the exchange.
#include "mainwindow/StandInCalls.h"
#include "transfer/TransferEngine.h"

void TransferEngine::StartWebMailCheck(const std::string& addressPart) { RecordStandInCall("StartWebMailCheck"); }

void TransferEngine::WebMailConnect() { RecordStandInCall("WebMailConnect"); }

void TransferEngine::WebMailStep(const std::string& piece, unsigned long long connection) {
  RecordStandInCall("WebMailStep");
}
