#pragma once
// Text at the boundary between the program (bytes in std::string) and Qt (QString).
// Valid UTF-8 converts as UTF-8; any other byte string converts byte by byte through
// Windows-1252, so bytes from the network always show as something and nothing is lost.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <QString>

namespace platform::text {

bool IsValidUtf8(std::string_view bytes);

QString ToQString(std::string_view bytes);
std::string FromQString(const QString& text);

// Position mapping between a byte offset in `bytes` and the index of the same place in
// ToQString(bytes) (UTF-16 units). Offsets inside a multi-byte character round down.
qsizetype QtIndexFromBytePos(std::string_view bytes, std::size_t bytePos);
std::size_t BytePosFromQtIndex(std::string_view bytes, qsizetype qtIndex);

// Case folding for names that compare without regard to case (registry and INI names).
// ASCII folds by itself; other text folds through Qt's Unicode case folding after ToQString.
std::string FoldCase(std::string_view bytes);
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// The text of `bytes` in the named character set as UTF-8; nothing when the platform does not
// know the set. Bytes that are no character of the set come out as U+FFFD.
std::optional<std::string> Utf8FromCharset(std::string_view bytes, std::string_view charset);

// Where a search for `words` letter case ignored finds them in a UTF-8 text: every letter folded
// (Unicode simple case folding, one character for one, as a lower-cased copy compares). Byte
// positions of `text`; `length` is what the hit takes of `text`, which may differ from the
// words' own length. Bytes that are no UTF-8 stand for themselves.
struct FoldedHit {
  std::size_t start = std::string_view::npos, length = 0;
};
FoldedHit FindIgnoringCase(std::string_view text, std::string_view words);

}  // namespace platform::text
