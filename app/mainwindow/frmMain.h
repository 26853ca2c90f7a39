#pragma once
// The main window: the account list and the selected account's fields, the message list of the
// selected mailbox, the menus, toolbar and status bar, the one-second timer, the tray icon's
// callback, the first-run defaults and the one-time initialisation.
//
// Handlers of commands that other subsystems carry out are members of this class defined in
// their subsystem's folder (Check Mail and Check All Accounts in transfer/, the quote client in
// accessories/).
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/commctl/ImageList.h"
#include "platform/commctl/ListView.h"
#include "platform/commctl/ProgressBar.h"
#include "platform/commctl/StatusBar.h"
#include "platform/commctl/Toolbar.h"
#include "platform/dialogs/CommonDialog.h"
#include "platform/loop/Timer.h"
#include "platform/net/Winsock.h"
#include "platform/session/Session.h"
#include "platform/ui/ControlArray.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Form.h"
#include "platform/ui/Menu.h"
#include "transfer/TransferEngine.h"

// Program-wide state of the main window.
extern std::uint8_t TickCounter;             // main timer's tick counter, 1 to 60
extern bool StartupDone;                     // the one-time start-up tasks ran
extern std::int32_t FlashOnNewMail;          // non-zero: flash the window while the tray blinks
extern bool MainWindowActive;                // the main window is the active window
extern std::vector<std::string> StartPluginClasses;  // ProgIDs behind the Plug-ins menu items
extern std::vector<std::string> CheckPluginClasses;  // ProgIDs behind the server-type items
extern bool MainWindowInitialised;           // InitMainWindow ran (it runs once)
extern bool EndRequested;                    // Quit asked the program to end
// --- accounts (Accounts.cpp)
extern std::string AccountSoundFile;         // the selected account's new-mail sound, as chosen

class frmMain : public platform::ui::Form {
 public:
  frmMain();
  ~frmMain() override;

  // --- menus
  platform::ui::Menu mnuFile{*this, "&File"};
  platform::ui::Menu mnuAddrBk{mnuFile, "&Address Book", "Ctrl+A"};
  platform::ui::Menu mnuSig{mnuFile, "&Edit Signatures", "Ctrl+S"};
  platform::ui::Menu mnuFilters{mnuFile, "O&pen Filters", "Ctrl+W"};
  platform::ui::Menu mnuSave{mnuFile, "&Save Settings", "Ctrl+T"};
  platform::ui::Menu mnuQuotes{mnuFile, "&Quotes"};
  platform::ui::Menu mnuGetQuote{mnuQuotes, "&Get New Quote"};
  platform::ui::Menu mnuGetQuoteStart{mnuQuotes, "&Get Quote on Startup"};
  platform::ui::Menu mnuViewQuote{mnuQuotes, "&View Current Quote"};
  platform::ui::Menu mnuSet{mnuFile, "S&et as Default Account", "Ctrl+D"};
  platform::ui::Menu mnuAStart{mnuFile, "&Auto-Start"};
  platform::ui::Menu mnuStart{mnuAStart, "A&uto-Start Minimized"};
  platform::ui::Menu mnuAMax{mnuAStart, "Auto-Start &Maximized"};
  platform::ui::Menu mnuDEC{mnuAStart, "&Default Email Client"};
  platform::ui::Menu mnuASep{mnuAStart, "-"};
  platform::ui::Menu mnuANo{mnuAStart, "&No Auto-Start"};
  platform::ui::Menu mnuDefSig{mnuFile, "&Current Default Signature"};
  platform::ui::MenuArray mnuDefSigSep{mnuDefSig, "-"};
  platform::ui::Menu mnuServer{mnuFile, "&Current Server Type"};
  platform::ui::MenuArray mnuSSep{mnuServer, "&POP3/Hotmail"};
  platform::ui::Menu mnuOptions{mnuFile, "&Options", "Ctrl+O"};
  platform::ui::Menu mnuSep{mnuFile, "-"};
  platform::ui::Menu mnuQuit{mnuFile, "&Quit", "Ctrl+F4"};

  platform::ui::Menu mnuAct{*this, "&Actions"};
  platform::ui::Menu mnuSendLog{mnuAct, "Send Error &Log", "F6"};
  platform::ui::Menu mnuSendSuggestion{mnuAct, "&Send Suggestion", "F4"};
  platform::ui::Menu mnuUpdate{mnuAct, "Ch&eck for Update"};
  platform::ui::Menu mnuZazaVav{mnuAct, "&Launch ZazaVav", "F5"};
  platform::ui::Menu mnuTime{mnuAct, "&Internet Time Synch", "F12"};
  platform::ui::Menu mnuSticky{mnuAct, "&New Sticky", "Ctrl+K"};
  platform::ui::Menu mnuProtect{mnuAct, "&Protect Mailbox", "Ctrl+P"};
  platform::ui::Menu mnuCPass{mnuAct, "C&hange POP3 Password"};
  platform::ui::Menu mnuSearch{mnuAct, "&Find in Emails", "F3"};
  platform::ui::Menu mnuCheckMail{mnuAct, "&Check Mail", "Ctrl+B"};
  platform::ui::Menu mnuCheckAll{mnuAct, "C&heck All Accounts"};
  platform::ui::Menu mnuSend{mnuAct, "&Send Email", "Ctrl+Q"};
  platform::ui::Menu mnuDelete{mnuAct, "&Delete Selected", "Del"};
  platform::ui::Menu mnuView{mnuAct, "&View Selected", "F2"};
  platform::ui::Menu mnuMoveSel{mnuAct, "&Move Selected"};
  platform::ui::MenuArray mnuSep3{mnuMoveSel, "-"};
  platform::ui::Menu mnuMove{mnuAct, "&Copy Selected"};
  platform::ui::MenuArray mnuSep2{mnuMove, "-"};
  platform::ui::Menu mnuSepAc{mnuAct, "-"};
  platform::ui::Menu mnuHide{mnuAct, "&Hide", "Ctrl+J"};

  platform::ui::Menu mnuPlug{*this, "&Plugins"};
  platform::ui::Menu mnuPSetup{mnuPlug, "&Setup Plugins"};
  platform::ui::MenuArray mnuPSep{mnuPlug, "-"};

  platform::ui::Menu mnuHelp{*this, "&Help"};
  platform::ui::Menu mnuHelpOnOrvane{mnuHelp, "&Help on Orvane Mail", "F1"};
  platform::ui::Menu mnuHSep{mnuHelp, "-"};
  platform::ui::Menu mnuAbout{mnuHelp, "&About Orvane Mail"};

  // The hidden, disabled title of the message list's popup menu.
  platform::ui::Menu in{*this, ""};
  platform::ui::Menu mnuMsgRght{in, "Message Options"};
  platform::ui::Menu mnuRgtOpen{mnuMsgRght, "&Open Selected"};
  platform::ui::Menu mnuRgtSep{mnuMsgRght, "-"};
  platform::ui::Menu mnuRgtDel{mnuMsgRght, "&Delete Selected"};
  platform::ui::Menu mnuRgtUnr{mnuMsgRght, "M&ark as Unread", "Ctrl+U"};
  platform::ui::Menu mnuRgtMarkRead{mnuMsgRght, "&Mark as Read/Unqueued", "Ctrl+R"};
  platform::ui::Menu mnuRgtQueue{mnuMsgRght, "Ma&rk as Queued", "Alt+Backspace"};
  platform::ui::Menu mnuRgtHead{mnuMsgRght, "&View Header", "Ctrl+H"};
  platform::ui::Menu mnuRgtInfo{mnuMsgRght, "V&iew Message Info", "Ctrl+I"};
  platform::ui::Menu mnuQueue{mnuMsgRght, "&Send Queued Messages"};  // shown for the Outbox only
  platform::ui::Menu mnuRgtMve{mnuMsgRght, "Mo&ve Selected"};
  platform::ui::MenuArray mnuRgtSep2{mnuRgtMve, "-"};
  platform::ui::Menu mnuRgtCpy{mnuMsgRght, "&Copy Selected"};
  platform::ui::MenuArray mnuRgtSep1{mnuRgtCpy, "-"};

  // --- controls (the background picture first, so everything else lies above it)
  platform::ui::ControlArray<platform::ui::Image> Image1{*this};  // background picture
  platform::commctl::ImageList imlToolbar;            // toolbar and tray pictures
  platform::commctl::Toolbar tlbMain{*this};
  platform::commctl::StatusBar StatusBar1{*this};

  platform::ui::Label lblName{*this, "Reply-to Name:"};
  platform::ui::TextBox txtName{*this};
  platform::ui::Label lblReplyTo{*this, "Reply-to Address:"};
  platform::ui::TextBox txtReplyTo{*this};
  platform::ui::Label lblServer{*this, "Server Address:"};
  platform::ui::TextBox Text2{*this};
  platform::ui::Label lblUser{*this, "Username:"};
  platform::ui::TextBox txtUser{*this};
  platform::ui::Label lblPass{*this, "Password:"};
  platform::ui::TextBox txtPass{*this};
  platform::ui::Label lblSound{*this, "Sound:"};
  platform::ui::CommandButton cmdMMBrowse{*this, "&Browse"};
  platform::ui::CommandButton cmdMMPlay{*this, "&Play Sound"};
  platform::ui::CommandButton cmdMMNone{*this, "&None"};
  platform::ui::Label Label3{*this, "*"};              // the check interval as text
  platform::ui::HScrollBar HScroll1{*this};            // check interval, 0 to 60 minutes
  platform::ui::CommandButton cmdSave{*this, "&Save"};

  platform::ui::ListBox List1{*this};                  // accounts; position = account number
  platform::ui::CommandButton cmdAdd{*this, "&Add"};
  platform::ui::CommandButton cmdRename{*this, "&Rename"};
  platform::ui::CommandButton cmdRemove{*this, "R&emove"};

  platform::ui::CommandButton cmdCheckMail{*this, "&Check Mail"};
  platform::ui::CommandButton cmdHide{*this, "&Hide"};
  platform::ui::CommandButton cmdAbout{*this, "A&bout"};
  platform::ui::CommandButton cmdSend{*this, "Se&nd Mail"};
  platform::ui::Label Label7{*this, "Welcome to Orvane Mail"};  // status text
  platform::commctl::ListView lstEmails{*this};        // messages of the selected mailbox, keys "MSG" + number
  platform::commctl::ProgressBar Bar{*this};           // transfer progress, 0 to 100
  platform::ui::PictureBox tr{*this};                  // receives the tray icon's mouse messages
  platform::dialogs::CommonDialog Comm;

  platform::loop::Timer Timer1;                        // the main timer
  platform::net::Winsock Winsock1;                     // the one TCP socket of every mail transfer
  platform::net::Winsock sckQuote;                     // the quote of the day
  platform::loop::Timer tmrQuote;                      // ends a quote fetch whose server went silent

  // --- window state
  std::uint8_t IdleMinutes = 0;        // counted minutes since the last check or exchange
  bool QuitRequested = false;          // set by the close request; the next tick quits
  std::uint32_t TrayClickTimes[4] = {0, 0, 0, 0};  // times of the latest left clicks, 1 to 3
  std::uint32_t LastTrayAction = 0;    // time of the last Shift-click action on the tray icon
  std::int16_t SendAccount = 0;        // account whose addresses serve the message being sent
  bool ActivatedOnce = false;          // the activation step has built the menus
  long LastAccountIndex = 0;           // account last loaded into the fields
  bool AccountLoaded = false;          // LastAccountIndex is valid

  // --- mail transfer (transfer/): the engine with its fields, and Winsock1's handlers, which
  // are thin calls into it
  TransferEngine Transfer{*this};
  void WireTransferEvents();
  void Winsock1_Connect();
  void Winsock1_DataArrival(long bytesTotal);
  void Winsock1_SendComplete();
  void Winsock1_Close();
  void Winsock1_Error(int number, const std::string& description);

  // --- handlers
  void Timer1_Timer();
  void tr_MouseMove(int button, int shift, float x, float y);
  // Quit: stores the placement and ends the program at once, without a question (the session's
  // end runs it so, and the tick after a confirmed close request).
  void mnuQuit_Click();
  // Before a Quit the user asked for (the menu item, its shortcut, the close box): asks once
  // when compose windows hold mail that was neither sent nor stored, naming how many. True
  // when the program may end.
  bool ConfirmQuit();
  // The desktop session ends. When the request lets the program ask, it asks as Quit does, and
  // No keeps the session from ending; when it cannot ask, the typed compose windows are kept in
  // the recovery file first (composer/ComposeRecovery.h). Then Quit.
  void SessionEnding(platform::session::EndRequest& request);
  void mnuHide_Click();
  void cmdHide_Click();
  // Hide and restore the window itself. On a desktop without a tray a hidden window could not
  // be reached again: there it is minimised instead, staying on the task bar, and restoring
  // brings it back to the state it had.
  void HideMainWindow();
  void RestoreMainWindow();
  bool MinimisedForHide() const { return minimisedForHide_; }
  void cmdSend_Click();
  void HScroll1_Change();
  void mnuGetQuoteStart_Click();
  void tlbMain_ButtonClick(platform::commctl::ToolbarButton& button);
  // Carried out by other subsystems.
  void mnuQueue_Click();       // Send Queued (transfer)
  void cmdCheckMail_Click();   // Check Mail (transfer)
  void mnuCheckAll_Click();    // Check All Accounts (transfer)
  void mnuGetQuote_Click();    // fetch the quote of the day (quote client)
  void List1_Click();          // the account loader (accounts)

  // --- the commands that open other windows (OtherCommands.cpp)
  void mnuAddrBk_Click();
  void mnuSig_Click();
  void mnuFilters_Click();
  void mnuOptions_Click();
  void mnuSearch_Click();
  void mnuTime_Click();
  void mnuUpdate_Click();
  void mnuSticky_Click();
  void mnuProtect_Click();
  void mnuCPass_Click();
  void mnuPSetup_Click();
  void mnuAbout_Click();
  void cmdAbout_Click();
  void mnuSendSuggestion_Click();
  void mnuSendLog_Click();
  void mnuZazaVav_Click();
  void mnuMove_Click();

  // Rebuilds lstEmails from the selected mailbox's index file.
  void RefreshMessageList();

  // --- message list and its commands (MessageList.cpp, MessageListCommands.cpp,
  //     MessagePreview.cpp)
  // The shown mailbox's counts. The caption shows them, but status texts may overwrite it, so
  // they are kept here as well and the caption is written from them.
  long MessageCount = 0;  // rows of lstEmails
  long UnreadCount = 0;   // of them unread
  void WireMessageList();
  void lstEmails_ColumnClick(platform::commctl::ColumnHeader& column);
  void lstEmails_MouseMove(int button, int shift, float x, float y);
  void lstEmails_MouseUp(int button, int shift, float x, float y);
  void lstEmails_DblClick();
  void mnuAct_Click();         // opening the Actions menu rebuilds its Copy and Move lists
  void mnuView_Click();        // View Selected
  void mnuRgtOpen_Click();
  void mnuDelete_Click();      // Delete Selected (also the toolbar's "Delete")
  void mnuRgtDel_Click();
  void mnuRgtHead_Click();     // View Header
  void mnuRgtInfo_Click();     // View Message Info
  void mnuRgtMarkRead_Click();
  void mnuRgtUnr_Click();
  void mnuRgtQueue_Click();
  void mnuRgtSep1_Click(int index);  // Copy to account index - 1 (popup)
  void mnuSep2_Click(int index);     // Copy (Actions menu)
  void mnuRgtSep2_Click(int index);  // Move to account index - 1 (popup)
  void mnuSep3_Click(int index);     // Move (Actions menu)
  // The caption as the list's rebuild writes it, and as the count updaters write it.
  static std::string RebuiltCountCaption(long messages, long unread);
  static std::string UpdatedCountCaption(long messages, long unread);
  // The tray tip and image for `unread` unread messages.
  static void ShowUnreadInTray(long unread);
  // The preview step of a release over the list: false ends the release's handling.
  bool PreviewCurrentMessage();

  // Opens one compose window for each mailto: URL of a command line.
  void OpenMailtoUrls(const std::string& commandLine);
  // The program was started again on the same files, with this command line (StartedAgain.cpp).
  void StartedAgain(const std::string& commandLine);

  // The version text, "0.9.9b2", and the text the tray and the status bar show with it.
  static std::string VersionText();
  static std::string ProgramTitle();

  // --- accounts (Accounts.cpp)
  void cmdAdd_Click();
  void cmdRename_Click();
  void cmdRemove_Click();
  void mnuSave_Click();
  void cmdSave_Click();
  void List1_DblClick();
  void mnuSSep_Click(int index);       // server type
  void mnuSet_Click();                 // default account
  void mnuDefSigSep_Click(int index);  // default signature
  void cmdMMBrowse_Click();
  void cmdMMNone_Click();
  void cmdMMPlay_Click();
  void txtPass_GotFocus();
  void in_Click();                     // the message popup opens: Send Queued for the Outbox only
  // Refills List1 from "E0" up to the first missing or empty name; forgets the loaded account.
  void RebuildAccountList();
  // Puts a hint into the text panel of the status bar.
  void ShowHint(const std::string& text);
  void WireAccounts();

  // --- menus, toolbar and activation (Menus.cpp)
  // Wires the account controls, the menus and the toolbar; called once by the constructor.
  void WireAccountsAndMenus();
  // Rebuilds the default-signature, plug-in and server-type menus and the Send Mail drop-down.
  void ActivationStep();
  void tlbMain_ButtonMenuClick(platform::commctl::ButtonMenu& entry);
  void mnuHelp_Click();
  void mnuHelpOnOrvane_Click();
  void mnuViewQuote_Click();           // show the quote of the day (quote client)
  void mnuPSep_Click(int index);       // a start plug-in's item: its start method
  void Form_GotFocus() override;
  void Form_LostFocus() override;

  // --- auto-start and mail-link registration (AutoStart.cpp)
  void mnuStart_Click();
  void mnuAMax_Click();
  void mnuANo_Click();
  void mnuDEC_Click();
  // Sets the four check marks from what the desktop will do.
  void ShowRegistrationChecks();

 protected:
  void Form_Initialize() override;
  void Form_Load() override;
  void Form_Resize() override;
  void Form_Room(int& width, int& height) override;
  void Form_QueryUnload(int& cancel, int unloadMode) override;
  void Form_Activate() override;
  void Form_Deactivate() override;

 private:
  void BuildToolbarPictures();
  void BuildToolbar();
  void BuildStatusBar();
  void BuildMessageList();
  void PlaceControls();
  void WriteFirstRunDefaults();
  bool quitting_ = false;
  bool minimisedForHide_ = false;  // minimised by Hide for want of a tray
  int stateBeforeHide_ = 0;        // the window state to restore it to then
};

// The one-time set-up of the main window at start-up; later calls do nothing.
void InitMainWindow();

// How Quit ends the program: the real one leaves the event loop at once; tests install their
// own to see that it was asked for. Returns the previous one (an empty one restores the real).
using ProgramEnder = std::function<void()>;
ProgramEnder SetProgramEnder(ProgramEnder ender);
// True once Quit asked the program to end.
bool ProgramEndRequested();
