#pragma once
// What the web-mail exchange reads out of the service's pages. The markers are the service's
// own and are looked for exactly as its pages write them:
//
// Listing page: "messages, " N "new" gives the count of new messages (the word "no" is 0; the
// log-in page, titled "Hotmail - Welcome", and a page without "messages, " say 0). A new
// message's row holds the new-mail icon (http:// + image host + /newmail.gif), then
// "></td><td><", the link to the message page (from "/cgi-bin/getmsg?disk=" up to its closing
// quote), the sender's cell and the subject cell "<td>&nbsp;" subject "&nbsp;</td>". A further
// page is linked as  | <a href="/cgi-bin/HoTMaiL?disk=...">Next Page</a>.
//
// Message page: the header lines stand between "<pre>" and "</pre>"; the body between two
// "</td></tr><tr><td>" cells (without the 12 characters after the first and the 13 before the
// second, the page's own markup around the text).
#include <cstddef>
#include <optional>
#include <string>

#include "core/MessageRecord.h"

// The count of new messages the listing page announces; nothing when its text is no number.
std::optional<long long> WebMailNewCount(const std::string& page);

// What a page the service answered with is, as its title and its markers tell.
enum class WebMailPageKind {
  LogIn,    // the log-in page ("Hotmail - Welcome"): the log-in failed or the session is gone
  Error,    // an error page (its title says "error")
  Listing,  // a message listing ("messages, " ... "new")
  Other,    // none of these (a message page, or something else)
};
WebMailPageKind WebMailPageKindOf(const std::string& page);
// The page's title as plain text (tags left out, entities decoded, control characters made
// blanks), at most 80 bytes; empty when it has none.
std::string WebMailPageTitle(const std::string& page);

// One new message's row of a listing page.
struct WebMailRow {
  enum class Kind {
    Found,   // Path and Subject are read; the next row is searched from Next
    NoMore,  // no new-mail icon from here on
    Broken,  // an icon without the link or the subject cell after it
  } Result = Kind::NoMore;
  std::string Path;     // the message page's path
  std::string Subject;  // the subject cell's text
  std::size_t Next = 0;
};
// The first new message's row from `from` on.
WebMailRow FindNewMessageRow(const std::string& page, std::size_t from, const std::string& imageHost);

// The path of the next listing page, when the page links one.
std::optional<std::string> NextListingPagePath(const std::string& page);

// The message on a message page: the header parsed, the body cleaned of the page's markup
// (an HTML message keeps its own), line ends made CR LF and outer empty lines dropped. Nothing
// when the page lacks its markers.
std::optional<MessageRecord> ParseMessagePage(const std::string& page);

// Tags (from "<" to the next ">") removed; a "<" with no ">" after it cuts the text there.
std::string WithoutTags(const std::string& text);
// "&lt;", "&gt;", "&amp;", "&quot;" (in any case) and, when `nbspAsBlanks`, "&nbsp;" as three
// blanks, read in one pass: what one entity gives is never read again.
std::string WithEntitiesDecoded(const std::string& text, bool nbspAsBlanks);
