#pragma once
// Small text routines shared by every subsystem. Texts are bytes; positions are byte positions.
#include <cstdint>
#include <string>
#include <string_view>

// CR LF, the program's line end.
extern std::string NewLine;

// Lower-case form of ASCII letters (other bytes unchanged).
std::string LowerCase(std::string_view text);
// Case-insensitive find of `what` in `text` from `from`; npos when absent.
std::size_t FindNoCase(std::string_view text, std::string_view what, std::size_t from = 0);
// Leading and trailing blanks removed.
std::string TrimBlanks(std::string_view text);

// Breaks lines longer than 80 characters (counted as characters, never cut inside one) for
// sending; leaves the caller's text empty.
std::string WrapText(std::string& text);
// Each line longer than `longest` bytes wrapped as WrapText wraps it (so wrapping the result for
// sending gives what wrapping the text would), the others and the line ends as they are. A text
// box lays out one long unbroken line at a cost that grows with the square of its length.
std::string WrapLongLines(const std::string& text, std::size_t longest);
// Every case-insensitive occurrence of `find` replaced by `replacement`.
std::string ReplaceNoCase(const std::string& text, const std::string& find, const std::string& replacement);
// The text between the first `startMarker` and the next `endMarker` after it (case-insensitive).
std::string TextBetween(const std::string& text, const std::string& startMarker, const std::string& endMarker);
// The value of the hexadecimal digits of the text (other characters are passed over).
std::int16_t HexToInt(const std::string& text);
// The decimal text with "0" in front unless it has exactly two characters.
std::string TwoDigits(long number);
// The bare address to reply to, or "".
std::string GetReplyAddress(const std::string& fromText, const std::string& replyToText);
// The address part (empty field name) or one query field of a mailto: URL after its scheme, with
// its percent escapes decoded (UTF-8; escaped bytes that form no UTF-8 character as Latin-1).
std::string GetMailtoField(const std::string& url, const std::string& fieldName);
// A mail link's field for a one-line box of a header (To, Cc, Subject): every control character
// but TAB (C0, DEL, C1) becomes a blank, so none reaches a header line or an index field.
std::string OneLineLinkField(const std::string& value);
// Opens a file or URL with the desktop's default handler.
void ShellOpen(const std::string& target, const std::string& folder = "");
