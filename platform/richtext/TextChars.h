#pragma once
// Character helpers shared by the reader, the writer and the control (internal).
#include <QString>

namespace platform::richtext::detail {

// Windows-1252 byte to Unicode; the five undefined bytes map to the C1 control of the same value.
char16_t Cp1252ToUnicode(unsigned char byte);
// The Windows-1252 byte of a character, or -1 when it has none (ASCII included: below 0x80).
int UnicodeToCp1252(char16_t ch);

// Text that is safe to hand to QTextCursor::insertText: line ends become '\n' (one block break
// each), characters that Qt gives a structural meaning (frame marks, object replacement,
// paragraph separator inside a run) and lone surrogates are replaced.
QString SanitizePlainText(const QString& text, bool keepLineBreaks);

// A font name as the font table holds it: no control characters or ';', at most 128 units,
// no blanks at either end. Reader and writer both use it, so names survive a round trip.
QString NormalFontName(const QString& name);

}  // namespace platform::richtext::detail
