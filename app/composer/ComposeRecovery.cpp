#include "composer/ComposeRecovery.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>
#include <unordered_set>

#include <QObject>
#include <QTextDocument>
#include <QTimer>

#include "composer/frmSend.h"
#include "core/Numbers.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/StringTable.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "platform/richtext/Rtf.h"
#include "platform/ui/Form.h"

namespace files = platform::files;
namespace ui = platform::ui;
namespace cc = platform::commctl;

namespace {

constexpr std::string_view kHeader = "Orvane compose windows 1\n";
constexpr std::string_view kBegin = "window\n";
constexpr std::string_view kEnd = "end\n";

void AddField(std::string& out, std::string_view name, std::string_view value) {
  out += name;
  out += ' ';
  out += std::to_string(value.size());
  out += ':';
  out += value;
  out += '\n';
}

// Reads one field at `pos`. False when there is none to read whole; a value cut short by the
// end of the file is still given (what is there of it), with `cut` set.
bool ReadField(std::string_view bytes, std::size_t& pos, std::string& name, std::string& value, bool& cut) {
  std::size_t blank = bytes.find(' ', pos);
  std::size_t line = bytes.find('\n', pos);
  if (blank == std::string_view::npos || (line != std::string_view::npos && line < blank)) return false;
  std::size_t colon = bytes.find(':', blank);
  if (colon == std::string_view::npos || colon == blank + 1 || colon - blank > 20) return false;
  std::size_t length = 0;
  auto [end, ec] = std::from_chars(bytes.data() + blank + 1, bytes.data() + colon, length);
  if (ec != std::errc() || end != bytes.data() + colon) return false;
  name.assign(bytes.substr(pos, blank - pos));
  std::size_t start = colon + 1;
  if (length > bytes.size() - start) {
    value.assign(bytes.substr(start));
    pos = bytes.size();
    cut = true;
    return true;
  }
  value.assign(bytes.substr(start, length));
  pos = start + length;
  if (pos < bytes.size() && bytes[pos] == '\n') {
    ++pos;
  } else {
    cut = true;
  }
  return true;
}

bool StartsAt(std::string_view bytes, std::size_t pos, std::string_view what) {
  return bytes.substr(pos, what.size()) == what;
}

bool HoldsAnything(const KeptComposeWindow& w) {
  return !(w.To.empty() && w.Cc.empty() && w.Subject.empty() && w.Text.empty() && w.AttachmentPaths.empty());
}

void SetField(KeptComposeWindow& w, const std::string& name, const std::string& value) {
  auto number = [&](long fallback) {
    auto v = WholeNumberInRange(value, -1, 1000000000);
    return v ? long(*v) : fallback;
  };
  if (name == "account") w.Account = number(-1);
  else if (name == "accountname") w.AccountName = value;
  else if (name == "to") w.To = value;
  else if (name == "cc") w.Cc = value;
  else if (name == "subject") w.Subject = value;
  else if (name == "text") w.Text = value;
  else if (name == "richtext") w.RichText = value == "1";
  else if (name == "signature") w.Signature = value == "1";
  else if (name == "signaturechoice") w.SignatureIndex = int(number(-1));
  else if (name == "encrypt") w.Encrypt = value == "1";
  else if (name == "attachment") w.AttachmentPaths.push_back(value);
  else if (name == "id") w.Id = value;
}

// Moves a damaged file to a name beside it that nothing has yet: what could not be read of it
// is kept for the user, and it is not read again.
bool SetAside(const std::string& path) {
  // Whatever mode an earlier version gave it, what is set aside is the user's alone.
  files::MakeFilePrivate(path);
  for (int i = 0; i < 100; ++i) {
    std::string aside = path + ".damaged" + (i == 0 ? std::string() : "-" + std::to_string(i));
    if (files::RenameNoReplace(path, aside)) return true;
  }
  return false;
}

frmMain* MainWindow() {
  return ui::IsSingleInstanceLoaded<frmMain>() ? &ui::SingleInstance<frmMain>() : nullptr;
}

// The account a reopened window goes out with: the same account when it is still where it was,
// else the one account of that name, else none.
std::string AccountTag(const KeptComposeWindow& kept) {
  frmMain* main = MainWindow();
  if (!main || kept.Account < 0) return kNoAccountTag;
  const int count = main->List1.ListCount();
  if (kept.Account < count && main->List1.List(int(kept.Account)) == kept.AccountName)
    return std::to_string(kept.Account);
  int found = -1;
  for (int i = 0; i < count; ++i) {
    if (main->List1.List(i) != kept.AccountName) continue;
    if (found >= 0) return kNoAccountTag;
    found = i;
  }
  return found >= 0 ? std::to_string(found) : kNoAccountTag;
}

}  // namespace

std::string ComposeRecoveryPath() { return UserDataDir.empty() ? std::string() : UserDataDir + "ovrecover.dat"; }

namespace {

void FormatWindow(std::string& out, const KeptComposeWindow& w) {
    out += kBegin;
    AddField(out, "account", std::to_string(w.Account));
    AddField(out, "accountname", w.AccountName);
    AddField(out, "to", w.To);
    AddField(out, "cc", w.Cc);
    AddField(out, "subject", w.Subject);
    AddField(out, "text", w.Text);
    AddField(out, "richtext", w.RichText ? "1" : "0");
    AddField(out, "signature", w.Signature ? "1" : "0");
    AddField(out, "signaturechoice", std::to_string(w.SignatureIndex));
    AddField(out, "encrypt", w.Encrypt ? "1" : "0");
    for (const std::string& path : w.AttachmentPaths) AddField(out, "attachment", path);
    if (!w.Id.empty()) AddField(out, "id", w.Id);
    out += kEnd;
}

}  // namespace

std::string FormatKeptComposeWindows(const std::vector<KeptComposeWindow>& windows) {
  std::string out(kHeader);
  for (const KeptComposeWindow& w : windows) FormatWindow(out, w);
  return out;
}

KeptComposeFile ParseKeptComposeWindows(std::string_view bytes) {
  KeptComposeFile result;
  std::size_t pos = 0;
  if (StartsAt(bytes, 0, kHeader)) {
    pos = kHeader.size();
  } else {
    result.Damaged = true;
  }
  while (pos < bytes.size()) {
    if (!StartsAt(bytes, pos, kBegin)) {
      // Something that is no record: go on at the next one.
      result.Damaged = true;
      std::size_t next = bytes.find("\nwindow\n", pos);
      if (next == std::string_view::npos) break;
      pos = next + 1;
      continue;
    }
    pos += kBegin.size();
    KeptComposeWindow w;
    bool whole = false;
    std::string name, value;
    while (pos < bytes.size()) {
      if (StartsAt(bytes, pos, kEnd)) {
        pos += kEnd.size();
        whole = true;
        break;
      }
      bool cut = false;
      if (!ReadField(bytes, pos, name, value, cut)) break;
      SetField(w, name, value);
      if (cut) break;
    }
    if (!whole) result.Damaged = true;
    // What was read of a damaged record is kept: a window with its beginning is worth more than
    // none.
    if (whole || HoldsAnything(w)) result.Windows.push_back(std::move(w));
  }
  return result;
}

namespace {

// Every field but the text: cheap to take on every poll.
KeptComposeWindow KeepComposeFields(const frmSend& window) {
  KeptComposeWindow w;
  if (window.Tag == kNoAccountTag) {
    w.Account = -1;
  } else if (auto v = WholeNumberInRange(window.Tag, 0, 1000000)) {
    w.Account = long(*v);
  } else if (frmMain* main = MainWindow()) {
    w.Account = main->List1.ListIndex();
  }
  if (frmMain* main = MainWindow(); main && w.Account >= 0 && w.Account < main->List1.ListCount())
    w.AccountName = main->List1.List(int(w.Account));
  w.To = window.txtTo.Text();
  w.Cc = window.txtCC.Text();
  w.Subject = window.txtSubject.Text();
  w.RichText = window.mnuRTF.Checked();
  w.Signature = window.mnuSig.Checked();
  w.SignatureIndex = window.cboSig.ListIndex();
  w.Encrypt = window.mnuEncrypt.Checked();
  w.AttachmentPaths = window.AttachmentPaths;
  return w;
}

// The text as the file keeps it: rich text; a window not in rich-text mode sends its plain text,
// which is quicker to take and is kept as it stands (unless it would read as rich text).
std::string CopyText(const frmSend& window) {
  if (!window.mnuRTF.Checked()) {
    std::string plain = window.txtRecv.Text();
    if (!platform::richtext::LooksLikeRtf(plain)) return plain;
  }
  // Without the spell check's marks, which would come back as the writer's own red.
  return window.txtRecv.TextRTFWithoutMarks();
}

bool SameFields(const KeptComposeWindow& a, const KeptComposeWindow& b) {
  return a.Account == b.Account && a.AccountName == b.AccountName && a.To == b.To && a.Cc == b.Cc &&
         a.Subject == b.Subject && a.RichText == b.RichText && a.Signature == b.Signature &&
         a.SignatureIndex == b.SignatureIndex && a.Encrypt == b.Encrypt && a.AttachmentPaths == b.AttachmentPaths;
}

}  // namespace

KeptComposeWindow KeepComposeWindow(const frmSend& window) {
  KeptComposeWindow w = KeepComposeFields(window);
  w.Text = CopyText(window);
  return w;
}

void FillComposeWindow(frmSend& window, const KeptComposeWindow& kept, std::vector<std::string>& missing) {
  window.Tag = AccountTag(kept);
  window.txtTo.SetText(kept.To);
  window.txtCC.SetText(kept.Cc);
  window.txtSubject.SetText(kept.Subject);
  window.txtRecv.SetTextRTF(kept.Text);
  auto setButton = [&window](const char* key, bool on) {
    cc::ToolbarButton& button = window.Toolbar1.Buttons()(key);
    button.SetValue(on ? cc::tbrPressed : cc::tbrUnpressed);
    window.Toolbar1_ButtonClick(button);
  };
  setButton("RTF", kept.RichText);
  setButton("Sig", kept.Signature);
  window.mnuEncrypt.SetChecked(kept.Encrypt);
  for (const std::string& path : kept.AttachmentPaths) {
    if (files::ReadWholeFile(path))
      window.AddAttachment(path);
    else
      missing.push_back(path);
  }
}

namespace {

using Kept = std::shared_ptr<const KeptComposeWindow>;
using Clock = std::chrono::steady_clock;

std::string Format(const std::vector<Kept>& windows) {
  std::size_t size = kHeader.size();
  for (const Kept& w : windows) size += w->Text.size() + 512;
  std::string out;
  out.reserve(size);
  out += kHeader;
  for (const Kept& w : windows) FormatWindow(out, *w);
  return out;
}

// The file as it is to be: `windows` in it, or no file when there are none.
bool WriteRecoveryFile(const std::string& path, const std::vector<Kept>& windows) {
  if (windows.empty()) return !files::FileExists(path) || files::DeleteFile(path);
  return files::ReplacePrivateFile(path, Format(windows));
}

// The worker that writes the file off the user-interface thread. It is never destroyed: an end
// of the program through exit() must not wait for it or find it half gone.
class Writer {
 public:
  void Submit(std::string path, std::vector<Kept> windows) {
    {
      std::lock_guard lock(m_);
      job_ = Job{std::move(path), std::move(windows)};
      if (!started_) {
        started_ = true;
        std::thread([this] { Run(); }).detach();
      }
    }
    cv_.notify_all();
  }
  // Drops a job not yet begun and waits for the one under way.
  void Cancel() {
    std::unique_lock lock(m_);
    job_.reset();
    cv_.wait(lock, [this] { return !busy_; });
  }
  bool Idle() {
    std::lock_guard lock(m_);
    return !job_ && !busy_;
  }
  bool Failed() {
    std::lock_guard lock(m_);
    return failed_;
  }
  // True once since the last call when a write failed (a full disk): the poll writes again.
  bool TakeFailure() {
    std::lock_guard lock(m_);
    return std::exchange(failed_, false);
  }
  // Whether the last write done since the last call succeeded; nullopt when none was done.
  std::optional<bool> TakeLastOutcome() {
    std::lock_guard lock(m_);
    return std::exchange(last_, std::nullopt);
  }

 private:
  struct Job {
    std::string path;
    std::vector<Kept> windows;
  };
  void Run() {
    for (;;) {
      std::unique_lock lock(m_);
      cv_.wait(lock, [this] { return job_.has_value(); });
      Job job = std::move(*job_);
      job_.reset();
      busy_ = true;
      lock.unlock();
      const bool ok = WriteRecoveryFile(job.path, job.windows);
      job.windows.clear();
      lock.lock();
      busy_ = false;
      if (!ok) failed_ = true;
      last_ = ok;
      lock.unlock();
      cv_.notify_all();
    }
  }

  std::mutex m_;
  std::condition_variable cv_;
  std::optional<Job> job_;
  bool busy_ = false, started_ = false, failed_ = false;
  std::optional<bool> last_;
};

Writer& TheWriter() {
  static Writer* writer = new Writer;
  return *writer;
}

// A mark no other window has: 16 random hexadecimal digits.
std::string NewWindowId() {
  static std::mt19937_64 random{std::random_device{}() ^ (std::uint64_t(std::random_device{}()) << 32)};
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(random()));
  return text;
}

struct Tracked {
  unsigned long changes = 1;  // of the text, counted by the document
  unsigned long copiedAt = 0;
  Clock::time_point lastChange{}, firstNotCopied{};
  Kept kept;
  std::string id = NewWindowId();
  QMetaObject::Connection changed, gone;
};

// What the keeping knows: the windows it follows, what the file holds, and the windows of an
// earlier run read from the file and not yet taken back.
struct Keeping {
  QTimer* poll = nullptr;
  std::map<const frmSend*, Tracked> windows;
  std::optional<std::vector<Kept>> written;  // what the file holds as last written; unknown: empty
  bool earlierRead = false;
  std::vector<Kept> earlier;
  Clock::time_point nextTextCopy{}, retryAt{};
  bool failing = false;      // the last write failed; the user has been told
  bool keepFailed = false;   // the last keep at the end failed
};

Keeping& State() {
  static Keeping* state = new Keeping;
  return *state;
}

// A write of the file that was killed before its rename left its temporary file, holding the
// whole typed mail of that moment: the newer of the two. A temporary that was cut short is taken
// only when there is no file at all; the rest go.
void TakeLeftoverTemporary(const std::string& path) {
  const std::string folder = UserDataDir, name = "ovrecover.dat";
  std::optional<std::string> best;
  long long bestTime = 0;
  bool bestWhole = false;
  const bool haveFile = files::ReadOwnFile(path).has_value();
  for (const std::string& left : files::ListFiles(folder + "." + name + ".tmp-??????")) {
    if (!files::IsTemporaryNameOf(left, name)) continue;
    // Only a regular file of the user's own, never what a link points to.
    std::optional<std::string> bytes = files::ReadOwnFile(folder + left);
    if (!bytes) continue;
    const bool whole = files::PrivateFileWhole(folder + left) && !ParseKeptComposeWindows(*bytes).Damaged;
    if (!whole && haveFile) continue;
    const files::FileState st = files::StateOf(folder + left);
    const long long time = st.modifiedSec * 1000000000LL + st.modifiedNsec;
    if (!best || (whole && !bestWhole) || (whole == bestWhole && time > bestTime)) {
      best = std::move(bytes);
      bestTime = time;
      bestWhole = whole;
    }
  }
  if (best && !files::ReplacePrivateFile(path, *best)) return;
  files::RemoveLeftoverTemporaries(path);
}

constexpr const char* kTypedMailUidlPrefix = "typed-";

// The Uidls of every Outbox's messages, when any kept window has a mark to look for.
std::unordered_set<std::string> OutboxUidls(const std::vector<KeptComposeWindow>& windows) {
  std::unordered_set<std::string> out;
  frmMain* main = MainWindow();
  if (!main || std::none_of(windows.begin(), windows.end(), [](const auto& w) { return !w.Id.empty(); })) return out;
  const std::string outbox = LoadInterfaceText(20);
  for (int i = 0; i < main->List1.ListCount(); ++i) {
    if (main->List1.List(i) != outbox) continue;
    std::unordered_set<std::string> uidls = OrvaneMsgIO::StoredUidls(i);
    out.insert(uidls.begin(), uidls.end());
  }
  return out;
}

// Reads the windows of an earlier run once. A damaged file is set aside (what can be read of it
// is kept in memory); false when it could not be.
bool ReadEarlier() {
  Keeping& k = State();
  if (k.earlierRead) return true;
  const std::string path = ComposeRecoveryPath();
  if (path.empty()) return false;
  TakeLeftoverTemporary(path);
  std::vector<Kept> earlier;
  if (auto bytes = files::ReadOwnFile(path)) {
    KeptComposeFile file = ParseKeptComposeWindows(*bytes);
    if (file.Damaged && !SetAside(path)) return false;
    const std::unordered_set<std::string> outboxed = OutboxUidls(file.Windows);
    bool dropped = false;
    for (KeptComposeWindow& w : file.Windows) {
      if (!w.Id.empty() && outboxed.count(kTypedMailUidlPrefix + w.Id)) {
        dropped = true;
        continue;
      }
      earlier.push_back(std::make_shared<const KeptComposeWindow>(std::move(w)));
    }
    // Set aside, the file is gone; otherwise it holds what was read.
    // A window left out is still in the file: it is written again.
    if (dropped && !file.Damaged)
      k.written.reset();
    else
      k.written = file.Damaged ? std::vector<Kept>() : earlier;
  } else {
    k.written = std::vector<Kept>();
  }
  k.earlier = std::move(earlier);
  k.earlierRead = true;
  return true;
}

std::vector<frmSend*> TypedWindows() {
  std::vector<frmSend*> out;
  for (ui::Form* form : ui::Form::LoadedForms())
    if (auto* compose = dynamic_cast<frmSend*>(form); compose && compose->HoldsUnsentText()) out.push_back(compose);
  return out;
}

Tracked& Track(frmSend& window) {
  Keeping& k = State();
  auto [it, made] = k.windows.try_emplace(&window);
  if (made) {
    QTextDocument* doc = window.txtRecv.Document();
    const frmSend* key = &window;
    it->second.changed = QObject::connect(doc, &QTextDocument::contentsChanged, k.poll, [key] {
      auto found = State().windows.find(key);
      if (found == State().windows.end()) return;
      Tracked& t = found->second;
      t.lastChange = Clock::now();
      if (t.changes++ == t.copiedAt) t.firstNotCopied = t.lastChange;
    });
    it->second.gone = QObject::connect(doc, &QObject::destroyed, k.poll, [key] { State().windows.erase(key); });
  }
  return it->second;
}

void Forget(std::map<const frmSend*, Tracked>::iterator it) {
  QObject::disconnect(it->second.changed);
  QObject::disconnect(it->second.gone);
  State().windows.erase(it);
}

constexpr auto kTypingPause = std::chrono::milliseconds(1000);
constexpr auto kTypingOn = std::chrono::milliseconds(3000);

bool SameList(const std::vector<Kept>& a, const std::vector<Kept>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// A write's outcome, told to the user once when writes begin to fail and once when they work
// again: in the main window's status line (a box every second would stop the typing).
void NoteWrite(bool ok) {
  Keeping& k = State();
  if (ok == !k.failing) return;
  k.failing = !ok;
  frmMain* main = MainWindow();
  if (!ok) {
    std::fprintf(stderr, "orvane: the typed mail of the open compose windows could not be written to %s\n",
                 ComposeRecoveryPath().c_str());
    if (main) main->Label7.SetCaption(kTypedMailNotKeptText);
  } else if (main && main->Label7.Caption() == kTypedMailNotKeptText) {
    main->Label7.SetCaption(kTypedMailKeptAgainText);
  }
}

std::string IdOf(const frmSend& window) {
  auto it = State().windows.find(&window);
  return it == State().windows.end() ? std::string() : it->second.id;
}

// One poll: the typed windows' state, each window copied again only when it changed (its text
// only when the time for that has come), and the file written when anything differs.
void Poll() {
  Keeping& k = State();
  const std::string path = ComposeRecoveryPath();
  if (!k.poll || path.empty() || !ReadEarlier()) return;
  // A failed write (a full disk) is tried again, a few seconds later.
  if (TheWriter().TakeFailure()) {
    k.written.reset();
    k.retryAt = Clock::now() + std::chrono::seconds(2);
  }
  if (std::optional<bool> outcome = TheWriter().TakeLastOutcome()) NoteWrite(*outcome);
  const std::vector<frmSend*> typed = TypedWindows();
  for (auto it = k.windows.begin(); it != k.windows.end();) {
    auto next = std::next(it);
    if (std::find(typed.begin(), typed.end(), it->first) == typed.end()) Forget(it);
    it = next;
  }
  std::vector<Kept> all = k.earlier;
  for (frmSend* window : typed) {
    Tracked& t = Track(*window);
    KeptComposeWindow fields = KeepComposeFields(*window);
    fields.Id = t.id;
    const auto now = Clock::now();
    // The text is copied at a pause in the typing, or after a few seconds of typing on; a large
    // text, which takes long to copy, less often, so typing stays as quick as it was.
    const bool textDue = t.changes != t.copiedAt &&
                         (now - t.lastChange >= kTypingPause || now - t.firstNotCopied >= kTypingOn);
    if (!t.kept || (textDue && now >= k.nextTextCopy)) {
      const auto begun = Clock::now();
      fields.Text = CopyText(*window);
      const auto took = Clock::now() - begun;
      k.nextTextCopy = Clock::now() + took * 10;
      t.copiedAt = t.changes;
      t.kept = std::make_shared<const KeptComposeWindow>(std::move(fields));
    } else if (!SameFields(fields, *t.kept)) {
      fields.Text = t.kept->Text;
      t.kept = std::make_shared<const KeptComposeWindow>(std::move(fields));
    }
    all.push_back(t.kept);
  }
  if ((k.written && SameList(*k.written, all)) || Clock::now() < k.retryAt) return;
  k.written = all;
  TheWriter().Submit(path, std::move(all));
}

}  // namespace

void StartKeepingTypedMail() {
  Keeping& k = State();
  if (k.poll) return;
  k.poll = new QTimer;
  QObject::connect(k.poll, &QTimer::timeout, [] {
    try {
      Poll();
    } catch (...) {
      // The next poll tries again.
    }
  });
  k.poll->start(1000);
}

void StopKeepingTypedMail() {
  Keeping& k = State();
  TheWriter().Cancel();
  while (!k.windows.empty()) Forget(k.windows.begin());
  delete k.poll;
  k.poll = nullptr;
  k.written.reset();
  k.earlierRead = false;
  k.earlier.clear();
  k.nextTextCopy = {};
  k.retryAt = {};
}

bool WaitUntilTypedMailKept(int ms) {
  const auto until = Clock::now() + std::chrono::milliseconds(ms);
  auto copied = [] {
    for (const auto& [window, t] : State().windows)
      if (t.changes != t.copiedAt) return false;
    return true;
  };
  for (;;) {
    Poll();
    if (copied() && TheWriter().Idle()) {
      // Takes the outcome of the write just made: a failed one is no keeping.
      Poll();
      if (TheWriter().Idle() && State().written && !TheWriter().Failed()) return true;
    }
    if (Clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

std::optional<int> KeepTypedComposeWindows() {
  const std::vector<frmSend*> typed = TypedWindows();
  const std::string path = ComposeRecoveryPath();
  if (path.empty()) return typed.empty() ? std::optional<int>(0) : std::nullopt;
  Keeping& k = State();
  TheWriter().Cancel();
  // Windows kept at an earlier end and not yet taken back (that start ended early) stay.
  if (!ReadEarlier()) return std::nullopt;
  std::vector<Kept> all = k.earlier;
  for (frmSend* window : typed) {
    KeptComposeWindow kept = KeepComposeWindow(*window);
    kept.Id = IdOf(*window);
    all.push_back(std::make_shared<const KeptComposeWindow>(std::move(kept)));
  }
  k.keepFailed = false;
  if (typed.empty() && k.written && SameList(*k.written, all)) return 0;
  k.written.reset();
  if (!WriteRecoveryFile(path, all)) {
    k.keepFailed = true;
    NoteWrite(false);
    return std::nullopt;
  }
  k.written = all;
  NoteWrite(true);
  return int(typed.size());
}

bool TypedMailKeepFailed() { return State().keepFailed; }

std::string TypedMailUidl(const frmSend& window) {
  const std::string id = IdOf(window);
  return id.empty() ? std::string() : kTypedMailUidlPrefix + id;
}

void LeaveTypedMail(const frmSend& ending) {
  Keeping& k = State();
  const std::string path = ComposeRecoveryPath();
  auto it = k.windows.find(&ending);
  // A window the file never held has nothing to leave.
  if (!k.poll || path.empty() || it == k.windows.end()) return;
  Forget(it);
  TheWriter().Cancel();
  if (!ReadEarlier()) return;
  std::vector<Kept> all = k.earlier;
  for (frmSend* window : TypedWindows()) {
    if (window == &ending) continue;
    auto found = k.windows.find(window);
    if (found != k.windows.end() && found->second.kept) all.push_back(found->second.kept);
  }
  if (k.written && SameList(*k.written, all)) return;
  k.written.reset();
  const bool ok = WriteRecoveryFile(path, all);
  if (ok) k.written = all;
  NoteWrite(ok);
}

void DropTypedComposeWindows() {
  const std::string path = ComposeRecoveryPath();
  if (path.empty()) return;
  Keeping& k = State();
  TheWriter().Cancel();
  if (!ReadEarlier()) return;
  if (k.written && SameList(*k.written, k.earlier)) return;
  k.written.reset();
  if (WriteRecoveryFile(path, k.earlier)) k.written = k.earlier;
}

int ReopenKeptComposeWindows() {
  const std::string path = ComposeRecoveryPath();
  if (path.empty()) return 0;
  Keeping& k = State();
  TheWriter().Cancel();
  if (!ReadEarlier()) return 0;
  std::vector<Kept> kept = std::move(k.earlier);
  k.earlier.clear();
  std::vector<std::string> missing;
  int opened = 0;
  for (const Kept& w : kept) {
    try {
      auto& compose = ui::NewForm<frmSend>();
      FillComposeWindow(compose, *w, missing);
      // The file holds the window under its mark until the poll writes it again.
      if (k.poll) {
        Tracked& t = Track(compose);
        if (!w->Id.empty()) t.id = w->Id;
        t.kept = w;
      }
      compose.Show(ui::vbModeless);
      // Showing chose the account's default signature; the kept choice wins.
      if (w->SignatureIndex >= 0 && w->SignatureIndex < compose.cboSig.ListCount())
        compose.cboSig.SetListIndex(w->SignatureIndex);
      ++opened;
    } catch (...) {
      // The windows not opened stay in the file for the next start.
      k.earlier.assign(kept.begin() + opened, kept.end());
      return opened;
    }
  }
  // The file keeps the windows until the poll writes the open windows' own state in their place.
  if (k.poll) QTimer::singleShot(0, k.poll, [] { Poll(); });
  if (frmMain* main = MainWindow(); main && opened > 0)
    main->Label7.SetCaption(opened == 1 ? std::string("Mail typed before Orvane Mail last ended is open again.")
                                        : "Mail typed before Orvane Mail last ended is open again in " +
                                              std::to_string(opened) + " compose windows.");
  if (!missing.empty()) {
    std::string list;
    for (const std::string& p : missing) list += "\r\n" + p;
    platform::dialogs::MsgBox("These files could not be read, so they are no longer attached:" + list,
                              platform::dialogs::vbExclamation);
  }
  return opened;
}
