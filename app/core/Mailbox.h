#pragma once
// A mailbox's two files as the store opens them, and the rules that keep them in step on the
// disk. Every operation of the store opens its mailbox through Mailbox first, so a run of
// stores that a crash, a power cut or a failed sync left behind is put right before anything
// reads or changes that mailbox.
//
// A mail check stores its messages without forcing each to the disk and forces them together
// before anything is deleted on the server. Before the first such store into a mailbox a note
// ("ovtocN.dat.pending": the index's record count and size and the mailbox file's size) is made
// beside its index and forced to the disk; a successful flush removes it. A note found when a
// mailbox is opened means the run may have been cut short: every record after the noted count
// is checked against the mailbox file, and a record whose text is not there whole is taken out
// of the index. A note is removed only after that check, once the files are on the disk.
//
// A flush whose sync fails poisons its run: a sync retried after a failure may report success
// although the data never reached the disk, so the run's own records are taken out of the index
// at once and never count as stored. The next check fetches those messages again. A record that
// another program added meanwhile is never taken out with them: a store that finds the files
// changed by someone else since the run's last store forces the run to the disk and begins a
// new one, and a recovery keeps every record of the run's range whose text is whole and that is
// not the run's own.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

namespace OrvaneMsgIO {

class Mailbox {
 public:
  // Opens mailbox `number`, recovering a run cut short first.
  explicit Mailbox(long number);
  long Number() const { return number_; }
  const std::string& IndexPath() const { return indexPath_; }
  const std::string& BoxPath() const { return boxPath_; }
  // False when a note was found that could not be dealt with (a file could not be read or
  // written): nothing may change the files, and no record may count as stored yet.
  bool Settled() const { return settled_; }

 private:
  long number_;
  std::string indexPath_, boxPath_;
  bool settled_ = true;
};

// ---- for the store itself (OrvaneMsgIO) ---------------------------------------------------

// Where a run of deferred stores began: the index's records, where they end, and the mailbox
// file's size (-1: there was none).
struct RunStart {
  std::uint32_t count = 0;
  std::uint64_t indexEnd = 0;
  std::int64_t mailboxSize = -1;
};
// Where each store id's first record begins in a mailbox file's bytes, as the library's search
// finds it (the views point into `box`).
std::unordered_map<std::string_view, std::size_t> TextPlaces(std::string_view box);
// The note of a run that begins at `start` in this index (its bytes as they are then).
std::string RunNote(std::string_view index, const RunStart& start);
// True when the index has a run of deferred stores not yet forced to the disk.
bool RunIsOpen(const std::string& indexPath);
// Writes the note of a run that begins now and forced it to the disk; false when it could not.
bool BeginRun(const std::string& indexPath, const std::string& boxPath, const RunStart& start);
// The run into this index stores the text of `storeId` (before its record is written).
void RunStoreBegins(const std::string& indexPath, const std::string& storeId);
// A store of the run into this index left it with `count` records.
void RunStoreEnded(const std::string& indexPath, std::uint32_t count);
// True when the files are as the last store of the run into this index left them (the index with
// `count` records), or there is no run: no other writer changed them since.
bool RunLeftAsItWas(const std::string& indexPath, std::uint32_t count);
// Forces the run into this index to the disk and removes its note, as FlushStoredMessages does
// for every run. True when there was none or it is on the disk now.
bool SettleRun(const std::string& indexPath);
// Forces a run into this index to the disk before the index is changed in another way (the
// library forces that change, and with it the run's records, to the disk). True when there was
// none or it is on the disk now.
bool SettleRunOf(const std::string& indexPath);
// True (once) when a flush since the last call found that the disk did not take a run, whose
// messages were then taken out of their mailboxes again.
bool TakeSyncFailure();
// The same without forgetting it: a check that meets it deletes nothing on the server.
bool SyncFailurePending();

// Defined by OrvaneMsgIO: forget what is known of an index file's records after it changed.
void ForgetKnownIds(const std::string& indexPath);
// Forgets the runs and the notes looked for (for a fresh start).
void ForgetRuns();

}  // namespace OrvaneMsgIO
