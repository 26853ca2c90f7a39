#pragma once
// The word under the caret of a message text, and what a click on it opens: a mail address
// (a compose window to it) or a web address (the desktop's opener). No window is needed, so the
// word rules are tested directly.
#include <string>
#include <string_view>

struct LinkTarget {
  enum Kind {
    None,  // the click opens nothing
    Mail,  // `target` is the address, without a "mailto:" in front
    Web,   // `target` is the address to open: it always starts with http://, https:// or ftp://
  } kind = None;
  std::string target;
};

// What a click that put the caret at byte `caret` of `text` (the plain text, lines ending in
// CR LF) points at. A word starts after a blank or an LF and ends before a blank or a CR LF; a
// word at the very end of the text, with nothing after it, is no link.
LinkTarget LinkUnderCaret(std::string_view text, long caret);
