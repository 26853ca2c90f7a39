#pragma once
// The texts a viewer window shows for a message, without opening one: what ShowMessage and the
// part list put into the message box, built by the same routines (viewer/MimeParts.h), so that
// Find looks at what the user reads rather than at the stored body.
#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "core/MessageRecord.h"
#include "viewer/MimeParts.h"

// One text the message box can show: `part` is its item in the part list (-1 for a body that is
// not cut into parts), `text` what goes into the box and `as` by which property.
struct ShownText {
  int part = -1;
  std::string_view text;
  ShownAs as = ShownAs::PlainText;
};

// Calls `visit` for each text the window shows for the message, the one it opens on first, then
// the other parts in list order; stops when `visit` returns true. A base64 file (body or part)
// shows a notice, not its text, and is left out; so is a web-mail placeholder, which opens no window.
// Each text lives only for its call.
void VisitShownTexts(const MessageRecord& msg, const std::function<bool(const ShownText&)>& visit);

// Where a text lies in what the message box holds for a shown text: byte positions of the box's
// own text (as its SelStart and SelLength count).
struct ShownHit {
  int part = -1;
  long start = 0;
  long length = 0;
};

// Looks for `words` in the texts the window shows for the message (every letter folded when
// `ignoreCase`); the first text that holds them gives the hit, at their first place there.
// Empty words are found at the start of the text the window opens on.
bool FindInShownText(const MessageRecord& msg, std::string_view words, bool ignoreCase, ShownHit& hit);
