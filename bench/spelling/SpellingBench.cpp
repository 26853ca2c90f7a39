// P6: Check Spelling of a message of 10,000 words of English-like prose with about 5% misspelled
// words, in a real compose window (offscreen), colouring included, and the suggestions for one
// misspelled word, on the full installed dictionary. Beside it in the same rounds, the anchor:
// `hunspell -d en_US -l` over the same text (a process that loads its dictionary and lists the
// misspelled words). Prints the medians and the ratios.
//
// Run: build/bin/bench_spelling [ROUNDS]   (needs hunspell and hunspell-en-us for the anchor:
//      scripts/deps/spelling-bench.txt; no display needed)
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <unistd.h>

#include <QApplication>
#include <QTextBlock>
#include <QTextDocument>

#include "composer/SpellingDictionary.h"
#include "composer/frmSend.h"
#include "core/Settings.h"
#include "platform/dialogs/Prompter.h"
#include "platform/dialogs/ScriptedPrompter.h"
#include "platform/files/Files.h"
#include "platform/ui/Form.h"

extern char** environ;

namespace {

namespace files = platform::files;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::time_point since) { return std::chrono::duration<double>(Clock::now() - since).count(); }

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Words of the list that are all lower-case ASCII letters, 2 to 12 long: the prose is made of them.
std::vector<std::string> ProseWords() {
  std::vector<std::string> out;
  auto list = files::ReadWholeFile("/usr/share/dict/american-english");
  if (!list) return out;
  std::size_t start = 0;
  while (start < list->size()) {
    std::size_t end = list->find('\n', start);
    if (end == std::string::npos) end = list->size();
    std::string w = list->substr(start, end - start);
    start = end + 1;
    if (w.size() < 2 || w.size() > 12) continue;
    if (std::all_of(w.begin(), w.end(), [](char c) { return c >= 'a' && c <= 'z'; })) out.push_back(w);
  }
  return out;
}

struct Prose {
  std::string text;
  int misspelled = 0;
  std::string oneMisspelled;
};

// 10,000 words in sentences of 6 to 16 words (capitalised first word, comma now and then, full
// stop), 12 words to a line; about one word in twenty has two letters swapped.
Prose MakeProse(const std::vector<std::string>& words, int count) {
  std::mt19937 rng(20261216);
  std::vector<std::string> sorted = words;
  std::sort(sorted.begin(), sorted.end());
  auto known = [&](const std::string& w) { return std::binary_search(sorted.begin(), sorted.end(), w); };
  Prose p;
  int inSentence = 0, sentence = 6 + int(rng() % 11);
  for (int i = 0; i < count; ++i) {
    std::string w = words[rng() % words.size()];
    if (rng() % 20 == 0 && w.size() >= 4) {
      std::string wrong = w;
      std::size_t k = 1 + rng() % (w.size() - 2);
      std::swap(wrong[k], wrong[k + 1]);
      if (wrong != w && !known(wrong)) {
        w = wrong;
        ++p.misspelled;
        if (p.oneMisspelled.empty() && w.size() >= 6) p.oneMisspelled = w;
      }
    }
    if (inSentence == 0) w[0] = char(w[0] - 'a' + 'A');
    p.text += w;
    if (++inSentence == sentence) {
      p.text += ".";
      inSentence = 0;
      sentence = 6 + int(rng() % 11);
    } else if (rng() % 9 == 0) {
      p.text += ",";
    }
    p.text += (i + 1) % 12 == 0 ? "\r\n" : " ";
  }
  return p;
}

int RedWords(frmSend& f) {
  int runs = 0;
  const QTextDocument* doc = f.txtRecv.Document();
  for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
    for (auto it = b.begin(); !it.atEnd(); ++it) {
      const QTextCharFormat fmt = it.fragment().charFormat();
      if (fmt.hasProperty(QTextFormat::ForegroundBrush) && fmt.foreground().color() == QColor(255, 0, 0)) ++runs;
    }
  return runs;
}

// `hunspell -d en_US -l FILE`, its output counted; nothing when it cannot run.
std::optional<std::pair<double, int>> RunHunspell(const std::string& file, const std::string& out) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  const char* argv[] = {"hunspell", "-d", "en_US", "-i", "utf-8", "-l", file.c_str(), nullptr};
  pid_t pid = 0;
  Clock::time_point start = Clock::now();
  int rc = posix_spawnp(&pid, "hunspell", &actions, nullptr, const_cast<char**>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) return std::nullopt;
  int status = 0;
  waitpid(pid, &status, 0);
  double seconds = Seconds(start);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  auto listed = files::ReadWholeFile(out);
  int lines = listed ? int(std::count(listed->begin(), listed->end(), '\n')) : 0;
  return std::make_pair(seconds, lines);
}

}  // namespace

void QuietMessages(QtMsgType, const QMessageLogContext&, const QString& message) {
  if (message.contains("does not support raise")) return;
  fprintf(stderr, "%s\n", qPrintable(message));
}

int main(int argc, char** argv) {
  qInstallMessageHandler(QuietMessages);
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 7;
  char folder[] = "/tmp/orvane-bench-XXXXXX";
  if (!::mkdtemp(folder)) return 1;
  const std::string home = folder;
  setenv("HOME", folder, 1);
  for (const char* v : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    std::string dir = home + "/" + v;
    ::mkdir(dir.c_str(), 0700);
    setenv(v, dir.c_str(), 1);
  }
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  platform::dialogs::ScriptedPrompter prompter;
  platform::dialogs::SetPrompter(&prompter);
  PerUserSettings = false;
  UserDataDir = home + "/";
  ProgramDataDir = home + "/";
  spelling::InstallShippedDictionary();
  auto dictionary = files::ReadWholeFile(spelling::DictionaryPath());
  std::vector<std::string> words = ProseWords();
  if (!dictionary || words.empty()) {
    fprintf(stderr, "P6: the installed dictionary or the word list is missing (make build; wamerican)\n");
    return 1;
  }
  const Prose prose = MakeProse(words, 10000);
  const std::string textFile = home + "/prose.txt";
  files::ReplaceFileAtomically(textFile, prose.text);
  printf("P6: %zu-byte message, 10000 words, %d misspelled; dictionary %zu bytes; word for suggestions \"%s\"\n",
         prose.text.size(), prose.misspelled, dictionary->size(), prose.oneMisspelled.c_str());

  frmSend& f = platform::ui::NewForm<frmSend>();
  f.Show(platform::ui::vbModeless);
  std::vector<double> check, suggest, hunspell;
  int red = 0, listed = -1, suggestions = 0;
  for (int r = 0; r < rounds; ++r) {
    f.txtRecv.SetText(prose.text);
    QCoreApplication::processEvents();
    Clock::time_point start = Clock::now();
    f.mnuCheckSpell.Click();
    QCoreApplication::processEvents();  // the repaint of the coloured text
    check.push_back(Seconds(start));
    red = RedWords(f);

    std::size_t at = prose.text.find(prose.oneMisspelled);
    f.txtRecv.SetSelStart(long(at));
    f.txtRecv.SetSelLength(long(prose.oneMisspelled.size()));
    start = Clock::now();
    f.mnuSpell_Click();
    suggest.push_back(Seconds(start));
    suggestions = 0;
    for (int i : f.mnuSep2.Indexes()) suggestions += i > 0;

    if (auto h = RunHunspell(textFile, home + "/hunspell.out")) {
      hunspell.push_back(h->first);
      listed = h->second;
    }
  }
  // For comparison, once: the same colours set the way a selection-driven check does, by
  // selecting each word and colouring the selection.
  f.txtRecv.SetText(prose.text);
  QCoreApplication::processEvents();
  Clock::time_point slow = Clock::now();
  for (const auto& t : spelling::CheckTokens(spelling::SpellingWorkingCopy(prose.text), *dictionary)) {
    f.txtRecv.SetSelStart(t.start);
    f.txtRecv.SetSelLength(t.length);
    f.txtRecv.SetSelColor(t.colour == spelling::TokenColour::Red ? 255 : 0);
  }
  QCoreApplication::processEvents();
  const double perToken = Seconds(slow);

  printf("P6 selecting and colouring word by word instead: %.3f s\n", perToken);
  printf("P6 ours: check %.3f s (median of %d; %d words red), suggestions %.1f ms (%d offered)\n", Median(check),
         rounds, red, Median(suggest) * 1000, suggestions);
  if (!hunspell.empty()) {
    printf("P6 hunspell -l: %.3f s (%d words listed)\n", Median(hunspell), listed);
    printf("P6 ratio check/hunspell %.2f (goal <= 10); check %.3f s (goal < 1 s); suggestions %.1f ms (goal < 100 ms)\n",
           Median(check) / Median(hunspell), Median(check), Median(suggest) * 1000);
  } else {
    printf("P6 hunspell did not run (install hunspell hunspell-en-us): no ratio\n");
  }
  platform::ui::Form::DiscardAll();
  platform::dialogs::SetPrompter(nullptr);
  files::RemoveFolderTree(home);
  return 0;
}
