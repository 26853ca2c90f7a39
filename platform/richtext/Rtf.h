#pragma once
// Our own RTF reader and writer over QTextDocument (Qt reads and writes no RTF).
//
// The writer emits 7-bit RTF 1: \ansi\ansicpg1252, a font table and a colour table, and per run
// \b \i \ul \ulnone \f \fs \cf, per paragraph \pard \ql \qc \qr \qj, \par \line \tab, \'hh for
// Windows-1252 characters and \uN? for the rest.
//
// The reader takes that and what word processors write. It reads mail from strangers, so it is
// bounded in every direction (nesting, output size, \bin lengths, control words and numbers),
// keeps nothing but text and character/paragraph formatting, and never follows a field, loads a
// picture or object, or touches a file.
#include <cstddef>
#include <string>
#include <string_view>

class QTextCursor;
class QTextDocument;

namespace platform::richtext {

struct RtfLimits {
  int maxDepth = 100;                     // deeper groups are skipped with their text
  std::size_t maxOutputChars = 8u << 20;  // UTF-16 units of text kept; the rest is dropped
  int maxControlWordLength = 32;          // longer words are read to their end and ignored
  int maxParameterDigits = 10;            // further digits are read and ignored
  int maxFonts = 4096;                    // font table entries kept
  int maxColours = 4096;                  // colour table entries kept
};

// True when the bytes are an RTF document: "{\rtf" after optional blanks and line ends.
bool LooksLikeRtf(std::string_view bytes);

// Replaces the whole content of `document` with the RTF document. Returns false (and leaves the
// document unchanged) when the bytes are not RTF.
bool ReadRtf(std::string_view rtf, QTextDocument& document, const RtfLimits& limits = {});

// Inserts the RTF document at the cursor (replacing its selection). The inserted paragraphs keep
// their own formatting; fonts and colours need no merging since the document holds them per
// character. Every \par is kept, so text after the caret starts a new line after an inserted
// document that ends with one. Returns false (inserting nothing) when the bytes are not RTF.
bool InsertRtf(std::string_view rtf, QTextCursor& cursor, const RtfLimits& limits = {});

// The RTF of the document, or of the characters [from, to) of it (to < 0: to the end).
// A range that takes in a paragraph's end writes its \par; the whole document ends every
// paragraph with \par, the last one included, which the reader takes as the document's end.
std::string WriteRtf(const QTextDocument& document, int from = 0, int to = -1);

// Text (UTF-8, or any other byte taken as Windows-1252) escaped for use inside RTF text: the
// same escapes the writer uses, CR LF and LF as \par. Control characters other than tab and
// line ends are dropped.
std::string EscapeRtfText(std::string_view text);

}  // namespace platform::richtext
