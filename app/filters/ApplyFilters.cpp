// The filter engine: every filter of "ovfilt.ini" is tested against each arriving message, and
// the actions of every filter that matches run in filter order.
//
// The file is parsed once into compiled filters and parsed again only when it changed, so a
// check of many messages reads it once while a filter saved in the editor still acts on the
// next message. A change shows in the file's stamp, except for a write within the same tick of
// the file system's clock as our read: a stamp that close to the read is not trusted, and the
// bytes are compared instead.
#include "filters/ApplyFilters.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <ctime>
#include <memory>
#include <unordered_map>

#include "composer/frmSend.h"
#include "core/Numbers.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/TextRoutines.h"
#include "filters/CopyMark.h"
#include "filters/FilterFile.h"
#include "mainwindow/AccountRemoval.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "platform/loop/DoEvents.h"
#include "platform/plugins/Plugins.h"
#include "platform/profile/Profile.h"

namespace plugins = platform::plugins;

namespace filters {
namespace {

// Every keyword of one field, of every filter, found in one pass over the field: positions
// whose first two bytes begin a keyword are checked against those keywords only. Most fields
// hold none of the keywords, and a message is then read once per field, not once per filter.
class KeywordIndex {
 public:
  // The keyword's number in this index (the same word gets the same number).
  int Add(const std::string& word) {
    auto [it, added] = numbers_.emplace(word, int(words_.size()));
    if (!added) return it->second;
    words_.push_back(word);
    if (word.size() == 1) {
      singles_[static_cast<unsigned char>(word[0])].push_back(it->second);
    } else {
      const unsigned key = Pair(word[0], word[1]);
      pairs_[key].push_back(it->second);
      pairSet_[key >> 6] |= std::uint64_t(1) << (key & 63);
    }
    return it->second;
  }
  bool Empty() const { return words_.empty(); }
  // Which keywords occur in the text, by number.
  std::vector<char> Scan(std::string_view text) const {
    std::vector<char> hit(words_.size(), 0);
    if (words_.empty()) return hit;
    const std::size_t n = text.size();
    for (std::size_t i = 0; i < n; ++i) {
      const auto& single = singles_[static_cast<unsigned char>(text[i])];
      for (int id : single) hit[std::size_t(id)] = 1;
      if (i + 1 >= n) break;
      const unsigned key = Pair(text[i], text[i + 1]);
      if (!(pairSet_[key >> 6] & (std::uint64_t(1) << (key & 63)))) continue;
      for (int id : pairs_.at(key)) {
        if (hit[std::size_t(id)]) continue;
        const std::string& w = words_[std::size_t(id)];
        if (w.size() <= n - i && text.compare(i, w.size(), w) == 0) hit[std::size_t(id)] = 1;
      }
    }
    return hit;
  }

 private:
  static unsigned Pair(char a, char b) {
    return (unsigned(static_cast<unsigned char>(a)) << 8) | static_cast<unsigned char>(b);
  }
  std::vector<std::string> words_;
  std::unordered_map<std::string, int> numbers_;
  std::array<std::vector<int>, 256> singles_;
  std::unordered_map<unsigned, std::vector<int>> pairs_;
  std::array<std::uint64_t, 65536 / 64> pairSet_{};
};

struct CompiledFilter {
  long Number = 0;
  bool Exists = false;  // the file holds its section
  FilterDefinition Def;
  std::array<std::vector<int>, 5> Keywords;  // body, subject, from, header, to: numbers in the indexes
};

struct Snapshot {
  std::optional<long> Length;  // "length"; nothing when missing or not a number
  // The filters from 0 to Length (inclusive) that have a section, by number; a number without
  // one never matches.
  std::vector<CompiledFilter> Filters;
  std::array<KeywordIndex, 5> Indexes;  // the keywords of every filter, by field
  std::uint64_t Generation = 0;         // a new number for every parse
  const CompiledFilter* Find(long k) const {
    auto it = std::lower_bound(Filters.begin(), Filters.end(), k,
                               [](const CompiledFilter& f, long n) { return f.Number < n; });
    return it != Filters.end() && it->Number == k ? &*it : nullptr;
  }
  std::string Bytes;
  bool Missing = true;
  struct stat Stamp {};
  bool StampTrusted = false;  // read well after its last change: an unchanged stamp is no change
};

std::shared_ptr<Snapshot> g_snapshot;  // runs hold it as const; only its stamp changes in place
std::string g_snapshotPath;
int g_parseCount = 0;
bool g_storeFailure = false;
ReplyOpener g_replyOpener;

bool SameStamp(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino && a.st_size == b.st_size &&
         a.st_mtim.tv_sec == b.st_mtim.tv_sec && a.st_mtim.tv_nsec == b.st_mtim.tv_nsec &&
         a.st_ctim.tv_sec == b.st_ctim.tv_sec && a.st_ctim.tv_nsec == b.st_ctim.tv_nsec;
}

// Whether a read made now comes well after the file's last change.
bool ReadWellAfterChange(const struct stat& st) {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  auto ns = [](const struct timespec& t) { return (long double)t.tv_sec * 1e9L + (long double)t.tv_nsec; };
  const long double changed = std::max(ns(st.st_mtim), ns(st.st_ctim));
  return ns(now) - changed > 100e6L;  // 100 ms: far beyond any file system's clock tick
}

std::shared_ptr<Snapshot> Compile(std::string bytes, bool missing, const struct stat& stamp, bool trusted) {
  ++g_parseCount;
  static std::uint64_t generation = 0;
  auto s = std::make_shared<Snapshot>();
  s->Generation = ++generation;
  s->Missing = missing;
  s->Stamp = stamp;
  s->StampTrusted = trusted;
  platform::profile::ProfileContents contents(bytes);
  s->Bytes = std::move(bytes);
  s->Length = FilterLength(contents.Lookup("main", "length").value_or(""));
  if (!s->Length || *s->Length < 0) return s;
  const long last = std::min(*s->Length, kMaxFilterNumber);
  KeyReader read = [&](const std::string& section, const std::string& key) {
    return contents.Lookup(section, key).value_or("");
  };
  for (long k = 0; k <= last; ++k) {
    if (!contents.HasSection(FilterSection(k))) continue;
    CompiledFilter& f = s->Filters.emplace_back();
    f.Number = k;
    f.Exists = true;
    f.Def = ReadFilter(read, k);
    const std::vector<std::string>* lists[5] = {&f.Def.BodyKeywords, &f.Def.SubjectKeywords, &f.Def.FromKeywords,
                                                &f.Def.HeaderKeywords, &f.Def.ToKeywords};
    for (int c = 0; c < 5; ++c)
      for (const std::string& word : *lists[c]) f.Keywords[std::size_t(c)].push_back(s->Indexes[std::size_t(c)].Add(word));
  }
  return s;
}

// The filter file as it is now: the kept parse when the file has not changed.
std::shared_ptr<const Snapshot> CurrentSnapshot() {
  const std::string path = FilterFilePath();
  struct stat st {};
  const bool exists = ::stat(path.c_str(), &st) == 0;
  if (g_snapshot && g_snapshotPath == path) {
    if (!exists && g_snapshot->Missing) return g_snapshot;
    if (exists && !g_snapshot->Missing && SameStamp(st, g_snapshot->Stamp) && g_snapshot->StampTrusted)
      return g_snapshot;
  }
  const bool trusted = exists && ReadWellAfterChange(st);
  std::string bytes;
  bool missing = true;
  if (exists) {
    if (auto read = platform::files::ReadWholeFile(path)) {
      bytes = std::move(*read);
      missing = false;
    }
  }
  if (g_snapshot && g_snapshotPath == path && g_snapshot->Missing == missing && g_snapshot->Bytes == bytes) {
    g_snapshot->Stamp = st;
    g_snapshot->StampTrusted = trusted;
    return g_snapshot;
  }
  g_snapshot = Compile(std::move(bytes), missing, st, trusted);
  g_snapshotPath = path;
  return g_snapshot;
}

// Pending events run between filters, as the engine always let them; at most every 20 ms, so a
// check of many messages against many filters does not spend its time in the event loop.
void LetEventsRun() {
  using Clock = std::chrono::steady_clock;
  static Clock::time_point last{};
  const auto now = Clock::now();
  if (now - last < std::chrono::milliseconds(20)) return;
  last = now;
  platform::loop::DoEvents();
  last = Clock::now();
}

// Which keywords the message's fields hold (lower-cased), found again after a plug-in changed
// the fields or when the filters were read anew.
struct FieldHits {
  std::array<std::vector<char>, 5> Hits;
  std::array<std::uint64_t, 5> ScannedWith{};  // the parse whose keywords were looked for; 0 none
  bool Hit(const MessageRecord& m, const Snapshot& s, int category, int id) {
    const KeywordIndex& index = s.Indexes[std::size_t(category)];
    if (ScannedWith[std::size_t(category)] != s.Generation) {
      const std::string* source[5] = {&m.Body, &m.Subject, &m.From, &m.HeaderBlock, &m.To};
      Hits[std::size_t(category)] = index.Scan(LowerCase(*source[category]));
      ScannedWith[std::size_t(category)] = s.Generation;
    }
    return Hits[std::size_t(category)][std::size_t(id)] != 0;
  }
  void Forget() { ScannedWith.fill(0); }
};

// A fresh object of the class, asked `method` with the message's fields (changes stay).
enum class PluginAnswer { True, False, Failed };
PluginAnswer AskPlugin(const std::string& progId, const char* method, MessageRecord& m) {
  try {
    auto object = plugins::CreateObject(progId);
    plugins::Value v = object->Invoke(method, {plugins::Arg::Ref(m.To), plugins::Arg::Ref(m.HeaderBlock),
                                               plugins::Arg::Ref(m.Subject), plugins::Arg::Ref(m.Body),
                                               plugins::Arg::Int16(0), plugins::Arg::Ref(m.From)});
    return v.IsTrue() ? PluginAnswer::True : PluginAnswer::False;
  } catch (...) {
    return PluginAnswer::Failed;
  }
}

// AND: every condition listed must hit. OR: any one. A failed condition plug-in does not hit.
std::uint8_t Matches(const CompiledFilter& f, const Snapshot& s, MessageRecord& m, std::int32_t mailbox,
                     FieldHits& lower) {
  if (!f.Exists) return 99;
  bool applies = false;
  for (long box : f.Def.Mailboxes)
    if (box == mailbox) applies = true;
  if (!applies) return 99;
  if (!f.Def.HasConditions()) return 0;
  const bool all = f.Def.UseAnd;
  for (int c = 0; c < 5; ++c) {
    if (c > 0) LetEventsRun();
    for (int id : f.Keywords[std::size_t(c)]) {
      const bool hit = lower.Hit(m, s, c, id);
      if (hit && !all) return 1;
      if (!hit && all) return 99;
    }
  }
  LetEventsRun();
  for (const std::string& progId : f.Def.ConditionPlugins) {
    const bool hit = AskPlugin(progId, "CFilter", m) == PluginAnswer::True;
    lower.Forget();
    if (hit && !all) return 1;
    if (!hit && all) return 99;
  }
  return all ? 1 : 99;
}

long AccountCount() {
  if (platform::ui::IsSingleInstanceLoaded<frmMain>()) return platform::ui::SingleInstance<frmMain>().List1.ListCount();
  long n = 0;
  while (n < 100000) {
    std::string name = GetRegSetting("E" + std::to_string(n));
    if (name.empty() || name == "False") break;
    ++n;
  }
  return n;
}

// The recipient of an automatic reply.
std::string ReplyRecipient(const MessageRecord& m) {
  if (!m.ReplyTo.empty()) return m.ReplyTo;
  const std::string& from = m.From;
  for (const char* pair : {"<>", "()"}) {
    if (from.empty() || from.back() != pair[1]) continue;
    const std::string s = from.substr(0, from.size() - 1);
    const std::size_t p = s.find(pair[0]);
    const std::string t = p == std::string::npos ? s : s.substr(p + 1);
    const std::size_t at = t.find('@');
    if (at != std::string::npos && at >= 1) return TrimBlanks(t);
    // No bracket and no address inside: the sender as it stands.
    if (p == std::string::npos) return from;
    return TrimBlanks(s.substr(0, p));
  }
  return from;
}

class Run {
 public:
  Run(MessageRecord& m, std::int32_t& mailbox) : m_(m), mailbox_(mailbox) {}
  ~Run() { *alive_ = false; }

  std::int16_t Go() {
    // Until a removal has renumbered them, the filters name the accounts by their old numbers.
    if (AccountRemoval::FiltersAwaitRenumbering()) {
      SetStatus("The filters wait for an account removal to be finished; no filter was run on this message");
      return 0;
    }
    auto snapshot = CurrentSnapshot();
    if (!snapshot->Length) return 0;
    long next = 0;
    while (snapshot->Length && *snapshot->Length >= next) {
      const CompiledFilter* found = nullptr;
      const long last = std::min(*snapshot->Length, kMaxFilterNumber);
      auto& all = snapshot->Filters;
      auto from = std::lower_bound(all.begin(), all.end(), next,
                                   [](const CompiledFilter& f, long n) { return f.Number < n; });
      for (auto it = from; it != all.end() && it->Number <= last; ++it) {
        LetEventsRun();
        if (Matches(*it, *snapshot, m_, mailbox_, lower_) == 1) {
          found = &*it;
          break;
        }
      }
      if (!found) break;
      next = found->Number + 1;
      // The actions see the filter as it was when it matched.
      const CompiledFilter filter = *found;
      Actions(filter.Number, filter.Def);
      // A box or a window waited for the user: the editor may have saved meanwhile.
      snapshot = CurrentSnapshot();
    }
    return drop_ ? -1 : 0;
  }

  bool StoreFailed() const { return storeFailed_; }

 private:
  // The copy's target when it is an account; nothing (and a status text) otherwise.
  std::optional<long> Target(long k, const std::string& value, const char* what) {
    auto n = ParseWholeNumber(value);
    if (n && *n >= 0 && *n < AccountCount()) return long(*n);
    SetStatus("Filter " + std::to_string(k) + ": the " + what + " target \"" + value +
              "\" is not a mailbox; that action was skipped");
    return std::nullopt;
  }

  // Stores a copy in `target`; true when it is there (stored now or already). One message gets
  // one copy per mailbox, also when two filters (or both copy boxes of one) name the same one.
  bool StoreCopy(long k, long target) {
    if (std::find(copiedTo_.begin(), copiedTo_.end(), target) != copiedTo_.end()) return true;
    OrvaneMsgIO::StoreResult result;
    if (target == mailbox_) {
      // The account's own mailbox: the id as its server gave it.
      result = OrvaneMsgIO::StoreMessageWithResult(target, OrvaneMsgIO::kNewMessage, m_);
    } else {
      MessageRecord copy = m_;
      copy.Uidl = CopyUidl(m_.Uidl);
      result = OrvaneMsgIO::StoreMessageWithResult(target, OrvaneMsgIO::kNewMessage, copy);
    }
    // While a removal is left half done (its files moved, the settings still the old ones), the
    // marks and the accounts' numbers may disagree: "already stored" may be another message,
    // which is then kept where it is (on the server).
    const bool trusted = result != OrvaneMsgIO::StoreResult::AlreadyStored || target == mailbox_ ||
                         !AccountRemoval::CopyMarksUnsettled();
    if (result != OrvaneMsgIO::StoreResult::Failed && trusted) {
      copiedTo_.push_back(target);
      return true;
    }
    storeFailed_ = true;
    SetStatus("Filter " + std::to_string(k) + ": the copy to mailbox " + std::to_string(target) +
              " could not be stored; the message is kept on the server");
    return false;
  }

  void Actions(long k, const FilterDefinition& f) {
    if (f.PlaySound) PlaySoundFile(f.SoundFile);
    if (f.ShowAlert) {
      platform::dialogs::MsgBox("Filter Message: " + f.AlertText,
                                platform::dialogs::vbExclamation | platform::dialogs::vbOKOnly);
    }
    // A filter that files the message elsewhere and then deletes it must not delete it when it
    // cannot file it (a copy target emptied by an account removal, or no mailbox at all): the
    // message stays where it would be without this filter.
    bool keep = false;
    if (f.Copy) {
      if (auto target = Target(k, f.CopyTo, "copy")) StoreCopy(k, *target);
      else keep = true;
    }
    // The second copy box ("Copy message to:") stores one more copy and takes nothing away: the
    // message stays in the mailbox being checked unless "delete" or an action plug-in drops it.
    if (f.Move) {
      if (auto target = Target(k, f.MoveTo, "second copy")) StoreCopy(k, *target);
      else keep = true;
    }
    bool drop = false;
    for (const std::string& progId : f.ActionPlugins) {
      PluginAnswer answer = AskPlugin(progId, "AFilter", m_);
      lower_.Forget();
      if (answer == PluginAnswer::True) drop = true;
      if (answer == PluginAnswer::Failed)
        SetStatus("Filter " + std::to_string(k) + ": the action plug-in " + progId + " could not be used");
    }
    if (f.AutoReply) Reply();
    if (f.Delete) drop = true;
    if (drop && keep)
      SetStatus("Filter " + std::to_string(k) + ": a copy target is not a mailbox, so the message was kept, not deleted");
    else if (drop)
      drop_ = true;
  }

  void Reply() {
    const std::string to = ReplyRecipient(m_), subject = "Re: " + m_.Subject,
                      text = m_.From + " writes:\r\n\r\n> " + ReplaceNoCase(m_.Body, "\r\n", "\r\n> ") + "\r\n\r\n";
    if (g_replyOpener) {
      g_replyOpener(ReplyText{to, subject, text, mailbox_});
      return;
    }
    try {
      if (!reply_) {
        reply_ = &platform::ui::NewForm<frmSend>();
        frmSend** slot = &reply_;
        auto alive = alive_;
        reply_->AddUnloadListener([slot, alive] {
          if (*alive) *slot = nullptr;
        });
      }
      reply_->txtTo.SetText(to);
      reply_->txtSubject.SetText(subject);
      reply_->txtRecv.SetText(text);
      reply_->Show(platform::ui::vbModeless);
      if (!reply_) return;
      reply_->SetFocus();
      const long length = long(reply_->txtRecv.Text().size());
      reply_->txtRecv.SetSelStart(std::min<long>(long(m_.Body.size()) + 127, length));
      reply_->txtRecv.SetSelLength(0);
      reply_->txtRecv.SetFocus();
      // The reply goes out from the account that received the message.
      reply_->Tag = std::to_string(mailbox_);
    } catch (...) {
    }
  }

  // The unique id a copy keeps in another account's mailbox: marked with the account it came
  // from (see CopyMark.h).
  std::string CopyUidl(const std::string& uidl) {
    if (TrimBlanks(uidl).empty()) return {};
    if (source_.empty()) source_ = CopyMark(mailbox_);
    return MarkedUidl(source_, uidl);
  }

  MessageRecord& m_;
  std::int32_t& mailbox_;
  std::vector<long> copiedTo_;  // the mailboxes that hold a copy made in this run
  std::string source_;          // the mark of the copies' unique ids, made at the first copy
  FieldHits lower_;
  bool drop_ = false;
  bool storeFailed_ = false;
  frmSend* reply_ = nullptr;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

 public:
  Run(const Run&) = delete;
};

}  // namespace

bool TakeFilterStoreFailure() {
  bool failed = g_storeFailure;
  g_storeFailure = false;
  return failed;
}

void ForgetFilterFileCache() {
  g_snapshot.reset();
  g_snapshotPath.clear();
  g_parseCount = 0;
  g_storeFailure = false;
}

int FilterFileParseCount() { return g_parseCount; }

void SetReplyOpener(ReplyOpener opener) { g_replyOpener = std::move(opener); }

}  // namespace filters

std::int16_t ApplyFilters(MessageRecord& msg, std::int32_t& mailbox) {
  std::int16_t result = 0;
  bool failed = false;
  try {
    filters::Run run(msg, mailbox);
    result = run.Go();
    failed = run.StoreFailed();
  } catch (...) {
    // What was done stays done; the message is kept.
    result = 0;
  }
  filters::g_storeFailure = failed;
  return result;
}

std::uint8_t FilterMatches(MessageRecord& msg, std::int16_t& filter, std::int32_t& mailbox) {
  try {
    auto snapshot = filters::CurrentSnapshot();
    const filters::CompiledFilter* compiled = snapshot->Find(filter);
    if (!compiled) return 99;
    filters::FieldHits lower;
    return filters::Matches(*compiled, *snapshot, msg, mailbox, lower);
  } catch (...) {
    return 99;
  }
}
