// The main window's timer, the tray icon's callback, the command-line mailto: URLs and Quit.
#include <cstdio>

#include <QCoreApplication>
#include <QMainWindow>

#include "accessories/QuoteClient.h"
#include "composer/ComposeRecovery.h"
#include "composer/frmSend.h"
#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "core/TextRoutines.h"
#include "core/Tray.h"
#include "mainwindow/frmMain.h"
#include "platform/clock/Clock.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "platform/tray/FlashWindow.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Screen.h"
#include "platform/ui/Units.h"
#include "transfer/SendQueue.h"
#include "viewer/PartFiles.h"

namespace ui = platform::ui;

bool EndRequested = false;

namespace {

// Longer lines of a mail link's body reach the compose box wrapped; shorter ones as written.
constexpr std::size_t kLongestLinkLine = 1000;

ProgramEnder& Ender() {
  static ProgramEnder ender;
  return ender;
}

void EndProgram() {
  EndRequested = true;
  if (Ender()) {
    Ender()();
    return;
  }
  QCoreApplication::exit(0);
}

bool ShiftDown() {
  return ui::GetKeyState(ui::VK_RSHIFT) < 0 || ui::GetKeyState(ui::VK_LSHIFT) < 0;
}

// Position of the first "," that starts a further mailto: URL (blanks after it allowed), or
// npos. A comma inside an address or a subject does not split the line.
std::size_t NextUrlSeparator(const std::string& text) {
  for (std::size_t p = text.find(','); p != std::string::npos; p = text.find(',', p + 1)) {
    std::string rest = TrimBlanks(std::string_view(text).substr(p + 1));
    if (LowerCase(rest.substr(0, 7)) == "mailto:") return p;
  }
  return std::string::npos;
}

}  // namespace

ProgramEnder SetProgramEnder(ProgramEnder ender) {
  ProgramEnder old = std::move(Ender());
  Ender() = std::move(ender);
  return old;
}

bool ProgramEndRequested() { return EndRequested; }

void frmMain::Timer1_Timer() {
  try {
    // 1. A close request waits for the tick.
    if (QuitRequested) {
      mnuQuit_Click();
      return;
    }
    // 2. Blink the tray icon while unread or new mail waits; flash the window with it.
    if (TrayIconIndex == 12 || TrayIconIndex == 9) {
      SetTrayIcon(TrayIconIndex == 12 ? 9 : 12);
      if (FlashOnNewMail != 0) platform::tray::FlashWindow(Window(), true);
    } else if (FlashOnNewMail != 0) {
      platform::tray::FlashWindow(Window(), false);
    }
    // 3. Count.
    ++TickCounter;
    // 4. The one-time start-up tasks.
    if (TickCounter == 2 && !StartupDone) {
      Timer1.SetInterval(1000);
      StartupDone = true;
      if (mnuGetQuoteStart.Checked()) GetQuoteOnStartup(*this);
      std::string line = TrimBlanks(platform::files::CommandLine());
      if (LowerCase(line.substr(0, 7)) == "mailto:") OpenMailtoUrls(line);
      // Mail typed when the program last ended without asking comes back, never sent by itself.
      ReopenKeptComposeWindows();
    }
    // 5. A counted minute, and the automatic check.
    if (TickCounter == 60) {
      TickCounter = 1;
      // The count stops at its top instead of wrapping: a wrapped count would put the due check
      // off again.
      if (IdleMinutes < 255) ++IdleMinutes;
      // Reached or passed: a minute that came while a check ran or the Outbox was selected, or
      // an interval lowered below the count, still leads to a check at the next minute.
      int interval = HScroll1.Value();
      if (interval != 0 && IdleMinutes >= interval) {
        bool running = Transfer.ExchangeRunning();
        bool outbox = List1.ListIndex() >= 0 && List1.List(List1.ListIndex()) == LoadInterfaceText(20);
        if (!running && !outbox) {
          cmdCheckMail_Click();
          IdleMinutes = 0;
        }
      }
    }
  } catch (...) {
    // The tick ends; the next one starts over.
  }
}

void frmMain::OpenMailtoUrls(const std::string& commandLine) {
  std::string t = TrimBlanks(commandLine);
  int k = 0;
  while (!t.empty()) {
    std::size_t p = NextUrlSeparator(t);
    std::string url = p == std::string::npos ? t : t.substr(0, p);
    t = p == std::string::npos ? std::string() : TrimBlanks(std::string_view(t).substr(p + 1));
    if (k > 0) {
      for (const char* name : {"SPosL", "SPosT"}) {
        std::string v = GetRegSetting(name);
        if (auto n = WholeNumberInRange(v, -100000000, 100000000)) SaveRegSetting(name, std::to_string(*n + 320));
      }
    }
    std::string u = url.size() > 7 ? url.substr(7) : std::string();
    // A long line is wrapped as sending would wrap it: one unbroken line would hold the box's
    // layout for minutes. Done before the window exists, as wrapping lets events run.
    const std::string body = WrapLongLines(GetMailtoField(u, "body"), kLongestLinkLine);
    auto& compose = ui::NewForm<frmSend>();
    compose.txtRecv.SetText("");
    compose.txtSubject.SetText("");
    compose.txtSubject.SetText(OneLineLinkField(GetMailtoField(u, "subject")));
    compose.txtTo.SetText(OneLineLinkField(GetMailtoField(u, "")));
    // The link's copy recipients. A "bcc" has no box in the window to go to: it is left out
    // rather than shown to every recipient in To or Cc.
    compose.txtCC.SetText(OneLineLinkField(GetMailtoField(u, "cc")));
    compose.txtRecv.SetText(body);
    compose.Show(ui::vbModeless);
    compose.SetFocus();
    int account = List1.ListIndex();
    compose.Tag = std::to_string(account);
    if (compose.Toolbar1.Buttons().Count() >= 2) compose.Toolbar1.Buttons()(2).SetToolTipText("&Send");
    SendAccount = std::int16_t(account);
    ++k;
  }
}

void frmMain::tr_MouseMove(int button, int shift, float x, float y) {
  int message = int(x) / ui::TwipsPerPixelX();
  std::uint32_t now = platform::clock::TickCount();
  auto since = [now](std::uint32_t then) { return platform::clock::TicksBetween(then, now); };
  if (message == 0x0205) {
    if (ShiftDown() && since(LastTrayAction) > 1000) {
      LastTrayAction = now;
      cmdSend_Click();
    } else if (since(LastTrayAction) <= 1000) {
      // Too soon after a Shift action.
    } else {
      int px = (ui::Screen.Width() - 1300) / ui::Screen.TwipsPerPixelX();
      int py = (ui::Screen.Height() - 1200) / ui::Screen.TwipsPerPixelY();
      mnuAct.PopupAtScreenPixels(px, py);
    }
  } else if (message == 0x0202) {
    if (ShiftDown() && since(LastTrayAction) > 1000) {
      LastTrayAction = now;
      cmdCheckMail_Click();
      return;
    }
    if (since(TrayClickTimes[2]) < 1000) {
      TrayClickTimes[1] = TrayClickTimes[2] = TrayClickTimes[3] = 0;
      mnuCheckAll_Click();
      return;
    } else if (since(TrayClickTimes[1]) < 1000) {
      TrayClickTimes[2] = now;
    } else {
      TrayClickTimes[1] = now;
    }
    mnuHide.SetCaption("&Hide");
    RestoreMainWindow();
  }
}

void frmMain::cmdSend_Click() {
  auto& compose = ui::NewForm<frmSend>();
  compose.txtRecv.SetText("");
  compose.txtTo.SetText("");
  compose.txtSubject.SetText("");
  compose.Show(ui::vbModeless);
  compose.SetFocus();
  compose.Tag = std::to_string(List1.ListIndex());
}

namespace {

int UnsentComposeWindows() {
  int unsent = 0;
  for (ui::Form* form : ui::Form::LoadedForms())
    if (auto* compose = dynamic_cast<frmSend*>(form); compose && compose->HoldsUnsentText()) ++unsent;
  return unsent;
}

}  // namespace

bool frmMain::ConfirmQuit() {
  const int unsent = UnsentComposeWindows();
  // Quitting loses the windows: their typed mail leaves the recovery file too.
  if (unsent == 0) {
    DropTypedComposeWindows();
    return true;
  }
  const std::string question =
      unsent == 1 ? std::string("You haven't saved or sent the email in 1 compose window. Quit Orvane Mail and lose it?")
                  : "You haven't saved or sent the emails in " + std::to_string(unsent) +
                        " compose windows. Quit Orvane Mail and lose them?";
  namespace dlg = platform::dialogs;
  const int answer = dlg::MsgBox(question, dlg::vbYesNo | dlg::vbExclamation | dlg::vbDefaultButton2);
  // The session may have ended the program while the question was open.
  if (ProgramEndRequested()) return false;
  if (answer != dlg::vbYes) return false;
  DropTypedComposeWindows();
  return true;
}

void frmMain::SessionEnding(platform::session::EndRequest& request) {
  if (quitting_ || ProgramEndRequested()) return;
  // Nothing to ask about: the session manager is not asked to let the program ask.
  if (UnsentComposeWindows() == 0) {
    mnuQuit_Click();
    return;
  }
  if (request.MayAsk()) {
    if (!ConfirmQuit()) {
      // A terminate signal during the question has ended the program already.
      if (!ProgramEndRequested()) request.Cancel();
      return;
    }
  } else {
    // Written before anything else of Quit: the program may be killed soon after.
    if (!KeepTypedComposeWindows())
      std::fprintf(stderr, "orvane: the typed mail of the open compose windows could not be written to %s\n",
                   ComposeRecoveryPath().c_str());
  }
  mnuQuit_Click();
}

void frmMain::mnuQuit_Click() {
  if (quitting_) return;
  quitting_ = true;
  // Unsent mail goes to the Outbox as "Q": the send queue lives in memory only.
  KeepUnsentMessages();
  // The normal bounds stand for the window while it is minimised or maximised: a minimised
  // window has no useful position or size of its own.
  int state = WindowState();
  bool normal = state == ui::vbNormal;
  // Minimised only because Hide had no tray to go to: the next start opens as the window was.
  const int kept = MinimisedForHide() && state == ui::vbMinimized ? stateBeforeHide_ : state;
  SaveRegSetting("PosL", std::to_string(normal ? Left() : NormalLeft()));
  SaveRegSetting("PosT", std::to_string(normal ? Top() : NormalTop()));
  if (kept != ui::vbMaximized) {
    SaveRegSetting("PosW", std::to_string(normal ? Width() : NormalWidth()));
    SaveRegSetting("PosH", std::to_string(normal ? Height() : NormalHeight()));
  }
  SaveRegSetting("Ex", std::to_string(state == ui::vbMinimized ? NormalWidth() : Width()));
  SaveRegSetting("Bar", std::to_string(Bar.Width()));
  SaveRegSetting("WND", std::to_string(kept));
  SaveRegSetting("LVSO", std::to_string(lstEmails.SortOrder()));
  SaveRegSetting("LVSK", std::to_string(lstEmails.SortKey()));
  SaveRegSetting("LVS", lstEmails.Sorted() ? "True" : "False");
  RemoveTrayIcon();
  RemoveAllPartFolders();
  EndProgram();
}
