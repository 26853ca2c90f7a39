/*
 * Sets program-wide variables back to their start values by plain assignment and calls the modules
 * that keep state of their own, such as the lock problem noted by OrvaneMsgIO. It goes area by
 * area, from core through main window, composer, transfer, accessories and viewer to the platform
 * hooks and claims.
 */
#include "support/app/ProgramState.h"

#include "accessories/QuoteClient.h"
#include "accessories/frmUpdate.h"
#include "composer/ComposeRecovery.h"
#include "core/MailboxLock.h"
#include "core/OrvaneEncryption.h"
#include "core/OrvaneMsgIO.h"
#include "core/StoreLockWait.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/TextRoutines.h"
#include "core/Tray.h"
#include "filters/ApplyFilters.h"
#include "mainwindow/StandInCalls.h"
#include "mainwindow/frmMain.h"
#include "platform/files/Files.h"
#include "platform/instance/Instance.h"
#include "platform/plugins/Plugins.h"
#include "transfer/SendQueue.h"
#include "transfer/TransferEngine.h"
#include "viewer/frmSearch.h"

namespace orvane::test {

void ResetProgramState() {
  // core
  PerUserSettings = false;
  ProgramDataDir.clear();
  UserDataDir.clear();
  HelpFolder.clear();
  // The start value is not always empty or zero: it is CR LF here, 13 for TrayIconIndex and -1 for
  // SearchHitPart. A value added here needs its real initialiser.
  NewLine = "\r\n";
  MailboxPassword.clear();
  LastMailboxLockMatch = {};
  EncPassword.clear();
  EncAlgorithm.clear();
  EncMode.clear();
  EncRequested = false;
  EncOK = false;
  ShowDoneStatus = false;
  RemoveTrayIcon();
  // The tray object is used again after its removal, so its tip and picture have to be blanked
  // separately.
  TrayIconObject().ModifyTip("");
  TrayIconObject().ModifyIcon(QIcon());
  TrayIconData = {};
  TrayIconIndex = 13;

  // main window
  TickCounter = 0;
  StartupDone = false;
  FlashOnNewMail = 0;
  MainWindowActive = false;
  StartPluginClasses.clear();
  CheckPluginClasses.clear();
  filters::ForgetFilterFileCache();
  MainWindowInitialised = false;
  EndRequested = false;
  StandInCalls().clear();

  // composer
  StopKeepingTypedMail();

  // transfer
  ResetTransferState();
  AccountSoundFile.clear();
  OrvaneMsgIO::ForgetStoreState();
  OrvaneMsgIO::SetLockWait(std::chrono::milliseconds(0));
  OrvaneMsgIO::ForgetLockProblem();
  SendQueue.clear();
  SendResult = 0;

  // accessories
  QuoteText.clear();
  UpdateServerOverride.reset();

  // viewer
  SearchHitPending = false;
  SearchHitStart = 0;
  SearchHitLength = 0;
  SearchHitPart = -1;

  // what the platform keeps for the program
  platform::files::SetCommandLine(0, nullptr);
  // A hook left by an earlier test would otherwise run on later syncs, with whatever it captured.
  platform::files::SetSyncHook(nullptr);
  platform::instance::ReleaseAll();  // the folders a start claimed, with their sockets
  platform::plugins::UseDefaultPluginFolders();
}

}  // namespace orvane::test
