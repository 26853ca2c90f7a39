#include "accessories/frmPassChange.h"

#include <sys/stat.h>

#include <cerrno>
#include <optional>
#include <string>

#include "core/MailboxLock.h"
#include "core/OrvaneMsgIO.h"
#include "core/StoreLockWait.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "storelib/src/StoreLock.h"

namespace files = platform::files;
using platform::dialogs::MsgBox;
using platform::dialogs::vbOKOnly;

namespace {

// The mailbox selected in the main window; -1 when none.
long SelectedMailbox() {
  if (!platform::ui::IsSingleInstanceLoaded<frmMain>()) return -1;
  return platform::ui::SingleInstance<frmMain>().List1.ListIndex();
}

// The mailbox file whole: nullopt when it exists but cannot be read; "" when it is missing.
std::optional<std::string> ReadMailboxFile(const std::string& path) {
  // A missing file counts as an empty, unlocked mailbox.
  struct stat st;
  if (::stat(path.c_str(), &st) != 0 && errno == ENOENT) return std::string();
  return files::ReadWholeFile(path);
}

}  // namespace

frmPassChange::frmPassChange() {
  Name = "frmPassChange";
  SetCaption("Protect Mailbox");
  SetBorderStyle(platform::ui::vbFixedDialog);
  SetMaxButton(false);
  SetMinButton(false);
  Move(0, 0, 3960, 2100);
  lblOld.Name = "lblOld";
  lblOld.Move(120, 165, 1335, 255);
  lblNew.Name = "lblNew";
  lblNew.Move(120, 585, 1335, 255);
  lblConfirm.Name = "lblConfirm";
  lblConfirm.Move(120, 1005, 1335, 255);
  txtOld.Name = "txtOld";
  txtOld.Move(1560, 120, 2280, 315);
  txtNew.Name = "txtNew";
  txtNew.Move(1560, 540, 2280, 315);
  txtConfirm.Name = "txtConfirm";
  txtConfirm.Move(1560, 960, 2280, 315);
  for (auto* box : {&txtOld, &txtNew, &txtConfirm}) box->SetPasswordChar("*");
  cmdOK.Name = "cmdOK";
  cmdOK.Move(1320, 1500, 1215, 375);
  cmdCancel.Name = "cmdCancel";
  cmdCancel.Move(2625, 1500, 1215, 375);
  // Enter and Esc both leave without a change.
  cmdCancel.SetDefault(true);
  cmdCancel.SetCancel(true);
  cmdOK.Click = [this] { cmdOK_Click(); };
  cmdCancel.Click = [this] { cmdCancel_Click(); };
}

void frmPassChange::Form_Load() {
  if (platform::ui::IsSingleInstanceLoaded<frmMain>()) CenterOn(platform::ui::SingleInstance<frmMain>());
  long mailbox = SelectedMailbox();
  bool locked = false;
  if (mailbox >= 0) {
    auto bytes = ReadMailboxFile(MailboxFilePath(mailbox, 2));
    locked = bytes && ReadMailboxLock(*bytes).locked;
  }
  if (!locked) {
    txtOld.SetEnabled(false);
    txtOld.SetBackColor(0);
  }
}

void frmPassChange::cmdOK_Click() {
  long mailbox = SelectedMailbox();
  if (mailbox < 0) {
    platform::ui::Unload(*this);
    return;
  }
  std::string path = MailboxFilePath(mailbox, 2);
  // The rewrite moves every text: stores not yet forced to the disk are settled first, as what
  // notes them gives their places in the file.
  OrvaneMsgIO::ForgetLockProblem();
  if (!OrvaneMsgIO::FlushStoredMessages() || !OrvaneMsgIO::RecoverInterruptedStores(mailbox)) {
    const std::string why = OrvaneMsgIO::TakeLockProblem();
    MsgBox(why.empty() ? std::string("The mailbox file could not be written, so its password was not changed.")
                       : "The mailbox's password was not changed (" + why + ").",
           vbOKOnly);
    return;
  }
  // The lock is held from the read to the rename, as by every writer of the mailbox, so a
  // message another program stores meanwhile waits and is not lost with the old file; the
  // messages are shown once it is let go.
  const std::optional<std::string> refusal = [&]() -> std::optional<std::string> {
    OrvaneMsgIO::ForgetLockProblem();
    orvane::storelib::StoreLock storeLock(MailboxFilePath(mailbox, 1), OrvaneMsgIO::LockWait());
    if (!storeLock.Held()) {
      const bool busy = storeLock.Failure() == orvane::storelib::StoreLockFailure::Busy;
      return "The mailbox's password was not changed (" + OrvaneMsgIO::TakeLockProblem() + ")." +
             (busy ? " Try again in a moment." : "");
    }
    auto bytes = ReadMailboxFile(path);
    if (!bytes) {
      return "The mailbox file could not be read, so its password was not changed.";
    }
    MailboxLockInfo lock = ReadMailboxLock(*bytes);
    std::string content;
    if (lock.locked) {
      if (!MailboxLockMatches(lock, txtOld.Text())) {
        return "Password Incorrect";
      }
      if (txtNew.Text() != txtConfirm.Text()) {
        return "Passwords Mismatch";
      }
      std::string rest = bytes->substr(lock.bodyStart);
      if (txtNew.Text().empty()) {
        content = rest;
      } else {
        std::string head = MakeMailboxLock(txtNew.Text());
        if (head.empty()) {
          return "The password could not be set.";
        }
        content = head + rest;
      }
    } else {
      if (txtConfirm.Text() != txtNew.Text()) {
        return "Passwords don't match";
      }
      if (txtNew.Text().empty()) return std::string();
      std::string head = MakeMailboxLock(txtNew.Text());
      if (head.empty()) {
        return "The password could not be set.";
      }
      content = head + *bytes;
    }
    content += "\r\n";
    if (!files::ReplaceFileAtomically(path, content)) {
      return "The mailbox file could not be written, so its password was not changed.";
    }
    return std::nullopt;
  }();
  if (refusal && !refusal->empty()) {
    MsgBox(*refusal, vbOKOnly);
    return;
  }
  platform::ui::Unload(*this);
}

void frmPassChange::cmdCancel_Click() { platform::ui::Unload(*this); }
