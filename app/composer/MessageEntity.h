#pragma once
// The outgoing message as the compose window hands it on: the MIME entity (its own header
// lines, an empty line, its body), the attachment parts it is put together from, and the copy
// of it kept in the Outbox. Nothing here needs a window, so tests build messages directly.
//
// The mail transfer engine writes the other header lines (From, To, Subject, Date, ...) in
// front of the entity when it sends, and Send Queued rebuilds queue records from Outbox copies
// by their first "Content-Type: " header line, so the plain and multipart entities keep that
// one header line.
#include <functional>
#include <optional>
#include <string>

#include "core/DateTime.h"
#include "core/MessageRecord.h"

// The one multipart boundary of every message, its delimiter line and the closing line.
inline constexpr const char* kBoundary = "=====================806638704==_0";
inline constexpr const char* kPartDelimiter = "--=====================806638704==_0";
inline constexpr const char* kClosingLine = "--=====================806638704==_0--";

// The placeholder of the quote of the day, filled in any letter case.
inline constexpr const char* kQuotePlaceholder = "%%QUOTE%%";

// --- attachments

struct AttachmentType {
  const char* ContentType;
  bool Base64;  // always sent encoded
};
// By the last four characters of the name, compared in lower case.
AttachmentType AttachmentContentType(const std::string& name);

// The name a part gives a file: the path after its last "/" or "\", without CR, LF, quotation
// marks or other control characters ("attachment" when nothing is left).
std::string AttachmentName(const std::string& path);

// The value of the part's name= parameter for a name: the name itself when it is ASCII, else
// an encoded word (RFC 2047) naming its charset.
std::string AttachmentNameParameter(const std::string& name);

// True when the bytes can travel as they are in a text part: 7-bit text (printable characters
// and tabs) with CR LF line ends, lines of at most 998 bytes, and no line that starts with the
// boundary's delimiter. Anything else is sent in Base64.
bool TravelsUnencoded(const std::string& bytes);

// The part of one attached file, ending with its data and a line end.
std::string AttachmentPart(const std::string& name, const std::string& bytes);

// True when the attachments text holds at least one part.
bool HasAttachments(const std::string& attachments);

// --- text

// A header value as it may be written: the text itself when it is ASCII, else encoded words
// (RFC 2047, Base64, at most 75 characters each, joined by blanks) naming its charset.
std::string EncodeHeaderText(const std::string& text);

// "us-ascii" for 7-bit text, "utf-8" for valid UTF-8, else "windows-1252" (bytes that came
// from elsewhere and are shown through that code page).
std::string CharsetOf(const std::string& text);

// Quoted-printable (RFC 2045): lines of at most 76 characters; CR LF pairs stay line ends,
// every other byte that is not printable ASCII (lone CR and LF included), "=" and blanks
// before a line end are written as "=XX". Decoding gives back exactly the input.
std::string QuotedPrintable(const std::string& bytes);

// The quote of the day as it may go into a message: control characters other than tabs and
// line ends removed, every line end CR LF.
std::string CleanQuote(const std::string& quote);
// The text with every "%%QUOTE%%" (any letter case) replaced by the cleaned quote.
std::string FillQuote(const std::string& text, const std::string& quote);
// The same for RTF: the quote goes in as RTF text (backslashes, braces, line ends, tabs and
// characters outside ASCII written as RTF escapes).
std::string FillQuoteRtf(const std::string& rtf, const std::string& quote);
// Plain text written as RTF text for the inside of a document.
std::string RtfEscape(const std::string& text);

// --- the entity

struct EntityInput {
  std::string Text;            // the plain text of the message box (not wrapped yet)
  bool RichText = false;       // the rich-text tool is down: a rich part goes with the text
  std::string Rtf;             // the rich text: the message box's RTF, followed by the rich
                               // signature when one is attached
  bool Signature = false;      // a signature is attached (its files were there)
  std::string PlainSignature;  // its plain text
  std::string Attachments;     // the attachment parts, newest first, and the closing line
  std::string Quote;           // the quote of the day
};

// The header lines of a text part holding `text` (its charset; quoted-printable when the text
// cannot travel as it is) and the part's body, encoded to match.
std::string TextPartHead(const std::string& text);
std::string TextPartBody(const std::string& text);

// Builds the plain form (no rich text, no attachments) or the multipart form. The body is
// wrapped to 80 columns (WrapText, which lets pending events run once per line).
std::string BuildMessageEntity(const EntityInput& input);

// The entity's header (before its first empty line) and body (after it).
std::string EntityHeader(const std::string& entity);
std::string EntityBody(const std::string& entity);

// --- the Outbox copy

// "Sun, 5 Jan 2003 13:45:10 +0100 (CET)": the day without a leading zero, the computer's zone
// offset at that local time, and the zone's name when the system knows one.
std::string OutgoingDateText(DateTime local);

// The copy kept in the Outbox of a message sent (or queued) from `account`, read with the
// settings "N" + account, "Name" and "email".
MessageRecord MakeOutboxCopy(const std::string& entity, const std::string& to, const std::string& subject,
                             long account, bool richText, DateTime now);

// --- recipients

// The address of a nickname; nothing when the address book has no such nickname.
using NicknameLookup = std::function<std::optional<std::string>(const std::string& nickname)>;

struct Recipients {
  bool Ok = false;
  std::string List;  // the addresses joined by ", "
};
// The To and Cc texts turned into a list of addresses: items are separated by commas or
// semicolons; an item with "@" is an address, any other item a nickname. Fails at the first
// nickname the address book does not have, and when no address is left.
Recipients SettleRecipients(const std::string& to, const std::string& cc, const NicknameLookup& lookup);
// A last address typed with "x" + count + "x" after it is sent that many times (1 to 100).
std::string ApplyRepeatRule(const std::string& list);
