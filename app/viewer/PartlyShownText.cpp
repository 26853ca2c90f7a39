/*
 * Puts a long text into a rich-text box one part at a time and translates positions of the whole
 * text into positions of the box. Show and Append hand a small text straight to the box; a larger
 * one is kept in whole_, and Fill inserts the slice from from_ to to_ between the offer lines that
 * apply. ShowMore extends that slice at its end, while ShowFromStart and BoxPosition may replace
 * it. Two counts are in use: from_ and to_ are offsets in whole_, but callers' positions count box
 * text, where a line end takes two bytes.
 */
#include "viewer/PartlyShownText.h"

#include <algorithm>

#include "platform/text/Text.h"

namespace rt = platform::richtext;

namespace {

// The text as valid UTF-8, read as the box reads it: a text that is not UTF-8 is Windows-1252.
// Cut in parts it then reads the same as whole.
std::string AsUtf8(std::string_view text) {
  if (platform::text::IsValidUtf8(text)) return std::string(text);
  return platform::text::FromQString(platform::text::ToQString(text));
}

// A comma goes in wherever the digits still to come are a multiple of three: 1048576 has seven
// digits, so commas precede i = 1 and i = 4, giving 1,048,576.
std::string Grouped(std::size_t n) {
  std::string digits = std::to_string(n), out;
  for (std::size_t i = 0; i < digits.size(); ++i) {
    if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
    out += digits[i];
  }
  return out;
}

// The limit is 1,048,576 + 262,144 = 1,310,720 bytes, the same quarter of slack that CutPoint
// gives a last part.
bool Small(std::string_view text) {
  return text.size() <= PartlyShownText::kPartBytes + PartlyShownText::kPartBytes / 4;
}

// An empty `end` does not match, so a caller without an offer line strips nothing.
bool EndsWith(const std::string& text, const std::string& end) {
  return !end.empty() && text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

// The bytes the character at i takes in the text and in the box's text: a line end is CR LF
// there, whatever it was.
void Step(std::string_view t, std::size_t i, std::size_t& inText, std::size_t& inBox) {
  const char c = t[i];
  if (c == '\r' && i + 1 < t.size() && t[i + 1] == '\n') {
    inText = 2, inBox = 2;
  } else if (c == '\r' || c == '\n') {
    inText = 1, inBox = 2;
  } else if (c == '\xE2' && i + 2 < t.size() && t[i + 1] == '\x80' && (t[i + 2] == '\xA8' || t[i + 2] == '\xA9')) {
    inText = 3, inBox = 2;  // the line and paragraph separators end a line too
  } else {
    inText = 1, inBox = 1;
  }
}

}  // namespace

std::string PartlyShownText::MoreLine(std::size_t bytes) {
  return "\r\n[The text goes on for " + Grouped(bytes) + " more bytes. Click this line to show more of it.]";
}

std::string PartlyShownText::LessLine(std::size_t bytes) {
  return "[The text begins " + Grouped(bytes) + " bytes before this. Click this line to show it from its start.]\r\n";
}

std::size_t PartlyShownText::CutPoint(std::string_view text, std::size_t from, std::size_t bytes) {
  if (from >= text.size()) return text.size();
  // The slack avoids a very short last part: for bytes = 1,000,000, a rest of 1,200,000 is taken
  // whole, while a rest of 1,300,000 is cut.
  if (text.size() - from <= bytes + bytes / 4) return text.size();
  const std::size_t end = from + bytes;
  // After the last line end in the part's last 64 KB.
  const std::size_t near = bytes > (64u << 10) ? end - (64u << 10) : from;
  // Searching from end - 1 keeps lf + 1 within `end`. A line end before `near` is refused, as it
  // would shorten the part too much or lie before `from`.
  std::size_t lf = text.rfind('\n', end - 1);
  if (lf != std::string_view::npos && lf >= near) return lf + 1;
  // More than `bytes` bytes are left here, so text[cut] exists. Stepping back over continuation
  // bytes moves a split character whole into the next part.
  std::size_t cut = end;
  while (cut > from + 1 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  if (text[cut - 1] == '\r' && text[cut] == '\n') ++cut;  // a line end stays whole
  return cut;
}

// The run is counted in bytes, so 700 three-byte characters without a blank (2,100 bytes) are
// already a long run.
bool PartlyShownText::HasLongRun(std::string_view text) {
  std::size_t run = 0;
  for (char c : text) {
    if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
      run = 0;
    } else if (++run > kLongestRun) {
      return true;
    }
  }
  return false;
}

void PartlyShownText::StopBreakingAnywhere(rt::RichTextBox& box) {
  if (!box.BreaksAnywhere()) return;
  box.SetText("");
  box.SetBreaksAnywhere(false);
}

void PartlyShownText::Forget() {
  // Swapping with an empty string gives the memory back; clear() could keep the capacity of a very
  // large text.
  std::string().swap(whole_);
  from_ = to_ = 0;
  base_ = 0;
  lessLine_.clear();
  moreLine_.clear();
}

void PartlyShownText::Show(rt::RichTextBox& box, std::string_view text) {
  Forget();
  if (Small(text)) {
    if (HasLongRun(text)) box.SetBreaksAnywhere(true);
    else StopBreakingAnywhere(box);
    box.SetText(std::string(text));
    return;
  }
  whole_ = AsUtf8(text);
  Fill(box, 0, true);
}

void PartlyShownText::Append(rt::RichTextBox& box, std::string_view text) {
  Forget();
  // This must follow Forget, which sets base_ to zero. It marks where the box's earlier text ends
  // and ours begins.
  base_ = long(box.Text().size());
  if (Small(text)) {
    // Breaking anywhere is only turned on here: StopBreakingAnywhere empties the box, and the text
    // already in it has to stay.
    if (HasLongRun(text)) box.SetBreaksAnywhere(true);
    box.SetSelStart(base_);
    box.SetSelText(std::string(text));
    return;
  }
  whole_ = AsUtf8(text);
  Fill(box, 0, false);
}

void PartlyShownText::Fill(rt::RichTextBox& box, std::size_t from, bool replace, std::size_t atLeast) {
  std::size_t to = CutPoint(whole_, from, std::max(kPartBytes, atLeast));
  const bool longRun = HasLongRun(std::string_view(whole_).substr(from, to - from));
  // The full-size part is measured first; when it holds a long run, the part is cut again at a
  // quarter of the size, 262,144 bytes, unless atLeast asks for more.
  if (longRun) to = CutPoint(whole_, from, std::max(kPartBytes / 4, atLeast));
  from_ = from;
  to_ = to;
  lessLine_ = from > 0 ? LessLine(from) : std::string();
  moreLine_ = to < whole_.size() ? MoreLine(whole_.size() - to) : std::string();
  std::string content = lessLine_;
  content.append(whole_, from, to - from);
  content += moreLine_;
  // SetText replaces everything in the box, so it is used only when no earlier text stands before
  // ours. Otherwise the replacement goes through a selection that starts at base_.
  if (replace && base_ == 0) {
    if (longRun) box.SetBreaksAnywhere(true);
    else StopBreakingAnywhere(box);
    box.SetText(content);
    return;
  }
  if (longRun) box.SetBreaksAnywhere(true);
  const long end = long(box.Text().size());
  box.SetSelStart(replace ? base_ : end);
  // Replacing selects all from base_ to the end; appending selects nothing, so the content is
  // inserted at the end.
  box.SetSelLength(replace ? end - base_ : 0);
  box.SetSelText(content);
  box.SetSelStart(base_);
}

bool PartlyShownText::IsOnMoreLine(const rt::RichTextBox& box, long position) const {
  if (moreLine_.empty()) return false;
  const std::string t = box.Text();
  // Past the line end that ends the text before it.
  return EndsWith(t, moreLine_) && position >= long(t.size() - moreLine_.size()) + 2;
}

bool PartlyShownText::IsOnLessLine(const rt::RichTextBox& box, long position) const {
  // The 2 taken off is the CR LF that closes the offer. The comparison below then checks that the
  // line is still in the box at base_.
  if (lessLine_.empty() || position < base_ || position >= base_ + long(lessLine_.size()) - 2) return false;
  const std::string t = box.Text();
  return t.compare(std::size_t(base_), lessLine_.size(), lessLine_) == 0;
}

void PartlyShownText::ShowMore(rt::RichTextBox& box) {
  if (to_ >= whole_.size()) return;
  const std::string t = box.Text();
  long start = long(t.size());
  // When the box no longer ends with the offer, nothing is removed and the next part goes in at
  // the box's end.
  if (EndsWith(t, moreLine_)) {
    start -= long(moreLine_.size());
    box.SetSelStart(start);
    box.SetSelLength(long(moreLine_.size()));
    box.SetSelText("");
  }
  std::size_t to = CutPoint(whole_, to_, kPartBytes);
  const bool longRun = HasLongRun(std::string_view(whole_).substr(to_, to - to_));
  if (longRun) {
    to = CutPoint(whole_, to_, kPartBytes / 4);
    box.SetBreaksAnywhere(true);
  }
  moreLine_ = to < whole_.size() ? MoreLine(whole_.size() - to) : std::string();
  // Only the end of the slice moves, so from_ and the offer above the text stay as they are.
  std::string content = whole_.substr(to_, to - to_) + moreLine_;
  to_ = to;
  box.SetSelStart(start);
  box.SetSelText(content);
  box.SetSelStart(start);
}

void PartlyShownText::ShowFromStart(rt::RichTextBox& box) {
  if (from_ > 0) Fill(box, 0, true);
}

// Walks from the start of whole_, so the cost grows with the offset. For "a\nb", offset 2 gives 3
// box bytes: one for the letter and two for the line end.
std::size_t PartlyShownText::BoxBytes(std::size_t offset) const {
  std::size_t box = 0, inText = 0, inBox = 0;
  for (std::size_t i = 0; i < offset && i < whole_.size(); i += inText) {
    Step(whole_, i, inText, inBox);
    box += inBox;
  }
  return box;
}

// The reverse of BoxBytes. A position inside a line end gives the start of that line end: in
// "a\nb", box position 2 gives offset 1 and position 3 gives offset 2.
std::size_t PartlyShownText::OffsetOf(std::size_t boxPosition) const {
  std::size_t box = 0, i = 0, inText = 0, inBox = 0;
  for (; i < whole_.size(); i += inText) {
    Step(whole_, i, inText, inBox);
    if (box + inBox > boxPosition) break;
    box += inBox;
  }
  return i;
}

long PartlyShownText::BoxPosition(rt::RichTextBox& box, long position, long length) {
  // With nothing held back, or before our text, both counts agree and the position is returned
  // unchanged.
  if (!InPart() || position < base_) return position;
  const std::size_t at = OffsetOf(std::size_t(position - base_));
  const std::size_t end = OffsetOf(std::size_t(position - base_ + std::max(0L, length)));
  if (at < from_ || end > to_) {
    // The part from a line start a little before the position, taking in its end.
    std::size_t from = at > kPartBytes / 4 ? at - kPartBytes / 4 : 0;
    std::size_t lf = from > 0 ? whole_.rfind('\n', from - 1) : std::string::npos;
    if (from > 0 && lf != std::string::npos && from - lf <= (64u << 10)) {
      from = lf + 1;
    } else {
      while (from > 0 && (static_cast<unsigned char>(whole_[from]) & 0xC0) == 0x80) --from;
      // Starting between CR and LF would count that line end twice, once in BoxBytes(from_) and
      // once in the part.
      if (from > 0 && whole_[from - 1] == '\r' && whole_[from] == '\n') --from;
    }
    Fill(box, from, true, end - from + 4096);
  }
  // With base_ 10, an offer of 90 bytes and 500 box bytes left out before from_, position 610
  // becomes 10 + 90 + 600 - 500 = 200.
  return base_ + long(lessLine_.size()) + (position - base_) - long(BoxBytes(from_));
}

std::string PartlyShownText::WholeText(const rt::RichTextBox& box) const {
  std::string t = box.Text();
  if (!InPart()) return t;
  // The shown part is taken from the box rather than from whole_, so changes made in the box are
  // kept; only the pieces before from_ and after to_ come from whole_.
  std::string ours = t.substr(std::min(t.size(), std::size_t(base_)));
  t.resize(std::min(t.size(), std::size_t(base_)));
  if (!lessLine_.empty() && ours.compare(0, lessLine_.size(), lessLine_) == 0) ours.erase(0, lessLine_.size());
  if (EndsWith(ours, moreLine_)) ours.resize(ours.size() - moreLine_.size());
  t += rt::TextAsSet(std::string_view(whole_).substr(0, from_));
  t += ours;
  t += rt::TextAsSet(std::string_view(whole_).substr(to_));
  return t;
}
