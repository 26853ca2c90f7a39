#pragma once
// Removing an account as one step. Its store files go aside and every later account's files move
// down by one, each rename noted beforehand in the settings; then every shifted setting is
// written, with the note of what is left to tidy, in one replacement of the settings file. A
// removal cut off by a kill or a crash is taken back (before that write) or finished (after it)
// at the next start, so the accounts' settings and mail files always belong together.
#include <string>
#include <unordered_map>

namespace AccountRemoval {

enum class Outcome {
  Removed,             // files and settings are the new ones
  FileNotMoved,        // a store file could not be renamed
  FolderNotSynced,     // the renames could not be made durable
  SettingsNotWritten,  // the settings file could not be written
};

struct Result {
  Outcome outcome = Outcome::Removed;
  std::string failedFile;  // FileNotMoved: the file's name
  bool putBack = true;     // not removed: every file is back under its old name
  // The Outbox copies waiting "Q" that were renumbered: new StoreId by old.
  std::unordered_map<std::string, std::string> newCopyIds;
};

// Removes account n of the accounts 0 to last, settings and store files (the mailbox lock, the
// user's consent and the stores in flight are settled by the caller). Unless the result is
// Removed, the settings are as they were and the files are back (see putBack).
Result Remove(long n, long last);

// At start, once the settings root is known and before the accounts are read: takes back or
// finishes a removal that was cut off.
void FinishInterrupted();

}  // namespace AccountRemoval
