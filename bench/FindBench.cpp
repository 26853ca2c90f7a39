// Find in messages over a mailbox of 10,000 ordinary messages (about 16 MB) whose last message
// holds the text: the whole command (the scan and the viewer it opens), the scan alone, and,
// beside them, the floor of one read of the mailbox file and one search through it. The old way,
// a LoadMessage per examined message, reads both files for every message: it runs on 1,000
// messages only, beside the command on the same 1,000.
//
// Run: build/bin/bench_find  (no display needed; it works in a private temporary home)
#include <cstdio>
#include <cstdlib>
#include <string>

#include <sys/stat.h>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "core/OrvaneMsgIO.h"
#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "platform/dialogs/Prompter.h"
#include "platform/dialogs/ScriptedPrompter.h"
#include "platform/files/Files.h"
#include "platform/ui/Form.h"
#include "tests/support/app/GeneratedMailbox.h"
#include "viewer/frmSearch.h"

namespace {

namespace files = platform::files;

std::string g_home;
const char kNeedle[] = "zanzibar";

// Mailbox 1 holding `count` generated messages, the last one with the text.
void Prepare(int count) {
  static int prepared = -1;
  if (prepared == count) return;
  auto g = orvane::test::GenerateMailbox(count, [count](int i) {
    auto m = orvane::test::OrdinaryMessage(i);
    if (i == count - 1) m.body += "the one line with a rare word: Zanzibar\r\n";
    return m;
  });
  files::ReplaceFileAtomically(OrvaneMsgIO::MailboxFilePath(1, 1), g.index);
  files::ReplaceFileAtomically(OrvaneMsgIO::MailboxFilePath(1, 2), g.mailbox);
  prepared = count;
}

// The whole command: the scan, the hit's viewer window (closed again outside the timing).
void BM_FindInMessages(benchmark::State& state) {
  Prepare(int(state.range(0)));
  for (auto _ : state) {
    FindInMessages(kNeedle, true, -1, 1);
    state.PauseTiming();
    if (!SearchHitPending && platform::ui::Form::LoadedForms().empty()) state.SkipWithError("nothing found");
    platform::ui::Form::DiscardAll();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindInMessages)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

// The scan alone: each message read and searched, no window.
void BM_FindScanOnly(benchmark::State& state) {
  Prepare(int(state.range(0)));
  for (auto _ : state) {
    OrvaneMsgIO::MailboxScan scan;
    scan.Open(1);
    long hit = -1;
    for (long i = 0; i < scan.Count() && hit < 0; ++i) {
      MessageRecord m;
      if (scan.Load(i, m) && FindNoCase(m.Body, kNeedle) != std::string::npos) hit = i;
    }
    if (hit != state.range(0) - 1) state.SkipWithError("wrong hit");
    benchmark::DoNotOptimize(hit);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindScanOnly)->Arg(10000)->Unit(benchmark::kMillisecond);

// The floor: one read of the mailbox file and one case-insensitive search through all of it.
void BM_FloorReadAndSearchFile(benchmark::State& state) {
  Prepare(int(state.range(0)));
  for (auto _ : state) {
    auto bytes = files::ReadWholeFile(OrvaneMsgIO::MailboxFilePath(1, 2));
    std::size_t at = FindNoCase(*bytes, kNeedle);
    benchmark::DoNotOptimize(at);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FloorReadAndSearchFile)->Arg(10000)->Unit(benchmark::kMillisecond);

// The old way: LoadMessage (marking nothing read here) for every message until the hit.
void BM_OldWayLoadEachMessage(benchmark::State& state) {
  Prepare(int(state.range(0)));
  for (auto _ : state) {
    long count = OrvaneMsgIO::GetMessageCount(1), hit = -1;
    for (long i = 0; i < count && hit < 0; ++i) {
      MessageRecord m;
      if (OrvaneMsgIO::LoadMessage(1, i, m, false) && FindNoCase(m.Body, kNeedle) != std::string::npos) hit = i;
    }
    benchmark::DoNotOptimize(hit);
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_OldWayLoadEachMessage)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

// Qt's note that the offscreen platform cannot raise a window, once per shown window.
void QuietMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (message.contains("does not support raise")) return;
  fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char** argv) {
  qInstallMessageHandler(QuietMessages);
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
  platform::dialogs::SetPrompter(&prompter);
  PerUserSettings = false;
  UserDataDir = g_home + "/";
  ProgramDataDir = g_home + "/";

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  platform::ui::Form::DiscardAll();
  platform::dialogs::SetPrompter(nullptr);
  files::RemoveFolderTree(g_home);
  return 0;
}
