#pragma once
// The mail transfer engine on the main window's one socket, Winsock1. One exchange runs at a
// time: POP3 retrieval, SMTP sending or the web-mail exchange. Whoever starts one sets
// ProtocolState and connects; from then on the socket's events run it, each state's step found
// under its own name in the file of its exchange:
//
//   CheckCommands.cpp  Check Mail, Check All Accounts, the check plug-in path
//   Connection.cpp     the socket's events: the common connect and data steps, the dispatch by
//                      ProtocolState, SendComplete, Close and Error, the stall watchdog
//   Pop3.cpp           the POP3 states and StoreDownloadedMessage
//   Pop3Reply.cpp      the POP3 reply reader: reply lines and RETR texts from the bytes, bounded
//   Smtp.cpp           the SMTP states 30 to 36 and 66
//   WebMail.cpp        the web-mail exchange, state 40
//
// The main window owns one engine (frmMain::Transfer); the engine keeps the main-window fields
// of the exchanges, the program-wide values live below.
#include <cstdint>
#include <optional>
#include <string>
#include <unordered_set>
#include <vector>

#include "platform/loop/Timer.h"
#include "transfer/HttpResponse.h"
#include "transfer/Pop3Reply.h"
#include "transfer/ServerAddress.h"
#include "transfer/SmtpReply.h"

class frmMain;

// ---- program-wide values of the engine
// What was sent last on the socket, so whose reply the next data is (the table in
// Connection.cpp). Never reset when an exchange ends; the next starter overwrites it.
extern std::uint8_t ProtocolState;
// -1 while the socket carries the web-mail exchange, else 0.
extern std::int16_t WebMailActive;
// Unique id of the server message being examined or stored.
extern std::string CurrentUidl;
// "RETR " + server number + CR LF, prepared while that message's UIDL reply is awaited.
extern std::string NextRetrCommand;
// New-mail sound file of the selected account (set by the account loader).
extern std::string AccountSoundFile;

// ---- web-mail (WebMail.cpp)
// The response gathered so far on the present web-mail connection; the page, once it is whole.
extern std::string HttpBuffer;
// Where every web-mail connection goes instead of the host it names, when set. Only the tests
// set it, to serve the service's pages from a site of their own; nothing the program reads
// from outside changes it.
extern std::optional<HostAndPort> WebMailSiteOverride;

// Puts every program-wide value of the engine back as at program start.
void ResetTransferState();

// The values of ProtocolState.
namespace Protocol {
constexpr std::uint8_t Pop3Quit = 0;         // QUIT sent; also the value before any exchange
constexpr std::uint8_t Pop3Greeting = 1;     // connected; the greeting is awaited
constexpr std::uint8_t Pop3User = 2;         // USER sent
constexpr std::uint8_t Pop3Pass = 3;         // PASS sent
constexpr std::uint8_t Pop3Stat = 4;         // STAT sent
constexpr std::uint8_t Pop3Retr = 13;        // RETR sent; the message text is arriving
constexpr std::uint8_t Pop3Uidl = 24;        // UIDL for one message sent
constexpr std::uint8_t Pop3Dele = 112;       // DELE sent (the delete run)
constexpr std::uint8_t SmtpGreeting = 30;    // connected; the 220 greeting is awaited
constexpr std::uint8_t SmtpHelo = 31;        // HELO sent, or a message's end while more wait
constexpr std::uint8_t SmtpRset = 32;        // RSET sent
constexpr std::uint8_t SmtpMailFrom = 33;    // MAIL FROM, or a RCPT TO that is not the last
constexpr std::uint8_t SmtpLastRcpt = 34;    // the last RCPT TO sent
constexpr std::uint8_t SmtpData = 35;        // DATA sent; header lines and text going out
constexpr std::uint8_t SmtpLastMessage = 36; // the end of the last queued message sent
constexpr std::uint8_t SmtpQuit = 66;        // QUIT sent
constexpr std::uint8_t WebMail = 40;         // the whole web-mail exchange

bool IsPop3State(std::uint8_t state);
bool IsSmtpState(std::uint8_t state);
}  // namespace Protocol

// What became of a message handed to StoreDownloadedMessage.
enum class DownloadOutcome {
  Stored,         // in the mailbox now
  AlreadyStored,  // a message with its unique id was there already
  Dropped,        // a filter moved or deleted it, on purpose
  Failed,         // it could not be stored: the original must be kept
};

class TransferEngine {
 public:
  explicit TransferEngine(frmMain& window);
  ~TransferEngine();
  TransferEngine(const TransferEngine&) = delete;
  TransferEngine& operator=(const TransferEngine&) = delete;

  // ---- main-window fields of the exchanges
  std::int16_t CheckAccount = 0;     // account (mailbox) being checked
  std::string CheckUser;             // user name taken when the check started
  std::string CheckPassword;         // password taken when the check started
  std::int32_t ServerMsgNumber = 0;  // server number of the message being stored
  std::uint8_t WebMode = 0;          // web-mail phase: 0 log in, 2 message pages
  std::int16_t ReconnectPending = 0; // web-mail request bookkeeping
  std::string LastHttpRequest;       // the web-mail request sent last
  std::int16_t CheckAllStop = 0;     // -1 asks a running Check All Accounts to stop
  std::int16_t NewMailFlag = 0;      // -1 when the unique id compared last was new
  std::int32_t LocalLastIndex = 0;   // the message list's last index when the connection was made
  std::int32_t ServerMsgTotal = 0;   // the STAT count (widened: a server may hold any number)
  std::int32_t ServerMsgCount = 0;   // the same count; ends the walk over the messages
  std::int32_t MsgIndex = 0;         // 0-based message examined; in the delete run the number last deleted
  std::uint8_t RetrPhase = 0;        // 0 until the RETR reply's status line has been read
  std::int32_t ExpectedSize = 0;     // the RETR reply's octet count minus 5; 0 when unknown
  std::string ReplyFragment;         // SMTP: received bytes not yet judged, an unfinished reply
  // POP3: the replies and the RETR reply's text gathered so far, judged once whole.
  const Pop3ReplyReader& Pop3Replies() const { return pop3_; }

  // ---- web-mail fields (WebMail.cpp)
  std::int16_t WebNewCount = 0;      // new messages the listing announced
  // One new message: its placeholder, found again by its store id wherever it has moved in
  // the mailbox, and the path of its page.
  struct WebMailMessage {
    std::string StoreId;
    std::string Path;
  };
  std::vector<WebMailMessage> WebMsgUrls;  // in mailbox order
  // Reads the whole page in HttpBuffer (and empties it): phase 0 a listing page, 2 a message page.
  void ParseWebMailPage(std::uint8_t& phase);
  // Caps of one check.
  static constexpr int kMaxListingPages = 100;
  static constexpr int kMaxNewMessages = 10000;
  static constexpr int kMaxRedirects = 10;     // for one page
  static constexpr int kMaxContinues = 10;     // "100 Continue" answers for one page

  // ---- commands
  void CheckMail();         // the Click of cmdCheckMail: cancel, or start a check
  void CheckAllAccounts();  // the Click of mnuCheckAll

  // ---- the socket's events
  void Connect();
  void DataArrival(long bytesTotal);
  void SendComplete();
  void Close();
  void Error(int number, const std::string& description);

  // Hands one retrieved message to the filters and the store, as message `number` of the
  // checked mailbox (CheckAccount, or the selected account when that is -1).
  DownloadOutcome StoreDownloadedMessage(std::int32_t& number, std::string& text);

  // ---- for the starters of an exchange (Check Mail, the SMTP and web-mail starters)
  // Call right after Connect: forgets what an earlier exchange left, ties the engine's work
  // to this connection and starts the watchdog.
  void BeginExchange();
  // One tick of the watchdog (every second while an exchange runs): a server that sent nothing
  // for kStallMilliseconds ends the exchange with a status text.
  void CheckForStall();
  static constexpr std::uint32_t kStallMilliseconds = 120000;

  // True while an exchange runs: from BeginExchange until EndTransfer (which calls
  // ExchangeEnded). The Check Mail button reads "&Cancel" meanwhile, but only shows it.
  bool ExchangeRunning() const { return running_; }
  void ExchangeEnded();
  // True from the call of a check plug-in until the last message it gave is stored.
  bool PluginCheckRunning() const { return pluginCheckRunning_; }

  // ---- SMTP sending (Smtp.cpp, SendQueued.cpp) ------------------------------------------------
  std::int16_t SendAccount = -1;  // account whose "R" and "N" serve the message being sent; -1 none
  std::string SendRecipients;     // recipients still to be given in RCPT TO, ", " between them
  std::string SendToHeader;       // the whole recipient list of the present message ("To:" line)
  std::string SendSubjectLine;    // the "Subject: " line of the present message
  std::string SendBody;           // the present message's text as it goes on the wire
  // The Click of mnuQueue (the Outbox selected): records from the Outbox's "Q" messages.
  void SendQueued();
  // Connects to `account`'s SMTP server for the queue (the starter's steps once the socket is
  // free). False, with a status text, when there is no server or no sender address to use.
  bool ConnectSmtp(long account);

 private:
  // The common steps (Connection.cpp).
  bool StillOurs(unsigned long long connection) const;
  void NoteActivity();
  void Send(const std::string& command);  // one command and CR LF
  int Ask(const std::string& prompt, int style);  // a box that holds the watchdog meanwhile
  void EndWithStatus(const std::string& status);

  // The check plug-in path (CheckCommands.cpp).
  void CheckWithPlugin(int item);

  // POP3 (Pop3.cpp).
  void Pop3DataArrival(const std::string& piece, unsigned long long connection);
  void Pop3Reply(const std::string& reply, unsigned long long connection);
  bool Pop3ReplyTest(const std::string& reply, const std::string& shown, unsigned long long connection);
  void Pop3CountStep(const std::string& shown);
  void Pop3DuplicateTest(const std::string& shown);
  bool Pop3MessageStep(unsigned long long connection);
  void Pop3RetrRefused(const std::string& shown);
  void Pop3ReplyOverLimit();
  void Pop3TextProgress(std::uint64_t received);
  void Pop3NextMessage(bool handled);
  void Pop3DeleteRun();
  void Pop3EndOfCheck();
  void LoadKnownUidls();
  std::int32_t CheckedMailbox() const;  // CheckAccount, or the selected account when it is -1

  // SMTP (Smtp.cpp).
  void SmtpStep(const std::string& piece, unsigned long long connection);
  void SmtpSendComplete();
  void SmtpConnectionEnded();
  void SmtpReply(const SmtpServerReply& reply, unsigned long long connection);
  void SmtpRefused(std::uint8_t state, const std::string& shown, unsigned long long connection);
  void SmtpNextTransaction();
  void SmtpRecipientStep();
  void SmtpMessageText();
  void SmtpNextPiece();
  void SmtpEndOfMessage();
  void SmtpSignOff();
  void SmtpProgress(int percent);

  // Web-mail (WebMail.cpp): filled in by the web-mail exchange.
  void StartWebMailCheck(const std::string& addressPart);
  void WebMailConnect();
  void WebMailStep(const std::string& piece, unsigned long long connection);
  void WebMailClosed();  // the server closed the connection during the exchange
  void WebMailResponse(unsigned long long connection);
  void WebMailContinue();
  void WebMailRedirect();
  void WebMailFatal(unsigned long long connection);
  void WebMailPageComplete();
  void WebMailListing(const std::string& page);
  void WebMailMessagePage(const std::string& page);
  void WebMailNextListingPage(const std::string& path);
  void WebMailFetchMessage();
  void WebMailFinish();
  void WebMailEnd(const std::string& status);
  void WebMailSend(const std::string& request);
  void WebMailConnectSocket();
  std::string WebMailPrefix() const;
  std::string WebMailWithoutPassword(const std::string& text) const;
  long WebMailPlaceholderPosition(const std::string& storeId) const;

  // One web-mail check.
  HttpResponseReader http_;          // the response arriving on the present connection
  bool webDirect_ = true;            // straight to the service, else through webProxy_
  HostAndPort webProxy_;
  HostAndPort webOrigin_;            // the service host the requests are for
  std::string webPath_;              // the path of the page being fetched
  std::string webPending_;           // sent by the Connect event while ReconnectPending is -1
  int webRedirects_ = 0;             // for the present page
  int webContinues_ = 0;             // for the present page
  int webListingPages_ = 0;
  bool webListingOpen_ = false;      // the listing goes on on a further page
  bool webListingCut_ = false;       // a row of the listing could not be read
  std::size_t webCurrent_ = 0;       // the entry of WebMsgUrls being fetched
  int webStored_ = 0;                // message texts stored
  int webUnreadable_ = 0;            // message pages without their markers
  int webNotStored_ = 0;             // message texts the store refused

  frmMain& f_;
  platform::loop::Timer watchdog_;
  unsigned long long connection_ = 0;  // the connection the running exchange was started on
  std::uint32_t lastActivity_ = 0;     // tick count of the last sign of life from the server
  bool holding_ = false;               // the engine waits for the user or the store, not the server
  bool running_ = false;               // an exchange runs (ExchangeRunning)
  bool pluginCheckRunning_ = false;    // a check plug-in's call and its stores (PluginCheckRunning)

  // One POP3 check.
  std::unordered_set<std::string> knownUidls_;  // unique ids stored in the checked mailbox
  std::vector<std::int32_t> safeToDelete_;  // server numbers, rising: stored, known, or dropped by a filter
  Pop3ReplyReader pop3_;            // the replies of the present connection
  std::int32_t storedCount_ = 0;    // messages stored in this check
  bool storeFailed_ = false;        // a message could not be stored: nothing is deleted
  std::string lockProblem_;         // why the mailbox could not be locked: the check stores no more
  std::int32_t refusedCount_ = 0;   // messages the server would not send
  std::string lastRefusal_;

  // One SMTP exchange.
  SmtpReplyReader smtpReplies_;  // the replies arriving on the present connection
  std::size_t sendOffset_ = 0;  // how much of SendBody has gone out
  bool firstRcpt_ = false;      // the present message's first RCPT TO is still to come
  bool endSent_ = false;        // the present message's end of data has gone out
  bool smtpRefused_ = false;    // a message of this exchange was refused
  int smtpProgress_ = -1;       // the progress last shown
  std::uint32_t lastPieceProgress_ = 0;  // tick count when a piece last moved the progress
};
