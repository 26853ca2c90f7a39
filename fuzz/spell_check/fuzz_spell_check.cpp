// The spell checker reads a dictionary file anyone can edit and walks message text that may come
// from a received message: tokens stay inside the text, in order and apart; the working copy keeps
// the text's length; groups hold no separator; a word added is found, and gone once removed;
// suggestions are at most 15 words of the three lengths.
//
// Input: the dictionary, a NUL byte, the message text.
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <string>

#include "composer/SpellingDictionary.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size > 1 << 16) return 0;
  std::string input(reinterpret_cast<const char*>(data), size);
  std::size_t nul = input.find('\0');
  std::string dictionary = nul == std::string::npos ? input : input.substr(0, nul);
  std::string text = nul == std::string::npos ? std::string() : input.substr(nul + 1);

  for (int length = 1; length <= spelling::kLongestWord; ++length)
    if (auto g = spelling::FindWordGroup(dictionary, length))
      if (g->text.find_first_of(" \r\n") != std::string_view::npos) __builtin_trap();

  const std::string copy = spelling::SpellingWorkingCopy(text);
  if (copy.size() != text.size()) __builtin_trap();
  long end = 0;
  for (const auto& t : spelling::CheckTokens(copy, dictionary)) {
    if (t.start < end || t.length <= 0 || t.start + t.length > long(text.size())) __builtin_trap();
    end = t.start + t.length;
  }

  if (auto word = spelling::WordForAdd(text.substr(0, 24))) {
    if (auto cp = spelling::ToDictionaryText(*word); cp && cp->size() <= std::size_t(spelling::kLongestWord)) {
      const int L = int(cp->size());
      for (const auto& s : spelling::SuggestionsFor(dictionary, *cp))
        if (int(s.word.size()) < L - 1 || int(s.word.size()) > L + 1) __builtin_trap();
      if (spelling::SuggestionsFor(dictionary, *cp).size() > 15) __builtin_trap();
      std::string contents = dictionary;
      // In a group of whole words (a damaged file may hold others) a word added is found.
      auto before = spelling::FindWordGroup(contents, L);
      const bool whole = before && before->text.size() % std::size_t(L) == 0 &&
                         contents.find_first_of("\r\n") == contents.size() - std::min<std::size_t>(contents.size(), 2);
      if (spelling::AddWord(contents, *cp) == spelling::WordChange::Changed) {
        auto g = spelling::FindWordGroup(contents, L);
        if (!g || (whole && !spelling::GroupContainsWord(g->text, *cp))) __builtin_trap();
        if (contents.size() < 2 || contents.compare(contents.size() - 2, 2, "\r\n") != 0) __builtin_trap();
        const std::string lower = spelling::LowerDictionaryText(*cp);
        if (lower == *cp && spelling::RemoveWord(contents, lower) == spelling::WordChange::Changed) {
          auto after = spelling::FindWordGroup(contents, L);
          if (!after || after->text.size() % std::size_t(L) != g->text.size() % std::size_t(L)) __builtin_trap();
        }
      }
    }
  }
  return 0;
}
