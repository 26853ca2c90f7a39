/*
 * Checks a registry kept as one .reg text file per root, with several processes reading and
 * writing it. Key handles and the free functions work on the same files, so the tests write
 * through one route and read through another, compare the file bytes, or change the file from
 * outside and expect the next read to notice. They also fix the failure rules: a damaged file can
 * be read up to the damage but not written, and a batch of changes is applied whole or not at all.
 * Expected string data includes the trailing NUL that SetString stores.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/files/Files.h"
#include "platform/registry/Registry.h"
#include "platform/registry/RegistryFile.h"
#include "support/TestEnvironment.h"

using namespace platform::registry;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;

namespace {

constexpr const char* kSettings = "SOFTWARE\\Kestova";

std::string CurrentUserFile() { return RegistryFolder() + "/HKEY_CURRENT_USER.reg"; }

// Gives the raw data, including any trailing NUL, so that a missing value and a stored empty
// string compare differently.
std::string Text(const std::optional<Value>& v) { return v ? v->data : std::string("<none>"); }

// Runs `body` in a child process and waits for it; the child's exit status is the result.
int InChild(const std::function<int()>& body) {
  // The child leaves through _exit, so it does not go on to run the remaining tests. A child ended
  // by a signal gives 100, which differs from the 0 and 1 the bodies return.
  pid_t pid = fork();
  if (pid == 0) _exit(body());
  int status = 0;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 100;
}

}  // namespace

TEST(Registry, MissingKeyAndValueReadAsNothing) {
  EXPECT_FALSE(Key::Open(HKEY_CURRENT_USER, kSettings));
  EXPECT_FALSE(QueryValue(HKEY_CURRENT_USER, kSettings, "E0"));
  auto key = Key::Create(HKEY_CURRENT_USER, kSettings);
  ASSERT_TRUE(key);
  // Creating a key adds no values, so the query on the handle still finds nothing.
  EXPECT_FALSE(key->QueryValue("E0"));
  EXPECT_TRUE(Key::Open(HKEY_CURRENT_USER, "SOFTWARE"));  // the path was created
  EXPECT_FALSE(key->DeleteValue("E0"));
}

TEST(Registry, TypedValuesAreStoredExactly) {
  auto key = Key::Create(HKEY_CURRENT_USER, kSettings);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetString("Text", "hello"));
  ASSERT_TRUE(key->SetString("Empty", ""));
  // SetValue stores the bytes as given, whereas SetString appends a NUL. The difference must
  // survive in the file, so this value cannot be written as quoted text, which reads back with a
  // NUL.
  ASSERT_TRUE(key->SetValue("NoNul", REG_SZ, "abc"));  // a string value without its NUL
  ASSERT_TRUE(key->SetExpandString("Path", "%HOME%\\x"));
  ASSERT_TRUE(key->SetDword("Count", 0x1F));
  ASSERT_TRUE(key->SetBinary("Raw", std::string("\x00\xFF", 2)));
  ASSERT_TRUE(key->SetString("", "default"));

  // The data is spelled with explicit lengths because it holds NULs. The dword 0x1F is stored as
  // four bytes with the lowest first.
  struct Case { const char* name; std::uint32_t type; std::string data; } cases[] = {
      {"Text", REG_SZ, std::string("hello\0", 6)},
      {"Empty", REG_SZ, std::string("\0", 1)},
      {"NoNul", REG_SZ, "abc"},
      {"Path", REG_EXPAND_SZ, std::string("%HOME%\\x\0", 9)},
      {"Count", REG_DWORD, std::string("\x1F\0\0\0", 4)},
      {"Raw", REG_BINARY, std::string("\x00\xFF", 2)},
      {"", REG_SZ, std::string("default\0", 8)},
  };
  // Run twice, once after the writes and once after the file is replaced; "when" tells the two
  // apart in a failure message. The ASSERT leaves only the lambda, not the test.
  auto check = [&](const char* when) {
    for (const auto& c : cases) {
      auto v = QueryValue(HKEY_CURRENT_USER, kSettings, c.name);
      ASSERT_TRUE(v) << when << " " << c.name;
      EXPECT_EQ(v->type, c.type) << when << " " << c.name;
      EXPECT_EQ(v->data, c.data) << when << " " << c.name;
    }
  };
  check("written");
  // Rewriting the file with the same bytes under a new inode forces a fresh parse.
  std::string bytes = ReadFileBytes(CurrentUserFile());
  ASSERT_TRUE(platform::files::ReplaceFileAtomically(CurrentUserFile(), bytes + "\r\n"));
  check("parsed again");

  // Keys and values stand in the order they were created, and each parent key gets its own header.
  // The unnamed value is written as "@". The dword appears as a number, 0000001f, not in its
  // stored byte order, and the expandable string is listed as bytes with its final 00.
  EXPECT_EQ(bytes,
            "Windows Registry Editor Version 5.00\r\n\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE]\r\n\r\n"
            "[HKEY_CURRENT_USER\\SOFTWARE\\Kestova]\r\n"
            "\"Text\"=\"hello\"\r\n"
            "\"Empty\"=\"\"\r\n"
            "\"NoNul\"=hex(1):61,62,63\r\n"
            "\"Path\"=hex(2):25,48,4f,4d,45,25,5c,78,00\r\n"
            "\"Count\"=dword:0000001f\r\n"
            "\"Raw\"=hex:00,ff\r\n"
            "@=\"default\"\r\n\r\n");
}

TEST(Registry, NamesIgnoreCaseAndKeepTheirCase) {
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, kSettings, "PosL", REG_SZ, std::string("1\0", 2)));
  auto key = Key::Open(HKEY_CURRENT_USER, "software\\KESTOVA");
  ASSERT_TRUE(key);
  EXPECT_EQ(Text(key->QueryValue("posl")), std::string("1\0", 2));
  ASSERT_TRUE(key->SetString("POSL", "2"));
  // Setting "POSL" changes the existing value and keeps the spelling "PosL" from its first write.
  // A second name in this list would mean that the lookup had missed it.
  EXPECT_EQ(key->ValueNames(), std::vector<std::string>{"PosL"});
  EXPECT_EQ(Text(key->QueryValue("PosL")), std::string("2\0", 2));
  ASSERT_TRUE(Key::Create(HKEY_CURRENT_USER, "Software\\kestova\\Sub"));
  // An empty path opens the root itself. The path "Software\\kestova\\Sub" reused the two existing
  // keys, so the root still has one subkey, in its first spelling.
  EXPECT_EQ(Key::Open(HKEY_CURRENT_USER, "")->SubKeyNames(), std::vector<std::string>{"SOFTWARE"});
  EXPECT_EQ(key->SubKeyNames(), std::vector<std::string>{"Sub"});
  std::string file = ReadFileBytes(CurrentUserFile());
  EXPECT_NE(file.find("[HKEY_CURRENT_USER\\SOFTWARE\\Kestova\\Sub]"), std::string::npos);
  EXPECT_NE(file.find("\"PosL\"=\"2\""), std::string::npos);
  ASSERT_TRUE(key->DeleteValue("POSL"));
  EXPECT_FALSE(key->QueryValue("PosL"));
  // Beyond ASCII too.
  ASSERT_TRUE(key->SetString("Caf\xC3\xA9", "1"));
  // The two names differ only in their last letter, e with an acute accent in lower and upper
  // case. Folding ASCII letters alone would not match them.
  EXPECT_TRUE(key->QueryValue("CAF\xC3\x89"));
  EXPECT_EQ(key->ValueNames(), std::vector<std::string>{"Caf\xC3\xA9"});
}

TEST(Registry, TextWithControlBytesRoundTripsThroughHex) {
  // "hex" tells which form the file must use. Control bytes and text that is not valid UTF-8 go
  // out as a byte list, while quotes, backslashes and valid UTF-8 stay readable. The literal after
  // \x7F is split because the "b" would otherwise be taken as another hex digit.
  struct Case { const char* name; std::string text; bool hex; } cases[] = {
      {"crlf", "line1\r\nline2", true},
      {"ctl", std::string("a\x01\x05\x06\x7F" "b"), true},
      {"nul", std::string("a\0b", 3), true},
      {"latin1", "caf\xE9", true},  // not UTF-8: kept as bytes
      {"quotes", "say \"hi\" C:\\dir\\", false},
      {"utf8", "caf\xC3\xA9 [x] = ;y", false},
  };
  auto key = Key::Create(HKEY_CURRENT_USER, kSettings);
  ASSERT_TRUE(key);
  for (const auto& c : cases) ASSERT_TRUE(key->SetString(c.name, c.text)) << c.name;
  std::string file = ReadFileBytes(CurrentUserFile());
  // No stored text breaks a line: every line of the file is a header, key or value line.
  std::size_t lines = 0;
  for (std::size_t pos = 0; (pos = file.find("\r\n", pos)) != std::string::npos; pos += 2) ++lines;
  // The sum is 12. The "crlf" text would add one more if its line break reached the file
  // unencoded.
  EXPECT_EQ(lines, 2u + 2u + 1u + 6u + 1u);  // header + blank, [SOFTWARE] + blank, [Kestova], values, blank
  for (const auto& c : cases) {
    EXPECT_EQ(file.find("\"" + std::string(c.name) + "\"=hex(1):") != std::string::npos, c.hex) << c.name;
  }
  // The replacement forces the text to be parsed again, so the loop below tests the decoding and
  // not values held in memory. The handle opened earlier must keep working across it.
  ASSERT_TRUE(platform::files::ReplaceFileAtomically(CurrentUserFile(), file + "\r\n"));
  for (const auto& c : cases) EXPECT_EQ(Text(key->QueryValue(c.name)), c.text + '\0') << c.name;
}

TEST(Registry, WriteFromAnotherProcessIsSeenByTheNextRead) {
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, kSettings, "Shared", REG_SZ, std::string("old\0", 4)));
  // This read comes before the child's write on purpose. The parent has now seen "old", so the
  // later read passes only if it notices that the file has changed.
  EXPECT_EQ(Text(QueryValue(HKEY_CURRENT_USER, kSettings, "Shared")), std::string("old\0", 4));
  int rc = InChild([] {
    auto key = Key::Open(HKEY_CURRENT_USER, kSettings);
    // The conditional applies to the whole "&&" expression: 0 when the key opened and the write
    // succeeded, 1 otherwise.
    return key && key->SetString("Shared", "new") ? 0 : 1;
  });
  ASSERT_EQ(rc, 0);
  EXPECT_EQ(Text(QueryValue(HKEY_CURRENT_USER, kSettings, "Shared")), std::string("new\0", 4));
  // A deletion in another process as well.
  ASSERT_EQ(InChild([] { return DeleteValue(HKEY_CURRENT_USER, kSettings, "shared") ? 0 : 1; }), 0);
  EXPECT_FALSE(QueryValue(HKEY_CURRENT_USER, kSettings, "Shared"));
}

TEST(Registry, FileChangedInPlaceIsSeenByTheNextRead) {
  // Rewritten without the lock or a rename: the same file, the same size, other bytes.
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, kSettings, "Shared", REG_SZ, std::string("old\0", 4)));
  EXPECT_EQ(Text(QueryValue(HKEY_CURRENT_USER, kSettings, "Shared")), std::string("old\0", 4));
  struct stat before;
  ASSERT_EQ(::stat(CurrentUserFile().c_str(), &before), 0);
  std::string bytes = ReadFileBytes(CurrentUserFile());
  std::size_t at = bytes.find("\"old\"");
  ASSERT_NE(at, std::string::npos);
  // Both texts are five bytes with their quotes, so the size of the file stays the same.
  bytes.replace(at, 5, "\"new\"");
  WriteFileBytes(CurrentUserFile(), bytes);
  // A clock that moved on since the last write, whatever the file system's tick.
  timespec times[2] = {{0, UTIME_OMIT}, before.st_mtim};
  // Moves the modification time one second past the earlier one and leaves the access time alone.
  // Without this, both writes could carry the same time on a file system with coarse timestamps.
  times[1].tv_sec += 1;
  ASSERT_EQ(::utimensat(AT_FDCWD, CurrentUserFile().c_str(), times, 0), 0);
  struct stat after;
  ASSERT_EQ(::stat(CurrentUserFile().c_str(), &after), 0);
  // Confirms the setup: with the same inode and the same size, neither can reveal the change to
  // the reader.
  ASSERT_EQ(after.st_ino, before.st_ino);
  ASSERT_EQ(after.st_size, before.st_size);
  EXPECT_EQ(Text(QueryValue(HKEY_CURRENT_USER, kSettings, "Shared")), std::string("new\0", 4));
  // And a write after it keeps what the file held.
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, kSettings, "Other", REG_SZ, std::string("x\0", 2)));
  // A write that started from stale data would put "old" back, so the outside change has to be
  // loaded first.
  EXPECT_NE(ReadFileBytes(CurrentUserFile()).find("\"Shared\"=\"new\""), std::string::npos);
}

TEST(Registry, ConcurrentWritersLoseNothing) {
  constexpr int kWriters = 4, kValues = 25;
  std::vector<pid_t> pids;
  for (int w = 0; w < kWriters; ++w) {
    pid_t pid = fork();
    if (pid == 0) {
      // Each process writes its own names, w0_0 to w3_24, so no value is overwritten on purpose.
      // Every write replaces the shared file, and two writers starting from the same contents
      // would drop one of the values.
      for (int i = 0; i < kValues; ++i)
        if (!SetValue(HKEY_CURRENT_USER, kSettings, "w" + std::to_string(w) + "_" + std::to_string(i), REG_SZ,
                      std::string("x\0", 2)))
          _exit(1);
      _exit(0);
    }
    pids.push_back(pid);
  }
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  auto key = Key::Open(HKEY_CURRENT_USER, kSettings);
  ASSERT_TRUE(key);
  // All 100 names must be present; a smaller count means that an update was lost.
  EXPECT_EQ(key->ValueNames().size(), static_cast<std::size_t>(kWriters * kValues));
}

TEST(Registry, CorruptFileIsReadAsFarAsPossibleAndNeverOverwritten) {
  // "readable" names a value that stands before the damage and must still be found. It is null
  // where the header is bad or the file ends before any value, and the read check is then skipped.
  struct Case { const char* name; std::string bytes; const char* readable; } cases[] = {
      {"bad value line",
       "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestova]\r\n"
       "\"Good\"=\"1\"\r\n\"Bad\"=hex:zz\r\n\"Later\"=\"2\"\r\n",
       "Good"},
      {"unterminated text", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestova]\n\"Good\"=\"1\"\n\"T\"=\"abc\n", "Good"},
      {"other root", "Windows Registry Editor Version 5.00\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestova]\n\"Good\"=\"1\"\n[HKEY_USERS\\x]\n", "Good"},
      {"no header", "garbage\xFF\n[HKEY_CURRENT_USER\\SOFTWARE\\Kestova]\n\"Good\"=\"1\"\n", nullptr},
      {"truncated", "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\SOFTWARE\\Kes", nullptr},
  };
  platform::files::CreateFolderPath(RegistryFolder());
  for (const auto& c : cases) {
    WriteFileBytes(CurrentUserFile(), c.bytes);
    if (c.readable) {
      EXPECT_EQ(Text(QueryValue(HKEY_CURRENT_USER, kSettings, c.readable)), std::string("1\0", 2)) << c.name;
    }
    // The problem is reported even when the earlier values can be read. Writing back just the part
    // that was understood would lose the rest, so setting and deleting are both refused and the
    // bytes must stay as they were.
    EXPECT_TRUE(FileProblem(HKEY_CURRENT_USER)) << c.name;
    EXPECT_FALSE(SetValue(HKEY_CURRENT_USER, kSettings, "New", REG_SZ, std::string("v\0", 2))) << c.name;
    EXPECT_FALSE(DeleteKey(HKEY_CURRENT_USER, "SOFTWARE")) << c.name;
    EXPECT_EQ(ReadFileBytes(CurrentUserFile()), c.bytes) << c.name;
  }
  // The problem is reported once per damaged file, not on every read.
  WriteFileBytes(CurrentUserFile(), "not a registry file");
  // The file has just been given new damaged contents, so one fresh report is due. Capturing
  // starts before the first read, which is the one that prints it.
  testing::internal::CaptureStderr();
  for (int i = 0; i < 3; ++i) QueryValue(HKEY_CURRENT_USER, kSettings, "Good");
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find(CurrentUserFile()), std::string::npos);
  // The first and the last position are equal, so the path occurs once. The check above is needed
  // too, because both searches would also agree if the path were missing.
  EXPECT_EQ(err.find(CurrentUserFile()), err.rfind(CurrentUserFile()));
  // Once repaired, the root is writable again; other roots never were affected.
  EXPECT_TRUE(SetValue(HKEY_LOCAL_MACHINE, kSettings, "New", REG_SZ, std::string("v\0", 2)));
  // Removing the damaged file counts as a repair: a missing file is an empty root, not a problem.
  platform::files::DeleteFile(CurrentUserFile());
  EXPECT_FALSE(FileProblem(HKEY_CURRENT_USER));
  EXPECT_TRUE(SetValue(HKEY_CURRENT_USER, kSettings, "New", REG_SZ, std::string("v\0", 2)));
}

TEST(Registry, HandWrittenFileIsRead) {
  // A file as a person or another tool might write it: LF endings, blanks, comments, a hex list
  // over several lines, the old header.
  platform::files::CreateFolderPath(RegistryFolder());
  // The root name is in lower case and the header is the older REGEDIT4 form, and both must be
  // accepted. In the default value the escaped quotes are part of the text. The backslash at the
  // end of the "Bin" line joins it with the next one.
  WriteFileBytes(RegistryFolder() + "/HKEY_CLASSES_ROOT.reg",
                 "REGEDIT4\n\n; handler\n[hkey_classes_root\\mailto\\shell\\open\\command]\n"
                 "@=\"\\\"/usr/bin/orvane\\\" %1\"\n"
                 "\"Bin\"=hex:01,02,\\\n  03,04\n"
                 "\"Multi\"=hex(7):61,00,62,00,00\n");
  EXPECT_FALSE(FileProblem(HKEY_CLASSES_ROOT));
  // 21 is the length with the NUL: 17 for the quoted path, 3 for " %1" and 1 for the end.
  EXPECT_EQ(Text(QueryValue(HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command", "")),
            std::string("\"/usr/bin/orvane\" %1\0", 21));
  // The bytes from both lines form one value. A hex list is taken as it stands, so no NUL is
  // added.
  EXPECT_EQ(Text(QueryValue(HKEY_CLASSES_ROOT, "MAILTO\\Shell\\Open\\Command", "bin")), "\x01\x02\x03\x04");
  auto multi = QueryValue(HKEY_CLASSES_ROOT, "mailto\\shell\\open\\command", "Multi");
  ASSERT_TRUE(multi);
  // The number in "hex(7)" is the value type and has to be kept, not turned into plain binary.
  EXPECT_EQ(multi->type, static_cast<std::uint32_t>(REG_MULTI_SZ));
}

TEST(Registry, AppDataIsProvidedUnlessStored) {
  constexpr const char* kShellFolders = "Software\\Microsoft\\Windows\\CurrentVersion\\Explorer\\Shell Folders";
  const std::string dataHome = std::getenv("XDG_DATA_HOME");
  auto key = Key::Open(HKEY_CURRENT_USER, "SOFTWARE\\MICROSOFT\\Windows\\CurrentVersion\\Explorer\\Shell Folders\\");
  // Nothing has created this key. It opens because the value is provided, and the path matches in
  // spite of its different case and the backslash at its end.
  ASSERT_TRUE(key);
  auto v = key->QueryValue("appdata");
  ASSERT_TRUE(v);
  EXPECT_EQ(v->type, static_cast<std::uint32_t>(REG_SZ));
  EXPECT_EQ(v->data, dataHome + '\0');
  // The provided value is listed like a stored one, although the file does not hold it. The local
  // machine root provides no such key.
  EXPECT_EQ(key->ValueNames(), std::vector<std::string>{"AppData"});
  EXPECT_FALSE(Key::Open(HKEY_LOCAL_MACHINE, kShellFolders));

  // Another value in that key is stored; the provided one is not written to the file.
  ASSERT_TRUE(key->SetString("Personal", "/docs"));
  EXPECT_EQ(ReadFileBytes(CurrentUserFile()).find("AppData"), std::string::npos);
  EXPECT_EQ(Text(key->QueryValue("AppData")), dataHome + '\0');

  ASSERT_TRUE(key->SetString("AppData", "/elsewhere"));
  // A stored value hides the provided one. Deleting it does not leave a gap, since the provided
  // value shows through again.
  EXPECT_EQ(Text(QueryValue(HKEY_CURRENT_USER, kShellFolders, "AppData")), std::string("/elsewhere\0", 11));
  ASSERT_TRUE(key->DeleteValue("AppData"));
  EXPECT_EQ(Text(key->QueryValue("AppData")), dataHome + '\0');
}

TEST(Registry, DeletedKeyAndInvalidNames) {
  auto sub = Key::Create(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kestova\\Accounts");
  ASSERT_TRUE(sub);
  ASSERT_TRUE(sub->SetString("A1", "pop.example.org"));
  EXPECT_FALSE(DeleteKey(HKEY_LOCAL_MACHINE, "SOFTWARE\\Nothing"));
  // An empty path means the root, which can be opened but not deleted.
  EXPECT_FALSE(DeleteKey(HKEY_LOCAL_MACHINE, ""));
  // Deletes the key with everything below it, including Accounts, to which "sub" still refers. Its
  // parent SOFTWARE stays.
  ASSERT_TRUE(DeleteKey(HKEY_LOCAL_MACHINE, "software\\kestova"));
  EXPECT_FALSE(sub->QueryValue("A1"));
  EXPECT_FALSE(sub->SetString("A1", "again"));  // the key is gone; nothing is recreated behind the caller
  EXPECT_FALSE(Key::Open(HKEY_LOCAL_MACHINE, "SOFTWARE\\Kestova"));
  EXPECT_TRUE(Key::Open(HKEY_LOCAL_MACHINE, "SOFTWARE"));

  // A doubled backslash leaves an empty key name in the middle of the path, which is refused. A
  // line break in a key or value name is refused as well, because it would split a line of the
  // file.
  EXPECT_FALSE(Key::Create(HKEY_CURRENT_USER, "SOFTWARE\\\\Kestova"));
  EXPECT_FALSE(Key::Create(HKEY_CURRENT_USER, "SOFTWARE\\Kes\ntova"));
  auto key = Key::Create(HKEY_CURRENT_USER, kSettings);
  ASSERT_TRUE(key);
  EXPECT_FALSE(key->SetString("bad\r\nname", "x"));
}

TEST(Registry, FilesArePrivate) {
  ASSERT_TRUE(SetValue(HKEY_CURRENT_USER, kSettings, "E0", REG_SZ, std::string("x\0", 2)));
  struct stat st;
  ASSERT_EQ(stat(CurrentUserFile().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(stat(RegistryFolder().c_str(), &st), 0);
  // The folder is private too, so other users can neither list nor reach the files in it.
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(RegistryFolder(), std::string(std::getenv("XDG_CONFIG_HOME")) + "/orvane/registry");
}

// Several values changed together reach the file in one replacement, so a process killed at any
// moment leaves all of them changed or none; a replacement that fails changes none.
TEST(Registry, ChangeValuesMakesEveryChangeInOneReplacement) {
  auto key = Key::Create(HKEY_CURRENT_USER, kSettings);
  ASSERT_TRUE(key);
  ASSERT_TRUE(key->SetString("U1", "user1"));
  ASSERT_TRUE(key->SetString("U2", "user2"));
  ASSERT_TRUE(key->SetString("A2", "pop2"));
  const std::string before = ReadFileBytes(CurrentUserFile());
  // Value holds raw bytes, so the NUL that SetString would add has to be added here.
  auto text = [](const std::string& s) { return Value{REG_SZ, s + '\0'}; };
  // An empty optional deletes the value. "a2" must match the stored "A2", and "Gone" does not
  // exist, which must not make the batch fail. The set shifts account 2 into place 1: U1 takes the
  // text of U2, A1 that of A2, and the old pair is removed.
  const std::vector<ValueChange> changes{{"U1", text("user2")}, {"A1", text("pop2")}, {"U2", std::nullopt},
                                         {"a2", std::nullopt},   {"Gone", std::nullopt}, {"N1", text("")}};

  int replacements = 0;
  platform::files::SetReplaceHook([&](const std::string&) {
    ++replacements;
    // Returning false makes the replacement fail. Neither the file nor the value read through the
    // open handle may show any of the changes.
    return false;
  });
  EXPECT_FALSE(ChangeValues(HKEY_CURRENT_USER, kSettings, changes));
  EXPECT_EQ(ReadFileBytes(CurrentUserFile()), before);
  EXPECT_EQ(Text(key->QueryValue("U1")), std::string("user1\0", 6));

  // The refused attempt may have counted too, so the counter starts again from zero.
  replacements = 0;
  platform::files::SetReplaceHook([&](const std::string&) {
    ++replacements;
    return true;
  });
  EXPECT_TRUE(ChangeValues(HKEY_CURRENT_USER, kSettings, changes));
  // The hook refers to a local variable and must be removed before the test ends. Doing it here
  // also keeps the later writes out of the count.
  platform::files::SetReplaceHook(nullptr);
  EXPECT_EQ(replacements, 1);
  EXPECT_EQ(Text(key->QueryValue("U1")), std::string("user2\0", 6));
  EXPECT_EQ(Text(key->QueryValue("A1")), std::string("pop2\0", 5));
  // An empty text is a stored value of one NUL, not a deletion.
  EXPECT_EQ(Text(key->QueryValue("N1")), std::string("\0", 1));
  EXPECT_FALSE(key->QueryValue("U2"));
  EXPECT_FALSE(key->QueryValue("A2"));

  // A name the file cannot hold refuses the whole batch.
  EXPECT_FALSE(ChangeValues(HKEY_CURRENT_USER, kSettings, {{"U1", text("x")}, {"bad\nname", text("y")}}));
  EXPECT_EQ(Text(key->QueryValue("U1")), std::string("user2\0", 6));
  // The key path is made when missing.
  EXPECT_TRUE(ChangeValues(HKEY_CURRENT_USER, "SOFTWARE\\New\\Key", {{"v", text("1")}}));
  EXPECT_EQ(Text(QueryValue(HKEY_CURRENT_USER, "SOFTWARE\\New\\Key", "v")), std::string("1\0", 2));
}
