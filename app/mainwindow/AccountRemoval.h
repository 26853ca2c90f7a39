#pragma once
// Removing an account as one step. Its store files go aside and every later account's files move
// down by one, each rename noted beforehand in the settings; the marks of filter copies move with
// the accounts' numbers; then every shifted setting is written, with the note of what is left to
// tidy and the filter file as the new numbers make it, in one replacement of the settings file;
// the filter file is replaced by that right after. A removal cut off by a kill or a crash is
// taken back (before that write) or finished (after it) at the next start, so the accounts'
// settings, mail files and filters always belong together.
//
// The note stays until every file is where the old accounts or the new ones put it and every
// queued Outbox copy names its account by its new number: a data folder that cannot be reached,
// a full disk or an Outbox whose password is not given leave it for the next start (or the next
// Remove), and the user is told.
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace AccountRemoval {

enum class Outcome {
  Removed,                   // files and settings are the new ones
  FileNotMoved,              // a store file could not be renamed, read or rewritten
  FolderNotSynced,           // the renames could not be made durable
  SettingsNotWritten,        // the settings file could not be written
  FilterFileNotRead,         // the filter file could not be read
  EarlierRemovalUnfinished,  // an earlier removal could not be finished or taken back first
};

// What a removal has not done yet; its note stays for it.
struct Unfinished {
  // Store files that are not where the accounts put them (the data folder cannot be reached).
  bool files = false;
  // Queued Outbox copies that still name their accounts by the old numbers; Send Queued holds
  // them back.
  int copies = 0;
  bool outboxLocked = false;  // the Outbox's password was not given
  std::string lockProblem;    // the Outbox could not be locked, in words
  // The filter file does not have the accounts' new numbers yet; no filter runs until it has.
  bool filters = false;
  bool Any() const { return files || copies > 0 || filters; }
};
// The sentences that tell the user what is left and that it is done later.
std::string UnfinishedText(const Unfinished& unfinished);

struct Result {
  Outcome outcome = Outcome::Removed;
  std::string failedFile;  // FileNotMoved: the file's name
  std::string lockProblem;  // FileNotMoved: its mailbox could not be locked, in words
  bool putBack = true;     // not removed: every file is back as it was (else the note stays)
  // The Outbox copies waiting "Q" that were renumbered: new StoreId by old.
  std::unordered_map<std::string, std::string> newCopyIds;
  // Removed: what is left for later. EarlierRemovalUnfinished: what the earlier one left.
  Unfinished unfinished;
  // The copies renumbered by an earlier removal that was finished first.
  std::unordered_map<std::string, std::string> earlierCopyIds;
  // The filters whose copy went to the removed account: that copy now does nothing, and the filter
  // keeps the messages it would have filed there (deleting none).
  std::vector<long> filtersLostTarget;
};

// The sentence that names the filters whose copy lost its mailbox.
std::string LostTargetText(const std::vector<long>& filters);
// The user has been told which filters lost their copy target (Result::filtersLostTarget): the
// note kept for a start after a kill before that goes.
void LostTargetsShown();

// Removes account n of the accounts 0 to last, settings and store files (the mailbox lock, the
// user's consent and the stores in flight are settled by the caller). Unless the result is
// Removed, the settings are as they were and the files are back (see putBack).
Result Remove(long n, long last);

// At start, once the settings root is known and before the accounts are read: takes back or
// finishes a removal that was cut off, and tells the user when it cannot yet.
void FinishInterrupted();

// True while a removal is cut off between moving its files and writing its settings: the marks
// of filter copies may then disagree with the accounts' numbers.
bool CopyMarksUnsettled();

// True while the accounts have their new numbers and the filter file not yet: its filters would
// act on the wrong accounts.
bool FiltersAwaitRenumbering();

// Whether a write of the filter file at `path` may go ahead: no renumbering waits for it, or the
// waiting one has just been applied (the user is told which filters lost a copy target). False,
// with the reason in `why`, while it still cannot be applied: a write then would leave filters
// naming the old accounts' numbers.
bool FilterFileWritable(const std::string& path, std::string* why = nullptr);
// While a renumbering waits for the filter file at `path`: the file as the renumbering makes it,
// to show. Nothing when none waits.
std::optional<std::string> FilterFileAsRenumbered(const std::string& path);

// The queued Outbox copies a removal has not yet given their accounts' new numbers.
struct HeldCopies {
  long removed = -1;
  std::unordered_set<std::string> storeIds;
  // True when the copy still names `account` by a number that the removal changes.
  bool Holds(const std::string& storeId, long account) const {
    return removed >= 0 && account >= removed && storeIds.count(storeId) > 0;
  }
};
HeldCopies CopiesAwaitingRenumbering();

}  // namespace AccountRemoval
