// Opening messages in the viewer window (offscreen): a 25 MB message whose 24 MB are one base64
// attachment beside a 1 MB text part, and a message of 500 small parts. Before the timed runs
// the program opens the large message once and reports how long until the window is usable and
// the peak resident memory while opening it (VmHWM, reset just before), against the message's
// size. Everything it writes goes to a temporary home that is removed at the end.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <QApplication>
#include <benchmark/benchmark.h>

#include "core/HeaderParser.h"
#include "platform/files/Files.h"
#include "platform/ui/Form.h"
#include "viewer/PartFiles.h"
#include "viewer/ShowMessage.h"
#include "viewer/frmDisp.h"

namespace {

constexpr std::size_t kAttachmentBytes = 24u << 20;
constexpr std::size_t kTextBytes = 1u << 20;

MessageRecord WithHeader(const std::string& header, std::string body) {
  std::string h = header;
  MessageRecord m = ParseHeaderBlock(h);
  m.Body = std::move(body);
  return m;
}

// 24 MB of base64 in 76-character lines and 1 MB of text in lines of words.
MessageRecord LargeMessage() {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string body;
  body.reserve(kAttachmentBytes + kTextBytes + (kAttachmentBytes + kTextBytes) / 30 + 4096);
  body += "This is a multi-part message in MIME format.\r\n\r\n--=_large\r\nContent-Type: text/plain; "
          "charset=us-ascii\r\n\r\n";
  std::size_t textStart = body.size();
  unsigned n = 0;
  while (body.size() - textStart < kTextBytes) {
    body += "Line ";
    body += std::to_string(n++);
    body += " of the text part, with enough words to look like a real paragraph of mail.\r\n";
  }
  body += "--=_large\r\nContent-Type: application/octet-stream; name=\"big.bin\"\r\nContent-Transfer-Encoding: "
          "base64\r\nContent-Disposition: attachment; filename=\"big.bin\"\r\n\r\n";
  std::uint32_t x = 2463534242u;
  std::size_t written = 0;
  while (written < kAttachmentBytes) {
    for (int i = 0; i < 76 && written < kAttachmentBytes; ++i, ++written) {
      x ^= x << 13, x ^= x >> 17, x ^= x << 5;
      body += alphabet[x & 63];
    }
    body += "\r\n";
  }
  body += "--=_large--\r\n";
  return WithHeader(
      "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: Large\r\nDate: Tue, 25 Dec 2001 10:15:00 -0500"
      "\r\nContent-Type: multipart/mixed; boundary=\"=_large\"",
      std::move(body));
}

// 500 parts: text, HTML and small base64 pictures in turn.
MessageRecord ManyPartsMessage() {
  std::string body;
  for (int i = 0; i < 500; ++i) {
    body += "--=_many\r\n";
    switch (i % 3) {
      case 0:
        body += "Content-Type: text/plain\r\n\r\nPart " + std::to_string(i) + ": a short paragraph of plain text.\r\n";
        break;
      case 1:
        body += "Content-Type: text/html\r\nContent-Transfer-Encoding: quoted-printable\r\n\r\n<p>Part " +
                std::to_string(i) + " in <b>HTML</b> =E9=E8</p>\r\n";
        break;
      default:
        body += "Content-Type: image/gif; name=\"p" + std::to_string(i) +
                ".gif\"\r\nContent-Transfer-Encoding: base64\r\n\r\n" + std::string(600, 'R') + "\r\n";
        break;
    }
  }
  body += "--=_many--\r\n";
  return WithHeader(
      "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: Many\r\nContent-Type: multipart/mixed; "
      "boundary=\"=_many\"",
      std::move(body));
}

frmDisp* NewestViewer() {
  frmDisp* last = nullptr;
  for (platform::ui::Form* f : platform::ui::Form::LoadedForms())
    if (auto* d = dynamic_cast<frmDisp*>(f)) last = d;
  return last;
}

// Opens the message and lets the window lay itself out and paint once.
void OpenAndSettle(const MessageRecord& m) {
  ShowMessage(m, 0, 1);
  QApplication::processEvents();
}

void CloseViewers() {
  while (frmDisp* f = NewestViewer()) f->Unload();
  QApplication::processEvents();
}

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::string(field).size());
  return -1;
}

void ResetPeakMemory() { std::ofstream("/proc/self/clear_refs") << "5"; }

void ReportLargeOpen() {
  MessageRecord m = LargeMessage();
  double mb = double(m.Body.size()) / (1 << 20);
  QApplication::processEvents();
  long before = StatusKb("VmRSS:");
  ResetPeakMemory();
  auto t0 = std::chrono::steady_clock::now();
  OpenAndSettle(m);
  auto t1 = std::chrono::steady_clock::now();
  long peak = StatusKb("VmHWM:");
  frmDisp* f = NewestViewer();
  std::printf("large message: %.1f MB, %d parts listed, shown part %d\n", mb, f ? f->cboMIME.ListCount() : -1,
              f ? f->cboMIME.ListIndex() : -1);
  std::printf("  usable after %.0f ms (goal: under 1000 ms)\n",
              std::chrono::duration<double, std::milli>(t1 - t0).count());
  std::printf("  peak resident while opening %.1f MB = %.2f x the message (goal: under 4 x); %.1f MB before opening, "
              "the message included\n",
              peak / 1024.0, peak / 1024.0 / mb, before / 1024.0);
  CloseViewers();
}

void BM_OpenLargeMessage(benchmark::State& state) {
  static const MessageRecord m = LargeMessage();
  for (auto _ : state) {
    OpenAndSettle(m);
    state.PauseTiming();
    CloseViewers();
    state.ResumeTiming();
  }
  state.SetBytesProcessed(std::int64_t(state.iterations()) * std::int64_t(m.Body.size()));
}
BENCHMARK(BM_OpenLargeMessage)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_OpenManyParts(benchmark::State& state) {
  static const MessageRecord m = ManyPartsMessage();
  for (auto _ : state) {
    OpenAndSettle(m);
    state.PauseTiming();
    CloseViewers();
    state.ResumeTiming();
  }
  state.counters["parts"] = 500;
}
BENCHMARK(BM_OpenManyParts)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
  // A home of its own: settings and part files never touch the user's.
  char templ[] = "/tmp/orvane-bench-XXXXXX";
  if (!mkdtemp(templ)) return 1;
  std::string home = templ;
  for (const char* sub : {"/config", "/data", "/cache", "/runtime"}) platform::files::CreateFolder(home + sub, 0700);
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_CONFIG_HOME", (home + "/config").c_str(), 1);
  setenv("XDG_DATA_HOME", (home + "/data").c_str(), 1);
  setenv("XDG_CACHE_HOME", (home + "/cache").c_str(), 1);
  setenv("XDG_RUNTIME_DIR", (home + "/runtime").c_str(), 1);
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);

  ReportLargeOpen();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  platform::ui::Form::DiscardAll();
  RemoveAllPartFolders();
  platform::files::RemoveFolderTree(home);
  return 0;
}
