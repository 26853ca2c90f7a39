// Large texts in the viewer window, the preview and Find (offscreen): a base64 text of 25 MB, a
// plain text of 19.6 MB, a 1 MB base64 body that decodes to NUL bytes (one unbroken run) and a
// text whose 200 KB line has no blank. For each: how long until the viewer window is usable
// (opened and painted once), the same for the preview, Find of a word near the text's end and
// the viewer opened at that hit, with the peak resident memory of each step above what the
// process held before it (VmHWM, reset before it) and the bytes the box got.
//
// Beside each, in the same run, the way the text reached the box before (the whole text set or
// inserted in one piece, and Find through a document of the whole text): the ratio is the
// figure to read. The previous way's preview of the largest texts and its unbroken 1 MB run take
// minutes; they run with --previous-all only, and the 8 MB base64 text stands in for the preview.
//
//   bench_large_text [--previous-all] [--no-previous]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>

#include <QApplication>

#include "core/HeaderParser.h"
#include "platform/files/Files.h"
#include "platform/richtext/RichText.h"
#include "platform/ui/Form.h"
#include "viewer/PartFiles.h"
#include "viewer/ShowMessage.h"
#include "viewer/ShownText.h"
#include "viewer/frmDisp.h"
#include "viewer/frmPreview.h"
#include "viewer/frmSearch.h"

namespace {

constexpr const char* kWord = "Zanzibar";

MessageRecord WithHeader(const std::string& header, std::string body) {
  std::string h = "From: Ann <ann@example.org>\r\nTo: bob@example.org\r\nSubject: Large\r\n" + header;
  MessageRecord m = ParseHeaderBlock(h);
  m.Body = std::move(body);
  return m;
}

// Lines of words, `bytes` long, with the searched word on the last line.
std::string Lines(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 128);
  unsigned n = 0;
  while (text.size() + 100 < bytes) {
    text += "Line ";
    text += std::to_string(n++);
    text += " of a long report, with enough words in it to look like a real paragraph of mail.\r\n";
  }
  text += std::string("The last line names ") + kWord + ".\r\n";
  return text;
}

std::string Base64Lines(const std::string& bytes) {
  static const char alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve(bytes.size() * 4 / 3 + bytes.size() / 38 + 8);
  std::size_t column = 0;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    unsigned v = unsigned((unsigned char)bytes[i]) << 16;
    if (i + 1 < bytes.size()) v |= unsigned((unsigned char)bytes[i + 1]) << 8;
    if (i + 2 < bytes.size()) v |= unsigned((unsigned char)bytes[i + 2]);
    out += alphabet[(v >> 18) & 63];
    out += alphabet[(v >> 12) & 63];
    out += i + 1 < bytes.size() ? alphabet[(v >> 6) & 63] : '=';
    out += i + 2 < bytes.size() ? alphabet[v & 63] : '=';
    if ((column += 4) == 76) {
      out += "\r\n";
      column = 0;
    }
  }
  if (column) out += "\r\n";
  return out;
}

struct Case {
  std::string name;
  MessageRecord msg;
  std::string shown;  // the text the box shows for it (for the previous way)
  bool previousPreviewSlow = false;  // the previous preview takes minutes
  bool previousSlow = false;         // so does the previous viewer
};

Case Base64Text(std::size_t encodedBytes, const std::string& name) {
  Case c{name, {}, Lines(encodedBytes / 4 * 3 - encodedBytes / 60)};
  c.msg = WithHeader("Content-Type: text/plain; charset=us-ascii\r\nContent-Transfer-Encoding: base64",
                     Base64Lines(c.shown));
  return c;
}

long StatusKb(const char* field) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return -1;
}

struct Figure {
  double ms = 0;
  double peakMb = 0;
};

Figure Measure(const std::function<void()>& step) {
  QApplication::processEvents();
  const long before = StatusKb("VmRSS:");
  std::ofstream("/proc/self/clear_refs") << "5";
  auto t0 = std::chrono::steady_clock::now();
  step();
  QApplication::processEvents();
  auto t1 = std::chrono::steady_clock::now();
  return {std::chrono::duration<double, std::milli>(t1 - t0).count(), (StatusKb("VmHWM:") - before) / 1024.0};
}

frmDisp* NewestViewer() {
  frmDisp* last = nullptr;
  for (platform::ui::Form* f : platform::ui::Form::LoadedForms())
    if (auto* d = dynamic_cast<frmDisp*>(f)) last = d;
  return last;
}

void CloseAll() {
  while (frmDisp* f = NewestViewer()) f->Unload();
  if (platform::ui::IsSingleInstanceLoaded<frmPreview>()) platform::ui::SingleInstance<frmPreview>().Unload();
  QApplication::processEvents();
}

void Print(const char* what, const Figure& ours, const Figure* previous, std::size_t boxBytes) {
  std::printf("  %-22s ours %9.0f ms, peak +%5.0f MB, box %9zu bytes", what, ours.ms, ours.peakMb, boxBytes);
  if (previous)
    std::printf(" | previous %9.0f ms, peak +%5.0f MB | ratio %.3f", previous->ms, previous->peakMb, ours.ms / previous->ms);
  std::printf("\n");
  std::fflush(stdout);
}

frmPreview& FreshPreview() {
  frmPreview& p = platform::ui::SingleInstance<frmPreview>();
  p.Show();
  p.bodyText.Forget();
  PartlyShownText::StopBreakingAnywhere(p.txtRecv);
  p.txtRecv.SetText("To: bob@example.org\r\nFrom: Ann\r\nSubject: Large\r\n\r\n");
  QApplication::processEvents();
  return p;
}

void Run(Case& c, bool previous, bool previousAll) {
  std::printf("%s: body %.1f MB, shown text %.1f MB\n", c.name.c_str(), c.msg.Body.size() / 1048576.0,
              c.shown.size() / 1048576.0);
  const bool runPreviousViewer = previous && (!c.previousSlow || previousAll);
  const bool runPreviousPreview = previous && ((!c.previousPreviewSlow && !c.previousSlow) || previousAll);

  // The viewer.
  std::size_t box = 0;
  Figure ours = Measure([&] { ShowMessage(c.msg, 0, 1); });
  if (frmDisp* f = NewestViewer()) box = f->txtRecv.Text().size();
  CloseAll();
  Figure before;
  if (runPreviousViewer) {
    before = Measure([&] {
      auto& f = platform::ui::NewForm<frmDisp>();
      f.Show();
      f.txtRecv.SetText(c.shown);
    });
    CloseAll();
  }
  Print("viewer", ours, runPreviousViewer ? &before : nullptr, box);

  // The preview.
  {
    frmPreview& p = FreshPreview();
    ours = Measure([&] { PreviewMessageBody(p, c.msg); });
    box = p.txtRecv.Text().size();
    CloseAll();
  }
  if (runPreviousPreview) {
    frmPreview& p = FreshPreview();
    before = Measure([&] {
      p.txtRecv.SetSelStart(long(p.txtRecv.Text().size()));
      p.txtRecv.SetSelText(c.shown);
    });
    CloseAll();
  }
  Print("preview", ours, runPreviousPreview ? &before : nullptr, box);

  // Find, then the viewer at the hit.
  ShownHit hit;
  bool found = false;
  ours = Measure([&] { found = FindInShownText(c.msg, kWord, true, hit); });
  if (runPreviousViewer) {
    before = Measure([&] {
      platform::richtext::RichTextDocument doc;
      doc.SetText(c.shown);
      (void)doc.Text().find(kWord);
    });
  }
  Print(found ? "find (found)" : "find (not found)", ours, runPreviousViewer ? &before : nullptr, 0);
  if (found) {
    std::string selected;
    ours = Measure([&] {
      SearchHitStart = hit.start;
      SearchHitLength = hit.length;
      SearchHitPart = hit.part;
      SearchHitPending = true;
      ShowMessage(c.msg, 0, 1);
    });
    if (frmDisp* f = NewestViewer()) {
      box = f->txtRecv.Text().size();
      selected = f->txtRecv.SelText();
    }
    CloseAll();
    Print(selected == kWord ? "viewer at hit (marked)" : "viewer at hit (NOT marked)", ours, nullptr, box);
  }
}

}  // namespace

int main(int argc, char** argv) {
  bool previous = true, previousAll = false;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--previous-all") == 0) previousAll = true;
    if (std::strcmp(argv[i], "--no-previous") == 0) previous = false;
  }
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

  {
    Case c = Base64Text(8u << 20, "base64 text of 8 MB");
    Run(c, previous, previousAll);
  }
  {
    Case c = Base64Text(25u << 20, "base64 text of 25 MB");
    c.previousPreviewSlow = true;
    Run(c, previous, previousAll);
  }
  {
    Case c{"plain text of 19.6 MB", {}, Lines(std::size_t(19.6 * 1048576))};
    c.msg = WithHeader("Content-Type: text/plain; charset=us-ascii", c.shown);
    c.previousPreviewSlow = true;
    Run(c, previous, previousAll);
  }
  {
    // 1 MB of "A": NUL bytes once decoded; the word follows on a line of its own.
    std::string nuls(std::size_t(1u << 20) / 4 * 3, '\0');
    Case c{"base64 1 MB of NUL bytes", {}, nuls + "\r\n" + kWord + "\r\n"};
    c.msg = WithHeader("Content-Type: text/plain\r\nContent-Transfer-Encoding: base64", Base64Lines(c.shown));
    c.previousSlow = true;
    Run(c, previous, previousAll);
  }
  {
    std::string line;
    line.reserve(200 * 1024);
    for (unsigned i = 0; line.size() < 200 * 1024; ++i) line += char('a' + i % 26);
    Case c{"200 KB line without blanks", {}, "A short first line.\r\n" + line + "\r\nThe word " + kWord + ".\r\n"};
    c.msg = WithHeader("Content-Type: text/plain", c.shown);
    Run(c, previous, previousAll);
  }

  platform::ui::Form::DiscardAll();
  RemoveAllPartFolders();
  platform::files::RemoveFolderTree(home);
  return 0;
}
