// Big mailboxes of 1,000, 10,000 and 50,000 messages of 4 to 20 KB (12, 120 and 600 MB), used
// as the user uses them: Delete Selected on 100 rows and on one, opening a message (View
// Selected, which marks it read and opens its viewer window) and Mark as Read on 100 rows, each
// through the main window's commands and timed until the window answers again. Beside them, in
// the same run, the floor of a whole rewrite: copying the mailbox's two files and syncing the
// copies.
//
// Run: build/bin/bench_store            (no display needed; it works in a private temporary home
//                                         under $ORVANE_BENCH_DIR, else /tmp)
//      build/bin/bench_store --peak 50000   the peak memory of a whole session (the mailbox
//                                         shown, a message opened, Find, marks, deletes, a
//                                         check's store), and Find's time beside one read of
//                                         the file and beside Find with the file held whole
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "core/HeaderParser.h"
#include "core/Mailbox.h"
#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Prompter.h"
#include "platform/dialogs/ScriptedPrompter.h"
#include "platform/files/Files.h"
#include "platform/ui/Form.h"
#include "viewer/frmDisp.h"
#include "viewer/frmSearch.h"

namespace {

namespace files = platform::files;
namespace cc = platform::commctl;

std::string g_home;
platform::dialogs::ScriptedPrompter* g_prompter = nullptr;

std::string Le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char(v >> (8 * i));
  return s;
}

std::string StoreIdOf(int i) {
  static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+-";
  std::string id = "Store00000000000";
  for (int k = 15, v = i; k >= 5 && v > 0; --k, v /= 64) id[k] = alphabet[v % 64];
  return id;
}

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Mailbox `box` with `count` messages of 4 to 20 KB, the mailbox file written in pieces so that
// making it costs no memory to speak of.
void Generate(long box, int count) {
  std::string index = Le32(std::uint32_t(count));
  FILE* out = std::fopen(MailboxFilePath(box, 2).c_str(), "wb");
  if (!out) std::abort();
  std::string line(76, 'x');
  line += "\r\n";
  for (int i = 0; i < count; ++i) {
    unsigned h = unsigned(i) * 2654435761u;
    std::string subject = "Re: quarterly report " + std::to_string(h % 9973) + " and the plans for next year";
    std::string from = "Sender " + std::to_string((h >> 8) % 613) + " <sender" + std::to_string((h >> 8) % 613) +
                       "@example.org>";
    int day = 1 + i % 28, month = 1 + (i / 28) % 12, year = 2015 + i / 336 % 10;
    std::string date = std::to_string(year) + "-" + Two(month) + "-" + Two(day) + " " + Two(i % 24) + ":" +
                       Two(i % 60) + ":00";
    std::string text = "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject +
                       "\r\nDate: Tue, 25 Dec 2001 10:15:00 -0500\r\nContent-Type: text/plain\r\n\r\n";
    const std::size_t size = 4096 + (h >> 4) % (16 * 1024);
    while (text.size() + line.size() <= size) text += line;
    text.append(size - text.size(), 'y');
    std::string id = StoreIdOf(i);
    std::string strings[] = {subject, from, date, date, "U", id, "uidl-" + std::to_string(i)};
    std::string body;
    for (const auto& s : strings) body += s + std::string(1, '\0');
    body += Le32(2) + Le32(std::uint32_t(text.size()));
    index += Le32(std::uint32_t(body.size())) + body;
    std::string record = "\x05" + id + "\x06" + text + "\r\n";
    std::fwrite(record.data(), 1, record.size(), out);
  }
  std::fclose(out);
  files::ReplaceFileAtomically(MailboxFilePath(box, 1), index);
}

long BoxOf(int count) { return count == 1000 ? 1 : count == 10000 ? 2 : 3; }

// The program idle while the user looks at the list (the work it does then, untimed).
void WhileTheUserLooks() {
  for (int i = 0; i < 10000 && OrvaneMsgIO::FindingTextPlaces(); ++i)
    QApplication::processEvents(QEventLoop::AllEvents, 5);
}

// The main window showing the mailbox of `count` messages, its list built and painted.
frmMain& Showing(int count) {
  static bool generated[4] = {};
  frmMain& f = platform::ui::SingleInstance<frmMain>();
  f.Timer1.SetEnabled(false);
  if (f.List1.ListCount() == 0) {
    for (const char* n : {" Outbox", " Small", " Medium", " Large"}) f.List1.AddItem(n);
    f.Show();
  }
  const long box = BoxOf(count);
  // Made afresh once the deletes have taken half of it.
  const bool fresh = !generated[box] || GetMessageCount(box) < count / 2;
  if (fresh) {
    Generate(box, count);
    generated[box] = true;
  }
  if (fresh || f.List1.ListIndex() != box) {
    f.List1.SetListIndex(int(box));
    f.RefreshMessageList();
  }
  QApplication::processEvents();
  WhileTheUserLooks();
  return f;
}

// `n` rows spread over the list selected, nothing else.
void SelectSpread(frmMain& f, int n, int offset) {
  auto& items = f.lstEmails.ListItems();
  for (int i = 1; i <= items.Count(); ++i)
    if (items(i).Selected()) items(i).SetSelected(false);
  const int rows = items.Count();
  for (int k = 0; k < n && rows > 0; ++k) {
    int i = int((long long)(k) * rows / n + offset) % rows;
    if (auto* row = items.Find("MSG" + std::to_string(i))) row->SetSelected(true);
  }
}

void CloseViewers() {
  for (platform::ui::Form* form : platform::ui::Form::LoadedForms())
    if (auto* d = dynamic_cast<frmDisp*>(form)) d->Unload();
}


// Delete Selected on `selected` rows spread over the list. With `cold` set the store forgets
// what it keeps between calls first (untimed), as for the first delete after a start.
void DeleteSome(benchmark::State& state, bool cold) {
  const int count = int(state.range(0)), selected = int(state.range(1));
  frmMain& f = Showing(count);
  int offset = 7;
  if (!cold) {
    // What one open leaves behind, as when the user has read a message before.
    SelectSpread(f, 1, 2);
    f.mnuView_Click();
    CloseViewers();
  }
  for (auto _ : state) {
    state.PauseTiming();
    if (cold) {
      OrvaneMsgIO::ForgetStoreState();
      f.RefreshMessageList();
      WhileTheUserLooks();
    }
    SelectSpread(f, selected, offset += 13);
    g_prompter->ExpectMsgBox(platform::dialogs::vbOK);
    QApplication::processEvents();
    state.ResumeTiming();
    f.mnuDelete_Click();
    QApplication::processEvents();
  }
}
void BM_Delete(benchmark::State& state) { DeleteSome(state, false); }
void BM_DeleteFirstAfterStart(benchmark::State& state) { DeleteSome(state, true); }

// The list rebuild that Delete Selected ends with (the whole list read again), alone.
void BM_RefreshList(benchmark::State& state) {
  frmMain& f = Showing(int(state.range(0)));
  for (auto _ : state) {
    f.RefreshMessageList();
    QApplication::processEvents();
  }
}

// The store's part of Delete Selected alone: the messages of `selected` rows taken out of both
// files, without the list rebuilt.
void BM_StoreDelete(benchmark::State& state) {
  const int count = int(state.range(0)), selected = int(state.range(1));
  frmMain& f = Showing(count);
  SelectSpread(f, 1, 2);
  f.mnuView_Click();
  CloseViewers();
  const long box = BoxOf(count);
  int offset = 5;
  for (auto _ : state) {
    state.PauseTiming();
    const long messages = GetMessageCount(box);
    std::vector<long> numbers;
    for (int k = 0; k < selected; ++k) numbers.push_back((long(k) * messages / selected + (offset += 7)) % messages);
    state.ResumeTiming();
    OrvaneMsgIO::DeleteMessages(box, numbers);
  }
  f.RefreshMessageList();
}

// The floor of one whole rewrite: both files copied (by the kernel, as cp copies) and the
// copies synced.
void BM_FloorCopyAndSync(benchmark::State& state) {
  const int count = int(state.range(0));
  Showing(count);
  const long box = BoxOf(count);
  for (auto _ : state) {
    for (int kind : {1, 2}) {
      const std::string from = MailboxFilePath(box, kind), to = g_home + "/copy-" + std::to_string(kind);
      int in = ::open(from.c_str(), O_RDONLY), out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      struct stat st;
      ::fstat(in, &st);
      off_t left = st.st_size;
      while (left > 0) {
        ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, std::size_t(left), 0);
        if (n <= 0) break;
        left -= n;
      }
      ::fsync(out);
      ::close(in);
      ::close(out);
    }
    state.PauseTiming();
    for (int kind : {1, 2}) ::unlink((g_home + "/copy-" + std::to_string(kind)).c_str());
    state.ResumeTiming();
  }
}

// The same floor through a buffer in the program's memory, as a plain copy loop does it.
void BM_FloorBufferedCopyAndSync(benchmark::State& state) {
  const int count = int(state.range(0));
  Showing(count);
  const long box = BoxOf(count);
  std::vector<char> buffer(1 << 20);
  for (auto _ : state) {
    for (int kind : {1, 2}) {
      const std::string from = MailboxFilePath(box, kind), to = g_home + "/copy-" + std::to_string(kind);
      int in = ::open(from.c_str(), O_RDONLY), out = ::open(to.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      ssize_t n;
      while ((n = ::read(in, buffer.data(), buffer.size())) > 0)
        if (::write(out, buffer.data(), std::size_t(n)) != n) break;
      ::fsync(out);
      ::close(in);
      ::close(out);
    }
    state.PauseTiming();
    for (int kind : {1, 2}) ::unlink((g_home + "/copy-" + std::to_string(kind)).c_str());
    state.ResumeTiming();
  }
}


// View Selected on one row: loaded, marked read, its viewer window opened and painted. With
// `cold` set, the store forgets what it keeps between calls first (the list rebuilt, untimed),
// as for the first message opened after a start; with `looked` the user looks at the list
// before choosing a row, else the newest message is opened the moment the list is shown.
void OpenOne(benchmark::State& state, bool cold, bool looked = true) {
  const int count = int(state.range(0));
  frmMain& f = Showing(count);
  int offset = 3;
  if (!cold) {
    SelectSpread(f, 1, 1);
    f.mnuView_Click();
    CloseViewers();
  }
  for (auto _ : state) {
    if (cold) {
      state.PauseTiming();
      OrvaneMsgIO::ForgetStoreState();
      f.RefreshMessageList();
      QApplication::processEvents();
      if (looked) WhileTheUserLooks();
      state.ResumeTiming();
    }
    state.PauseTiming();
    // Opened as the list is shown: the newest message, the last in the file.
    if (looked)
      SelectSpread(f, 1, offset += 97);
    else
      SelectSpread(f, 1, f.lstEmails.ListItems().Count() - 1);
    state.ResumeTiming();
    f.mnuView_Click();
    QApplication::processEvents();
    state.PauseTiming();
    CloseViewers();
    QApplication::processEvents();
    state.ResumeTiming();
  }
}
void BM_Open(benchmark::State& state) { OpenOne(state, false); }
void BM_OpenFirstAfterStart(benchmark::State& state) { OpenOne(state, true); }
void BM_OpenAsTheListIsShown(benchmark::State& state) { OpenOne(state, true, false); }

// `n` adjacent rows from `first` selected, nothing else.
void SelectAdjacent(frmMain& f, int n, int first) {
  auto& items = f.lstEmails.ListItems();
  for (cc::ListItem* row : f.lstEmails.SelectedItems()) row->SetSelected(false);
  const int rows = items.Count();
  for (int k = 0; k < n && rows > 0; ++k)
    if (auto* row = items.Find("MSG" + std::to_string((first + k) % rows))) row->SetSelected(true);
}

// Mark as Read on 100 unread rows, spread over the list or side by side (they are marked unread
// again, untimed, for the next round).
void MarkSome(benchmark::State& state, bool adjacent) {
  const int count = int(state.range(0));
  frmMain& f = Showing(count);
  int offset = 5;
  for (auto _ : state) {
    state.PauseTiming();
    if (adjacent)
      SelectAdjacent(f, 100, (offset += 311) % count);
    else
      SelectSpread(f, 100, offset += 11);
    f.mnuRgtUnr_Click();
    QApplication::processEvents();
    state.ResumeTiming();
    f.mnuRgtMarkRead_Click();
    QApplication::processEvents();
  }
}
// The floor of a mark of 100 spread rows: one byte in each of 100 places spread over the index
// file written over with itself, and the file synced. Spread rows lie on as many disk pages,
// and the sync writes each of them.
void BM_FloorMark100Places(benchmark::State& state) {
  const int count = int(state.range(0));
  Showing(count);
  const std::string path = MailboxFilePath(BoxOf(count), 1);
  int fd = ::open(path.c_str(), O_RDWR);
  struct stat st;
  ::fstat(fd, &st);
  const off_t size = st.st_size;
  int offset = 5;
  for (auto _ : state) {
    offset += 11;
    for (int k = 0; k < 100; ++k) {
      const off_t at = (off_t(k) * size / 100 + offset * 37) % size;
      char byte;
      if (::pread(fd, &byte, 1, at) != 1 || ::pwrite(fd, &byte, 1, at) != 1) state.SkipWithError("write");
    }
    ::fdatasync(fd);
  }
  ::close(fd);
}
void BM_Mark100Read(benchmark::State& state) { MarkSome(state, false); }
void BM_Mark100AdjacentRead(benchmark::State& state) { MarkSome(state, true); }

// Every benchmark, each at 1,000, 10,000 and 50,000 messages; ORVANE_BENCH_ROUNDS (default 3)
// sets how often the slow ones run.
void RegisterAll() {
  const char* env = std::getenv("ORVANE_BENCH_ROUNDS");
  const int rounds = env && std::atoi(env) > 0 ? std::atoi(env) : 3;
  auto add = [&](const char* name, void (*fn)(benchmark::State&), int iterations) {
    return benchmark::RegisterBenchmark(name, fn)->Iterations(iterations)->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  for (int count : {1000, 10000, 50000}) {
    add("BM_FloorCopyAndSync", BM_FloorCopyAndSync, rounds)->Arg(count);
    add("BM_FloorBufferedCopyAndSync", BM_FloorBufferedCopyAndSync, rounds)->Arg(count);
    for (int selected : {1, 100}) {
      add("BM_Delete", BM_Delete, rounds)->Args({count, selected})->ArgNames({"messages", "selected"});
      add("BM_DeleteFirstAfterStart", BM_DeleteFirstAfterStart, rounds)->Args({count, selected})->ArgNames({"messages", "selected"});
    }
    add("BM_RefreshList", BM_RefreshList, rounds)->Arg(count);
    for (int selected : {1, 100})
      add("BM_StoreDelete", BM_StoreDelete, rounds)->Args({count, selected})->ArgNames({"messages", "selected"});
    add("BM_Open", BM_Open, 20)->Arg(count);
    add("BM_OpenFirstAfterStart", BM_OpenFirstAfterStart, rounds)->Arg(count);
    add("BM_OpenAsTheListIsShown", BM_OpenAsTheListIsShown, rounds)->Arg(count);
    add("BM_Mark100Read", BM_Mark100Read, 5)->Arg(count);
    add("BM_FloorMark100Places", BM_FloorMark100Places, 5)->Arg(count);
    add("BM_Mark100AdjacentRead", BM_Mark100AdjacentRead, 5)->Arg(count);
  }
}

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

// The peak memory so far (VmHWM), in MB; ResetPeak makes the memory in use now the peak.
long PeakMb() { return StatusKb("VmHWM:") / 1024; }
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Find in Emails of a word that no message holds: every message of the mailbox is searched.
double TimedFind(long box) {
  g_prompter->ExpectMsgBox(platform::dialogs::vbOK);  // "String not found in current scope"
  const auto start = std::chrono::steady_clock::now();
  FindInMessages("a word in no message", true, 0, box);
  return SecondsSince(start);
}

// The same search as Find made it before it read the file in pieces: the mailbox file held
// whole, each text cut from it and parsed as a load does.
double TimedWholeFileFind(long box) {
  const auto start = std::chrono::steady_clock::now();
  auto whole = files::ReadWholeFile(MailboxFilePath(box, 2));
  if (!whole) std::abort();
  const OrvaneMsgIO::MailboxIndex index = OrvaneMsgIO::ReadAllEmailInfo(box);
  const auto places = OrvaneMsgIO::TextPlaces(*whole);
  long found = 0;
  for (const auto& r : index.Records) {
    auto at = places.find(r.StoreId);
    if (!r.Readable || at == places.end()) continue;
    const std::string stored = whole->substr(at->second + 18, std::size_t(r.Length));
    const std::size_t sep = stored.find("\r\n\r\n");
    std::string header = sep == std::string::npos ? stored : stored.substr(0, sep);
    MessageRecord msg = ParseHeaderBlock(header);
    msg.Body = sep == std::string::npos ? std::string() : stored.substr(sep + 4);
    found += FindNoCase(msg.Body, "a word in no message") != std::string::npos;
  }
  benchmark::DoNotOptimize(found);
  return SecondsSince(start);
}

// One read of the mailbox file in pieces, the floor of any search of it.
double TimedRead(long box) {
  const auto start = std::chrono::steady_clock::now();
  const int fd = ::open(MailboxFilePath(box, 2).c_str(), O_RDONLY);
  std::vector<char> piece(std::size_t(16) << 20);
  long marks = 0;
  for (ssize_t n; (n = ::read(fd, piece.data(), piece.size())) > 0;)
    marks += std::count(piece.begin(), piece.begin() + n, '\x05');
  ::close(fd);
  benchmark::DoNotOptimize(marks);
  return SecondsSince(start);
}

// A whole session at `count` messages: the mailbox shown, one message opened, Find over all of
// it, Mark as Read on 100 rows, deletes of 100 rows and of one, and the store of a mail check
// (20 messages stored unforced, then forced together); the peak memory after each. Then, in the
// same run, Find's time beside one read of the file, and Find as it was with the file held
// whole, with the peak memory each adds to what the program holds then.
int PeakMemory(int count) {
  const long box = BoxOf(count);
  Generate(box, count);
  std::printf("after start: %ld MB\n", PeakMb());
  frmMain& f = platform::ui::SingleInstance<frmMain>();
  f.Timer1.SetEnabled(false);
  for (const char* n : {" Outbox", " Small", " Medium", " Large"}) f.List1.AddItem(n);
  f.Show();
  f.List1.SetListIndex(int(box));
  f.RefreshMessageList();
  QApplication::processEvents();
  std::printf("mailbox of %d shown: %ld MB\n", count, PeakMb());
  SelectSpread(f, 1, count / 2);
  f.mnuView_Click();
  QApplication::processEvents();
  CloseViewers();
  QApplication::processEvents();
  std::printf("after opening one: %ld MB\n", PeakMb());
  const double find = TimedFind(box);
  std::printf("after Find over all of it: %ld MB (%.2f s)\n", PeakMb(), find);
  SelectSpread(f, 100, 7);
  f.mnuRgtMarkRead_Click();
  QApplication::processEvents();
  std::printf("after marking 100 read: %ld MB\n", PeakMb());
  SelectSpread(f, 100, 3);
  g_prompter->ExpectMsgBox(platform::dialogs::vbOK);
  f.mnuDelete_Click();
  QApplication::processEvents();
  SelectSpread(f, 1, count / 3);
  g_prompter->ExpectMsgBox(platform::dialogs::vbOK);
  f.mnuDelete_Click();
  QApplication::processEvents();
  std::printf("after deleting 100 and one: %ld MB (%ld messages left)\n", PeakMb(), GetMessageCount(box));
  for (int i = 0; i < 20; ++i) {
    MessageRecord m;
    m.Subject = "Checked " + std::to_string(i);
    m.From = "pop@example.org";
    m.HeaderBlock = "From: pop@example.org\r\nSubject: " + m.Subject;
    m.Body = std::string(8 * 1024, 'c');
    m.Uidl = "check-" + std::to_string(i);
    OrvaneMsgIO::StoreMessageWithResult(box, GetMessageCount(box), m, true);
  }
  OrvaneMsgIO::FlushStoredMessages();
  QApplication::processEvents();
  std::printf("after a check's store of 20: %ld MB (peak of the session)\n", PeakMb());

  // Find beside its floor and beside Find as it was, the file in the page cache for all three.
  TimedRead(box);
  const double read = TimedRead(box);
  ResetPeak();
  const long held = PeakMb();
  const double pieces = TimedFind(box);
  const long piecesPeak = PeakMb();
  ResetPeak();
  const double whole = TimedWholeFileFind(box);
  const long wholePeak = PeakMb();
  std::printf("one read of the mailbox file: %.2f s\n", read);
  std::printf("Find, the file read in pieces: %.2f s (%.2fx one read), peak %ld MB (%+ld MB)\n", pieces,
              pieces / read, piecesPeak, piecesPeak - held);
  std::printf("Find as it was, the file held whole: %.2f s (%.2fx one read), peak %ld MB (%+ld MB)\n", whole,
              whole / read, wholePeak, wholePeak - held);
  return 0;
}

}  // namespace

// Qt's note that the offscreen platform cannot raise a window, once per shown window.
void QuietMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (message.contains("does not support raise")) return;
  std::fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char** argv) {
  qInstallMessageHandler(QuietMessages);
  int peak = 0;
  if (argc >= 3 && std::strcmp(argv[1], "--peak") == 0) peak = std::atoi(argv[2]);
  // A private home: the benchmark writes settings and mailboxes (600 MB at 50,000 messages).
  const char* base = std::getenv("ORVANE_BENCH_DIR");
  std::string pattern = std::string(base && *base ? base : "/tmp") + "/orvane-store-bench-XXXXXX";
  if (!::mkdtemp(pattern.data())) return 1;
  g_home = pattern;
  setenv("HOME", g_home.c_str(), 1);
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    std::string dir = g_home + "/" + v;
    ::mkdir(dir.c_str(), 0700);
    setenv(v, dir.c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  platform::dialogs::ScriptedPrompter prompter;
  g_prompter = &prompter;
  platform::dialogs::SetPrompter(&prompter);
  PerUserSettings = false;
  UserDataDir = g_home + "/";
  ProgramDataDir = g_home + "/";
  SaveRegSetting("E0", "Outbox");  // no first run
  SaveRegSetting("dsodr", "01");
  SaveRegSetting("PreviewWindow", "0");

  int rc = 0;
  if (peak > 0) {
    rc = PeakMemory(peak);
  } else {
    RegisterAll();
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
  }
  platform::ui::Form::DiscardAll();
  platform::dialogs::SetPrompter(nullptr);
  files::RemoveFolderTree(g_home);
  return rc;
}
