#pragma once
// Text routines of the MIME display that the preview shares with the viewer window.
#include <string>

// Quoted-printable decoding: "=" CR LF joins lines, "=" and two hexadecimal digits give that
// byte. Any other "=" stays as it is (it never becomes a NUL).
std::string DecodeQuotedPrintable(const std::string& text);
// The text without its tags, with "&lt;", "&gt;", "&amp;", "&nbsp;" and "&quot;" replaced once
// and line breaks around it trimmed. A "<" that no ">" follows cuts the text there.
std::string HtmlToText(const std::string& html);
