#pragma once
// The spelling dictionary "spell.dat" in ProgramDataDir and the rules the spell checker reads it
// by. The file is one line of Windows-1252 text: a blank, then the groups of words of 19, 18, ...
// 1 characters, each after one blank (words back to back inside a group), then CR LF. Message
// text is UTF-8; words cross into the file's code page only here.
//
// Everything here is free of windows; the compose window's spelling commands (SpellCheck.cpp)
// use it.
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace spelling {

constexpr int kLongestWord = 19;

// ProgramDataDir + "spell.dat".
std::string DictionaryPath();

// The line of a dictionary without any group: 19 blanks, then CR LF.
std::string EmptyDictionary();

// The group of words of `length` (1 to 19) in the dictionary line: the 1-based position of its
// separator blank and its text. Nothing when the line has too few separators.
struct WordGroup {
  std::size_t separator = 0;
  std::string_view text;
};
std::optional<WordGroup> FindWordGroup(std::string_view line, int length);

// The 1-based position of `word` in the group of its length where a word of the group begins,
// 0 when the group does not hold it. Letter case counts.
std::size_t GroupContainsWord(std::string_view group, std::string_view word);

// --- code page boundary
// The Windows-1252 form of UTF-8 text; nothing when a character has no byte there.
std::optional<std::string> ToDictionaryText(std::string_view utf8);
// The UTF-8 form of Windows-1252 text.
std::string FromDictionaryText(std::string_view cp1252);
// Windows-1252 text in lower case (the letters that have a lower-case form there).
std::string LowerDictionaryText(std::string_view cp1252);

// --- Add Selected Word and Remove Selected Word, on the file's contents
enum class WordChange { Changed, AlreadyThere, NotThere, NoGroup };
// Appends `word` (Windows-1252, 1 to 19 characters, no blank) to the end of its group, as given.
// The contents come back as one line and CR LF (every CR LF inside dropped), also when the word
// was there already.
WordChange AddWord(std::string& contents, std::string_view word);
// Removes `word` from the lower-cased form of its group, which is written back in lower case.
WordChange RemoveWord(std::string& contents, std::string_view word);

// The selection as Add and Remove take it: every CR LF removed, blanks at both ends removed
// (Add removes line breaks first, Remove trims first). Nothing when the rest cannot be a word:
// empty, or holding a blank or another control character.
std::optional<std::string> WordForAdd(const std::string& selection);
std::optional<std::string> WordForRemove(const std::string& selection);

// --- the shipped dictionary
// The dictionary line (and CR LF) for a word list: each UTF-8 word in lower case once, when it
// has 1 to 19 characters, no blank or control character, and Windows-1252 can hold it; the
// words of each length in the order of the list.
std::string BuildDictionary(const std::vector<std::string>& utf8Words);

// Copies the dictionary that comes with the program into ProgramDataDir when none is there.
void InstallShippedDictionary();

// --- Check Spelling
// The working copy of the message text (UTF-8, CR LF line ends) with the check's replacements,
// each keeping the length, so positions in it are positions in the text.
std::string SpellingWorkingCopy(const std::string& text);

enum class TokenColour { Black, Red, BlackIfRed };
struct SpellingToken {
  long start = 0;   // byte offset in the text
  long length = 0;  // bytes
  TokenColour colour = TokenColour::Black;
};
// The tokens of the working copy and the colour each gets against the dictionary line
// (Windows-1252, as read; the group texts are looked up in lower case). Empty tokens are left out.
std::vector<SpellingToken> CheckTokens(const std::string& workingCopy, std::string_view dictionary);

// The colour rule of one token (UTF-8) against the line in lower case.
TokenColour ColourOfToken(std::string_view token, std::string_view lowerDictionary);

// --- suggestions
struct Suggestion {
  int percent = 0;     // the likeness, 0 to 255 before the menu caps it at 99
  std::string word;    // Windows-1252, as the group holds it in lower case
};
// Up to 15 dictionary words like `word` (Windows-1252, 1 to 19 characters), best first: the
// words of its length, one more and one less that begin with its first one or two characters.
std::vector<Suggestion> SuggestionsFor(std::string_view dictionary, std::string_view word);

}  // namespace spelling
