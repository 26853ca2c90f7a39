#pragma once
// The text of an SMTP transaction as it goes on the wire: recipient lists, addresses, header
// lines and the message text.
#include <string>
#include <string_view>

// No line on the wire is longer than this (RFC 5321), line end and a stuffed "." not counted.
inline constexpr std::size_t kLongestWireLine = 998;

// A recipient list with ", " between the recipients: split at commas and semicolons outside
// quotes and angle brackets, each one trimmed, empty ones left out.
std::string CleanRecipientList(std::string_view list);

// The address of a recipient or sender as RCPT TO and MAIL FROM give it: the text between "<"
// and ">" when it has them ("Ann <ann@example.org>"), else the whole text, trimmed.
std::string AddressPart(std::string_view recipient);

// One header line, folded before a blank where it is longer than kLongestWireLine (a line with
// no blank to fold at is cut, and the rest continues after an inserted blank).
std::string FoldedHeaderLine(std::string_view line);

// The message text for DATA: every lone CR or LF becomes CR LF; lines longer than
// kLongestWireLine are broken (the header lines folded as above, body lines cut, never inside a
// UTF-8 character); every line that begins with "." gets one more in front.
std::string WireText(std::string_view text);
