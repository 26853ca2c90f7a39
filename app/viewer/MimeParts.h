#pragma once
// The viewer's reading of a message body, without a window: the walk over the parts of a
// multipart body, the part chosen to show first, and the texts a part is shown as
// (quoted-printable decoded, HTML reduced to text, the base64 notice). frmDisp puts on screen
// what these return; the fuzz target and the tests call them directly.
//
// Bodies come from strangers: every routine here is linear in its input, keeps no copy of the
// body it walks, and is bounded in the parts and the nesting it follows.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// Bounds of the walk: parts listed, and multipart containers inside one another.
struct MimeWalkLimits {
  std::size_t maxParts = 1000;
  std::size_t maxDepth = 20;
  std::size_t maxItemLength = 200;  // a list item longer than this is cut (it is only a label)
};

// One listed part: where its text (head lines, the empty line, its body) lies in the walked body,
// and its item in the part list.
struct MimePart {
  std::size_t start = 0;
  std::size_t length = 0;
  std::string item;
  std::string type;  // the lower-cased main value of its Content-Type ("" when it has none)
};

// True when the body holds a delimiter line of the boundary: "--" and the boundary at the start
// of a line, then optionally "--", blanks or TABs, and the line end.
bool HasDelimiterLine(std::string_view body, std::string_view boundary);

// The parts of a multipart body in order. A part that is itself multipart with a boundary of
// its own is opened: its parts are listed in its place and it is not listed itself. The walk
// reads the body once, front to back; an empty boundary lists nothing. A part that runs to the
// end of the body without a closing delimiter ends there. Parts with no text at all (two
// delimiter lines in a row) are not listed.
std::vector<MimePart> WalkMultipart(std::string_view body, std::string_view boundary,
                                    const MimeWalkLimits& limits = {});

// The part shown first: the first rich-text part ("application/rtf") when there is one, else
// the first HTML part, else the first plain-text part; -1 when none of them is listed.
int DefaultPartIndex(const std::vector<MimePart>& parts);

// A part's head (the text before its first empty line, with CR LF line ends) and body (the text
// after that line).
struct PartText {
  std::string head;
  std::string body;
};
// The text of a part file: head and body, the body less the two characters (CR LF) the file
// ends with. A text without an empty line is all head.
PartText SplitPartFile(std::string text);
// The same read from a file; a file that cannot be read gives an empty head and body.
PartText ReadPartFile(const std::string& path);
// The head and body of a part's text as the walk cut it (no CR LF added at the end).
PartText SplitPart(std::string_view partText);

// Quoted-printable decoded: "=" and two hexadecimal digits become that byte, "=" at a line end
// joins the lines; any other "=" stays as it is.
std::string DecodeQuotedPrintable(std::string_view text);
// The text without its tags, five entities replaced, and outer line ends trimmed. Block elements
// (headings, paragraphs, divisions, lists and their items, tables and rows, pre, blockquote) start
// and end lines, a line break tag breaks the line, table cells are a blank apart; style sheets,
// scripts and the head show nothing.
std::string HtmlToText(std::string_view text);
// Whether a body with these Content-Type, Content-Transfer-Encoding and Content-Disposition
// values is shown as the base64 notice: a base64 body that is a file. A base64 text/plain or
// text/html body (no Content-Type is text/plain) that names no file and is not an attachment is
// a text to read instead, shown decoded as any other text is.
bool ShowsBase64Notice(const std::string& contentType, const std::string& transferEncoding,
                       const std::string& contentDisposition);
// The body with its base64 or quoted-printable encoding undone into `out`; false (and `out` left
// as it is) for any other encoding, whose body is shown as it stands. Base64 as DecodeBase64Whole.
bool UndoTransferEncoding(const std::string& transferEncoding, std::string_view body, std::string& out);
// Base64 as the store library decodes it, but a last group of two or three characters (a text
// sent without its padding) is decoded too, not dropped.
std::string DecodeBase64Whole(std::string_view text);
// The character set a text of this Content-Type is to be read in before it is shown: its charset
// parameter for a text/ type, when that is a set the message box does not read by itself (it
// reads UTF-8, and other bytes as Windows-1252) and the text is not plain ASCII that reads the
// same in it; "" when the text is shown as it is.
std::string CharsetToRead(const std::string& contentType, std::string_view text);
// The text read in that set, as UTF-8; false (the text as it was) when there is none or the
// platform does not know it.
bool ToDeclaredCharset(const std::string& contentType, std::string& text);
// The five-line notice shown for a base64 part, from its Content-Type and Content-Disposition.
std::string Base64Notice(const std::string& contentType, const std::string& contentDisposition);
// "Encoded length: L bytes, decoded length: D bytes."
std::string Base64LengthLine(std::size_t encodedLength);
// "Message Length: N bytes"
std::string MessageLengthLine(std::size_t length);

// How a text reaches the message box: as plain text, or through its rich-text property (RTF is
// rendered there, any other text shows unformatted).
enum class ShownAs { PlainText, RichText };

// What selecting a part in the part list shows.
struct PartView {
  enum Kind {
    Base64,  // the notice with the attachment symbol and both buttons; browser group hidden
    Html,    // reduced text; the toolbar and the caption stay as they are
    Other,   // the body; browser group hidden, caption set to the subject
  } kind = Other;
  ShownAs as = ShownAs::RichText;
  bool base64Text = false;  // a text sent in base64: shown, and offered to Extract and View too
  std::string text;
  std::string status;  // the length line
};
PartView ViewOfPart(PartText part);

// How the part chosen first is shown once more when the walk is over.
struct SettledView {
  bool base64 = false;  // "Base64 MIME File Attachment"; the status line stays
  ShownAs as = ShownAs::RichText;
  bool base64Text = false;  // a text sent in base64
  std::string text;
  std::string status;  // empty when base64
};
SettledView SettledViewOfPart(PartText part);

// How a body that is not cut into parts is shown, from the message's header values.
struct SinglePartView {
  bool base64 = false;  // the notice; the body goes to part file 1
  ShownAs as = ShownAs::PlainText;
  bool bodyAsIs = false;  // show the body itself (text is left empty: no copy of a large body)
  bool base64Text = false;  // a text sent in base64: shown, and offered to Extract and View too
  std::string text;
  std::string status;
};
SinglePartView ViewOfSinglePart(const std::string& contentType, const std::string& transferEncoding,
                                const std::string& contentDisposition, std::string_view body);

// Lower-cased main value of a header value (the type or encoding without parameters).
std::string LowerMainValue(const std::string& headerValue);
// The boundary parameter of a Content-Type value, also when written in the RFC 2231 form
// (boundary*=charset'language'value).
std::string BoundaryOf(const std::string& contentType);
