// The compose window's spelling commands: Check Spelling, Reset Colours, Add and Remove Selected
// Word, the word selection with the Spelling popup, and the suggestions submenu. The dictionary
// rules are in SpellingDictionary.h.
//
// None of them lets the event loop run while it works: a check of a long message takes a
// fraction of a second in one pass, so the window cannot be closed, edited or checked again
// half-way and nothing is coloured at stale positions.
#include <optional>
#include <string>

#include "composer/SpellingDictionary.h"
#include "composer/frmSend.h"
#include "platform/dialogs/Boxes.h"
#include "platform/files/Files.h"
#include "platform/sound/Sound.h"
#include "platform/ui/Keys.h"
#include "platform/ui/Screen.h"

namespace ui = platform::ui;
namespace files = platform::files;
using platform::dialogs::MsgBox;
using platform::dialogs::vbOKOnly;

namespace {

constexpr long kRed = 255;
constexpr long kBlack = 0;
const char* const kNotFound = "Spell checker database not found, aborting...";

// The dictionary's contents, or the message and nothing when it is missing or unreadable.
std::optional<std::string> ReadDictionaryOrSay() {
  const std::string path = spelling::DictionaryPath();
  std::optional<std::string> contents = files::FileExists(path) ? files::ReadWholeFile(path) : std::nullopt;
  if (!contents) MsgBox(kNotFound, vbOKOnly);
  return contents;
}

bool WriteDictionaryOrSay(const std::string& contents) {
  const std::string path = spelling::DictionaryPath();
  if (files::ReplaceFileAtomically(path, contents, 0644)) return true;
  MsgBox("The spelling dictionary " + path + " could not be written, so it was not changed.",
         vbOKOnly | platform::dialogs::vbExclamation);
  return false;
}

}  // namespace

void frmSend::mnuCheckSpell_Click() {
  try {
    std::optional<std::string> dictionary = ReadDictionaryOrSay();
    if (!dictionary) return;
    const long caret = txtRecv.SelStart();
    const std::string copy = spelling::SpellingWorkingCopy(txtRecv.Text());
    if (copy.find_first_not_of(' ') == std::string::npos) return;
    std::vector<platform::richtext::RichText::ColourRange> ranges;
    for (const spelling::SpellingToken& t : spelling::CheckTokens(copy, *dictionary)) {
      long colour = t.colour == spelling::TokenColour::Red ? kRed : kBlack;
      // A token too long for the dictionary turns black only when it is red now.
      if (t.colour == spelling::TokenColour::BlackIfRed && txtRecv.RangeColor(t.start, t.length) != kRed) continue;
      ranges.push_back({t.start, t.length, colour, colour == kRed});
    }
    txtRecv.SetRangeColours(ranges);
    txtRecv.SetSelStart(caret);
  } catch (...) {
  }
}

void frmSend::mnuReset_Click() {
  txtRecv.SetSelStart(0);
  txtRecv.SetSelLength(long(txtRecv.Text().size()));
  txtRecv.SetSelColor(kBlack);
  txtRecv.SetSelLength(0);
}

void frmSend::mnuAdd_Click() {
  std::optional<std::string> selected = spelling::WordForAdd(txtRecv.SelText());
  std::optional<std::string> word = selected ? spelling::ToDictionaryText(*selected) : std::nullopt;
  if (!word || word->size() > std::size_t(spelling::kLongestWord)) {
    platform::sound::Beep();
    return;
  }
  const std::string path = spelling::DictionaryPath();
  std::string contents;
  if (!files::FileExists(path)) {
    MsgBox("Spell checker database not found, creating...", vbOKOnly);
  } else if (auto read = files::ReadWholeFile(path)) {
    contents = std::move(*read);
  } else {
    MsgBox("The spelling dictionary " + path + " could not be read, so it was not changed.",
           vbOKOnly | platform::dialogs::vbExclamation);
    return;
  }
  if (spelling::AddWord(contents, *word) != spelling::WordChange::Changed) return;
  if (WriteDictionaryOrSay(contents)) txtRecv.SetSelColor(kBlack);
}

void frmSend::mnuRemove_Click() {
  std::optional<std::string> selected = spelling::WordForRemove(txtRecv.SelText());
  if (!selected) {
    platform::sound::Beep();
    return;
  }
  std::optional<std::string> contents = ReadDictionaryOrSay();
  if (!contents) return;
  std::optional<std::string> word = spelling::ToDictionaryText(*selected);
  if (!word || spelling::RemoveWord(*contents, *word) != spelling::WordChange::Changed) return;
  WriteDictionaryOrSay(*contents);
}

void frmSend::mnuSpell_Click() {
  try {
    ui::Menu& placeholder = mnuSep2[0];
    placeholder.SetVisible(true);
    for (int index : mnuSep2.Indexes())
      if (index != 0) mnuSep2.Unload(index);
    const std::string selection = txtRecv.SelText();
    if (selection.empty()) {
      placeholder.SetCaption("(No Text Selected)");
      return;
    }
    placeholder.SetCaption("(No Suggestions)");
    std::optional<std::string> trimmed = spelling::WordForAdd(selection);
    std::optional<std::string> word = trimmed ? spelling::ToDictionaryText(*trimmed) : std::nullopt;
    if (!word || word->size() > std::size_t(spelling::kLongestWord)) return;
    std::optional<std::string> dictionary = ReadDictionaryOrSay();
    if (!dictionary) return;
    const std::vector<spelling::Suggestion> suggestions = spelling::SuggestionsFor(*dictionary, *word);
    if (suggestions.empty()) return;
    int index = 0;
    for (const spelling::Suggestion& s : suggestions) {
      ui::Menu& item = mnuSep2.Load(++index);
      item.SetEnabled(true);
      item.SetVisible(true);
      // "&" would mark an access key: doubled in the caption, single again when chosen.
      std::string word;
      for (char ch : spelling::FromDictionaryText(s.word)) word += ch == '&' ? std::string("&&") : std::string(1, ch);
      item.SetCaption(std::to_string(s.percent > 99 ? 99 : s.percent) + "%\t" + word);
    }
    placeholder.SetVisible(false);
  } catch (...) {
  }
}

void frmSend::mnuSuggest_Click() {
  if (!txtRecv.SelText().empty()) {
    mnuSep2[0].SetCaption("(No Suggestions)");
  } else {
    mnuSep2[0].SetCaption("(No Text Selected)");
    platform::sound::Beep();
  }
}

void frmSend::mnuSep2_Click(int index) {
  if (index <= 0 || !mnuSep2.Exists(index)) return;
  const std::string caption = mnuSep2[index].Caption();
  const std::size_t tab = caption.find('\t');
  if (tab == std::string::npos) return;
  std::string word;
  for (std::size_t i = tab + 1; i < caption.size(); ++i) {
    word += caption[i];
    if (caption[i] == '&' && i + 1 < caption.size() && caption[i + 1] == '&') ++i;
  }
  txtRecv.SetSelColor(kBlack);
  txtRecv.SetSelText(word);
}

namespace {

// The ends of a word for the popup: blanks, and line ends, which the check treats as blanks too.
bool EndsWord(char c) { return c == ' ' || c == '\r' || c == '\n' || c == '\t'; }

// Where the caret goes for a click at `clicked`: there, except that a click at the very start of
// a word (the left half of its first letter) goes inside it, so that the word clicked is the one
// taken, not the one before the blank.
long CaretForClick(const std::string& text, long clicked) {
  const std::size_t p = std::size_t(clicked);
  if (p >= text.size() || EndsWord(text[p]) || (p > 0 && !EndsWord(text[p - 1]))) return clicked;
  std::size_t next = p + 1;
  while (next < text.size() && (static_cast<unsigned char>(text[next]) & 0xC0) == 0x80) ++next;
  return long(next);
}

}  // namespace

void frmSend::txtRecv_MouseUp(int button, int /*shift*/, float x, float y) {
  try {
    const bool control = ui::GetKeyState(ui::VK_RCONTROL) < 0 || ui::GetKeyState(ui::VK_LCONTROL) < 0;
    if (button != 2 && !control) return;
    const std::string text = txtRecv.Text();
    // The click first puts the caret where it was, as a text box does; a click inside the
    // selection keeps it, so a word selected by hand can be right-clicked for its suggestions.
    const long clicked = txtRecv.PositionAt(x, y);
    const long s = txtRecv.SelStart(), n = txtRecv.SelLength();
    if (n == 0 || clicked < s || clicked > s + n) txtRecv.SetSelStart(CaretForClick(text, clicked));
    const long c = txtRecv.SelStart();
    if (txtRecv.SelLength() == 0 && c > 0) {
      // The word around the character before the caret, up to (not with) the blank after it;
      // with the caret right after a blank, the word before that blank.
      const std::size_t last = std::size_t(c - 1);
      std::size_t end = last;
      while (end < text.size() && !EndsWord(text[end])) ++end;
      std::size_t start = last;
      while (start > 0 && !EndsWord(text[start - 1])) --start;
      if (end > start) {
        txtRecv.SetSelStart(long(start));
        txtRecv.SetSelLength(long(end - start));
      }
    }
    const long px = (long(Left()) + txtRecv.Left() + long(x + 0.5f) + 100) / ui::Screen.TwipsPerPixelX();
    const long py = (long(Top()) + txtRecv.Top() + long(y + 0.5f) + 690) / ui::Screen.TwipsPerPixelY();
    ui::TrackPopupMenu(mnuSpell, int(px), int(py));
  } catch (...) {
  }
}
