// Find in messages over a mailbox of 10,000 and 50,000 ordinary messages (about 16 and 80 MB)
// whose last message holds the text: the whole command (the scan and the viewer it opens), the
// scan alone, and, beside them, the floor of one read of the mailbox file and one search through
// it. The old way, a LoadMessage per examined message, reads both files for every message: it
// runs on 1,000 messages only, beside the command on the same 1,000. Then the command over
// 50,000 messages as mail comes today (quoted-printable, HTML, plain and HTML pairs, base64
// attachments), with the peak memory it takes (peak_MB: what the process held at most while it
// ran, the mailbox made before).
//
// Run: build/bin/bench_find  (no display needed; it works in a private temporary home)
#include <cstdio>
#include <cstdlib>
#include <fstream>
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
BENCHMARK(BM_FindInMessages)->Arg(1000)->Arg(10000)->Arg(50000)->Unit(benchmark::kMillisecond);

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

// The peak memory so far (VmHWM) in MB; ResetPeak makes the memory in use now the peak.
long PeakMb() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6) / 1024;
  return -1;
}
void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
}

// Message i of mailbox mail as it comes today, 2 to 6 KB: in turn plain 8-bit text,
// quoted-printable text, HTML only, a plain and HTML pair (quoted-printable and HTML), and a
// text with a base64 attachment. The last one is plain and holds the text.
std::string MixedText(int i, int count) {
  unsigned h = unsigned(i) * 2654435761u;
  const std::size_t size = 2048 + (h >> 4) % 4096;
  std::string head = "From: Sender " + std::to_string((h >> 8) % 613) + " <sender@example.org>\r\nTo: me@example.org"
                     "\r\nSubject: Re: quarterly report " + std::to_string(h % 9973) +
                     "\r\nDate: Tue, 25 Dec 2001 10:15:00 -0500\r\nMIME-Version: 1.0\r\n";
  auto prose = [&](const std::string& line) {
    std::string out;
    while (out.size() < size) out += line;
    return out;
  };
  const std::string plain = "The figures for the quarter are in the sheet, and the plans follow. M\xC3\xBCller\r\n";
  const std::string qp = "The figures for the quarter are in the sheet, and the plans foll=\r\now. M=C3=BCller =3D ok\r\n";
  const std::string html = "<p>The figures for the <b>quarter</b> are in the sheet &amp; the plans follow.</p>\r\n";
  if (i == count - 1)
    return head + "Content-Type: text/plain\r\n\r\n" + prose(plain) + "the one line with a rare word: Zanzibar\r\n";
  switch (i % 5) {
    case 0: return head + "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: 8bit\r\n\r\n" + prose(plain);
    case 1:
      return head + "Content-Type: text/plain; charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" +
             prose(qp);
    case 2: return head + "Content-Type: text/html\r\n\r\n<html><body>" + prose(html) + "</body></html>";
    case 3:
      return head + "Content-Type: multipart/alternative; boundary=\"b1\"\r\n\r\n--b1\r\nContent-Type: text/plain; "
                    "charset=utf-8\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n" + prose(qp).substr(0, size / 2) +
             "\r\n--b1\r\nContent-Type: text/html; charset=utf-8\r\n\r\n" + prose(html).substr(0, size / 2) +
             "\r\n--b1--\r\n";
    default:
      return head + "Content-Type: multipart/mixed; boundary=\"m\"\r\n\r\n--m\r\nContent-Type: text/plain\r\n\r\n" +
             prose(plain).substr(0, size / 3) + "\r\n--m\r\nContent-Type: application/pdf; name=\"sheet.pdf\"\r\n"
             "Content-Transfer-Encoding: base64\r\n\r\n" + prose("JVBERi0xLjQKJcfsj6IKNSAwIG9iago8PC9MZW5ndGggNiAwIFIvRmlsdGVyIC9GbGF0ZUR\r\n") +
             "\r\n--m--\r\n";
  }
}

// Mailbox 2 of `count` such messages, the mailbox file written message by message.
void PrepareMixed(int count) {
  static int prepared = -1;
  if (prepared == count) return;
  std::string index = orvane::test::Le32(std::uint32_t(count));
  FILE* out = std::fopen(OrvaneMsgIO::MailboxFilePath(2, 2).c_str(), "wb");
  if (!out) std::abort();
  for (int i = 0; i < count; ++i) {
    const std::string text = MixedText(i, count);
    const std::string id = orvane::test::GeneratedStoreId(i);
    const std::string subject = "Re: quarterly report " + std::to_string(i);
    std::string fields[] = {subject, "sender@example.org", "2020-01-10 10:15:00", "2020-01-10 10:15:00", "R", id,
                            "uidl-" + std::to_string(i)};
    std::string record;
    for (const auto& f : fields) record += f + std::string(1, '\0');
    record += orvane::test::Le32(2) + orvane::test::Le32(std::uint32_t(text.size()));
    index += orvane::test::Le32(std::uint32_t(record.size())) + record;
    const std::string stored = "\x05" + id + "\x06" + text + "\r\n";
    std::fwrite(stored.data(), 1, stored.size(), out);
  }
  std::fclose(out);
  files::ReplaceFileAtomically(OrvaneMsgIO::MailboxFilePath(2, 1), index);
  prepared = count;
}

// The whole command over mail as it comes today; peak_MB is the most the process held meanwhile.
void BM_FindInMixedMail(benchmark::State& state) {
  PrepareMixed(int(state.range(0)));
  ResetPeak();
  for (auto _ : state) {
    FindInMessages(kNeedle, true, -1, 2);
    state.PauseTiming();
    if (platform::ui::Form::LoadedForms().empty()) state.SkipWithError("nothing found");
    platform::ui::Form::DiscardAll();
    state.ResumeTiming();
  }
  state.counters["peak_MB"] = double(PeakMb());
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_FindInMixedMail)->Arg(50000)->Unit(benchmark::kMillisecond);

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
