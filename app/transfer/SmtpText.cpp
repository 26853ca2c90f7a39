/*
 * Shapes recipient lists, addresses, header lines and message text for sending, in functions that
 * keep no state between calls. WireText makes three passes whose order matters: line ends become
 * CR LF, long lines are broken, and leading dots are doubled last. Header and body lines are
 * broken differently, because a blank added to body text would change it.
 */
#include "transfer/SmtpText.h"

#include <algorithm>

#include "core/TextRoutines.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Every line end CR LF: CR LF stays, a lone CR or LF becomes CR LF.
std::string WithCrLf(std::string_view text) {
  std::string out;
  out.reserve(text.size() + text.size() / 32 + 2);
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c == '\r') {
      out += "\r\n";
      if (i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else if (c == '\n') {
      out += "\r\n";
    } else {
      out += c;
    }
  }
  return out;
}

// A body line cut into pieces of at most kLongestWireLine bytes, each cut moved back to the
// start of a UTF-8 character.
void AppendCutLine(std::string& out, std::string_view line) {
  while (line.size() > kLongestWireLine) {
    // A UTF-8 character has at most three continuation bytes, so the cut moves back to 995 at the
    // furthest, even in malformed text. 2000 ASCII bytes give pieces of 998, 998 and 4.
    std::size_t cut = kLongestWireLine;
    while (cut > kLongestWireLine - 3 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
    out.append(line.substr(0, cut));
    out += "\r\n";
    line.remove_prefix(cut);
  }
  out.append(line);
}

void AppendFoldedLine(std::string& out, std::string_view line) {
  std::string rest;
  while (line.size() > kLongestWireLine) {
    // Fold before the last blank that keeps this part short enough; the blank begins the next.
    std::size_t fold = std::string_view::npos;
    // Index 998 may be the fold, as the part before it is then exactly 998 bytes. Index 0 is left
    // out: folding there would remove nothing and the loop would not end.
    for (std::size_t i = kLongestWireLine; i > 0; --i)
      if (IsBlank(line[i])) {
        fold = i;
        break;
      }
    if (fold != std::string_view::npos) {
      out.append(line.substr(0, fold));
      out += "\r\n";
      line.remove_prefix(fold);
    } else {
      std::size_t cut = kLongestWireLine;
      while (cut > kLongestWireLine - 3 && (static_cast<unsigned char>(line[cut]) & 0xC0) == 0x80) --cut;
      out.append(line.substr(0, cut));
      out += "\r\n";
      // The view must point into a string that outlives this round. The copy is built before rest
      // is overwritten, as line may already view rest.
      rest = " " + std::string(line.substr(cut));
      line = rest;
    }
  }
  out.append(line);
}

}  // namespace

std::string CleanRecipientList(std::string_view list) {
  std::string out, item;
  bool quoted = false;
  int angle = 0;
  auto flush = [&] {
    std::string t = TrimBlanks(item);
    if (!t.empty()) {
      if (!out.empty()) out += ", ";
      out += t;
    }
    item.clear();
  };
  for (char c : list) {
    if (c == '\r' || c == '\n' || c == '\x05' || c == '\x06') continue;
    if (c == '"') quoted = !quoted;
    if (!quoted && c == '<') ++angle;
    // A stray ">" must not take the depth below zero, or no later separator would split the list.
    if (!quoted && c == '>' && angle > 0) --angle;
    if (!quoted && angle == 0 && (c == ',' || c == ';')) {
      flush();
      continue;
    }
    item += c;
  }
  flush();
  return out;
}

std::string AddressPart(std::string_view recipient) {
  // Searching from the end passes over a "<" in the display name.
  std::size_t open = recipient.rfind('<');
  if (open != std::string_view::npos) {
    std::size_t close = recipient.find('>', open);
    if (close != std::string_view::npos) return TrimBlanks(recipient.substr(open + 1, close - open - 1));
  }
  std::string out;
  for (char c : TrimBlanks(recipient))
    if (c != '<' && c != '>' && c != '\r' && c != '\n') out += c;
  return out;
}

std::string FoldedHeaderLine(std::string_view line) {
  std::string out;
  AppendFoldedLine(out, line);
  return out;
}

std::string WireText(std::string_view text) {
  const std::string lines = WithCrLf(text);
  std::string broken;
  broken.reserve(lines.size() + lines.size() / 512 + 8);
  bool inHeader = true;
  std::size_t from = 0;
  while (from < lines.size()) {
    std::size_t end = lines.find("\r\n", from);
    const bool last = end == std::string::npos;
    std::string_view line = std::string_view(lines).substr(from, (last ? lines.size() : end) - from);
    // The first empty line ends the header; from there on long lines are cut, not folded.
    if (line.empty()) inHeader = false;
    if (line.size() <= kLongestWireLine)
      broken.append(line);
    else if (inHeader)
      AppendFoldedLine(broken, line);
    else
      AppendCutLine(broken, line);
    if (last) break;
    broken += "\r\n";
    from = end + 2;
  }
  // Transparency (RFC 5321 4.5.2).
  std::string out;
  out.reserve(broken.size() + broken.size() / 256 + 8);
  // Runs on the broken text because a cut can itself leave a "." at the start of a line.
  bool lineStart = true;
  for (std::size_t i = 0; i < broken.size(); ++i) {
    if (lineStart && broken[i] == '.') out += '.';
    out += broken[i];
    lineStart = broken[i] == '\n';
  }
  return out;
}
