#include "mainwindow/AccountRemoval.h"

#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "core/Numbers.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "transfer/SendQueue.h"

namespace files = platform::files;
namespace reg = platform::registry;

namespace AccountRemoval {
namespace {

// The per-account values that move down with an account when one before it is removed.
const char* const kAccountValues[] = {"E", "A", "P", "I", "S", "U", "R", "T", "N", "DefSig"};

// The setting that notes a removal under way.
constexpr const char* kNoteName = "RemovingAccount";

// What a removal under way has done and has still to do.
struct Note {
  bool settingsWritten = false;  // false: files being moved, settings the old ones
  long removed = -1;
  std::string folder;  // the data folder, ending in "/"
  // File names in `folder`, (from, to) in the order the renames are made.
  std::vector<std::pair<std::string, std::string>> moves;
  std::vector<std::string> aside;  // the removed account's files, under their set-aside names
  // The Outbox copies waiting "Q", by their mailbox's new number: their StoreIds.
  std::vector<std::pair<long, std::string>> copies;
};

// The note as text: fields of the form "<length>:<bytes>", so names and folders can hold any
// character.
void Put(std::string& out, const std::string& field) { out += std::to_string(field.size()) + ":" + field; }
void Put(std::string& out, long number) { Put(out, std::to_string(number)); }

std::string Encode(const Note& note) {
  std::string out;
  Put(out, "1");
  Put(out, note.settingsWritten ? "tidy" : "move");
  Put(out, note.removed);
  Put(out, note.folder);
  Put(out, long(note.moves.size()));
  for (const auto& [from, to] : note.moves) {
    Put(out, from);
    Put(out, to);
  }
  Put(out, long(note.aside.size()));
  for (const std::string& name : note.aside) Put(out, name);
  Put(out, long(note.copies.size()));
  for (const auto& [box, id] : note.copies) {
    Put(out, box);
    Put(out, id);
  }
  return out;
}

class Fields {
 public:
  explicit Fields(std::string_view text) : text_(text) {}
  std::optional<std::string> Text() {
    std::size_t colon = text_.find(':');
    if (colon == std::string_view::npos || colon == 0 || colon > 9) return std::nullopt;
    auto length = WholeNumberInRange(std::string(text_.substr(0, colon)), 0, 999999999);
    if (!length || std::size_t(*length) > text_.size() - colon - 1) return std::nullopt;
    std::string field(text_.substr(colon + 1, std::size_t(*length)));
    text_.remove_prefix(colon + 1 + std::size_t(*length));
    return field;
  }
  std::optional<long> Number(long most) {
    auto text = Text();
    if (!text) return std::nullopt;
    auto n = WholeNumberInRange(*text, 0, most);
    return n ? std::optional<long>(long(*n)) : std::nullopt;
  }
  bool AtEnd() const { return text_.empty(); }

 private:
  std::string_view text_;
};

std::optional<Note> Decode(const std::string& text) {
  Fields f(text);
  Note note;
  auto version = f.Text();
  auto stage = f.Text();
  if (version != "1" || !stage || (*stage != "move" && *stage != "tidy")) return std::nullopt;
  note.settingsWritten = *stage == "tidy";
  auto removed = f.Number(2147483647);
  auto folder = f.Text();
  if (!removed || !folder) return std::nullopt;
  note.removed = *removed;
  note.folder = *folder;
  auto moves = f.Number(100000);
  if (!moves) return std::nullopt;
  for (long k = 0; k < *moves; ++k) {
    auto from = f.Text();
    auto to = f.Text();
    if (!from || !to) return std::nullopt;
    note.moves.emplace_back(*from, *to);
  }
  auto aside = f.Number(100000);
  if (!aside) return std::nullopt;
  for (long k = 0; k < *aside; ++k) {
    auto name = f.Text();
    if (!name) return std::nullopt;
    note.aside.push_back(*name);
  }
  auto copies = f.Number(100000000);
  if (!copies) return std::nullopt;
  for (long k = 0; k < *copies; ++k) {
    auto box = f.Number(2147483647);
    auto id = f.Text();
    if (!box || !id) return std::nullopt;
    note.copies.emplace_back(*box, *id);
  }
  if (!f.AtEnd()) return std::nullopt;
  return note;
}

RegistryRoot SettingsRoot() { return PerUserSettings ? HKEY_CURRENT_USER : HKEY_LOCAL_MACHINE; }

reg::Value TextValue(const std::string& text) { return reg::Value{reg::REG_SZ, text + '\0'}; }

bool WriteNote(const Note& note) {
  return reg::ChangeValues(SettingsRoot(), kSettingsKey, {{kNoteName, TextValue(Encode(note))}});
}

bool ClearNote() { return reg::ChangeValues(SettingsRoot(), kSettingsKey, {{kNoteName, std::nullopt}}); }

std::string Numbered(const char* name, long n) { return name + std::to_string(n); }

std::string FileName(const std::string& path) {
  std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A name next to `path` that nothing has yet.
std::string AsideName(const std::string& path) {
  std::string aside = path + ".removed";
  for (int k = 2; files::FileExists(aside) || files::FolderExists(aside); ++k) aside = path + ".removed" + std::to_string(k);
  return aside;
}

// Every setting that changes when account n of 0 to last goes: the later accounts' values one
// number down (a value a later account lacks is removed, not filled from another), the last
// number's values gone, and the default account kept on the same account.
std::vector<reg::ValueChange> ShiftedSettings(long n, long last) {
  std::vector<reg::ValueChange> changes;
  for (long i = n; i < last; ++i) {
    for (const char* v : kAccountValues) {
      bool found = false;
      std::string value = GetRegSetting(Numbered(v, i + 1), &found);
      changes.push_back({Numbered(v, i), found ? std::optional<reg::Value>(TextValue(value)) : std::nullopt});
    }
  }
  for (const char* v : kAccountValues) changes.push_back({Numbered(v, last), std::nullopt});
  bool found = false;
  std::string def = GetRegSetting("Def", &found);
  auto d = found ? WholeNumberInRange(def, 0, 2147483647) : std::nullopt;
  if (d && *d > n)
    changes.push_back({"Def", TextValue(std::to_string(*d - 1))});
  else if (d && *d == n)
    changes.push_back({"Def", std::nullopt});
  return changes;
}

// The mailboxes named " Outbox" once account n of 0 to last is gone, by their new numbers.
std::vector<long> OutboxesAfter(long n, long last) {
  std::vector<long> boxes;
  const std::string outbox = LoadInterfaceText(20);
  for (long j = 0; j < last; ++j)
    if (" " + GetRegSetting(Numbered("E", j < n ? j : j + 1)) == outbox) boxes.push_back(j);
  return boxes;
}

// Takes the renames back, the last first; a rename not made (its file still under the old name)
// is passed over, so this also serves for a removal cut off at any rename. False when a file
// could not be given its old name back.
bool PutBack(const Note& note) {
  bool ok = true;
  for (auto it = note.moves.rbegin(); it != note.moves.rend(); ++it) {
    const std::string from = note.folder + it->first, to = note.folder + it->second;
    if (files::FileExists(to) && !files::FileExists(from)) ok = files::RenameNoReplace(to, from) && ok;
  }
  files::SyncFolder(note.folder);
  return ok;
}

// With the new settings written: the set-aside files go and the Outbox copies follow their
// accounts. Each step may run again after a kill; the note goes last.
std::unordered_map<std::string, std::string> Tidy(const Note& note) {
  for (const std::string& name : note.aside) files::DeleteFile(note.folder + name);
  auto newIds = RenumberOutboxCopies(note.removed, note.copies);
  ClearNote();
  return newIds;
}

}  // namespace

Result Remove(long n, long last) {
  Result result;
  Note note;
  note.removed = n;
  note.folder = UserDataDir;
  // The removed account's files aside first, then each later account's down by one. Nothing is
  // replaced, so every rename can be taken back.
  for (int kind : {2, 1}) {
    const std::string path = MailboxFilePath(n, kind);
    if (!files::FileExists(path)) continue;
    const std::string aside = FileName(AsideName(path));
    note.moves.emplace_back(FileName(path), aside);
    note.aside.push_back(aside);
  }
  for (long i = n; i < last; ++i)
    for (int kind : {2, 1}) {
      const std::string from = MailboxFilePath(i + 1, kind);
      if (files::FileExists(from)) note.moves.emplace_back(FileName(from), FileName(MailboxFilePath(i, kind)));
    }
  std::vector<reg::ValueChange> settings = ShiftedSettings(n, last);

  // Noted before the first rename: a start after a kill knows what to take back.
  if (!WriteNote(note)) {
    result.outcome = Outcome::SettingsNotWritten;
    return result;
  }
  for (const auto& [from, to] : note.moves) {
    if (!files::RenameNoReplace(note.folder + from, note.folder + to)) {
      result.outcome = Outcome::FileNotMoved;
      result.failedFile = from;
      break;
    }
  }
  // The new names reach the disk before the settings that go with them.
  if (result.outcome == Outcome::Removed && !files::SyncFolder(note.folder)) result.outcome = Outcome::FolderNotSynced;
  if (result.outcome == Outcome::Removed) {
    note.settingsWritten = true;
    note.copies = QueuedOutboxCopies(OutboxesAfter(n, last));
    settings.push_back({kNoteName, TextValue(Encode(note))});
    if (!reg::ChangeValues(SettingsRoot(), kSettingsKey, settings)) result.outcome = Outcome::SettingsNotWritten;
  }
  if (result.outcome != Outcome::Removed) {
    result.putBack = PutBack(note);
    // A file that could not go back keeps the note: the next start tries again.
    if (result.putBack) ClearNote();
    return result;
  }
  result.newCopyIds = Tidy(note);
  return result;
}

void FinishInterrupted() {
  bool found = false;
  const std::string text = GetRegSetting(kNoteName, &found);
  if (!found) return;
  std::optional<Note> note = Decode(text);
  if (!note) {
    ClearNote();
    return;
  }
  if (!note->settingsWritten) {
    if (PutBack(*note)) ClearNote();
    return;
  }
  // The data folder is settled later in the start; the store names the files by it.
  const std::string dataFolder = UserDataDir;
  UserDataDir = note->folder;
  Tidy(*note);
  UserDataDir = dataFolder;
}

}  // namespace AccountRemoval
