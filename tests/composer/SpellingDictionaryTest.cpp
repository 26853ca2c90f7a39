// The spelling dictionary's rules without a window: the groups and the aligned lookup, Add and
// Remove on the file's contents, the check's tokens and colours, the suggestions with their
// worked example, and the dictionary made from the word list at build time.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ComposerFixture.h"
#include "DictionaryLine.h"
#include "composer/SpellingDictionary.h"
#include "core/Settings.h"
#include "platform/files/Files.h"

using orvane::test::ComposerTest;
using orvane::test::Dictionary;
using orvane::test::ReadFileBytes;
using spelling::TokenColour;
using spelling::WordChange;

namespace {


// A missing group reads as "<missing>", so a test can tell it from a group that is present but
// holds no words, which reads as an empty string.
std::string GroupOf(const std::string& contents, int length) {
  auto g = spelling::FindWordGroup(contents, length);
  return g ? std::string(g->text) : "<missing>";
}

TEST(SpellingDictionary, FindWordGroupAndTheAlignedLookup) {
  const std::string line = Dictionary({{19, "abcdefghijklmnopqrs"}, {2, "toatup"}, {1, "ai"}});
  EXPECT_EQ(GroupOf(line, 19), "abcdefghijklmnopqrs");
  EXPECT_EQ(spelling::FindWordGroup(line, 19)->separator, 1u);
  EXPECT_EQ(GroupOf(line, 2), "toatup");
  EXPECT_EQ(GroupOf(line, 1), "ai");  // the line break is no part of the last group
  EXPECT_EQ(GroupOf(line, 7), "");
  struct Case { const char* word; std::size_t at; };
  // toatup is read in steps of two, as to, at and up, and the answer is a position counted from 1,
  // with 0 for absent. So at gives 3, while oa is in the text but straddles two words and must
  // give 0. At gives 0 because the comparison minds case.
  for (const Case& c : {Case{"at", 3}, Case{"oa", 0}, Case{"to", 1}, Case{"up", 5}, Case{"ta", 0}, Case{"At", 0}})
    EXPECT_EQ(spelling::GroupContainsWord("toatup", c.word), c.at) << c.word;
  // A line with too few separators lacks the short words' groups.
  EXPECT_FALSE(spelling::FindWordGroup(" abc def", 3));
  EXPECT_FALSE(spelling::FindWordGroup("", 19));
}

TEST(SpellingDictionary, AddAndRemoveFollowTheirRules) {
  struct Case {
    const char* name;
    std::string before;
    bool add;
    std::string selection;
    WordChange result;
    std::string after;  // the contents afterwards
  };
  const std::string base = Dictionary({{5, "hello"}, {3, "catdog"}});
  // A new word goes to the end of the group for its length: owl turns catdog into catdogowl.
  // Adding compares with case, so Hello lands beside hello, while removal puts the group in lower
  // case, so Helloworld without world leaves hello. An empty text is given its separators first,
  // but a line with too few of them is refused.
  const Case cases[] = {
      {"a word broken over two lines", base, true, "exam\r\nple", WordChange::Changed,
       Dictionary({{7, "example"}, {5, "hello"}, {3, "catdog"}})},
      {"Hello beside hello", base, true, "Hello", WordChange::Changed, Dictionary({{5, "helloHello"}, {3, "catdog"}})},
      {"a word already there", base, true, " cat ", WordChange::AlreadyThere, base},
      {"line breaks collapse to one line", " \r\n" + base.substr(1, 10) + "\r\n" + base.substr(11), true, "owl",
       WordChange::Changed, Dictionary({{5, "hello"}, {3, "catdogowl"}})},
      {"an empty dictionary gets its empty groups first", "", true, "owl", WordChange::Changed, Dictionary({{3, "owl"}})},
      {"too few groups", " abc", true, "owl", WordChange::NoGroup, " abc"},
      {"Hello is never removed", Dictionary({{5, "helloHello"}}), false, "Hello", WordChange::NotThere,
       Dictionary({{5, "helloHello"}})},
      {"removing writes the group back in lower case", Dictionary({{5, "Helloworld"}}), false, "world",
       WordChange::Changed, Dictionary({{5, "hello"}})},
      {"the only word leaves an empty group", Dictionary({{5, "hello"}, {3, "cat"}}), false, "cat",
       WordChange::Changed, Dictionary({{5, "hello"}})},
      {"a 20-character selection is no word of the dictionary", base, false, std::string(20, 'a'),
       WordChange::NotThere, base},
  };
  for (const Case& c : cases) {
    std::string contents = c.before;
    auto word = c.add ? spelling::WordForAdd(c.selection) : spelling::WordForRemove(c.selection);
    ASSERT_TRUE(word) << c.name;
    WordChange result = c.add ? spelling::AddWord(contents, *word) : spelling::RemoveWord(contents, *word);
    EXPECT_EQ(result, c.result) << c.name;
    // Both functions edit the string in place, so the contents are compared even where the result
    // is AlreadyThere, NoGroup or NotThere: those must leave it untouched.
    EXPECT_EQ(contents, c.after) << c.name;
  }
  // The only word gone: its group empty, every later group in its place.
  std::string contents = Dictionary({{5, "hello"}, {3, "cat"}, {1, "a"}});
  spelling::RemoveWord(contents, "cat");
  EXPECT_EQ(contents, Dictionary({{5, "hello"}, {1, "a"}}));
  // Lookup counts separators, so if the removal had also taken the separator of the emptied group,
  // the one-letter group could no longer be found.
  EXPECT_EQ(GroupOf(contents, 1), "a");
}

TEST(SpellingDictionary, SelectionsThatCannotBeAWord) {
  // An inner space or tab rules a selection out, and so does having nothing left after cleaning.
  // The pair \r\n is dropped but a lone \n is not, so a\nb fails while exam\r\nple joins to
  // example.
  for (const char* s : {"", "   ", "to be", "\r\n", "a\nb", "tab\tbed"}) {
    EXPECT_FALSE(spelling::WordForAdd(s)) << s;
    EXPECT_FALSE(spelling::WordForRemove(s)) << s;
  }
  // Add drops the line breaks before it trims, Remove after.
  EXPECT_EQ(spelling::WordForAdd("\r\n word"), "word");
  // Trimming takes spaces only, so the leading line break shields the space behind it; once the
  // break is dropped, the text still starts with a space and is refused. In the next check the
  // outer spaces go first, then the break, which leaves word.
  EXPECT_FALSE(spelling::WordForRemove("\r\n word"));
  EXPECT_EQ(spelling::WordForRemove(" word\r\n "), "word");
}

TEST(SpellingDictionary, TheCodePageBoundary) {
  EXPECT_EQ(spelling::ToDictionaryText("naïve"), std::string("na\xEFve"));
  EXPECT_EQ(spelling::ToDictionaryText("€5"), std::string("\x80" "5"));
  EXPECT_FALSE(spelling::ToDictionaryText("日本"));
  EXPECT_EQ(spelling::FromDictionaryText("na\xEFve"), "naïve");
  // C9 becomes E9 by adding 20 hex, but 8A becomes 9A by adding only 10, so one fixed step would
  // not lower every letter of the code page.
  EXPECT_EQ(spelling::LowerDictionaryText("\xC9T\xC9 \x8A"), "\xE9t\xE9 \x9A");
}

// The tokens of a text, each as its characters and its colour.
std::vector<std::pair<std::string, TokenColour>> Tokens(const std::string& text, const std::string& dictionary) {
  std::vector<std::pair<std::string, TokenColour>> out;
  // The positions come from the working copy but cut the original text, so the copy has to keep
  // every character at its place.
  for (const auto& t : spelling::CheckTokens(spelling::SpellingWorkingCopy(text), dictionary))
    out.emplace_back(text.substr(std::size_t(t.start), std::size_t(t.length)), t.colour);
  return out;
}

TEST(SpellingDictionary, TheTokenWalkAndTheColourOfEachToken) {
  using T = std::vector<std::pair<std::string, TokenColour>>;
  const auto B = TokenColour::Black, R = TokenColour::Red;
  const std::string dictionary = Dictionary({{7, "exampleoperate"}, {4, "bookhave"}, {5, "hello"}});
  struct Case { const char* text; T tokens; };
  // A word not in the dictionary is not always red: wrold is, but Wrold with its capital is black,
  // and so is NASA. hellO is red although hello is listed. example has seven letters, so its
  // colour covers exam, the hyphen and both line break characters. A word of 19 letters still has
  // a group to be looked up in; one of 20 has none, hence BlackIfRed.
  const Case cases[] = {
      {"Hello wrold.", T{{"Hello", B}, {"wrold", R}}},
      {"and NASA CDs 1999 $5 e.g www.x.org A", T{{"and", B}, {"NASA", B}, {"CDs", B}, {"1999", B}, {"$5", B},
                                                  {"e.g", B}, {"www.x.org", B}, {"A", B}}},
      {"1e5 -7 http ftp is", T{{"1e5", B}, {"-7", B}, {"http", B}, {"ftp", B}, {"is", B}}},
      // The broken word is looked up whole; its colour covers as many characters as it has.
      {"exam-\r\nple", T{{"exam-\r\n", B}}},
      {"exem-\r\nple", T{{"exem-\r\n", R}}},
      {"co-operate", T{{"operate", B}}},
      {"John's book", T{{"John", B}, {"book", B}}},
      {"(hello) \"hello\" [hello]; hello, hello?", T{{"hello", B}, {"hello", B}, {"hello", B}, {"hello", B}, {"hello", B}}},
      {"I have a a a book", T{{"I", B}, {"have", B}, {"book", B}}},
      {"hellO Wrold", T{{"hellO", R}, {"Wrold", B}}},
      {"abcdefghijklmnopqrst abcdefghijklmnopqrs", T{{"abcdefghijklmnopqrst", TokenColour::BlackIfRed},
                                                    {"abcdefghijklmnopqrs", R}}},
      {"  \r\n\t ", T{}},
  };
  for (const Case& c : cases) EXPECT_EQ(Tokens(c.text, dictionary), c.tokens) << c.text;
}

TEST(SpellingDictionary, TheWorkedSuggestionExample) {
  const std::string dictionary = Dictionary({{5, "hellohumid"}, {4, "helphellhalo"}, {3, "hex"}});
  auto s = spelling::SuggestionsFor(dictionary, "helo");
  // humid and halo share only the h with helo and are left out. The others begin with he and have
  // three, four or five letters. The size is asserted because the indexing below relies on it.
  ASSERT_EQ(s.size(), 4u);
  EXPECT_EQ(s[0].word, "help");
  EXPECT_EQ(s[0].percent, 79);
  EXPECT_EQ(s[1].word, "hello");
  EXPECT_EQ(s[1].percent, 75);
  EXPECT_EQ(s[2].word, "hell");
  EXPECT_EQ(s[2].percent, 62);  // 62.5 goes to the even neighbour
  EXPECT_EQ(s[3].word, "hex");
  EXPECT_EQ(s[3].percent, 50);
  // A capital first letter finds no prefix in the lower-case groups.
  EXPECT_TRUE(spelling::SuggestionsFor(dictionary, "Helo").empty());
}

TEST(SpellingDictionary, SuggestionsAreCutAtFifteenBestFirstWithTiesInTextOrderBackwards) {
  // Twenty three-letter words score alike against "ab": numbers 0 to 19.
  std::string group;
  for (char c = 'c'; c < 'c' + 20; ++c) group += std::string("ab") + c;
  const std::string dictionary = Dictionary({{3, group}, {2, "xy"}});
  auto s = spelling::SuggestionsFor(dictionary, "ab");
  std::vector<std::string> words;
  for (const auto& x : s) words.push_back(x.word);
  // Keys "100 9" > "100 8" > ... > "100 2" > "100 19" > ... > "100 13" are the first fifteen.
  const std::vector<std::string> expected = {"abl", "abk", "abj", "abi", "abh", "abg", "abf", "abe",
                                             "abv", "abu", "abt", "abs", "abr", "abq", "abp"};
  // The keys are compared as text, so 9 beats 19. abl is number 9 and abv number 19; the five cut
  // off are numbers 12, 11, 10, 1 and 0, that is abo, abn, abm, abd and abc.
  EXPECT_EQ(words, expected);
  // One letter: a one-letter prefix and candidates of one and two letters only.
  auto one = spelling::SuggestionsFor(Dictionary({{3, "ant"}, {2, "anat"}, {1, "ai"}}), "a");
  std::vector<std::string> oneWords;
  for (const auto& x : one) oneWords.push_back(x.word);
  // ant starts with a too but has three letters, so it is left out. at and an tie, and the later
  // one in the group comes first.
  EXPECT_EQ(oneWords, (std::vector<std::string>{"a", "at", "an"}));
}

TEST(SpellingDictionary, TheDictionaryIsBuiltFromAWordList) {
  std::string line = spelling::BuildDictionary(
      {"Apple", "apple", "cat", "two words", "na\xC3\xAFve", "\xE6\x97\xA5\xE6\x9C\xAC", std::string(20, 'x'), "",
       "it's", "Dog", "tab\tbed"});
  ASSERT_GE(line.size(), 2u);
  EXPECT_EQ(line.substr(line.size() - 2), "\r\n");
  EXPECT_EQ(std::count(line.begin(), line.end(), ' '), 19);
  // Length is measured after conversion: naïve is six bytes in UTF-8 but five in the code page.
  // Apple and apple become one entry.
  EXPECT_EQ(GroupOf(line, 5), "applena\xEFve");
  EXPECT_EQ(GroupOf(line, 4), "it's");
  EXPECT_EQ(GroupOf(line, 3), "catdog");
  EXPECT_EQ(GroupOf(line, 2), "");
}

class ShippedDictionaryTest : public ComposerTest {};

// The dictionary made at build time from Debian's English word list.
TEST_F(ShippedDictionaryTest, TheShippedDictionaryHasTheLayoutAndIsInstalledOnce) {
  auto shipped = platform::files::ReadWholeFile(ShippedDataFolder() + "spell.dat");
  ASSERT_TRUE(shipped) << ShippedDataFolder();
  ASSERT_GT(shipped->size(), 500000u);
  EXPECT_EQ(shipped->find("\r\n"), shipped->size() - 2);
  EXPECT_EQ(std::count(shipped->begin(), shipped->end(), ' '), 19);
  EXPECT_EQ(spelling::LowerDictionaryText(*shipped), *shipped);
  // A group whose size is no multiple of its word length would have words out of step, and the
  // aligned lookup would miss those behind the fault.
  for (int length = 1; length <= 19; ++length)
    EXPECT_EQ(spelling::FindWordGroup(*shipped, length)->text.size() % std::size_t(length), 0u) << length;
  for (const char* word : {"hello", "example", "operate", "book", "the", "a"})
    EXPECT_NE(spelling::GroupContainsWord(spelling::FindWordGroup(*shipped, int(strlen(word)))->text, word), 0u) << word;
  EXPECT_EQ(spelling::GroupContainsWord(spelling::FindWordGroup(*shipped, 5)->text, "wrold"), 0u);

  spelling::InstallShippedDictionary();
  EXPECT_EQ(ReadFileBytes(ProgramDataDir + "spell.dat"), *shipped);
  // A dictionary the user changed stays.
  orvane::test::WriteFileBytes(ProgramDataDir + "spell.dat", Dictionary({{3, "owl"}}));
  // spell.dat exists by now, so this call must leave it alone; copying again would lose the words
  // the user added.
  spelling::InstallShippedDictionary();
  EXPECT_EQ(ReadFileBytes(ProgramDataDir + "spell.dat"), Dictionary({{3, "owl"}}));
}

}  // namespace
