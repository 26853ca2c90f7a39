/*
 * Keeps a spelling dictionary held as one line of Windows-1252 text, checks message text against
 * it and proposes similar words. Lookups go through FindWordGroup, which finds the words of one
 * length by counting blanks, and GroupContainsWord, which finds a word inside that run. For a
 * check, SpellingWorkingCopy first blanks out punctuation and common words without moving any
 * byte, then CheckTokens cuts the result at blanks and ColourIn judges each piece. Editing
 * functions work on the contents in memory, so reading and saving the file around them is the
 * caller's part.
 */
#include "composer/SpellingDictionary.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <unordered_set>

#include <QList>
#include <QString>

#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "platform/files/Files.h"
#include "platform/richtext/TextChars.h"
#include "platform/text/Text.h"

namespace spelling {
namespace {

namespace rtd = platform::richtext::detail;

constexpr int kShownSuggestions = 15;

// Windows-1252 lower case, byte for byte.
const std::array<unsigned char, 256>& LowerTable() {
  static const std::array<unsigned char, 256> table = [] {
    std::array<unsigned char, 256> t{};
    for (int b = 0; b < 256; ++b) {
      t[b] = static_cast<unsigned char>(b);
      if (b >= 'A' && b <= 'Z') t[b] = static_cast<unsigned char>(b - 'A' + 'a');
      // ASCII is settled by the line above; only the upper half goes through Unicode, so 0xC0
      // becomes 0xE0.
      if (b < 0x80) continue;
      char16_t lower = QChar(rtd::Cp1252ToUnicode(static_cast<unsigned char>(b))).toLower().unicode();
      int back = rtd::UnicodeToCp1252(lower);
      // A lower-case form without a byte in the upper half leaves the byte as it was.
      if (back >= 0x80) t[b] = static_cast<unsigned char>(back);
    }
    return t;
  }();
  return table;
}

// Drops CR LF pairs only. A lone CR or LF stays in the text, and AsWord later refuses it.
std::string WithoutLineBreaks(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
      ++i;
      continue;
    }
    out += text[i];
  }
  return out;
}

std::string TrimSpaces(std::string_view text) {
  std::size_t a = text.find_first_not_of(' ');
  if (a == std::string_view::npos) return {};
  std::size_t b = text.find_last_not_of(' ');
  return std::string(text.substr(a, b - a + 1));
}

std::optional<std::string> AsWord(std::string w) {
  // A control character (a lone line break among them) would split the dictionary's line.
  if (w.empty() || std::any_of(w.begin(), w.end(), [](char c) { return c == ' ' || static_cast<unsigned char>(c) < 32; }))
    return std::nullopt;
  return w;
}

// Where a group's text starts in the line (0-based).
std::size_t GroupStart(const WordGroup& g) { return g.separator; }

// The groups of every length, found once for a run over many words.
struct GroupTable {
  // Indexed by word length, so slot 0 stays empty. The groups are views into the line given to the
  // constructor, which must outlive the table.
  std::array<std::optional<WordGroup>, kLongestWord + 1> groups;
  explicit GroupTable(std::string_view line) {
    for (int length = 1; length <= kLongestWord; ++length) groups[std::size_t(length)] = FindWordGroup(line, length);
  }
};

// Accepts an optional sign, digits with at most one point, and an optional exponent that needs
// digits of its own: "-1.5e3" passes, "1e" and "." do not.
bool IsNumberText(std::string_view t) {
  std::size_t i = 0, n = t.size();
  if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
  bool digits = false, point = false;
  for (; i < n; ++i) {
    if (t[i] >= '0' && t[i] <= '9') digits = true;
    else if (t[i] == '.' && !point) point = true;
    else break;
  }
  if (!digits) return false;
  if (i < n && (t[i] == 'e' || t[i] == 'E')) {
    ++i;
    if (i < n && (t[i] == '+' || t[i] == '-')) ++i;
    bool exponent = false;
    while (i < n && t[i] >= '0' && t[i] <= '9') {
      ++i;
      exponent = true;
    }
    if (!exponent) return false;
  }
  return i == n;
}

bool StartsWith(std::string_view t, std::string_view prefix) { return t.substr(0, prefix.size()) == prefix; }

// The rules run from cheap exemptions to the lookup, and the first that fits decides. The table
// must come from a lower-cased line, because the token itself is looked up with its case
// unchanged: "heLLo" is Red even when "hello" is listed.
TokenColour ColourIn(std::string_view token, const GroupTable& table) {
  if (token.empty()) return TokenColour::Black;
  const QString t = platform::text::ToQString(token);
  if (t == t.toUpper() || IsNumberText(token) || StartsWith(token, "$") || StartsWith(token, "www.") ||
      StartsWith(token, "http://"))
    return TokenColour::Black;
  // Capitals with a plural s, such as "CDs".
  const QString head = t.left(t.size() - 1);
  if (head == head.toUpper() && t.back() == QChar('s')) return TokenColour::Black;
  // A capital followed by lower case passes as a name. A first character without case passes too,
  // so "3rd" is Black.
  const QString first = t.left(1), rest = t.mid(1);
  if (first == first.toUpper() && rest == rest.toLower()) return TokenColour::Black;
  const QString lower = t.toLower();
  if (t.contains(QChar('.')) || lower == "http" || lower == "ftp" || lower == "and" || lower == "is" || lower == "a")
    return TokenColour::Black;
  const qsizetype characters = t.toUcs4().size();
  // Must come before the table access, whose last index is 19.
  if (characters >= 20) return TokenColour::BlackIfRed;
  const auto& group = table.groups[std::size_t(characters)];
  if (!group) return TokenColour::Red;
  // Groups hold one byte per character, so a token that does not convert one to one cannot be in
  // them.
  std::optional<std::string> word = ToDictionaryText(token);
  if (!word || word->size() != std::size_t(characters)) return TokenColour::Red;
  return GroupContainsWord(group->text, *word) ? TokenColour::Black : TokenColour::Red;
}

}  // namespace

std::string DictionaryPath() { return ProgramDataDir + "spell.dat"; }

std::string EmptyDictionary() { return std::string(kLongestWord, ' ') + "\r\n"; }

std::optional<WordGroup> FindWordGroup(std::string_view line, int length) {
  if (length < 1 || length > kLongestWord || line.empty()) return std::nullopt;
  std::size_t p = 0;  // the leading blank
  // Each step passes one longer group. Length 19 takes no step and starts after the leading blank;
  // length 17 takes two. An empty group still has its blank, so the count holds.
  for (int i = 0; i < kLongestWord - length; ++i) {
    p = line.find(' ', p + 1);
    if (p == std::string_view::npos) return std::nullopt;
  }
  std::size_t end = line.find_first_of(" \r\n", p + 1);
  if (end == std::string_view::npos) end = line.size();
  WordGroup g;
  // The blank's 1-based position is also the 0-based index of the first character after it, which
  // GroupStart relies on.
  g.separator = p + 1;
  g.text = line.substr(p + 1, end - (p + 1));
  return g;
}

// Words stand back to back, so a hit counts only at a multiple of the word length. In "catdog",
// "tdo" is found at offset 2 and rejected, while "dog" at offset 3 returns 4.
std::size_t GroupContainsWord(std::string_view group, std::string_view word) {
  const std::size_t length = word.size();
  if (length == 0 || group.size() < length) return 0;
  const char* base = group.data();
  const char* from = base;
  const char* end = base + group.size();
  while (from < end) {
    const void* hit = memmem(from, std::size_t(end - from), word.data(), length);
    if (!hit) return 0;
    const std::size_t at = std::size_t(static_cast<const char*>(hit) - base);
    if (at % length == 0) return at + 1;
    // Moves on by one byte, not by a whole word, since a misplaced hit can overlap a true one:
    // "aaa" in "baaaaa" is hit at 1 and 2 before the valid 3.
    from = static_cast<const char*>(hit) + 1;
  }
  return 0;
}

// Fails as a whole at the first character without a byte, so a caller never gets a shortened word.
std::optional<std::string> ToDictionaryText(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  for (QChar ch : platform::text::ToQString(utf8)) {
    char16_t u = ch.unicode();
    if (u < 0x80) {
      out += char(u);
      continue;
    }
    int b = rtd::UnicodeToCp1252(u);
    if (b < 0) return std::nullopt;
    out += char(b);
  }
  return out;
}

std::string FromDictionaryText(std::string_view cp1252) {
  QString q;
  q.reserve(qsizetype(cp1252.size()));
  for (char c : cp1252) q.append(QChar(rtd::Cp1252ToUnicode(static_cast<unsigned char>(c))));
  return platform::text::FromQString(q);
}

std::string LowerDictionaryText(std::string_view cp1252) {
  const auto& table = LowerTable();
  std::string out(cp1252);
  for (char& c : out) c = char(table[static_cast<unsigned char>(c)]);
  return out;
}

// Contents are assigned only when the result is Changed. The duplicate test respects case, so
// "Paris" is added beside "paris". An empty or overlong word ends as NoGroup.
WordChange AddWord(std::string& contents, std::string_view word) {
  std::string line = WithoutLineBreaks(contents);
  // A missing or emptied dictionary starts again from its empty groups.
  if (line.find_first_not_of("\r\n") == std::string::npos) line = std::string(kLongestWord, ' ');
  auto g = FindWordGroup(line, int(word.size()));
  if (!g) return WordChange::NoGroup;
  if (GroupContainsWord(g->text, word)) return WordChange::AlreadyThere;
  // Inserting at the end of the group keeps the earlier words at multiples of the length. The view
  // in g is no longer valid after this.
  line.insert(GroupStart(*g) + g->text.size(), word);
  contents = line + "\r\n";
  return WordChange::Changed;
}

// Only the group is lower-cased, so the word must already be in lower case to be found. One
// occurrence is removed per call, and contents stay untouched unless the result is Changed.
WordChange RemoveWord(std::string& contents, std::string_view word) {
  if (word.size() > std::size_t(kLongestWord)) return WordChange::NotThere;
  std::string line = WithoutLineBreaks(contents);
  auto g = FindWordGroup(line, int(word.size()));
  if (!g) return WordChange::NoGroup;
  std::string lower = LowerDictionaryText(g->text);
  std::size_t at = GroupContainsWord(lower, word);
  if (at == 0) return WordChange::NotThere;
  // The position is 1-based, hence the minus one. Taking out exactly one word length keeps the
  // words behind it aligned.
  lower.erase(at - 1, word.size());
  line.replace(GroupStart(*g), g->text.size(), lower);
  contents = line + "\r\n";
  return WordChange::Changed;
}

std::optional<std::string> WordForAdd(const std::string& selection) {
  return AsWord(TrimSpaces(WithoutLineBreaks(selection)));
}

// The order matters for a selection such as CR LF, blank, "word": trimming first finds no blank at
// the ends, the blank then comes to the front, and AsWord refuses it. WordForAdd accepts the same
// selection.
std::optional<std::string> WordForRemove(const std::string& selection) {
  return AsWord(WithoutLineBreaks(TrimSpaces(selection)));
}

std::string BuildDictionary(const std::vector<std::string>& utf8Words) {
  std::array<std::string, kLongestWord + 1> groups;
  std::unordered_set<std::string> seen;
  for (const std::string& raw : utf8Words) {
    const QString lower = platform::text::ToQString(raw).toLower();
    // Measured after lower-casing, which can change the length. Surrogates are refused below, so
    // this count of UTF-16 units equals the count of characters.
    const qsizetype length = lower.size();
    if (length < 1 || length > kLongestWord) continue;
    if (std::any_of(lower.begin(), lower.end(), [](QChar c) { return c.isSpace() || c.category() == QChar::Other_Control || c.isSurrogate(); }))
      continue;
    std::optional<std::string> word = ToDictionaryText(platform::text::FromQString(lower));
    if (!word || word->size() != std::size_t(length)) continue;
    if (!seen.insert(*word).second) continue;
    groups[std::size_t(length)] += *word;
  }
  std::string line;
  for (int length = kLongestWord; length >= 1; --length) {
    // The blank is written for empty groups as well, because FindWordGroup finds a length by
    // counting them.
    line += ' ';
    line += groups[std::size_t(length)];
  }
  return line + "\r\n";
}

void InstallShippedDictionary() {
  const std::string target = DictionaryPath();
  // An existing file is left alone, which keeps words the user has added.
  if (ProgramDataDir.empty() || platform::files::FileExists(target)) return;
  std::optional<std::string> shipped = platform::files::ReadWholeFile(ShippedDataFolder() + "spell.dat");
  if (shipped) platform::files::ReplaceFileAtomically(target, *shipped, 0644);
}

std::string SpellingWorkingCopy(const std::string& text) {
  // Each pair has equal lengths, so offsets stay valid in the original text. Order matters: the
  // dash with a line break must be handled before the bare line break, or "exam-" and "ple" could
  // no longer be joined.
  static const std::pair<const char*, const char*> kReplacements[] = {
      {"-\r\n", "|||"}, {"\r\n", "  "},     {"\"", " "},        {"...", "   "},     {"(", " "},
      {")", " "},       {"[", " "},         {"]", " "},         {"/", " "},         {"\\", " "},
      {"=", " "},       {"''", "  "},       {" '", "  "},       {"' ", "  "},       {"``", "  "},
      {"co-", "   "},   {"\t", " "},        {"'s ", "   "},     {"p.m.", "    "},   {"a.m.", "    "},
      {" and ", "     "}, {" the ", "     "}, {" she ", "     "}, {" a ", "   "},   {" if ", "    "},
      {" it ", "    "}, {" is ", "    "},   {":)", "  "},       {";)", "  "},       {":(", "  "},
      {";(", "  "},
  };
  std::string copy = text;
  // The search for the first character saves a needless pass. Patterns starting with a letter skip
  // that test because the replacement ignores case, and "P.M." holds no small p.
  for (const auto& [find, replacement] : kReplacements)
    if (copy.find(find[0]) != std::string::npos || (find[0] >= 'a' && find[0] <= 'z'))
      copy = ReplaceNoCase(copy, find, replacement);
  return copy;
}

TokenColour ColourOfToken(std::string_view token, std::string_view lowerDictionary) {
  return ColourIn(token, GroupTable(lowerDictionary));
}

std::vector<SpellingToken> CheckTokens(const std::string& w, std::string_view dictionary) {
  const std::string lower = LowerDictionaryText(WithoutLineBreaks(dictionary));
  const GroupTable table(lower);
  std::vector<SpellingToken> out;
  // Positions as the walk counts them: 1-based, s the blank before the token, N + 1 the end.
  const std::size_t N = w.size();
  auto nextBlank = [&](std::size_t fromPosition) -> std::size_t {
    std::size_t i = fromPosition >= 1 ? w.find(' ', fromPosition - 1) : std::string::npos;
    return i == std::string::npos ? N + 1 : i + 1;
  };
  // For "ab cd", s = 0 and e = 3 give "ab", then s = 3 and e = 6 give "cd", and 6 is N + 1, which
  // ends the walk. Two blanks in a row give an empty token.
  std::size_t s = 0;
  while (s != N + 1) {
    std::size_t e = nextBlank(s + 1);
    // A dash before two blanks joins the next word ("well-  known").
    if (e > 1 && w[e - 2] == '-' && e + 1 <= N && w[e - 1] == ' ' && w[e] == ' ') e = nextBlank(e + 2);
    std::string token = w.substr(s, e - 1 - s);
    std::size_t k = 0;
    while (!token.empty() && token[0] == ' ') {
      token.erase(0, 1);
      ++k;
    }
    token = TrimSpaces(token);
    // The bars stand for a dash at a line end, so "exam|||ple" is looked up as "example".
    for (std::size_t bars; (bars = token.find("|||")) != std::string::npos;) token.erase(bars, 3);
    // Removes a single closing mark, so "what?!" is looked up as "what?".
    if (!token.empty() && std::strchr(";:!.?,", token.back())) token.pop_back();
    if (!token.empty()) out.push_back({long(s + k), long(token.size()), ColourIn(token, table)});
    s = e;
  }
  return out;
}

// Candidates are compared in lower case with w as given, so w should be in lower case too.
std::vector<Suggestion> SuggestionsFor(std::string_view dictionary, std::string_view w) {
  const int L = int(w.size());
  if (L < 1 || L > kLongestWord || !FindWordGroup(dictionary, L)) return {};
  auto countLetters = [](std::string_view text, std::array<unsigned char, 27>& counts) {
    for (char c : text) {
      unsigned char b = static_cast<unsigned char>(c);
      if (b >= 97 && b <= 123) ++counts[b - 97];
    }
  };
  std::array<unsigned char, 27> wordCounts{};
  countLetters(w, wordCounts);
  const std::string_view prefix = w.substr(0, L == 1 ? 1 : 2);

  std::vector<Suggestion> candidates;
  const int lengths[] = {L, L + 1, L - 1};
  for (int pass = 0; pass < 3; ++pass) {
    const int m = lengths[pass];
    if (m == 0 || m == kLongestWord + 1) break;
    auto group = FindWordGroup(dictionary, m);
    if (!group) break;
    const std::string text = LowerDictionaryText(group->text);
    for (std::size_t h = text.find(prefix); h != std::string::npos; h = text.find(prefix, h + 1)) {
      // The prefix was found inside a word or across two words, not at the start of one.
      if (h % std::size_t(m) != 0) continue;
      const std::string_view c = std::string_view(text).substr(h, std::size_t(m));
      if (c.size() != std::size_t(m)) break;  // the cut-off end of a damaged group is no word
      std::array<unsigned char, 27> counts{};
      countLetters(c, counts);
      double score = 0;
      // Each distinct letter occurring equally often in both words adds 1, however often that is;
      // each matching position below adds 0.5.
      for (std::size_t i = 0; i < counts.size(); ++i)
        if (counts[i] == wordCounts[i] && wordCounts[i] != 0) score += 1;
      for (std::size_t k = 0; k < c.size() && k < w.size(); ++k)
        if (c[k] == w[k]) score += 0.5;
      if (pass == 0) score += 0.25;
      // "teh" against "ten" scores 2 + 1 + 0.25 = 3.25, which gives 72. An identical three-letter
      // word with distinct letters scores 4.75 and gives 106, so values above 100 are normal.
      const double percent = std::nearbyint(score / 1.5 / L * 100);  // a half goes to the even neighbour
      if (percent > 0) candidates.push_back({int(std::min(percent, 255.0)), std::string(c)});
    }
  }
  // Best first; equal percentages by the text order of their numbers, backwards.
  std::vector<std::pair<std::string, std::size_t>> keys;
  keys.reserve(candidates.size());
  for (std::size_t i = 0; i < candidates.size(); ++i) {
    char key[32];
    // Zero padding makes text order agree with number order for the percentage, so "099" sorts
    // below "106". The index is not padded: among equals, 9 comes out before 10.
    std::snprintf(key, sizeof key, "%03d %zu", candidates[i].percent, i);
    keys.emplace_back(key, i);
  }
  std::sort(keys.begin(), keys.end());
  std::vector<Suggestion> out;
  for (auto it = keys.rbegin(); it != keys.rend() && int(out.size()) < kShownSuggestions; ++it)
    out.push_back(candidates[it->second]);
  return out;
}

}  // namespace spelling
