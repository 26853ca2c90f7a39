/*
 * Tests how addresses, files and programs are handed to the desktop, mostly through a launcher
 * that records each request instead of starting it. A recorder is in force for the scope of its
 * test, and its list shows whether a request got as far as the launcher, and with which program,
 * arguments and folder. Two tests use the real launcher and steer it through PATH, which belongs
 * to the whole process and is therefore put back straight after the call.
 */
#include "platform/shell/Shell.h"

#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <QCoreApplication>
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

using platform::shell::Launcher;
using platform::shell::OpenOwnFile;
using platform::shell::OpenStatus;
using platform::shell::SetLauncher;
using platform::shell::ShellOpen;

namespace {

struct Launch {
  std::string program;
  std::vector<std::string> arguments;
  std::string folder;
};

// Records what would have been started instead of opening anything.
class RecordingLauncher {
 public:
  // The installed lambda holds `this`, so the recorder must stay at its address for as long as it
  // is installed. With `succeed` false the launch is still recorded, but the caller is told that
  // it could not start.
  explicit RecordingLauncher(bool succeed = true) {
    previous_ = SetLauncher([this, succeed](const std::string& p, const std::vector<std::string>& a,
                                            const std::string& f) {
      launches.push_back({p, a, f});
      return succeed;
    });
  }
  // Runs also when an ASSERT leaves the test early, so a later test never calls into a recorder
  // that is gone.
  ~RecordingLauncher() { SetLauncher(previous_); }
  std::vector<Launch> launches;

 private:
  Launcher previous_;
};

// The mode is set by chmod because the umask does not affect it. A failed ASSERT here returns from
// this helper only; the calling test goes on.
void WriteFile(const std::string& path, mode_t mode) {
  orvane::test::WriteFileBytes(path, "x");
  ASSERT_EQ(chmod(path.c_str(), mode), 0);
}

struct AddressCase {
  std::string target;
  bool opens;
};

// Control characters would end up in the test's registered name: print them escaped.
void PrintTo(const AddressCase& c, std::ostream* os) {
  static const char hex[] = "0123456789abcdef";
  // Unsigned, so that bytes from 0x80 up stay positive in the comparison and as an index. A
  // newline, 0x0a, has the halves 0 and 10 and prints as \x0a.
  for (unsigned char ch : c.target) {
    if (ch < 0x20 || ch >= 0x7f) *os << "\\x" << hex[ch >> 4] << hex[ch & 15];
    else *os << ch;
  }
}

class ShellOpenAddress : public ::testing::TestWithParam<AddressCase> {};

TEST_P(ShellOpenAddress, OpensOnlyKnownWebSchemes) {
  RecordingLauncher launcher;
  auto result = ShellOpen(GetParam().target);
  if (GetParam().opens) {
    EXPECT_EQ(result.status, OpenStatus::Started);
    ASSERT_EQ(launcher.launches.size(), 1u);
    EXPECT_EQ(launcher.launches[0].program, "xdg-open");
    // Compared with the parameter itself: the case of the scheme, spaces and shell characters must
    // all arrive unchanged, in a single argument.
    EXPECT_EQ(launcher.launches[0].arguments, std::vector<std::string>{GetParam().target});
  } else {
    EXPECT_EQ(result.status, OpenStatus::Refused);
    EXPECT_FALSE(result.message.empty());
    EXPECT_TRUE(launcher.launches.empty());
  }
}

// The last row gives its length because a bare literal would end at the NUL and become the first
// row's valid address. The 20 bytes are the 19 of the address and the NUL; the x is left out. Test
// names come from the index, since a test name may not hold the punctuation found in the targets.
INSTANTIATE_TEST_SUITE_P(
    Table, ShellOpenAddress,
    ::testing::Values(AddressCase{"http://example.org/", true}, AddressCase{"HTTPS://example.org/a?b=c", true},
                      AddressCase{"ftp://ftp.example.org/pub", true}, AddressCase{"mailto:a@example.org", true},
                      AddressCase{"MailTo:a@example.org?subject=Hi there", true},
                      AddressCase{"http://example.org/$(touch x);`id`", true},
                      AddressCase{"", false}, AddressCase{"-http://example.org", false},
                      AddressCase{"--help", false}, AddressCase{"/etc/passwd", false},
                      AddressCase{"file:///etc/passwd", false}, AddressCase{"javascript:alert(1)", false},
                      AddressCase{"smb://server/share", false}, AddressCase{"www.example.org", false},
                      AddressCase{"http:example.org", false}, AddressCase{"http://", false},
                      AddressCase{"mailto:", false}, AddressCase{"http://example.org/\nrm", false},
                      AddressCase{std::string("http://example.org/\0x", 20), false}),
    [](const ::testing::TestParamInfo<AddressCase>& info) { return "case" + std::to_string(info.index); });

// A missing folder does not stop the opening: the launch still happens, with an empty folder in
// place of the missing one.
TEST(ShellOpen, PassesAnExistingWorkingFolderAndDropsAMissingOne) {
  RecordingLauncher launcher;
  std::string dir = orvane::test::MakeTempDir("work");
  ASSERT_TRUE(ShellOpen("http://example.org/", dir).ok());
  ASSERT_TRUE(ShellOpen("http://example.org/", dir + "/gone").ok());
  ASSERT_EQ(launcher.launches.size(), 2u);
  EXPECT_EQ(launcher.launches[0].folder, dir);
  EXPECT_EQ(launcher.launches[1].folder, "");
}

// Failed, unlike Refused, means that the target was accepted and the launcher then returned false.
// The message has to name the program that did not start.
TEST(ShellOpen, ReportsAnOpenerThatCannotStart) {
  RecordingLauncher launcher(/*succeed=*/false);
  auto result = ShellOpen("https://example.org/");
  EXPECT_EQ(result.status, OpenStatus::Failed);
  EXPECT_NE(result.message.find("xdg-open"), std::string::npos);
}

TEST(OpenOwnFile, OpensExistingPlainFilesByAbsolutePath) {
  RecordingLauncher launcher;
  std::string dir = orvane::test::MakeTempDir("own");
  WriteFile(dir + "/part 1.txt", 0600);
  ASSERT_TRUE(OpenOwnFile(dir + "/part 1.txt").ok());
  // A relative name is resolved against the folder given with it, so both calls must hand over the
  // same absolute path, its space intact.
  ASSERT_TRUE(OpenOwnFile("part 1.txt", dir).ok());
  ASSERT_EQ(launcher.launches.size(), 2u);
  EXPECT_EQ(launcher.launches[0].arguments, std::vector<std::string>{dir + "/part 1.txt"});
  EXPECT_EQ(launcher.launches[1].arguments, std::vector<std::string>{dir + "/part 1.txt"});
}

TEST(OpenOwnFile, RefusesWhatIsNotAPlainDocument) {
  RecordingLauncher launcher;
  std::string dir = orvane::test::MakeTempDir("own");
  WriteFile(dir + "/tool.sh", 0700);
  WriteFile(dir + "/-rf", 0600);
  // The file named -rf does exist in the folder, so its refusal cannot be put down to a missing
  // file. The tool.sh file is there too, but has its executable bit set.
  for (const std::string& path : {dir + "/missing.txt", dir, dir + "/tool.sh", std::string("-rf"),
                                  std::string(""), dir + "/a\nb"}) {
    auto result = OpenOwnFile(path, dir);
    EXPECT_EQ(result.status, OpenStatus::Refused) << path;
    EXPECT_FALSE(result.message.empty()) << path;
  }
  EXPECT_TRUE(launcher.launches.empty());
}

// A desktop may run a desktop entry as a program, whatever its mode: known by its name or by
// its first bytes, it is never handed to the opener; other text is.
TEST(OpenOwnFile, RefusesDesktopEntriesByNameAndByContent) {
  RecordingLauncher launcher;
  std::string dir = orvane::test::MakeTempDir("own");
  struct Case {
    std::string name, content;
    bool refused;
  };
  // Content "x" shows that the name alone is enough to refuse, in either case of letters. The
  // other refused rows have harmless names and are caught by a group header, even after blank
  // lines; the same header in the middle of a line does not count.
  const Case cases[] = {
      {"run.desktop", "x", true},
      {"RUN.DESKTOP", "x", true},
      {"old.kdelnk", "x", true},
      {"notes", "[Desktop Entry]\nType=Application\nExec=sh -c id\n", true},
      {"notes.txt", "\n\n[Desktop Entry]\nExec=id\n", true},
      {"actions", "[Desktop Action x]\nExec=id\n", true},
      {"plain.txt", "a letter about desktop files, and the [Desktop Entry] line in them\n", false},
      {"desktop.txt", "just text\n", false},
  };
  for (const Case& c : cases) {
    orvane::test::WriteFileBytes(dir + "/" + c.name, c.content);
    // No executable bit, so a refusal must come from the name or the content.
    ASSERT_EQ(chmod((dir + "/" + c.name).c_str(), 0600), 0);
    auto result = OpenOwnFile(dir + "/" + c.name);
    EXPECT_EQ(result.status == OpenStatus::Refused, c.refused) << c.name;
    if (c.refused) {
      EXPECT_NE(result.message.find("launcher"), std::string::npos) << c.name;
    }
  }
  // Just the two accepted rows get through, in table order.
  ASSERT_EQ(launcher.launches.size(), 2u);
  EXPECT_EQ(launcher.launches[0].arguments, std::vector<std::string>{dir + "/plain.txt"});
  EXPECT_EQ(launcher.launches[1].arguments, std::vector<std::string>{dir + "/desktop.txt"});
}

// The real launcher with a stand-in xdg-open on PATH: the target must arrive as one argument,
// with nothing in it run by a shell.
TEST(ShellOpen, RealLauncherPassesTheTargetAsOneArgument) {
  std::string bin = orvane::test::MakeTempDir("bin");
  std::string record = bin + "/args";
  orvane::test::WriteFileBytes(bin + "/xdg-open",
                               "#!/bin/sh\nfor a in \"$@\"; do printf '%s|' \"$a\"; done > \"" + record +
                                   ".tmp\"\nmv \"" + record + ".tmp\" \"" + record + "\"\n");
  ASSERT_EQ(chmod((bin + "/xdg-open").c_str(), 0700), 0);
  // Copied into a string first, since setenv may invalidate the pointer that getenv returned.
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  // The old PATH stays behind the new folder because the script itself needs to find mv.
  setenv("PATH", (bin + ":" + oldPath).c_str(), 1);
  std::string work = orvane::test::MakeTempDir("work");
  const std::string target = "http://example.org/a b;touch pwned;$(touch pwned2)";
  auto result = ShellOpen(target, work);
  // Put back before the ASSERT, which would otherwise leave the changed PATH to later tests.
  setenv("PATH", oldPath.c_str(), 1);
  ASSERT_TRUE(result.ok()) << result.message;
  // The opener runs on its own after ShellOpen returns, so poll for its record: 500 rounds of 10
  // ms, about five seconds at most.
  for (int i = 0; i < 500 && access(record.c_str(), F_OK) != 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_EQ(orvane::test::ReadFileBytes(record), target + "|");
  // The opener's working folder is `work`, so a touch run by a shell would leave its file here.
  EXPECT_NE(access((work + "/pwned").c_str(), F_OK), 0);
  EXPECT_NE(access((work + "/pwned2").c_str(), F_OK), 0);
}

TEST(ShellOpen, RealLauncherReportsAMissingOpener) {
  std::string empty = orvane::test::MakeTempDir("nobin");
  std::string oldPath = getenv("PATH") ? getenv("PATH") : "";
  // PATH is replaced, not extended: its one folder is empty, so no installed xdg-open can be
  // found. The failure must show in the result of the call itself.
  setenv("PATH", empty.c_str(), 1);
  auto result = ShellOpen("http://example.org/");
  setenv("PATH", oldPath.c_str(), 1);
  EXPECT_EQ(result.status, OpenStatus::Failed);
  EXPECT_FALSE(result.message.empty());
}

}  // namespace

// The recorder answers false, and StartProgram must pass that answer on. The argument with a space
// stays one element.
TEST(StartProgram, GoesThroughTheLauncherWithItsArgumentVector) {
  RecordingLauncher launcher(false);
  EXPECT_FALSE(platform::shell::StartProgram("some-tool", {"--flag", "a b"}, "/tmp"));
  ASSERT_EQ(launcher.launches.size(), 1u);
  EXPECT_EQ(launcher.launches[0].program, "some-tool");
  EXPECT_EQ(launcher.launches[0].arguments, (std::vector<std::string>{"--flag", "a b"}));
  EXPECT_EQ(launcher.launches[0].folder, "/tmp");
}
