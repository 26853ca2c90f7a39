/*
 * Converts single characters between Windows-1252 and UTF-16, and cleans strings meant for a
 * document or a font table. Both directions of the conversion use the same 32-entry table, so they
 * stay inverse for bytes 0x80 to 0xFF. The functions keep no state and can be called in any order.
 */
#include "platform/richtext/TextChars.h"

namespace platform::richtext::detail {
namespace {
const char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
}  // namespace

char16_t Cp1252ToUnicode(unsigned char byte) {
  if (byte >= 0x80 && byte < 0xA0) return kCp1252High[byte - 0x80];
  return char16_t(byte);
}

int UnicodeToCp1252(char16_t ch) {
  if (ch < 0x80) return -1;
  if (ch >= 0xA0 && ch <= 0xFF) return int(ch);
  // U+2122 is entry 25, so it gives 0x99; U+0080 has no entry and gives -1.
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == ch) return 0x80 + i;
  return -1;
}

QString SanitizePlainText(const QString& text, bool keepLineBreaks) {
  QString out;
  out.reserve(text.size());
  const qsizetype n = text.size();
  for (qsizetype i = 0; i < n; ++i) {
    QChar c = text.at(i);
    char16_t u = c.unicode();
    if (u == '\r' || u == '\n') {
      // Skips the LF of a CR LF pair, which would otherwise count as two breaks.
      if (u == '\r' && i + 1 < n && text.at(i + 1) == QLatin1Char('\n')) ++i;
      if (keepLineBreaks) out.append(QLatin1Char('\n'));
      continue;
    }
    if (u == QChar::ParagraphSeparator) {
      if (keepLineBreaks) out.append(QLatin1Char('\n'));
      continue;
    }
    if (u == 0xFDD0 || u == 0xFDD1 || u == QChar::ObjectReplacementCharacter) {
      out.append(QChar(QChar::ReplacementCharacter));
      continue;
    }
    if (c.isHighSurrogate()) {
      if (i + 1 < n && text.at(i + 1).isLowSurrogate()) {
        out.append(c);
        // Takes the low half along, so the loop does not meet it alone and replace it.
        out.append(text.at(++i));
      } else {
        out.append(QChar(QChar::ReplacementCharacter));
      }
      continue;
    }
    if (c.isLowSurrogate()) {
      out.append(QChar(QChar::ReplacementCharacter));
      continue;
    }
    out.append(c);
  }
  return out;
}

QString NormalFontName(const QString& name) {
  QString out;
  for (QChar c : name)
    if (c.unicode() >= 0x20 && c != QLatin1Char(';') && c.unicode() != 0x7F) out.append(c);
  // Cutting comes before trimming, so a cut after a blank leaves none at the end.
  return out.left(128).trimmed();
}

}  // namespace platform::richtext::detail
