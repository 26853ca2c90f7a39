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

#include <array>
#include <chrono>
#include <ctime>
#include <memory>

#include "composer/frmSend.h"
#include "core/Numbers.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/Status.h"
#include "core/TextRoutines.h"
#include "filters/FilterFile.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "platform/loop/DoEvents.h"
#include "platform/plugins/Plugins.h"
#include "platform/profile/Profile.h"

namespace plugins = platform::plugins;

namespace filters {
namespace {

// A keyword with its skip table (Horspool): bodies are long and most keywords never occur.
class Keyword {
 public:
  explicit Keyword(std::string text) : text_(std::move(text)) {
    skip_.fill(text_.size());
    for (std::size_t i = 0; i + 1 < text_.size(); ++i) skip_[static_cast<unsigned char>(text_[i])] = text_.size() - 1 - i;
  }
  bool FoundIn(std::string_view hay) const {
    const std::size_t m = text_.size();
    if (m == 0) return true;
    if (m > hay.size()) return false;
    const char last = text_[m - 1];
    std::size_t at = 0;
    while (at + m <= hay.size()) {
      const char c = hay[at + m - 1];
      if (c == last && hay.compare(at, m - 1, text_, 0, m - 1) == 0) return true;
      at += skip_[static_cast<unsigned char>(c)];
    }
    return false;
  }

 private:
  std::string text_;
  std::array<std::size_t, 256> skip_{};
};

struct CompiledFilter {
  bool Exists = false;  // the file holds its section
  FilterDefinition Def;
  std::array<std::vector<Keyword>, 5> Keywords;  // body, subject, from, header, to
};

struct Snapshot {
  std::optional<long> Length;  // "length"; nothing when missing or not a number
  std::vector<CompiledFilter> Filters;  // 0 to Length (inclusive), when Length is 0 or more
  std::string Bytes;
  bool Missing = true;
  struct stat Stamp {};
  bool StampTrusted = false;  // read well after its last change: an unchanged stamp is no change
};

std::shared_ptr<const Snapshot> g_snapshot;
std::string g_snapshotPath;
int g_parseCount = 0;
bool g_storeFailure = false;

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

std::shared_ptr<const Snapshot> Compile(std::string bytes, bool missing, const struct stat& stamp, bool trusted) {
  ++g_parseCount;
  auto s = std::make_shared<Snapshot>();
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
  s->Filters.resize(std::size_t(last + 1));
  for (long k = 0; k <= last; ++k) {
    CompiledFilter& f = s->Filters[std::size_t(k)];
    if (!contents.HasSection(FilterSection(k))) continue;
    f.Exists = true;
    f.Def = ReadFilter(read, k);
    const std::vector<std::string>* lists[5] = {&f.Def.BodyKeywords, &f.Def.SubjectKeywords, &f.Def.FromKeywords,
                                                &f.Def.HeaderKeywords, &f.Def.ToKeywords};
    for (int c = 0; c < 5; ++c)
      for (const std::string& word : *lists[c]) f.Keywords[std::size_t(c)].emplace_back(word);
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
    auto same = std::make_shared<Snapshot>(*g_snapshot);
    same->Stamp = st;
    same->StampTrusted = trusted;
    g_snapshot = same;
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

// The message's fields lower-cased, made again after a plug-in changed them.
struct LowerFields {
  std::array<std::string, 5> Text;
  std::array<bool, 5> Made{};
  const std::string& Get(const MessageRecord& m, int category) {
    if (!Made[std::size_t(category)]) {
      const std::string* source[5] = {&m.Body, &m.Subject, &m.From, &m.HeaderBlock, &m.To};
      Text[std::size_t(category)] = LowerCase(*source[category]);
      Made[std::size_t(category)] = true;
    }
    return Text[std::size_t(category)];
  }
  void Forget() { Made.fill(false); }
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
std::uint8_t Matches(const CompiledFilter& f, MessageRecord& m, std::int32_t mailbox, LowerFields& lower) {
  if (!f.Exists) return 99;
  bool applies = false;
  for (long box : f.Def.Mailboxes)
    if (box == mailbox) applies = true;
  if (!applies) return 99;
  if (!f.Def.HasConditions()) return 0;
  const bool all = f.Def.UseAnd;
  for (int c = 0; c < 5; ++c) {
    if (c > 0) LetEventsRun();
    for (const Keyword& k : f.Keywords[std::size_t(c)]) {
      const bool hit = k.FoundIn(lower.Get(m, c));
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
    auto snapshot = CurrentSnapshot();
    if (!snapshot->Length) return 0;
    long next = 0;
    while (snapshot->Length && *snapshot->Length >= next) {
      long found = -1;
      const long last = std::min(*snapshot->Length, kMaxFilterNumber);
      for (long k = next; k <= last; ++k) {
        LetEventsRun();
        if (Matches(snapshot->Filters[std::size_t(k)], m_, mailbox_, lower_) == 1) {
          found = k;
          break;
        }
      }
      if (found < 0) break;
      next = found + 1;
      // The actions see the filter as it was when it matched.
      const CompiledFilter filter = snapshot->Filters[std::size_t(found)];
      Actions(found, filter.Def);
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

  // Stores a copy in `target`; true when it is there (stored now or already).
  bool StoreCopy(long k, long target) {
    auto result = OrvaneMsgIO::StoreMessageWithResult(target, OrvaneMsgIO::GetMessageCount(target), m_);
    if (result != OrvaneMsgIO::StoreResult::Failed) return true;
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
    if (f.Copy) {
      if (auto target = Target(k, f.CopyTo, "copy")) StoreCopy(k, *target);
    }
    if (f.Move) {
      // Moved: stored in the target, then not in the mailbox being checked; a copy that could not
      // be stored leaves the message where it arrived.
      if (auto target = Target(k, f.MoveTo, "move")) {
        if (*target != mailbox_ && StoreCopy(k, *target)) drop_ = true;
      }
    }
    for (const std::string& progId : f.ActionPlugins) {
      PluginAnswer answer = AskPlugin(progId, "AFilter", m_);
      lower_.Forget();
      if (answer == PluginAnswer::True) drop_ = true;
      if (answer == PluginAnswer::Failed)
        SetStatus("Filter " + std::to_string(k) + ": the action plug-in " + progId + " could not be used");
    }
    if (f.AutoReply) Reply();
    if (f.Delete) drop_ = true;
  }

  void Reply() {
    try {
      if (!reply_) {
        reply_ = &platform::ui::NewForm<frmSend>();
        frmSend** slot = &reply_;
        auto alive = alive_;
        reply_->AddUnloadListener([slot, alive] {
          if (*alive) *slot = nullptr;
        });
      }
      reply_->txtTo.SetText(ReplyRecipient(m_));
      reply_->txtSubject.SetText("Re: " + m_.Subject);
      reply_->txtRecv.SetText(m_.From + " writes:\r\n\r\n> " + ReplaceNoCase(m_.Body, "\r\n", "\r\n> ") + "\r\n\r\n");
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

  MessageRecord& m_;
  std::int32_t& mailbox_;
  LowerFields lower_;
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
    if (filter < 0 || std::size_t(filter) >= snapshot->Filters.size()) return 99;
    filters::LowerFields lower;
    return filters::Matches(snapshot->Filters[std::size_t(filter)], msg, mailbox, lower);
  } catch (...) {
    return 99;
  }
}
