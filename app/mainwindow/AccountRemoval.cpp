#include "mainwindow/AccountRemoval.h"

#include <optional>
#include <set>
#include <string_view>
#include <utility>
#include <vector>

#include <openssl/evp.h>

#include "core/Numbers.h"
#include "core/OrvaneMsgIO.h"
#include "core/StoreLockWait.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "filters/CopyMark.h"
#include "filters/FilterFile.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "platform/profile/Profile.h"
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
// The filter file as it was and as the accounts' new numbers make it, written with those numbers
// and gone once the file has them.
constexpr const char* kFiltersName = "RemovingAccountFilters";
constexpr const char* kFilterFileName = "ovfilt.ini";
// The filters that lost a copy target in a removal, until the user has been told: a kill before
// the notice leaves it for the next start.
constexpr const char* kLostTargetsName = "RemovingAccountLostTargets";
// The key of section "main" that marks the filter file as renumbered for one removal, written in
// the same replacement as the new numbers: a start after a kill tells the renumbered file from
// one still waiting by it, whatever was changed in the file since.
constexpr const char* kRenumberedKey = "renumbered";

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
  // The filter copies whose marks follow the accounts' numbers, by their mailbox's new number.
  // They are changed once every file has its new name, before the settings are written, and
  // changed back before any file gets its old name again.
  struct Mark {
    long box = 0;
    std::string storeId, before, after;
  };
  std::vector<Mark> marks;
};

// The note as text: fields of the form "<length>:<bytes>", so names and folders can hold any
// character.
void Put(std::string& out, const std::string& field) { out += std::to_string(field.size()) + ":" + field; }
void Put(std::string& out, long number) { Put(out, std::to_string(number)); }

std::string Encode(const Note& note) {
  std::string out;
  Put(out, "2");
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
  Put(out, long(note.marks.size()));
  for (const Note::Mark& m : note.marks) {
    Put(out, m.box);
    Put(out, m.storeId);
    Put(out, m.before);
    Put(out, m.after);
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
  // Version 1, written before the marks were renumbered, has no marks.
  if ((version != "1" && version != "2") || !stage || (*stage != "move" && *stage != "tidy")) return std::nullopt;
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
  if (version == "2") {
    auto marks = f.Number(100000000);
    if (!marks) return std::nullopt;
    for (long k = 0; k < *marks; ++k) {
      auto box = f.Number(2147483647);
      auto id = f.Text(), before = f.Text(), after = f.Text();
      if (!box || !id || !before || !after) return std::nullopt;
      note.marks.push_back({*box, *id, *before, *after});
    }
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

// The note of a removal under way; `found` tells whether there is one at all (one that does not
// read is of no use to anyone).
std::optional<Note> ReadNote(bool& found) {
  found = false;
  const std::string text = GetRegSetting(kNoteName, &found);
  return found ? Decode(text) : std::nullopt;
}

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

// The store library names the files by UserDataDir: the note's folder while a note is worked on.
class InDataFolder {
 public:
  explicit InDataFolder(const std::string& folder) : saved_(UserDataDir) { UserDataDir = folder; }
  ~InDataFolder() { UserDataDir = saved_; }
  InDataFolder(const InDataFolder&) = delete;
  InDataFolder& operator=(const InDataFolder&) = delete;

 private:
  std::string saved_;
};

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

// The filter copies, in every mailbox but the removed one's, whose marks change when account n
// of 0 to last goes. False (with the index's name) when an index cannot be read.
bool MarksToChange(long n, long last, std::vector<Note::Mark>& marks, std::string& unreadable) {
  for (long j = 0; j <= last; ++j) {
    if (j == n) continue;
    const OrvaneMsgIO::MailboxIndex index = OrvaneMsgIO::ReadAllEmailInfo(j);
    if (!index.Opened) {
      if (!files::FileExists(MailboxFilePath(j, 1))) continue;
      unreadable = FileName(MailboxFilePath(j, 1));
      return false;
    }
    for (const OrvaneMsgIO::IndexRecord& r : index.Records) {
      if (!r.Readable) continue;
      if (auto after = filters::UidlAfterRemoval(r.Uidl, n)) marks.push_back({j < n ? j : j - 1, r.StoreId, r.Uidl, *after});
    }
  }
  return true;
}

// Gives the marks their new ids (or their old ones back), one index at a time; each change can
// be made again. False (with the index's name) when an index could not be rewritten.
bool SetMarks(const Note& note, bool toNew, std::string* failed = nullptr) {
  std::vector<long> boxes;
  std::unordered_map<long, std::vector<OrvaneMsgIO::UidlChange>> byBox;
  for (const Note::Mark& m : note.marks) {
    auto [it, fresh] = byBox.try_emplace(m.box);
    if (fresh) boxes.push_back(m.box);
    it->second.push_back(toNew ? OrvaneMsgIO::UidlChange{m.storeId, m.before, m.after}
                               : OrvaneMsgIO::UidlChange{m.storeId, m.after, m.before});
  }
  for (long box : boxes) {
    if (!OrvaneMsgIO::ChangeMessageUidls(box, byBox[box])) {
      if (failed) *failed = FileName(MailboxFilePath(box, 1));
      return false;
    }
  }
  return true;
}

// A rewrite of an index killed before its rename leaves its temporary file; one that another
// program is still writing is locked and stays.
void RemoveLeftoverTemporaryFiles(const Note& note) {
  std::set<long> boxes;
  for (const Note::Mark& m : note.marks) boxes.insert(m.box);
  for (long box : boxes) files::RemoveLeftoverTemporaries(note.folder + FileName(MailboxFilePath(box, 1)));
  // The Outbox copies' renumbering rewrites both files of their mailboxes.
  std::set<long> outboxes;
  for (const auto& copy : note.copies) outboxes.insert(copy.first);
  for (long box : outboxes)
    for (int kind : {1, 2}) files::RemoveLeftoverTemporaries(note.folder + FileName(MailboxFilePath(box, kind)));
}

std::set<std::string> Sources(const Note& note) {
  std::set<std::string> names;
  for (const auto& move : note.moves) names.insert(move.first);
  return names;
}
std::set<std::string> Targets(const Note& note) {
  std::set<std::string> names;
  for (const auto& move : note.moves) names.insert(move.second);
  return names;
}

// Every file under the name the old accounts give it, and no set-aside file.
bool InOldState(const Note& note) {
  const std::set<std::string> sources = Sources(note);
  for (const auto& [from, to] : note.moves) {
    if (!files::FileExists(note.folder + from)) return false;
    if (!sources.count(to) && files::FileExists(note.folder + to)) return false;
  }
  return true;
}

// Every rename made: each file under its new name, and nothing left under a name that only the
// old accounts had.
bool AllMoved(const Note& note) {
  const std::set<std::string> targets = Targets(note);
  for (const auto& [from, to] : note.moves) {
    if (!files::FileExists(note.folder + to)) return false;
    if (!targets.count(from) && files::FileExists(note.folder + from)) return false;
  }
  return true;
}

// Takes the removal back: the marks first (they were changed only once every rename was made),
// then the renames, the last first; a rename not made (its file still under the old name) is
// passed over, so this also serves for a removal cut off at any point. True once every file is
// as it was before the removal; a file at neither of its names (a data folder that cannot be
// reached) is not.
bool PutBack(const Note& note) {
  bool ok = true;
  if (!note.marks.empty() && AllMoved(note)) ok = SetMarks(note, false);
  if (ok) {
    for (auto it = note.moves.rbegin(); it != note.moves.rend(); ++it) {
      const std::string from = note.folder + it->first, to = note.folder + it->second;
      if (files::FileExists(to) && !files::FileExists(from)) ok = files::RenameNoReplace(to, from) && ok;
    }
  }
  files::SyncFolder(note.folder);
  RemoveLeftoverTemporaryFiles(note);
  return ok && InOldState(note);
}

// --- the filter file

std::string Hex(std::string_view bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::optional<std::string> Unhex(std::string_view text) {
  if (text.size() % 2) return std::nullopt;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
  };
  std::string out;
  out.reserve(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = digit(text[i]), low = digit(text[i + 1]);
    if (high < 0 || low < 0) return std::nullopt;
    out += char(high * 16 + low);
  }
  return out;
}

struct PendingFilters {
  std::string folder;  // the data folder, ending in "/"
  std::string before, after;
  std::vector<long> lost;
  long removed = -1;  // the account removed; -1 when an old setting does not tell
  std::string mark;   // the value of the renumbered file's mark; "" when an old setting has none
};

std::string EncodeFilters(const PendingFilters& p) {
  std::string out;
  Put(out, "3");
  Put(out, p.folder);
  Put(out, Hex(p.before));
  Put(out, Hex(p.after));
  Put(out, long(p.lost.size()));
  for (long k : p.lost) Put(out, k);
  Put(out, p.removed);
  Put(out, p.mark);
  return out;
}

// The mark of the renumbering of `before` for the removal of account n: one of this removal
// alone, since the file an earlier removal marked holds that mark already. "" when it cannot be
// made.
std::string RenumberedMark(const std::string& before, long n) {
  const std::string what = "removal of account " + std::to_string(n) + '\0' + before;
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int size = 0;
  if (EVP_Digest(what.data(), what.size(), digest, &size, EVP_sha256(), nullptr) != 1 || size < 16) return {};
  return Hex(std::string_view(reinterpret_cast<const char*>(digest), 16));
}

// The filter file's text with the mark of the renumbering `mark`.
std::string WithRenumberedMark(const std::string& contents, const std::string& mark) {
  return platform::profile::UpdateProfileText(contents, "main", kRenumberedKey, mark).value_or(contents);
}

bool HasRenumberedMark(const std::string& contents, const std::string& mark) {
  return !mark.empty() && platform::profile::LookupProfileValue(contents, "main", kRenumberedKey) == mark;
}

std::optional<PendingFilters> DecodeFilters(const std::string& text) {
  Fields f(text);
  PendingFilters p;
  auto version = f.Text();
  auto folder = f.Text();
  auto before = f.Text(), after = f.Text();
  if ((version != "1" && version != "2" && version != "3") || !folder || !before || !after) return std::nullopt;
  p.folder = std::move(*folder);
  auto b = Unhex(*before), a = Unhex(*after);
  auto count = f.Number(100000);
  if (!b || !a || !count) return std::nullopt;
  p.before = std::move(*b);
  p.after = std::move(*a);
  for (long k = 0; k < *count; ++k) {
    auto n = f.Number(filters::kMaxFilterNumber);
    if (!n) return std::nullopt;
    p.lost.push_back(*n);
  }
  if (version != "1") {
    auto removed = f.Number(2147483647);
    if (!removed) return std::nullopt;
    p.removed = *removed;
    if (version == "3") {
      auto mark = f.Text();
      if (!mark) return std::nullopt;
      p.mark = std::move(*mark);
    }
  } else {
    // Written before the setting named the account: the one whose removal gives the file it holds.
    for (long n = 0; n <= 1000 && p.removed < 0; ++n)
      if (filters::FiltersAfterRemoval(p.before, n).Contents == p.after) p.removed = n;
  }
  if (!f.AtEnd()) return std::nullopt;
  return p;
}

// The filter file holding `now` with the accounts' new numbers: the renumbering made at the removal
// when the file is as it was then, else the file as it is now renumbered (a change made meanwhile
// still names the old accounts' numbers). Nothing when the file has the new numbers already, or
// when an old setting does not tell which account went.
std::optional<filters::RenumberedFilters> Renumbered(const PendingFilters& p, const std::string& now) {
  if (now == p.before) return filters::RenumberedFilters{p.after, p.lost};
  if (now == p.after || HasRenumberedMark(now, p.mark) || p.removed < 0) return std::nullopt;
  filters::RenumberedFilters renumbered = filters::FiltersAfterRemoval(now, p.removed);
  if (!p.mark.empty()) renumbered.Contents = WithRenumberedMark(renumbered.Contents, p.mark);
  return renumbered;
}

std::optional<PendingFilters> WaitingFilters() {
  bool found = false;
  const std::string text = GetRegSetting(kFiltersName, &found);
  return found ? DecodeFilters(text) : std::nullopt;
}

// What the filter file becomes once account n is gone, as the setting written with the new
// numbers (nothing to write when the file changes not). False when the file cannot be read.
bool FiltersToRenumber(const std::string& folder, long n, std::optional<reg::ValueChange>& change) {
  change.reset();
  const std::string path = folder + kFilterFileName;
  if (!files::FileExists(path)) return true;
  auto contents = files::ReadWholeFile(path);
  if (!contents) return false;
  filters::RenumberedFilters renumbered = filters::FiltersAfterRemoval(*contents, n);
  if (renumbered.Contents == *contents) return true;
  const std::string mark = RenumberedMark(*contents, n);
  if (mark.empty()) return false;
  std::string after = WithRenumberedMark(renumbered.Contents, mark);
  PendingFilters p{folder, std::move(*contents), std::move(after), std::move(renumbered.LostTarget), n, mark};
  change = reg::ValueChange{kFiltersName, TextValue(EncodeFilters(p))};
  return true;
}

// The filters named by a notice not yet shown.
std::vector<long> UnshownLostTargets() {
  bool found = false;
  const std::string text = GetRegSetting(kLostTargetsName, &found);
  std::vector<long> lost;
  if (!found) return lost;
  Fields f(text);
  auto count = f.Number(100000);
  for (long k = 0; count && k < *count; ++k) {
    auto n = f.Number(filters::kMaxFilterNumber);
    if (!n) break;
    lost.push_back(*n);
  }
  return lost;
}

// `lost` added to the notice not yet shown, in filter order, each once.
std::string LostTargetsWith(const std::vector<long>& lost) {
  std::set<long> all(lost.begin(), lost.end());
  for (long k : UnshownLostTargets()) all.insert(k);
  std::string out;
  Put(out, long(all.size()));
  for (long k : all) Put(out, k);
  return out;
}

// Gives the filter file the accounts' new numbers when the settings have them and it has not:
// replaced whole, with the mark of this renumbering, then the setting goes (and the filters that
// lost a copy target are noted until the user has been told). A start after a kill in between
// finds the file marked and only takes the setting away, whatever was changed in the file since;
// a file without the mark (changed by hand while the replacement could not be made: the
// program's own writes wait for it) is renumbered as it is now, so no filter keeps an old number.
// False when the file or the setting could not be written.
bool SettleFilters(std::vector<long>& lost) {
  bool found = false;
  const std::string text = GetRegSetting(kFiltersName, &found);
  if (!found) return true;
  std::optional<PendingFilters> p = DecodeFilters(text);
  const auto clear = [] { return reg::ChangeValues(SettingsRoot(), kSettingsKey, {{kFiltersName, std::nullopt}}); };
  if (!p) return clear();
  const std::string path = p->folder + kFilterFileName;
  auto now = files::ReadWholeFile(path);
  // A folder that cannot be reached is no file the user took away.
  if (!now && (files::FileExists(path) || !files::FolderExists(p->folder))) return false;
  std::vector<long> lostNow;
  if (now) {
    if (std::optional<filters::RenumberedFilters> renumbered = Renumbered(*p, *now)) {
      if (renumbered->Contents != *now && !files::ReplaceFileAtomically(path, renumbered->Contents, 0600)) return false;
      lostNow = std::move(renumbered->LostTarget);
    } else if (*now == p->after || HasRenumberedMark(*now, p->mark)) {
      lostNow = p->lost;
    }
  }
  std::vector<reg::ValueChange> changes{{kFiltersName, std::nullopt}};
  if (!lostNow.empty()) changes.push_back({kLostTargetsName, TextValue(LostTargetsWith(lostNow))});
  if (!reg::ChangeValues(SettingsRoot(), kSettingsKey, changes)) return false;
  lost = std::move(lostNow);
  return true;
}

struct Tidied {
  Unfinished unfinished;
  std::unordered_map<std::string, std::string> newCopyIds;
  std::vector<long> lostTarget;
};

// With the new settings written: the filter file gets the new numbers, the set-aside files go
// and the Outbox copies follow their accounts. Each step may run again after a kill or a failure; the note goes once all is done.
Tidied Tidy(const Note& note) {
  Tidied t;
  // The filters first: nothing may run them with the old numbers.
  if (!SettleFilters(t.lostTarget)) t.unfinished.filters = true;
  const std::set<std::string> sources = Sources(note);
  if (!files::FolderExists(note.folder)) t.unfinished.files = true;
  for (const auto& [from, to] : note.moves) {
    if (sources.count(to) && !files::FileExists(note.folder + to)) t.unfinished.files = true;
  }
  for (const std::string& name : note.aside) {
    if (files::FileExists(note.folder + name)) files::DeleteFile(note.folder + name);
    if (files::FileExists(note.folder + name)) t.unfinished.files = true;
  }
  CopyRenumbering copies = RenumberOutboxCopies(note.removed, note.copies);
  // A renumbering killed part way left its temporaries behind.
  RemoveLeftoverTemporaryFiles(note);
  t.newCopyIds = std::move(copies.newIds);
  t.unfinished.copies = copies.notRenumbered;
  t.unfinished.outboxLocked = copies.lockRefused;
  t.unfinished.lockProblem = copies.lockProblem;
  if (!t.unfinished.Any()) ClearNote();
  return t;
}

// Takes back or finishes what the note says; what is left undone.
Tidied Settle(const Note& note) {
  if (note.settingsWritten) return Tidy(note);
  Tidied t;
  if (PutBack(note))
    ClearNote();
  else
    t.unfinished.files = true;
  return t;
}

}  // namespace

std::string UnfinishedText(const Unfinished& u) {
  std::string text;
  if (u.files) text += "Some of the mail files cannot be reached; check the data folder. ";
  if (u.copies > 0) {
    text += std::to_string(u.copies) + " queued message(s) in the Outbox could not be given their accounts' new numbers";
    text += u.outboxLocked           ? std::string(" (the Outbox's password was not given)")
            : !u.lockProblem.empty() ? " (" + u.lockProblem + ")"
                                     : std::string(" (the disk may be full)");
    text += "; they stay in the Outbox and are not sent until they have them. ";
  }
  if (u.filters)
    text += "The filters could not be given the accounts' new numbers (the disk may be full); no filter runs until "
            "they have them. ";
  return text + "Orvane tries again when it next starts.";
}

std::string LostTargetText(const std::vector<long>& lost) {
  std::string names;
  for (std::size_t i = 0; i < lost.size(); ++i) {
    if (i > 0) names += i + 1 == lost.size() ? " and " : ", ";
    names += "Filter #" + std::to_string(lost[i]);
  }
  const bool one = lost.size() == 1;
  // A filter that cannot file a message keeps it, even when it is set to delete it.
  return names + " copied messages to the removed account; " + (one ? "that copy now does" : "those copies now do") +
         " nothing, and " +
         (one ? "that filter deletes none of the messages it matches"
              : "those filters delete none of the messages they match") +
         ": they stay where they arrive. Choose another mailbox in the Filters window.";
}

Result Remove(long n, long last) {
  Result result;
  // An earlier removal left undone is finished or taken back first: its note must not be lost.
  bool found = false;
  if (std::optional<Note> earlier = ReadNote(found)) {
    Tidied t;
    {
      InDataFolder folder(earlier->folder);
      t = Settle(*earlier);
    }
    result.earlierCopyIds = std::move(t.newCopyIds);
    result.filtersLostTarget = std::move(t.lostTarget);
    if (t.unfinished.Any()) {
      result.outcome = Outcome::EarlierRemovalUnfinished;
      result.unfinished = t.unfinished;
      return result;
    }
  } else if (found) {
    ClearNote();
  }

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
  if (!MarksToChange(n, last, note.marks, result.failedFile)) {
    result.outcome = Outcome::FileNotMoved;
    return result;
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
  // The copies' marks follow the accounts' numbers; each index is written (and on the disk) before
  // the settings.
  OrvaneMsgIO::ForgetLockProblem();
  if (result.outcome == Outcome::Removed && !SetMarks(note, true, &result.failedFile)) {
    result.outcome = Outcome::FileNotMoved;
    result.lockProblem = OrvaneMsgIO::TakeLockProblem();
  }
  if (result.outcome == Outcome::Removed) {
    long unreadable = -1;
    auto copies = QueuedOutboxCopies(OutboxesAfter(n, last), &unreadable);
    if (!copies) {
      result.outcome = Outcome::FileNotMoved;
      result.failedFile = FileName(MailboxFilePath(unreadable, 1));
    } else {
      Note tidy = note;
      tidy.settingsWritten = true;
      tidy.copies = std::move(*copies);
      tidy.marks.clear();  // done
      settings.push_back({kNoteName, TextValue(Encode(tidy))});
      // The filters' new numbers go with the accounts' (read last: nothing runs in between).
      std::optional<reg::ValueChange> filterChange;
      if (!FiltersToRenumber(note.folder, n, filterChange)) {
        result.outcome = Outcome::FilterFileNotRead;
      } else {
        if (filterChange) settings.push_back(std::move(*filterChange));
        if (reg::ChangeValues(SettingsRoot(), kSettingsKey, settings))
          note = std::move(tidy);
        else
          result.outcome = Outcome::SettingsNotWritten;
      }
    }
  }
  if (result.outcome != Outcome::Removed) {
    result.putBack = PutBack(note);
    // A file that could not go back keeps the note: the next start tries again.
    if (result.putBack) ClearNote();
    return result;
  }
  Tidied t = Tidy(note);
  result.newCopyIds = std::move(t.newCopyIds);
  result.unfinished = t.unfinished;
  result.filtersLostTarget.insert(result.filtersLostTarget.end(), t.lostTarget.begin(), t.lostTarget.end());
  return result;
}

void FinishInterrupted() {
  bool found = false;
  std::optional<Note> note = ReadNote(found);
  if (!note) {
    if (found) ClearNote();
    // The filters' setting outlives no note; should one be there, the settings have the numbers
    // it was made for.
    std::vector<long> lost;
    SettleFilters(lost);
    // A removal killed before it told the user which filters lost a copy target.
    const std::vector<long> unshown = UnshownLostTargets();
    if (!unshown.empty()) {
      platform::dialogs::MsgBox("An account has been removed. " + LostTargetText(unshown),
                                platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
      LostTargetsShown();
    }
    return;
  }
  // The data folder is settled later in the start; the store names the files by it.
  Tidied t;
  {
    InDataFolder folder(note->folder);
    t = Settle(*note);
  }
  // What this start renumbered, and what a removal killed before its notice left.
  const std::vector<long> unshown = UnshownLostTargets();
  if (!unshown.empty()) {
    platform::dialogs::MsgBox("An account removal that was cut off has been finished. " + LostTargetText(unshown),
                              platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
    LostTargetsShown();
  }
  if (!t.unfinished.Any()) return;
  const std::string what = note->settingsWritten ? "finished" : "taken back";
  platform::dialogs::MsgBox("An account removal that was cut off could not be " + what + " yet. " +
                                UnfinishedText(t.unfinished),
                            platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
}

void LostTargetsShown() {
  bool found = false;
  GetRegSetting(kLostTargetsName, &found);
  if (found) reg::ChangeValues(SettingsRoot(), kSettingsKey, {{kLostTargetsName, std::nullopt}});
}

bool CopyMarksUnsettled() {
  bool found = false;
  std::optional<Note> note = ReadNote(found);
  return note && !note->settingsWritten;
}

bool FiltersAwaitRenumbering() {
  bool found = false;
  GetRegSetting(kFiltersName, &found);
  return found;
}

bool FilterFileWritable(const std::string& path, std::string* why) {
  std::optional<PendingFilters> p = WaitingFilters();
  if (!p && !FiltersAwaitRenumbering()) return true;
  if (p && p->folder + kFilterFileName != path) return true;
  std::vector<long> lost;
  if (SettleFilters(lost)) {
    if (!lost.empty()) {
      platform::dialogs::MsgBox("The filters have now been given the accounts' new numbers. " + LostTargetText(lost),
                                platform::dialogs::vbOKOnly | platform::dialogs::vbExclamation);
      LostTargetsShown();
    }
    return true;
  }
  if (why)
    *why = "The filters must first be given the accounts' new numbers after an account removal, and the filter file "
           "cannot be written yet (the disk may be full). Orvane tries again at the next change and when it next "
           "starts.";
  return false;
}

std::optional<std::string> FilterFileAsRenumbered(const std::string& path) {
  std::optional<PendingFilters> p = WaitingFilters();
  if (!p || p->folder + kFilterFileName != path) return std::nullopt;
  auto now = files::ReadWholeFile(path);
  if (!now) return std::nullopt;
  std::optional<filters::RenumberedFilters> renumbered = Renumbered(*p, *now);
  return renumbered ? std::move(renumbered->Contents) : std::move(*now);
}

HeldCopies CopiesAwaitingRenumbering() {
  HeldCopies held;
  bool found = false;
  std::optional<Note> note = ReadNote(found);
  if (!note || !note->settingsWritten || note->copies.empty()) return held;
  held.removed = note->removed;
  for (const auto& copy : note->copies) held.storeIds.insert(copy.second);
  return held;
}

}  // namespace AccountRemoval
