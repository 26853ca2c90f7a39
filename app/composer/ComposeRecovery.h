#pragma once
// Typed mail across an end of the program that could not ask the user (the desktop session
// ended without letting the program ask, a terminate signal): every compose window that holds
// mail neither sent nor stored is written to the recovery file in UserDataDir before the program
// ends, and the next start opens those windows again. Nothing in the file is ever sent or queued
// by itself, and it holds no password (the encryption password is asked only when sending).
//
// While the program runs the file follows the typed windows (StartKeepingTypedMail): it is
// rewritten within a few seconds of a change, so a kill, a crash or a lost display loses at most
// the last seconds of typing. It is the user's alone (mode 0600, its name replaced, never a
// link's target).
//
// The file, "ovrecover.dat", is text with a first line "Orvane compose windows 1" and then one
// record per window: a line "window", fields, a line "end". A field is its name, a blank, the
// length of its value in bytes, ":", the value as it stands, and a line end, so any text (line
// breaks, rich text) is kept byte for byte. Unknown fields are passed over; a field may repeat
// ("attachment").
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class frmSend;

// The Tag of a reopened window whose account is no longer there (removed or renamed since):
// the window keeps its text but, like a window of a removed account, sends through no other.
inline constexpr const char* kNoAccountTag = "-";

struct KeptComposeWindow {
  long Account = -1;          // the sending account's number when it was kept
  std::string AccountName;    // its entry in the main window's account list then
  std::string To, Cc, Subject;
  std::string Text;           // the message box's contents as rich text (plain text when the
                              // window is not in rich-text mode)
  bool RichText = false;      // the window was in rich-text mode
  bool Signature = false;     // the signature was switched on
  int SignatureIndex = -1;    // the chosen signature
  bool Encrypt = false;       // "Encrypt Message" was ticked (the password is asked at Send)
  std::vector<std::string> AttachmentPaths;  // in the order attached
  std::string Id;             // the window's mark; its Outbox copies carry it (TypedMailUidl)
  bool operator==(const KeptComposeWindow&) const = default;
};

struct KeptComposeFile {
  std::vector<KeptComposeWindow> Windows;  // every window that could be read
  bool Damaged = false;                    // some of the file could not be read
};

// UserDataDir + "ovrecover.dat"; "" while UserDataDir is not known.
std::string ComposeRecoveryPath();

std::string FormatKeptComposeWindows(const std::vector<KeptComposeWindow>& windows);
// Never fails: a damaged file gives what can be read of it, and says so.
KeptComposeFile ParseKeptComposeWindows(std::string_view bytes);

// The fields of one compose window, and a new window filled with them (shown, not sent).
KeptComposeWindow KeepComposeWindow(const frmSend& window);
// Fills a window not yet shown. Attachments whose files can no longer be read are left out;
// their paths are added to `missing`.
void FillComposeWindow(frmSend& window, const KeptComposeWindow& kept, std::vector<std::string>& missing);

// Writes every open compose window that holds typed mail to the recovery file, after what a
// recovery file not yet taken back holds, in one synced replacement. The number of windows
// written; nullopt when the file could not be written.
std::optional<int> KeepTypedComposeWindows();

// Keeps the recovery file following the typed windows from now on: a poll each second copies the
// windows that changed (on this thread; a large text less often) and a worker thread writes the
// file. A window sent, queued or closed leaves the file; with no typed window left (and none of
// an earlier run waiting) the file goes.
void StartKeepingTypedMail();
// Quit that loses the typed windows: they leave the file (windows of an earlier run not yet taken
// back stay in it). Waits for a write under way.
void DropTypedComposeWindows();
// A window that ends (sent, queued, discarded, closed) leaves the file before this returns, so a
// kill from then on never offers it again.
void LeaveTypedMail(const frmSend& ending);
// The Uidl that marks the Outbox copies of a window's message, "" when the file never held the
// window. A kept window whose mark is found in an Outbox was sent or queued: it is not offered
// again, even when the program was killed before the file was written without it.
std::string TypedMailUidl(const frmSend& window);
// True when the last keep at the end (KeepTypedComposeWindows) could not write the file: the
// program then ends with a status that says so.
bool TypedMailKeepFailed();
// The main window's status line while writes of the file fail.
inline constexpr const char* kTypedMailNotKeptText =
    "Newer typing in the compose windows cannot be kept on disk (is the disk full?): send, queue or save it to keep it.";
inline constexpr const char* kTypedMailKeptAgainText = "The typed mail is kept on disk again.";
// Tests: waits until the file holds what the windows hold, at most `ms`; false on time-out (also
// while writes fail).
bool WaitUntilTypedMailKept(int ms);
// Tests and a new start: stops keeping (after a write under way) and forgets what was read.
void StopKeepingTypedMail();

// Opens one compose window for every window kept in the recovery file (a damaged file is set
// aside under another name, so nothing of it is lost, and what can be read opens). Returns
// the number of windows opened. A leftover temporary file of a write that was killed before its
// rename is taken as the newer file first. The file itself stays until the windows' own state
// replaces it (StartKeepingTypedMail), so a kill right after the start loses nothing.
int ReopenKeptComposeWindows();
