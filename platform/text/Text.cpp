/*
 * Converts between byte strings and QString, maps positions between the two, and compares and
 * searches text with letter case ignored. Whether a string counts as UTF-8 is decided for the
 * whole of it by Utf8SequenceLength; ToQString and both position functions branch on that same
 * answer, which keeps their indexes in step. Comparison folds whole strings, while
 * FindIgnoringCase decodes and folds one character at a time, so that it can report byte positions
 * of the original text. The search keeps its prepared words per thread and shares one folding
 * table, built when first needed.
 */
#include "platform/text/Text.h"

#include <algorithm>
#include <unordered_map>
#include <vector>

#include <QStringDecoder>

namespace platform::text {
namespace {

// Windows-1252 bytes 0x80-0x9F; the five undefined ones map to the C1 control of the same value.
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Length of the UTF-8 sequence starting at bytes[i], or 0 when it is not a valid one.
std::size_t Utf8SequenceLength(std::string_view bytes, std::size_t i) {
  auto b = static_cast<unsigned char>(bytes[i]);
  if (b < 0x80) return 1;
  std::size_t len;
  // The smallest code point that needs this many bytes; the check at the end uses it to reject
  // overlong forms.
  unsigned min;
  unsigned cp;
  if ((b & 0xE0) == 0xC0) { len = 2; cp = b & 0x1F; min = 0x80; }
  else if ((b & 0xF0) == 0xE0) { len = 3; cp = b & 0x0F; min = 0x800; }
  else if ((b & 0xF8) == 0xF0) { len = 4; cp = b & 0x07; min = 0x10000; }
  else return 0;
  // A sequence cut off by the end of the text is invalid, and the loop below may not read past it.
  if (i + len > bytes.size()) return 0;
  for (std::size_t k = 1; k < len; ++k) {
    auto c = static_cast<unsigned char>(bytes[i + k]);
    if ((c & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (c & 0x3F);
  }
  // C0 AF decodes to 0x2F, which is below the minimum 0x80 and so is refused. Surrogates and
  // values above 0x10FFFF are refused as well.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  return len;
}

}  // namespace

// Empty input is valid. One bad sequence makes the whole string invalid.
bool IsValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = Utf8SequenceLength(bytes, i);
    if (n == 0) return false;
    i += n;
  }
  return true;
}

QString ToQString(std::string_view bytes) {
  if (IsValidUtf8(bytes)) return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
  QString out;
  out.reserve(static_cast<qsizetype>(bytes.size()));
  for (char ch : bytes) {
    auto b = static_cast<unsigned char>(ch);
    // Each byte becomes exactly one UTF-16 unit, which the position functions rely on: 0x80 turns
    // into U+20AC, while 0xE9 keeps its value as U+00E9.
    out.append(b >= 0x80 && b < 0xA0 ? QChar(kCp1252High[b - 0x80]) : QChar(char16_t(b)));
  }
  return out;
}

std::string FromQString(const QString& text) {
  QByteArray utf8 = text.toUtf8();
  // The explicit length keeps zero bytes inside the text.
  return std::string(utf8.constData(), static_cast<std::size_t>(utf8.size()));
}

qsizetype QtIndexFromBytePos(std::string_view bytes, std::size_t bytePos) {
  if (bytePos > bytes.size()) bytePos = bytes.size();
  // Here one byte is one unit, so the clamped offset is already the index.
  if (!IsValidUtf8(bytes)) return static_cast<qsizetype>(bytePos);
  qsizetype index = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    std::size_t n = Utf8SequenceLength(bytes, i);
    // Stops before a character that reaches past the offset. In "a€b" (1, 3 and 1 bytes) offset 2
    // lies inside the euro sign and gives index 1; offset 4 gives 2.
    if (i + n > bytePos) break;
    // Four-byte sequences are the characters above U+FFFF, which take a surrogate pair in UTF-16.
    index += (n == 4) ? 2 : 1;
    i += n;
  }
  return index;
}

// An index between the two halves of a surrogate pair goes back to the first byte of its
// character, and one past the end gives bytes.size(). With a four-byte character after "a", index
// 2 gives byte 1 and index 3 gives byte 5.
std::size_t BytePosFromQtIndex(std::string_view bytes, qsizetype qtIndex) {
  if (qtIndex <= 0) return 0;
  if (!IsValidUtf8(bytes)) return std::min(static_cast<std::size_t>(qtIndex), bytes.size());
  qsizetype index = 0;
  std::size_t i = 0;
  while (i < bytes.size()) {
    std::size_t n = Utf8SequenceLength(bytes, i);
    qsizetype units = (n == 4) ? 2 : 1;
    if (index + units > qtIndex) break;
    index += units;
    i += n;
  }
  return i;
}

std::string FoldCase(std::string_view bytes) {
  bool ascii = std::all_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // The result is UTF-8 even when the input was not: the single byte 0xC9 folds to C3 A9, the same
  // as the UTF-8 letter "é".
  if (!ascii) return FromQString(ToQString(bytes).toCaseFolded());
  std::string out(bytes);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
  // Compares ASCII names of equal size without making copies.
  if (a.size() == b.size()) {
    bool same = true;
    bool ascii = true;
    for (std::size_t i = 0; i < a.size() && same; ++i) {
      auto x = static_cast<unsigned char>(a[i]), y = static_cast<unsigned char>(b[i]);
      if (x >= 0x80 || y >= 0x80) { ascii = false; break; }
      if (x >= 'A' && x <= 'Z') x = static_cast<unsigned char>(x - 'A' + 'a');
      if (y >= 'A' && y <= 'Z') y = static_cast<unsigned char>(y - 'A' + 'a');
      same = x == y;
    }
    // Still true when an ASCII difference came before the first non-ASCII byte. That settles the
    // answer, since the text up to there lines up byte for byte.
    if (ascii) return same;
  }
  // Strings of different size may still be equal, as folding can change how many bytes a character
  // takes.
  return FoldCase(a) == FoldCase(b);
}

std::optional<std::string> Utf8FromCharset(std::string_view bytes, std::string_view charset) {
  // A string_view need not end in a zero byte, but the decoder takes a C string, hence the copy.
  const std::string name(charset);
  QStringDecoder decoder(name.c_str());
  if (!decoder.isValid()) return std::nullopt;
  QString text = decoder.decode(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
  return FromQString(text);
}

namespace {

// A byte that is no UTF-8 stands for itself, apart from every character.
constexpr char32_t kStrayByte = 0x110000;

// The character at bytes[i] and the bytes it takes.
char32_t CharAt(std::string_view bytes, std::size_t i, std::size_t& n) {
  const auto b = static_cast<unsigned char>(bytes[i]);
  if (b < 0x80) {
    n = 1;
    return b;
  }
  n = Utf8SequenceLength(bytes, i);
  // A stray byte takes one byte, so n is never 0 and the callers' loops move on. 0xFF becomes
  // 0x1100FF, above all Unicode, and cannot equal a real character.
  if (n == 0) {
    n = 1;
    return kStrayByte + b;
  }
  char32_t cp = n == 2 ? b & 0x1F : n == 3 ? b & 0x0F : b & 0x07;
  for (std::size_t k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(bytes[i + k]) & 0x3F);
  return cp;
}

char32_t Fold(char32_t cp) {
  if (cp < 0x80) return cp >= 'A' && cp <= 'Z' ? cp - 'A' + 'a' : cp;
  // Stray bytes are not code points and must not reach Qt's folding.
  if (cp >= kStrayByte) return cp;
  return QChar::toCaseFolded(cp);
}

// The reverse of CharAt: a stray value gives back its original byte, and 0x20AC is written as E2
// 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp >= kStrayByte) {
    out += static_cast<char>(cp - kStrayByte);
  } else if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

// The characters that fold to a character other than themselves, by what they fold to: made
// once, for finding where a hit may start.
const std::unordered_map<char32_t, std::vector<char32_t>>& FoldedFrom() {
  // Walks all code points once; the static's initialisation is thread-safe. Under 'k', for
  // example, it lists 'K' and the Kelvin sign U+212A.
  static const auto table = [] {
    std::unordered_map<char32_t, std::vector<char32_t>> t;
    for (char32_t cp = 0; cp < 0x110000; ++cp) {
      if (cp >= 0xD800 && cp <= 0xDFFF) continue;
      const char32_t f = Fold(cp);
      if (f != cp) t[f].push_back(cp);
    }
    return t;
  }();
  return table;
}

}  // namespace

FoldedHit FindIgnoringCase(std::string_view text, std::string_view words) {
  if (words.empty()) return {0, 0};
  // One search looks for the same words in text after text: they are folded once.
  thread_local struct {
    // Held per thread, so no lock is needed. Only the last words are kept; a search that
    // alternates between two sets of words prepares them anew each time.
    std::string words;
    std::vector<char32_t> folded;
    std::vector<std::string> starts;
    std::vector<std::size_t> next;
  } prepared;
  auto& folded = prepared.folded;
  auto& starts = prepared.starts;
  auto& next = prepared.next;
  // The words are never empty here, so an empty folded list means this thread has prepared nothing
  // yet.
  if (folded.empty() || prepared.words != words) {
    prepared.words.assign(words);
    folded.clear();
    for (std::size_t i = 0, n = 0; i < words.size(); i += n) folded.push_back(Fold(CharAt(words, i, n)));
    // A hit starts with a character that folds to the words' first: each such character's
    // bytes are looked for on their own, the nearest one tried first.
    starts.assign(1, std::string());
    AppendUtf8(starts[0], folded[0]);
    const auto& from = FoldedFrom();
    if (auto it = from.find(folded[0]); it != from.end())
      for (char32_t cp : it->second) AppendUtf8(starts.emplace_back(), cp);
    next.resize(starts.size());
  }
  // The nearest place of each starting form in this text. npos is the largest value, so a form
  // that is not found loses to one that is.
  for (std::size_t k = 0; k < starts.size(); ++k) next[k] = text.find(starts[k]);
  for (;;) {
    std::size_t k = 0;
    for (std::size_t j = 1; j < next.size(); ++j)
      if (next[j] < next[k]) k = j;
    const std::size_t at = next[k];
    if (at == std::string_view::npos) return {};
    std::size_t i = at, w = 0;
    while (w < folded.size() && i < text.size()) {
      std::size_t n = 0;
      const auto b = static_cast<unsigned char>(text[i]);
      if (b < 0x80 && folded[w] < 0x80) {  // the common case: ASCII against ASCII
        if (Fold(b) != folded[w]) break;
        ++i;
        ++w;
        continue;
      }
      if (Fold(CharAt(text, i, n)) != folded[w]) break;
      i += n;
      ++w;
    }
    // The length is counted in the text: searching for "k" and meeting the Kelvin sign gives a
    // length of 3.
    if (w == folded.size()) return {at, i - at};
    // Only the form that failed moves on, so places are tried from left to right. For "ab" in
    // "Aab", 'A' at 0 fails on the second letter, then 'a' at 1 gives {1, 2}.
    next[k] = text.find(starts[k], at + 1);
  }
}

}  // namespace platform::text
