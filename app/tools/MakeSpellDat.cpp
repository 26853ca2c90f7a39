// Build step: makes the spelling dictionary "spell.dat" that comes with the program from a word
// list of one UTF-8 word per line (Debian's /usr/share/dict/american-english).
//   orvane_make_spell_dat WORDLIST OUTPUT
#include <cstdio>
#include <string>
#include <vector>

#include "composer/SpellingDictionary.h"
#include "platform/files/Files.h"

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s WORDLIST OUTPUT\n", argv[0]);
    return 2;
  }
  std::optional<std::string> list = platform::files::ReadWholeFile(argv[1]);
  if (!list) {
    std::fprintf(stderr, "%s: cannot read the word list %s\n", argv[0], argv[1]);
    return 1;
  }
  std::vector<std::string> words;
  std::size_t start = 0;
  while (start < list->size()) {
    std::size_t end = list->find('\n', start);
    if (end == std::string::npos) end = list->size();
    std::string word = list->substr(start, end - start);
    if (!word.empty() && word.back() == '\r') word.pop_back();
    words.push_back(std::move(word));
    start = end + 1;
  }
  if (!platform::files::ReplaceFileAtomically(argv[2], spelling::BuildDictionary(words), 0644)) {
    std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[2]);
    return 1;
  }
  return 0;
}
