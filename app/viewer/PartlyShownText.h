#pragma once
// A text in a message box that shows it whole when it can be laid out at once, and otherwise a
// part of it, with a first line that offers what comes before and a last line that offers the
// rest. The viewer and the preview fill their boxes through it: a box lays out a text of tens of
// megabytes for many seconds, and a line of one word a megabyte long for minutes.
//
// Positions of the whole text (as the box would count them with all of it in) map to the box's
// own positions through BoxPosition, which shows the part around a position first.
#include <cstddef>
#include <string>
#include <string_view>

#include "platform/richtext/RichText.h"

class PartlyShownText {
 public:
  // About as much as a box lays out in a fraction of a second; each further part is as long.
  static constexpr std::size_t kPartBytes = 1u << 20;
  // A run of this many characters without a blank or a line end makes the box break lines
  // anywhere (see RichTextBox::SetBreaksAnywhere), and the part a quarter as long.
  static constexpr std::size_t kLongestRun = 2000;

  // Puts a plain text into the box in place of what it holds (as SetText does), or after it.
  void Show(platform::richtext::RichTextBox& box, std::string_view text);
  void Append(platform::richtext::RichTextBox& box, std::string_view text);
  // The box got a text some other way: nothing is held back any more.
  void Forget();

  // Whether some of the text is not in the box.
  bool InPart() const { return !whole_.empty() && (from_ > 0 || to_ < whole_.size()); }
  // Whether a position of the box's text lies on the line that offers the rest, or on the one
  // that offers the text before the part.
  bool IsOnMoreLine(const platform::richtext::RichTextBox& box, long position) const;
  bool IsOnLessLine(const platform::richtext::RichTextBox& box, long position) const;
  // Shows the next part after the one shown.
  void ShowMore(platform::richtext::RichTextBox& box);
  // Shows the text from its start again (its first part).
  void ShowFromStart(platform::richtext::RichTextBox& box);
  // The box's position for a position of the whole text, showing the part around it (and
  // `length` bytes after it) when that is not in the box.
  long BoxPosition(platform::richtext::RichTextBox& box, long position, long length = 0);
  // The box's text as it would be with everything shown (the offers left out).
  std::string WholeText(const platform::richtext::RichTextBox& box) const;

  // The offers: of `bytes` more (its own line end first), and of `bytes` before (its line end
  // last).
  static std::string MoreLine(std::size_t bytes);
  static std::string LessLine(std::size_t bytes);
  // Where a part from `from` ends: after a line end at or before from + `bytes` when one is
  // near, else at a character's start; the text's end when it is not much further.
  static std::size_t CutPoint(std::string_view text, std::size_t from, std::size_t bytes);
  // Lines of the box break between words again. Its text goes first: laid out anew between
  // words, a long run it holds would take as long as it was meant to save.
  static void StopBreakingAnywhere(platform::richtext::RichTextBox& box);
  // Whether the text holds a run longer than kLongestRun without a blank or a line end.
  static bool HasLongRun(std::string_view text);

 private:
  // Fills the box from `from_` on: replacing what it holds after base_ (whole) or appended.
  // At least `atLeast` bytes of the text go in.
  void Fill(platform::richtext::RichTextBox& box, std::size_t from, bool replace, std::size_t atLeast = 0);
  // The box's bytes for whole_[0, offset): line ends count as CR LF.
  std::size_t BoxBytes(std::size_t offset) const;
  // The offset in whole_ of a position of the whole box text.
  std::size_t OffsetOf(std::size_t boxPosition) const;

  std::string whole_;  // valid UTF-8 (a text that is not is read as the box reads it, first)
  std::size_t from_ = 0, to_ = 0;  // the part in the box
  long base_ = 0;                  // the box's text before ours (the preview's header lines)
  std::string lessLine_, moreLine_;
};
