#pragma once
// The sticky-note file (".stk"): the title, the byte 0x05, the body, the byte 0x06, the body's
// background colour as signed decimal text and CR LF. The format has no escaping, so the two
// marker bytes are taken out of the title and the body when a file is written.
#include <optional>
#include <string>

namespace StickyFile {

inline constexpr char kTitleEnd = '\x05';
inline constexpr char kBodyEnd = '\x06';
inline constexpr long kDefaultBackColour = 8454143;  // light yellow

// The file's bytes for a note.
std::string Compose(const std::string& title, const std::string& body, long backColour);

struct Contents {
  std::string Title;
  std::string Body;                   // plain text, or an RTF document
  std::optional<long> BackColour;     // only when the file names a usable colour
};

// The note a file holds; nothing when it holds no 0x05 (not a sticky file). The body runs to
// the first 0x06, or to the end of the file when there is none.
std::optional<Contents> Parse(const std::string& bytes);

// The text without the bytes 0x05 and 0x06.
std::string WithoutMarkers(std::string text);

}  // namespace StickyFile
