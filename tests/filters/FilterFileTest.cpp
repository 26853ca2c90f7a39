// The filter file and the plug-in table as files: the list rules, saving, appending, deleting and
// removing with renumbering, byte for byte, and that a failed rewrite leaves the file as it was.
#include <gtest/gtest.h>

#include "core/Settings.h"
#include "filters/FilterFile.h"
#include "filters/PluginTable.h"
#include "platform/files/Files.h"
#include "support/TestEnvironment.h"
#include "support/app/ProgramState.h"

using namespace filters;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;

namespace {

// Checks the filter file and the plug-in table by giving them known contents and comparing what
// comes back. The deletion and removal cases pass whole file texts to functions that return the
// new text, so they need no disk. The other tests write a file below a temporary user folder, call
// the library on it and read keys, definitions or bytes back. They share this fixture, some with a
// parameter interface mixed in, and it resets the program state before and after a test. A replace
// hook that returns false stands in for a disk that refuses the rewrite.
class FilterFileTest : public ::testing::Test {
 protected:
  // The reset comes before the two folder globals are set. Each folder ends in a slash because
  // paths are made by plain appending, as in UserDataDir + "*" further down.
  void SetUp() override {
    orvane::test::ResetProgramState();
    UserDataDir = orvane::test::MakeTempDir("user") + "/";
    ProgramDataDir = orvane::test::MakeTempDir("program") + "/";
  }
  // The hook outlives a test, so it is cleared here too: a test that stops at a failed ASSERT, or
  // never clears it, would otherwise make the replacements of later tests fail.
  void TearDown() override {
    platform::files::SetReplaceHook(nullptr);
    orvane::test::ResetProgramState();
  }
  // A key that is missing reads as "", just like a key with an empty value, so an expected ""
  // covers both.
  std::string Value(const std::string& section, const std::string& key) {
    return ReadIniValue(section, key, FilterFilePath());
  }
};

// Sections "filt0".."filt3" each with keyword "w<n>".
std::string FourFilters(const std::string& length = "4") {
  // The length is a parameter so that a case can state a count that does not match the four
  // sections.
  std::string t = "[main]\r\nlength=" + length + "\r\n";
  // The keyword stays with its filter, so it shows which one moved: after filter 1 is deleted,
  // [filt1] holds w2. The empty line that ends each section is missing from the expected texts,
  // since the deletion drops empty lines.
  for (int i = 0; i < 4; ++i) t += "[filt" + std::to_string(i) + "]\r\nkeybody0=w" + std::to_string(i) + "\r\n\r\n";
  return t;
}

// One deletion: the whole text before, the number n to delete, and the whole text expected after.
struct DeleteCase {
  const char* name;
  std::string before;
  long n;
  std::string after;
};

// ContentsAfterDelete goes from text to text, so this suite does without the folders of
// FilterFileTest.
class FilterDeletion : public ::testing::TestWithParam<DeleteCase> {};

// Comparing the full text makes key order, line ends and the spelling of headers part of the
// check.
TEST_P(FilterDeletion, CutsRenumbersAndLowersLengthByteForByte) {
  EXPECT_EQ(ContentsAfterDelete(GetParam().before, GetParam().n), GetParam().after) << GetParam().name;
}

// Deleting filter 0 leaves length alone; a higher number lowers a numeric length by one, never
// below 0, even if its section is missing (length 3, n 2 gives 2). Renumbering starts at n + 1 and
// stops at the first number not found: with filt0, filt1 and filt3, deleting 0 turns filt1 into
// filt0 and filt3 stays. Renumbered headers come out in lower case, and a value such as [filt2] is
// no header. LF input comes out with CR LF.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterDeletion,
    ::testing::Values(
        DeleteCase{"a middle filter", FourFilters(), 1,
                   "[main]\r\nlength=3\r\n[filt0]\r\nkeybody0=w0\r\n[filt1]\r\nkeybody0=w2\r\n[filt2]\r\nkeybody0=w3\r\n"},
        DeleteCase{"filter 0 leaves length", FourFilters("3"), 0,
                   "[main]\r\nlength=3\r\n[filt0]\r\nkeybody0=w1\r\n[filt1]\r\nkeybody0=w2\r\n[filt2]\r\nkeybody0=w3\r\n"},
        DeleteCase{"the last cuts to the end", FourFilters(), 3,
                   "[main]\r\nlength=3\r\n[filt0]\r\nkeybody0=w0\r\n[filt1]\r\nkeybody0=w1\r\n[filt2]\r\nkeybody0=w2\r\n"},
        DeleteCase{"a number with no section", "[main]\r\nlength=3\r\n[filt0]\r\na=1\r\n[filt1]\r\nb=2\r\n", 2,
                   "[main]\r\nlength=2\r\n[filt0]\r\na=1\r\n[filt1]\r\nb=2\r\n"},
        DeleteCase{"a gap stops the renumbering",
                   "[main]\r\nlength=4\r\n[filt0]\r\na=0\r\n[filt1]\r\na=1\r\n[filt3]\r\na=3\r\n", 0,
                   "[main]\r\nlength=4\r\n[filt0]\r\na=1\r\n[filt3]\r\na=3\r\n"},
        DeleteCase{"headers in any case; values untouched",
                   "[main]\r\nlength=3\r\n[FILT0]\r\nkeysubj0=[filt2]\r\n[Filt1]\r\na=1\r\n[FILT2]\r\na=2\r\n", 0,
                   "[main]\r\nlength=3\r\n[filt0]\r\na=1\r\n[filt1]\r\na=2\r\n"},
        DeleteCase{"a length of 0 never goes below", "[main]\r\nlength=0\r\n[filt0]\r\na=0\r\n[filt1]\r\na=1\r\n", 1,
                   "[main]\r\nlength=0\r\n[filt0]\r\na=0\r\n"},
        DeleteCase{"a length that is no number stays", "[main]\r\nlength=many\r\n[filt1]\r\na=1\r\n", 1,
                   "[main]\r\nlength=many\r\n"},
        DeleteCase{"LF lines and empty lines", "[main]\nlength=2\n\n[filt0]\na=0\n\n\n[filt1]\na=1\n", 0,
                   "[main]\r\nlength=2\r\n[filt0]\r\na=1\r\n"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Three words put the empty end entry at keybody3. Saving two puts it at keybody2, where the old
// "c" stood; without it the reader would return a, c, c.
TEST_F(FilterFileTest, SavedListsEndWithAnEmptyEntryAndReadBackShorter) {
  FilterDefinition f;
  f.BodyKeywords = {"a", "b", "c"};
  f.Mailboxes = {1, 2};
  ASSERT_TRUE(SaveFilter(FilterFilePath(), 0, f));
  f.BodyKeywords = {"a", "c"};
  ASSERT_TRUE(SaveFilter(FilterFilePath(), 0, f));
  EXPECT_EQ(Value("filt0", "keybody1"), "c");
  EXPECT_EQ(Value("filt0", "keybody2"), "");
  EXPECT_EQ(Value("filt0", "keybody3"), "");
  // Comparing whole definitions also covers the mailboxes 1 and 2 and the fields left at their
  // defaults.
  EXPECT_EQ(ReadFilter(FileKeyReader(FilterFilePath()), 0), f);
  // A new section's keys come in the file's order.
  const std::string text = ReadFileBytes(FilterFilePath());
  const char* order[] = {"keybody0=", "keysubj0=", "keyfrom0=", "keyhead0=", "keyto0=",  "playen=",
                         "txtalen=",  "delete=",   "moveen=",   "copyen=",   "playfle=", "txtaltxt=",
                         "moveto=",   "copyto=",   "areply=",   "boolean=",  "plugin0=", "plugina0=",
                         "tofilter0="};
  std::size_t at = 0;
  // The first occurrence of each key must not lie before that of the key ahead of it. Other lines,
  // such as keybody1, may stand between them.
  for (const char* key : order) {
    std::size_t found = text.find(key);
    ASSERT_NE(found, std::string::npos) << key;
    EXPECT_GE(found, at) << key;
    at = found;
  }
  // Saving never changes "length".
  EXPECT_EQ(Value("main", "length"), "");
}

// One file holds good and bad entries side by side, so that each rule shows in a single read.
TEST_F(FilterFileTest, ReadingFollowsTheListAndFlagRules) {
  WriteFileBytes(FilterFilePath(),
                 "[filt0]\r\ntofilter0=1\r\ntofilter1=x\r\ntofilter2=0\r\nkeysubj0=a\r\nkeysubj1=\r\nkeysubj2=b\r\n"
                 "delete=yes\r\ncopyen=1\r\nboolean=FALSE\r\n[filt1]\r\ntofilter0=\r\n");
  FilterDefinition f = ReadFilter(FileKeyReader(FilterFilePath()), 0);
  // Neither "x" nor 0 comes through as a mailbox number.
  EXPECT_EQ(f.Mailboxes, std::vector<long>{1});
  // The empty keysubj1 ends the list, so "b" in keysubj2 is not reached.
  EXPECT_EQ(f.SubjectKeywords, std::vector<std::string>{"a"});
  // "yes" does not switch a flag on, while the 1 in copyen does.
  EXPECT_FALSE(f.Delete);
  EXPECT_TRUE(f.Copy);
  // FALSE counts in capitals too, and turns AND into OR.
  EXPECT_FALSE(f.UseAnd);
  EXPECT_TRUE(ReadFilter(FileKeyReader(FilterFilePath()), 1).UseAnd);  // a missing "boolean" is AND
}

// The length is kept as text so that a case can hold something that is no number.
struct AppendCase {
  std::string length;  // "-" no file
  // An empty optional means that the append must be refused.
  std::optional<long> number;
  std::string lengthAfter;
};

// The parameter interface is mixed in on its own because TestWithParam would bring a second
// ::testing::Test base beside the one from FilterFileTest.
class FilterAppend : public FilterFileTest, public ::testing::WithParamInterface<AppendCase> {};

TEST_P(FilterAppend, TakesTheNextNumberAndNeverWritesOverOne) {
  // Only length is written, with no filter sections, so the new number depends on length alone.
  if (GetParam().length != "-") WriteIniValue("main", "length", GetParam().length, FilterFilePath());
  // The "-" case has no file yet, so the read is skipped and an empty string stands for it.
  const std::string before = platform::files::FileExists(FilterFilePath()) ? ReadFileBytes(FilterFilePath()) : "";
  FilterDefinition f;
  f.FromKeywords = {"x@example.org"};
  EXPECT_EQ(AppendFilter(FilterFilePath(), f), GetParam().number);
  EXPECT_EQ(Value("main", "length"), GetParam().lengthAfter);
  // A refused append must not touch the file at all, not even to rewrite the same length.
  if (!GetParam().number) {
    EXPECT_EQ(ReadFileBytes(FilterFilePath()), before);
  }
}

// A length of 2 gives number 2 and a new length of 3; no file or "abc" counts as 0. The highest
// number handed out is 32767, which leaves length at 32768. From there on, and for a negative
// length, the append is refused and length stays.
INSTANTIATE_TEST_SUITE_P(Cases, FilterAppend,
                         ::testing::Values(AppendCase{"-", 0, "1"}, AppendCase{"2", 2, "3"},
                                           AppendCase{"abc", 0, "1"}, AppendCase{"32767", 32767, "32768"},
                                           AppendCase{"32768", std::nullopt, "32768"},
                                           AppendCase{"-3", std::nullopt, "-3"}),
                         [](const auto& info) { return "Case" + std::to_string(info.index); });

// Here the whole file is given, so sections and length can disagree. The number is a plain long
// because an append succeeds in each case.
struct AppendAfterCase {
  std::string file;
  long number;
  std::string lengthAfter;
};

class FilterAppendAfterSections : public FilterFileTest, public ::testing::WithParamInterface<AppendAfterCase> {};

// Reads filters 0 to 3 before and after the append and expects a change only at the new number.
TEST_P(FilterAppendAfterSections, GoesAfterTheHighestFilterPresentAndLeavesThemAsTheyWere) {
  WriteFileBytes(FilterFilePath(), GetParam().file);
  std::vector<FilterDefinition> before;
  // Numbers without a section are read as well, so a section that the append put in the wrong
  // place would show up in the second loop.
  for (long k = 0; k <= 3; ++k) before.push_back(ReadFilter(FileKeyReader(FilterFilePath()), k));
  FilterDefinition f;
  f.FromKeywords = {"x@example.org"};
  f.Delete = true;
  EXPECT_EQ(AppendFilter(FilterFilePath(), f), GetParam().number);
  EXPECT_EQ(Value("main", "length"), GetParam().lengthAfter);
  for (long k = 0; k <= 3; ++k)
    if (k != GetParam().number) EXPECT_EQ(ReadFilter(FileKeyReader(FilterFilePath()), k), before[std::size_t(k)]) << k;
  // Read back through the normal reader, the new section must give the whole definition, with
  // nothing mixed in from elsewhere.
  EXPECT_EQ(ReadFilter(FileKeyReader(FilterFilePath()), GetParam().number), f);
}

// The new number is the larger of length and the highest filter present plus one. With length 3
// and a [filt3] that is 4, and length becomes 5. In the last case [filt03] does not count as
// filter 3, so length 1 gives number 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, FilterAppendAfterSections,
    ::testing::Values(
        // No "length", or one that is no number, while filters are there.
        AppendAfterCase{"[filt0]\r\nkeybody0=w0\r\n[filt1]\r\nkeybody0=w1\r\n", 2, "3"},
        AppendAfterCase{"[main]\r\nlength=abc\r\n[FILT0]\r\nkeybody0=w0\r\n", 1, "2"},
        // A deletion that stopped at a gap leaves "length" below a filter that is there.
        AppendAfterCase{"[main]\r\nlength=3\r\n[filt0]\r\nkeybody0=w0\r\n[filt3]\r\nkeybody0=w3\r\n", 4, "5"},
        // Sections that are no filter's do not count.
        AppendAfterCase{"[main]\r\nlength=1\r\n[filt0]\r\nkeybody0=w0\r\n[filt03]\r\na=1\r\n[filtx]\r\na=1\r\n", 1, "2"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

// Headers as other editors write them: the deletion finds the sections the engine and the editor
// read, so the filter that goes is the one they read as filter 0, and the next one takes its number.
struct HeaderForm {
  const char* name;
  const char* bom;  // before the first line
  // Turns a section name into a header line without its line end. It is a plain function pointer,
  // so the lambdas in the table cannot capture anything.
  std::string (*header)(const std::string& section);
};

// The byte-order mark goes before the first line only, so in that form it is the header of filter
// 0 that has to be recognised behind it.
const HeaderForm kHeaderForms[] = {
    {"plain", "", [](const std::string& s) { return "[" + s + "]"; }},
    {"a trailing blank", "", [](const std::string& s) { return "[" + s + "] "; }},
    {"a leading blank", "", [](const std::string& s) { return " [" + s + "]"; }},
    {"a tab before", "", [](const std::string& s) { return "\t[" + s + "]"; }},
    {"blanks inside the brackets", "", [](const std::string& s) { return "[ " + s + " ]"; }},
    {"a comment after", "", [](const std::string& s) { return "[" + s + "] ; a comment"; }},
    {"a byte-order mark before the first line", "\xEF\xBB\xBF", [](const std::string& s) { return "[" + s + "]"; }},
};

// GoogleTest finds this overload by the parameter's type and prints the form's name; otherwise it
// would dump the raw bytes of the struct.
void PrintTo(const HeaderForm& form, std::ostream* os) { *os << form.name; }

class FilterDeletionHeaders : public FilterFileTest, public ::testing::WithParamInterface<HeaderForm> {};

// Appends first and deletes afterwards, so both operations must recognise the same odd headers as
// the reader does.
TEST_P(FilterDeletionHeaders, TheFilterTheReadersSeeIsCutAndTheNextOneRenumbered) {
  const HeaderForm& form = GetParam();
  SCOPED_TRACE(form.name);
  // "length" too low: an append must find filter 1 to go after it.
  WriteFileBytes(FilterFilePath(), std::string(form.bom) + form.header("filt0") +
                                       "\r\nkeyfrom0=spam\r\ndelete=1\r\ntofilter0=2\r\n" + form.header("FILT1") +
                                       "\r\nkeyfrom0=ham\r\ntofilter0=3\r\n[main]\r\nlength=1\r\n");
  // The rest means nothing unless the reader itself takes this header as filter 0, so the test
  // stops here if it does not.
  ASSERT_EQ(ReadFilter(FileKeyReader(FilterFilePath()), 0).FromKeywords, std::vector<std::string>{"spam"});
  FilterDefinition added;
  added.FromKeywords = {"new"};
  // Going by length alone the number would be 1, and the new filter would land on "ham".
  EXPECT_EQ(AppendFilter(FilterFilePath(), added), 2);
  EXPECT_EQ(Value("filt1", "keyfrom0"), "ham");

  // Of spam, ham and new at 0, 1 and 2, the first goes, so ham becomes 0, new becomes 1 and number
  // 2 is free.
  ASSERT_TRUE(DeleteFilter(FilterFilePath(), 0));
  const FilterDefinition first = ReadFilter(FileKeyReader(FilterFilePath()), 0);
  EXPECT_EQ(first.FromKeywords, std::vector<std::string>{"ham"});
  EXPECT_EQ(first.Mailboxes, std::vector<long>{3});
  // The cut section had delete=1 and tofilter0=2; a clear flag and mailbox 3 show that none of its
  // keys stayed behind.
  EXPECT_FALSE(first.Delete);
  EXPECT_EQ(Value("filt1", "keyfrom0"), "new");
  EXPECT_EQ(Value("filt2", "keyfrom0"), "");
}

INSTANTIATE_TEST_SUITE_P(Forms, FilterDeletionHeaders, ::testing::ValuesIn(kHeaderForms),
                         [](const auto& info) { return "Form" + std::to_string(info.index); });

// Runs the same deletion twice, first with replacing refused and then allowed, so the hook is the
// only difference between failure and success.
TEST_F(FilterFileTest, AFailedRewriteLeavesTheFileAsItWasAndSaysSo) {
  WriteFileBytes(FilterFilePath(), FourFilters());
  const std::string before = ReadFileBytes(FilterFilePath());
  platform::files::SetReplaceHook([](const std::string&) { return false; });
  std::string error;
  EXPECT_FALSE(DeleteFilter(FilterFilePath(), 1, &error));
  EXPECT_NE(error.find("left as it was"), std::string::npos) << error;
  EXPECT_EQ(ReadFileBytes(FilterFilePath()), before);
  platform::files::SetReplaceHook(nullptr);
  ASSERT_TRUE(DeleteFilter(FilterFilePath(), 1, &error));
  EXPECT_EQ(Value("main", "length"), "3");
  // Only the new file's folder entries are left: no temporary file stays behind.
  EXPECT_EQ(platform::files::ListFiles(UserDataDir + "*").size(), 1u);
}

// ---------------------------------------------------------------- the plug-in table

TEST_F(FilterFileTest, PluginTableAppendWritesTheEntryAndItsSevenFlags) {
  // 72 is 64 + 8, the bits for check and cfilter, so those two lines are 1 and the other five are
  // 0.
  ASSERT_EQ(PluginTable::Append("Acme.Check", "Acme", "2.0", 72), 0);
  EXPECT_EQ(ReadFileBytes(PluginTable::TablePath()),
            "[TOC]\r\nlen=1\r\n[Plug0]\r\nclass=Acme.Check\r\nname=Acme\r\nversion=2.0\r\ninit=0\r\nstart=0\r\n"
            "sendproc=0\r\ncfilter=1\r\nafilter=0\r\ndispproc=0\r\ncheck=1\r\n");
  // A class may be in the table twice; the second entry simply gets number 1.
  ASSERT_EQ(PluginTable::Append("Acme.Check", "Acme again", "2.0", 2), 1);
  auto all = PluginTable::ReadAll();
  ASSERT_EQ(all.size(), 2u);
  EXPECT_TRUE(all[0].CFilter && all[0].Check && !all[0].Start);
  EXPECT_TRUE(all[1].Start && !all[1].Check);
  EXPECT_EQ(all[1].Name, "Acme again");
}

// Tries a name that cannot be written and then a replacement that fails; both must return no
// number and leave the bytes alone.
TEST_F(FilterFileTest, AFailedPluginTableAppendLeavesTheTableByteForByte) {
  ASSERT_EQ(PluginTable::Append("Acme.Check", "Acme", "2.0", 72), 0);
  const std::string before = ReadFileBytes(PluginTable::TablePath());
  // A line break in a name cannot be written; nor can a file that cannot be replaced.
  EXPECT_EQ(PluginTable::Append("Acme.Other", "two\r\nlines", "1.0", 2), std::nullopt);
  EXPECT_EQ(ReadFileBytes(PluginTable::TablePath()), before);
  platform::files::SetReplaceHook([](const std::string&) { return false; });
  EXPECT_EQ(PluginTable::Append("Acme.Other", "Other", "1.0", 2), std::nullopt);
  platform::files::SetReplaceHook(nullptr);
  EXPECT_EQ(ReadFileBytes(PluginTable::TablePath()), before);
  // The next Append takes number 1, and rows and numbers agree.
  ASSERT_EQ(PluginTable::Append("Acme.Other", "Other", "1.0", 2), 1);
  auto all = PluginTable::ReadAll();
  ASSERT_EQ(all.size(), 2u);
  // Leftovers of a failed append would show as another name here or as a third row.
  EXPECT_EQ(all[1].Class, "Acme.Other");
  EXPECT_EQ(all[1].Name, "Other");
  // With no table, a failed Append leaves none.
  ASSERT_TRUE(platform::files::DeleteFile(PluginTable::TablePath()));
  // A lone LF is refused just like CR LF.
  EXPECT_EQ(PluginTable::Append("Acme.Other", "bad\nname", "1.0", 2), std::nullopt);
  EXPECT_FALSE(platform::files::FileExists(PluginTable::TablePath()));
}

// One removal; an empty "after" says that the entry was not found, which differs from a text that
// stays the same.
struct RemoveCase {
  std::string before;
  long n;
  std::optional<std::string> after;
};

class PluginRemoval : public ::testing::TestWithParam<RemoveCase> {};

TEST_P(PluginRemoval, CutsRenumbersAndLowersLenOnlyWhenTheEntryIsThere) {
  EXPECT_EQ(PluginTable::ContentsAfterRemove(GetParam().before, GetParam().n), GetParam().after);
}

// The name of Plug0 reads like a header, so a search that does not stick to header lines would cut
// or renumber in the wrong place.
const std::string kThree =
    "[TOC]\r\nlen=3\r\n[Plug0]\r\nclass=A\r\nname=[Plug1]\r\n[Plug1]\r\nclass=B\r\n[Plug2]\r\nclass=C\r\n";

// Unlike the deletion of filter 0, removing entry 0 lowers the count: len 3 becomes 2. An empty
// len stays empty although the entry is cut, and a text without a final line break gets none.
INSTANTIATE_TEST_SUITE_P(
    Cases, PluginRemoval,
    ::testing::Values(
        RemoveCase{kThree, 0, "[TOC]\r\nlen=2\r\n[Plug0]\r\nclass=B\r\n[Plug1]\r\nclass=C\r\n"},
        RemoveCase{kThree, 1, "[TOC]\r\nlen=2\r\n[Plug0]\r\nclass=A\r\nname=[Plug1]\r\n[Plug1]\r\nclass=C\r\n"},
        RemoveCase{kThree, 2, "[TOC]\r\nlen=2\r\n[Plug0]\r\nclass=A\r\nname=[Plug1]\r\n[Plug1]\r\nclass=B\r\n"},
        RemoveCase{"[TOC]\r\nlen=1\r\n[Plug0]\r\nclass=A\r\n\r\n", 0, "[TOC]\r\nlen=0\r\n"},
        RemoveCase{"[TOC]\r\nlen=1\r\n[PLUG0]\r\nclass=A", 0, "[TOC]\r\nlen=0"},
        RemoveCase{kThree, 5, std::nullopt},
        RemoveCase{"[TOC]\r\nlen=\r\n[Plug0]\r\nclass=A\r\n", 0, "[TOC]\r\nlen=\r\n"}),
    [](const auto& info) { return "Case" + std::to_string(info.index); });

TEST_F(FilterFileTest, PluginTableCountNeverGoesNegativeAndRemoveOfAMissingEntryChangesNothing) {
  // An empty, non-numeric or negative len must count as 0, so that loops up to Count() do nothing.
  for (const char* len : {"", "x", "-4"}) {
    WriteFileBytes(PluginTable::TablePath(), std::string("[TOC]\r\nlen=") + len + "\r\n");
    EXPECT_EQ(PluginTable::Count(), 0) << len;
  }
  WriteFileBytes(PluginTable::TablePath(), kThree);
  std::string error;
  // The entries are 0 to 2, so 3 is the first number that is missing.
  EXPECT_FALSE(PluginTable::Remove(3, &error));
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(ReadFileBytes(PluginTable::TablePath()), kThree);
  // Entry 1 exists, so only the refused replacement can make this removal fail. TearDown clears
  // the hook.
  platform::files::SetReplaceHook([](const std::string&) { return false; });
  EXPECT_FALSE(PluginTable::Remove(1, &error));
  EXPECT_EQ(ReadFileBytes(PluginTable::TablePath()), kThree);
}

}  // namespace
