/*
 * Pins down the INI rules of the profile functions by comparing exact bytes on disk and the values
 * read back. Lookups run on text in memory through LookupProfileValue, and on files through
 * GetPrivateProfileString, which falls back to the caller's default. Writes go through
 * WritePrivateProfileString, which edits one line and leaves the neighbouring bytes alone. A write
 * that is refused or cannot be done returns false, and the tests then check the file or the
 * default.
 */
#include <gtest/gtest.h>

#include <string>

#include <sys/stat.h>

#include "platform/profile/Profile.h"
#include "support/TestEnvironment.h"

using namespace platform::profile;
using orvane::test::MakeTempDir;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;

TEST(Profile, ReadRules) {
  // One text holds all the reading cases. The stray line belongs to no section and cannot be
  // reached, and the header "[ Other ] trailing text" still names the section "Other", because
  // blanks inside the brackets and text after them are ignored.
  const std::string file =
      "stray=before any section\r\n"
      "[Main]\r\n"
      "length=3\r\n"
      "  Name  =   Orvane Mail   \r\n"
      "quoted=\"  kept blanks  \"\r\n"
      "single='x'\r\n"
      "half=\"open\r\n"
      "inner=a \"b\" c\r\n"
      "empty=\r\n"
      "dup=first\r\n"
      "DUP=second\r\n"
      "eq=a=b\r\n"
      "; comment=no\r\n"
      "[main]\r\n"
      "length=9\r\n"
      "onlylater=x\r\n"
      "[ Other ] trailing text\r\n"
      "key=other\r\n";
  // "<default>" stands for a lookup that found nothing. This keeps the key "empty", which exists
  // with the value "", apart from a missing key. Quotes are removed only as a matching outer pair,
  // so "half" and "inner" keep theirs.
  struct Case { const char* section; const char* key; const char* expected; } cases[] = {
      {"Main", "length", "3"},          // the first matching section wins
      {"MAIN", "LENGTH", "3"},          // names ignore case
      {"Main", "name", "Orvane Mail"},  // blanks trimmed around key and value
      {"Main", "quoted", "  kept blanks  "},
      {"Main", "single", "x"},
      {"Main", "half", "\"open"},
      {"Main", "inner", "a \"b\" c"},
      {"Main", "empty", ""},
      {"Main", "dup", "first"},  // the first matching key wins
      {"Main", "eq", "a=b"},
      {"Main", "onlylater", "<default>"},  // later sections of the same name are not read
      {"Main", "stray", "<default>"},
      {"other", "key", "other"},
      {"Missing", "key", "<default>"},
      {"Main", "missing", "<default>"},
      {"", "key", "<default>"},
      {"Main", "", "<default>"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(LookupProfileValue(file, c.section, c.key).value_or("<default>"), c.expected)
        << c.section << "/" << c.key;
  }
}

TEST(Profile, LfOnlyFilesBomAndLongValues) {
  std::string dir = MakeTempDir("ini");
  std::string path = dir + "/ovfilt.ini";
  std::string longValue(1000, 'v');
  longValue += "end";
  // The byte order mark sits directly before the first header. A reader that did not skip it would
  // fail to recognise [filt0], and both keys below would read as missing.
  WriteFileBytes(path, "\xEF\xBB\xBF[filt0]\nkeyfrom0=spam\nlong=" + longValue + "\n");
  EXPECT_EQ(GetPrivateProfileString("filt0", "keyfrom0", "", path), "spam");
  EXPECT_EQ(GetPrivateProfileString("filt0", "long", "", path), longValue);  // not cut at 255
  EXPECT_EQ(GetPrivateProfileString("filt0", "none", "dflt", path), "dflt");
  EXPECT_EQ(GetPrivateProfileString("filt0", "keyfrom0", "dflt", dir + "/missing.ini"), "dflt");
  // Written back whole, read back whole; the LF lines stay as they were.
  ASSERT_TRUE(WritePrivateProfileString("filt0", "long", longValue + "2", path));
  EXPECT_EQ(GetPrivateProfileString("filt0", "long", "", path), longValue + "2");
  // The value grows by one character, from 1003 to 1004. The mark, the other key and the LF
  // endings must come through the rewrite byte for byte.
  EXPECT_EQ(ReadFileBytes(path), "\xEF\xBB\xBF[filt0]\nkeyfrom0=spam\nlong=" + longValue + "2\n");
}

TEST(Profile, WriteRules) {
  // Each case gives the file before, one write, and the exact bytes expected after. An existing
  // line keeps its own ending, while an added line ends in CRLF even in an LF file, as "new
  // section after text without newline" shows.
  struct Case {
    const char* name;
    std::string before;
    const char* section;
    const char* key;
    std::string value;
    std::string after;
  } cases[] = {
      {"new file", "", "TOC", "len", "2", "[TOC]\r\nlen=2\r\n"},
      {"replace in place keeps key spelling and neighbours",
       "[TOC]\r\nLen=1\r\nx=y\r\n", "toc", "LEN", "2", "[TOC]\r\nLen=2\r\nx=y\r\n"},
      {"first of two keys", "[a]\r\nk=1\r\nk=2\r\n", "a", "k", "3", "[a]\r\nk=3\r\nk=2\r\n"},
      {"append at end of section, before blank lines",
       "[a]\r\nk=1\r\n\r\n[b]\r\nk=2\r\n", "a", "new", "v", "[a]\r\nk=1\r\nnew=v\r\n\r\n[b]\r\nk=2\r\n"},
      {"append to last section without final newline", "[a]\r\nk=1", "a", "n", "v", "[a]\r\nk=1\r\nn=v\r\n"},
      {"new section at end", "[a]\r\nk=1\r\n", "Plug0", "class", "X.Y", "[a]\r\nk=1\r\n[Plug0]\r\nclass=X.Y\r\n"},
      {"new section after text without newline", "[a]\nk=1", "b", "k", "2", "[a]\nk=1\r\n[b]\r\nk=2\r\n"},
      {"empty value", "[a]\r\nk=1\r\n", "a", "k", "", "[a]\r\nk=\r\n"},
      {"empty section keeps its header", "[a]\r\n[b]\r\n", "a", "k", "v", "[a]\r\nk=v\r\n[b]\r\n"},
      {"LF file replace keeps LF", "[a]\nk=1\nz=2\n", "a", "k", "9", "[a]\nk=9\nz=2\n"},
      {"blanks kept by quoting", "", "a", "k", " x ", "[a]\r\nk=\" x \"\r\n"},
      {"quotes kept by quoting", "", "a", "k", "\"q\"", "[a]\r\nk=\"\"q\"\"\r\n"},
  };
  std::string dir = MakeTempDir("ini");
  int n = 0;
  for (const auto& c : cases) {
    std::string path = dir + "/f" + std::to_string(++n) + ".ini";
    // An empty "before" means the file is not created at all, so these cases also prove that a
    // write makes a missing file. Each case has its own numbered path, so no case sees another's
    // result.
    if (!c.before.empty()) WriteFileBytes(path, c.before);
    ASSERT_TRUE(WritePrivateProfileString(c.section, c.key, c.value, path)) << c.name;
    EXPECT_EQ(ReadFileBytes(path), c.after) << c.name;
    // Reading back checks that the quoting is undone. The value " x " would lose its blanks if
    // stored bare. The value "q" with its own quotes is stored with a second pair around it, and
    // the reader strips just the outer one.
    EXPECT_EQ(GetPrivateProfileString(c.section, c.key, "<none>", path), c.value) << c.name;
  }
}

TEST(Profile, InjectedLinesAndBadNamesAreRefused) {
  std::string dir = MakeTempDir("ini");
  std::string path = dir + "/mlsadd.ini";
  const std::string before = "[main]\r\nlength=1\r\n";
  WriteFileBytes(path, before);
  // Each case would change the structure of the file if written as given. A line break in a value,
  // key or section starts a new line, "a=b" would read back as key "a", "[x" would look like a
  // header, and "ma]in" would end its header early. The NUL case needs the explicit length 3, or
  // the string would stop after "a".
  struct Case { const char* section; const char* key; std::string value; } cases[] = {
      {"main", "name", "x\r\nlength=999"},
      {"main", "name", "x\nlength=999"},
      {"main", "name", "x\r"},
      {"main", "name", std::string("a\0b", 3)},
      {"main\r\n[evil", "k", "v"},
      {"main", "k\nlength", "v"},
      {"", "k", "v"},
      {"main", "", "v"},
      {"ma]in", "k", "v"},
      {"main", "a=b", "v"},
      {"main", "[x", "v"},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(WritePrivateProfileString(c.section, c.key, c.value, path)) << c.section << "/" << c.key;
  }
  // Compared once after all the cases, since a single accepted write would leave its bytes behind.
  EXPECT_EQ(ReadFileBytes(path), before);
  EXPECT_EQ(GetPrivateProfileString("main", "length", "", path), "1");
}

TEST(Profile, FileModesAndUnwritablePlaces) {
  std::string dir = MakeTempDir("ini");
  std::string path = dir + "/new.ini";
  ASSERT_TRUE(WritePrivateProfileString("a", "k", "v", path));
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // The mask drops the file type bits and leaves the permissions. A new file is readable and
  // writable by its owner alone.
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  // An existing file keeps its mode across rewrites.
  chmod(path.c_str(), 0640);
  ASSERT_TRUE(WritePrivateProfileString("a", "k", "w", path));
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0640u);
  // A missing folder: nothing is written and nothing is reported as written.
  EXPECT_FALSE(WritePrivateProfileString("a", "k", "v", dir + "/no/such/folder.ini"));
  // A folder in the way of the file.
  mkdir((dir + "/adir.ini").c_str(), 0700);
  EXPECT_FALSE(WritePrivateProfileString("a", "k", "v", dir + "/adir.ini"));
  // Reading a path that is a folder counts as finding nothing and gives the default.
  EXPECT_EQ(GetPrivateProfileString("a", "k", "d", dir + "/adir.ini"), "d");
}
