// Big mailboxes: opening one (RefreshMessageList, offscreen) beside a baseline that reads the
// index file once and parses its records and beside the list view's own fill with the same
// texts; the old way of reading one record per row through GetEmailInfo; the commands on 100
// selected rows of 10,000 messages; and adding one index record to small and big indexes, in
// place and by the whole-file rewrite it replaced.
//
// Run: build/bin/bench_message_list  (no display needed; it works in a private temporary home)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/StoreLibrary.h"
#include "mainwindow/frmMain.h"
#include "platform/dialogs/Prompter.h"
#include "platform/dialogs/ScriptedPrompter.h"
#include "platform/files/Files.h"
#include "platform/ui/Form.h"
#include "storelib/src/FileIO.h"
#include "storelib/src/IndexFile.h"

namespace {

namespace cc = platform::commctl;
namespace files = platform::files;

std::string g_home;
platform::dialogs::ScriptedPrompter* g_prompter = nullptr;

std::string Le32(std::uint32_t v) {
  std::string s(4, '\0');
  for (int i = 0; i < 4; ++i) s[i] = char(v >> (8 * i));
  return s;
}

// A store id of 16 characters, different for every i.
std::string StoreIdOf(int i) {
  static const char alphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz+-";
  std::string id = "Bench00000000000";
  for (int k = 15, v = i; k >= 5 && v > 0; --k, v /= 64) id[k] = alphabet[v % 64];
  return id;
}

std::string Two(int v) { return (v < 10 ? "0" : "") + std::to_string(v); }

// Message i of a generated mailbox: a text of about 1.5 KB and its index record (about 140
// bytes: 10,000 of them make an index of 1.4 MB).
struct Generated {
  std::string index, mailbox;
};
Generated Generate(int count, bool withTexts) {
  Generated g;
  g.index = Le32(std::uint32_t(count));
  for (int i = 0; i < count; ++i) {
    unsigned h = unsigned(i) * 2654435761u;
    std::string subject = "Re: quarterly report " + std::to_string(h % 9973) + " and the plans for next year";
    std::string from = "Sender " + std::to_string((h >> 8) % 613) + " <sender" + std::to_string((h >> 8) % 613) +
                       "@example.org>";
    int day = 1 + i % 28, month = 1 + (i / 28) % 12, year = 2015 + i / 336 % 10;
    std::string date = std::to_string(year) + "-" + Two(month) + "-" + Two(day) + " " + Two(i % 24) + ":" +
                       Two(i % 60) + ":00";
    std::string text = "From: " + from + "\r\nTo: me@example.org\r\nSubject: " + subject + "\r\nDate: " + date +
                       "\r\n\r\n" + std::string(1400 + h % 200, 'x');
    std::string id = StoreIdOf(i);
    std::string strings[] = {subject, from, date, date, i % 7 == 0 ? "U" : "R", id, "uidl-" + std::to_string(i)};
    std::string body;
    for (const auto& s : strings) body += s + std::string(1, '\0');
    body += Le32(2) + Le32(std::uint32_t(text.size()));
    g.index += Le32(std::uint32_t(body.size())) + body;
    if (withTexts) g.mailbox += "\x05" + id + "\x06" + text + "\r\n";
  }
  return g;
}

void WriteFile(const std::string& path, const std::string& bytes) { files::ReplaceFileAtomically(path, bytes); }

// The main window showing mailbox 1, whose files hold `count` generated messages.
frmMain& MainShowing(int count, bool withTexts) {
  static int shownCount = -1;
  static bool shownTexts = false;
  frmMain& f = platform::ui::SingleInstance<frmMain>();
  f.Timer1.SetEnabled(false);
  if (f.List1.ListCount() == 0) {
    for (const char* n : {" Outbox", " MyEmails", " Work"}) f.List1.AddItem(n);
    f.List1.SetListIndex(1);
  }
  if (shownCount != count || shownTexts != withTexts) {
    Generated g = Generate(count, withTexts);
    WriteFile(MailboxFilePath(1, 1), g.index);
    WriteFile(MailboxFilePath(1, 2), g.mailbox);
    shownCount = count;
    shownTexts = withTexts;
  }
  return f;
}

// --- opening a mailbox

// Baseline: one read of the index file and a parse of its records.
void BM_OpenBaseline_ReadAndParseIndex(benchmark::State& state) {
  MainShowing(int(state.range(0)), false);
  const std::string path = MailboxFilePath(1, 1);
  for (auto _ : state) {
    auto bytes = files::ReadWholeFile(path);
    auto list = orvane::storelib::ReadAllEmailInfo(*bytes);
    benchmark::DoNotOptimize(list.records.data());
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenBaseline_ReadAndParseIndex)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// The list view alone, filled with the texts the rebuild gives it, and painted.
void BM_OpenListViewFillOnly(benchmark::State& state) {
  frmMain& f = MainShowing(int(state.range(0)), false);
  f.Show();
  f.RefreshMessageList();
  struct Row {
    std::string key, text, icon, s1, s2, s3, s4;
  };
  std::vector<Row> rows;
  auto& items = f.lstEmails.ListItems();
  for (int i = 1; i <= items.Count(); ++i) {
    auto& r = items(i);
    rows.push_back({r.Key(), r.Text(), r.SmallIcon(), r.SubItems(1), r.SubItems(2), r.SubItems(3), r.SubItems(4)});
  }
  for (auto _ : state) {
    items.Clear();
    f.lstEmails.BeginUpdate();
    for (const Row& r : rows) {
      auto& row = items.Add(0, r.key, r.text, r.icon, r.icon);
      row.SetSubItems(1, r.s1);
      row.SetSubItems(2, r.s2);
      row.SetSubItems(3, r.s3);
      row.SetSubItems(4, r.s4);
    }
    f.lstEmails.EndUpdate();
    QApplication::processEvents();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenListViewFillOnly)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

// Opening the mailbox as the program does: the whole rebuild, painted.
void BM_OpenRefreshMessageList(benchmark::State& state) {
  frmMain& f = MainShowing(int(state.range(0)), false);
  f.Show();
  f.lstEmails.SetSorted(state.range(1) != 0);
  f.lstEmails.SetSortKey(3);
  for (auto _ : state) {
    f.RefreshMessageList();
    QApplication::processEvents();
  }
  f.lstEmails.SetSorted(false);
  f.lstEmails.SetSortKey(0);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenRefreshMessageList)
    ->ArgsProduct({{1000, 10000, 50000}, {0, 1}})
    ->ArgNames({"rows", "sorted"})
    ->Unit(benchmark::kMillisecond);

// The way the rows were read before: one GetEmailInfo, a whole-file read and walk, per row.
void BM_OpenOldPerRowGetEmailInfo(benchmark::State& state) {
  MainShowing(int(state.range(0)), false);
  const std::string path = MailboxFilePath(1, 1);
  const long count = GetMessageCount(1);
  for (auto _ : state) {
    for (long i = 0; i < count; ++i) {
      char b[6][256];
      char* p[6] = {b[0], b[1], b[2], b[3], b[4], b[5]};
      std::int32_t priority = 0, length = 0;
      StoreLib::GetEmailInfo(path.c_str(), std::uint32_t(i), &p[0], &priority, &p[1], &p[2], &p[3], &p[4], nullptr,
                             nullptr, &length);
    }
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OpenOldPerRowGetEmailInfo)->Arg(1000)->Arg(10000)->Iterations(1)->Unit(benchmark::kMillisecond);

// --- commands on 100 selected rows of 10,000 messages

constexpr int kBigMailbox = 10000;

// Fresh files, the list rebuilt and rows 50, 150, ... 9950 selected (untimed).
frmMain& Prepared(benchmark::State& state, const Generated& g) {
  state.PauseTiming();
  frmMain& f = MainShowing(kBigMailbox, true);
  WriteFile(MailboxFilePath(1, 1), g.index);
  WriteFile(MailboxFilePath(1, 2), g.mailbox);
  platform::files::DeleteFile(MailboxFilePath(2, 1));
  platform::files::DeleteFile(MailboxFilePath(2, 2));
  f.RefreshMessageList();
  f.lstEmails.SetSelectedItem(nullptr);
  for (int i = 50; i < kBigMailbox; i += 100) f.lstEmails.ListItems()("MSG" + std::to_string(i)).SetSelected(true);
  QApplication::processEvents();
  state.ResumeTiming();
  return f;
}

const Generated& BigMailbox() {
  static Generated g = Generate(kBigMailbox, true);
  return g;
}

void BM_Command100_MarkRead(benchmark::State& state) {
  for (auto _ : state) {
    frmMain& f = Prepared(state, BigMailbox());
    f.mnuRgtMarkRead_Click();  // 100 rows, of which about 14 are unread
    f.mnuRgtUnr_Click();       // and all 100 unread
  }
}
BENCHMARK(BM_Command100_MarkRead)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_Command100_Delete(benchmark::State& state) {
  for (auto _ : state) {
    frmMain& f = Prepared(state, BigMailbox());
    g_prompter->ExpectMsgBox(platform::dialogs::vbOK);
    f.mnuDelete_Click();
  }
}
BENCHMARK(BM_Command100_Delete)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_Command100_Move(benchmark::State& state) {
  for (auto _ : state) {
    frmMain& f = Prepared(state, BigMailbox());
    f.mnuRgtSep2_Click(3);
  }
}
BENCHMARK(BM_Command100_Move)->Iterations(2)->Unit(benchmark::kMillisecond);

// Peers of one row's work, to read the figures above by: one whole rewrite of the index, and
// one cut out of the mailbox file, at 10,000 messages.
void BM_Command100_PeerOneIndexRewrite(benchmark::State& state) {
  MainShowing(kBigMailbox, false);
  const std::string path = MailboxFilePath(1, 1);
  bool flip = false;
  // A new subject every time: a change that must be written by rewriting the index.
  for (auto _ : state) {
    flip = !flip;
    StoreLib::UpdateEmailInfo(path.c_str(), 5000, flip ? "s1" : "s2", 0, "f", "d", "r", "R", "u", "id", 1);
  }
}
BENCHMARK(BM_Command100_PeerOneIndexRewrite)->Unit(benchmark::kMillisecond);

void BM_Command100_PeerOneMailboxCut(benchmark::State& state) {
  const Generated& g = BigMailbox();
  const std::string path = g_home + "/cut.dat";
  for (auto _ : state) {
    state.PauseTiming();
    WriteFile(path, g.mailbox);
    state.ResumeTiming();
    StoreLib::DeleteStoredEmail(path.c_str(), StoreIdOf(5000).c_str(), 1);
  }
}
BENCHMARK(BM_Command100_PeerOneMailboxCut)->Iterations(5)->Unit(benchmark::kMillisecond);

// --- adding one index record

void BM_AddEmailInfo(benchmark::State& state) {
  const std::string path = g_home + "/add-" + std::to_string(state.range(0)) + ".dat";
  const std::string original = Generate(int(state.range(0)), false).index;
  WriteFile(path, original);
  const bool inPlace = state.range(1) == 0;
  for (auto _ : state) {
    if (inPlace) {
      StoreLib::AddEmailInfo(path.c_str(), "Subject", 2, "from@example.org", "2026-01-01 10:00:00",
                             "2026-01-01 10:00:00", "U", "uidl", "ABCDEFGHIJKLMNOP", 1500);
    } else {
      // What adding cost before: read the index whole and write it anew beside itself.
      std::string bytes;
      orvane::storelib::ReadWholeFile(path.c_str(), bytes);
      orvane::storelib::EmailInfoFields fields{"Subject", 2, "from@example.org", "2026-01-01 10:00:00",
                                               "2026-01-01 10:00:00", "U", "uidl", "ABCDEFGHIJKLMNOP", 1500};
      auto updated = orvane::storelib::AppendEmailInfo(bytes, fields);
      orvane::storelib::ReplaceFileAtomically(path.c_str(), *updated);
    }
    state.PauseTiming();
    // Back to `count` records, so every add meets the same index.
    if (::truncate(path.c_str(), off_t(original.size())) == 0) {
      int fd = ::open(path.c_str(), O_WRONLY);
      if (fd >= 0) {
        [[maybe_unused]] ssize_t n = ::pwrite(fd, original.data(), 4, 0);
        ::close(fd);
      }
    }
    state.ResumeTiming();
  }
}
BENCHMARK(BM_AddEmailInfo)
    ->ArgsProduct({{1, 10000, 50000}, {0, 1}})
    ->ArgNames({"records", "rewrite"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

// Qt's note that the offscreen platform cannot raise a window, once per shown window.
void QuietMessages(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.contains("does not support raise")) return;
  fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char** argv) {
  qInstallMessageHandler(QuietMessages);
  // A private home: the benchmark writes settings and mailboxes.
  char folder[] = "/tmp/orvane-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  g_home = folder;
  setenv("HOME", folder, 1);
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

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::ui::Form::DiscardAll();
  platform::dialogs::SetPrompter(nullptr);
  files::RemoveFolderTree(g_home);
  return 0;
}
