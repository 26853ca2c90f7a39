// Desktop entries, autostart, mimeapps.list and the registry values that stand for them.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <optional>
#include <sys/wait.h>

#include "platform/desktop/DesktopEntry.h"
#include "platform/desktop/RegistryView.h"
#include "platform/files/Files.h"
#include "support/TestEnvironment.h"

namespace desktop = platform::desktop;
namespace files = platform::files;
using orvane::test::ReadFileBytes;
using orvane::test::WriteFileBytes;
using platform::registry::HKEY_CLASSES_ROOT;
using platform::registry::HKEY_LOCAL_MACHINE;

namespace {

// Stored without outer backslashes; the registry test below wraps it in them to show that both
// spellings name the same key.
constexpr const char* kRun = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Run";
constexpr const char* kMailto = "x-scheme-handler/mailto";

// Writes a file, making its folders first.
void Put(const std::string& path, const std::string& bytes) {
  files::CreateFolderPath(path.substr(0, path.rfind('/')));
  WriteFileBytes(path, bytes);
}


// The shell runs the command with both output streams discarded. A child that did not exit
// normally, for instance one ended by a signal, gives -1, so 0 can only mean a clean exit.
int RunQuietly(const std::string& command) {
  int status = std::system((command + " >/dev/null 2>&1").c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Points the system-wide XDG folders at fresh temporary ones, so entries installed on the machine
// running the tests cannot change a lookup. SetUp remembers the environment and the desktop
// identity, and TearDown puts both back, so tests may change either freely.
class DesktopTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (const char* name : {"XDG_DATA_DIRS", "XDG_CONFIG_DIRS", "XDG_CURRENT_DESKTOP"}) {
      const char* v = std::getenv(name);
      // The value is copied into a string because a later setenv may invalidate the pointer from
      // getenv. An unset variable is kept as nullopt, which lets TearDown unset it again instead
      // of leaving it set but empty.
      saved_.emplace_back(name, v ? std::optional<std::string>(v) : std::nullopt);
    }
    systemData = orvane::test::MakeTempDir("systemdata");
    systemConfig = orvane::test::MakeTempDir("systemconfig");
    setenv("XDG_DATA_DIRS", systemData.c_str(), 1);
    setenv("XDG_CONFIG_DIRS", systemConfig.c_str(), 1);
    // With no current desktop named, no desktop-specific list applies and OnlyShowIn matches
    // nothing; tests that need a desktop set one themselves.
    unsetenv("XDG_CURRENT_DESKTOP");
    previousIdentity_ = desktop::GetDesktopIdentity();
  }
  void TearDown() override {
    desktop::SetDesktopIdentity(previousIdentity_);
    for (auto& [name, value] : saved_) {
      if (value) setenv(name.c_str(), value->c_str(), 1);
      else unsetenv(name.c_str());
    }
  }

  // Installs an entry that declares the mailto type. `dir` is a data folder, since
  // "/applications/" is added here, and `extra` is appended as raw key lines, each needing its own
  // newline. An id with a slash, such as vendor/mail.desktop, lands in a subfolder.
  void App(const std::string& dir, const std::string& id, const std::string& exec, const std::string& extra = "") {
    Put(dir + "/applications/" + id, "[Desktop Entry]\nType=Application\nName=" + id + "\nExec=" + exec +
                                                    "\nMimeType=x-scheme-handler/mailto;\n" + extra);
  }

  std::string systemData, systemConfig;

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
  desktop::DesktopIdentity previousIdentity_;
};

}  // namespace

// Each argument list goes through the whole chain: built into an Exec line, written to a file,
// read back and parsed. Two layers of escaping meet here, that of the Exec line and that of the
// file's string values, so a mistake in either shows up as a changed argument.
TEST_F(DesktopTest, ExecArgumentsSurviveQuotingEscapingAndReading) {
  const std::vector<std::vector<std::string>> cases = {
      {"/usr/bin/orvane", "-m"},
      {"/opt/Orvane Mail/bin/Orvane", "-m"},
      {"/p/with \"quote\"", "back\\slash", "dollar $HOME", "tick `x`"},
      {"/p/100%", "%u literal", ""},
      {"/p/semi;colon", "a'b", "(x)", "~", "#", "*?", "<>|&"},
  };
  const std::string path = desktop::UserApplicationsFolder() + "/quoting-test.desktop";
  for (const auto& args : cases) {
    // The field code is passed apart from the arguments because a percent sign inside an argument
    // is literal text. In the fourth case "%u literal" must come back unchanged, next to the real
    // %u at the end.
    std::string exec = desktop::BuildExecLine(args, "%u");
    ASSERT_TRUE(desktop::WriteDesktopEntry(path, {{"Type", "Application"}, {"Name", "Quoting"}, {"Exec", exec}}));
    auto keys = desktop::ReadDesktopEntry(path);
    ASSERT_TRUE(keys);
    auto parsed = desktop::ParseExecLine(keys->at("Exec"));
    ASSERT_TRUE(parsed) << exec;
    std::vector<std::string> expected = args;
    expected.push_back("%u");
    EXPECT_EQ(*parsed, expected) << exec;
    // The validator is an extra check, made only where it is installed; elsewhere the round trip
    // alone decides.
    if (RunQuietly("command -v desktop-file-validate") == 0)
      EXPECT_EQ(RunQuietly("desktop-file-validate '" + path + "'"), 0) << ReadFileBytes(path);
  }
  // Quotes are added only when needed: the space forces them here, while the plain path on the
  // next line stays bare.
  EXPECT_EQ(desktop::QuoteExecArgument("/opt/Orvane Mail/Orvane"), "\"/opt/Orvane Mail/Orvane\"");
  EXPECT_EQ(desktop::QuoteExecArgument("/usr/bin/orvane"), "/usr/bin/orvane");
  // An opening quote that is never closed gives no result at all, not a partial argument list.
  EXPECT_FALSE(desktop::ParseExecLine("\"/unbalanced -m"));
}

// Joining quotes the program even when it has no space, as "thunderbird" shows, but later
// arguments only when they need it: -compose and %1 stay bare while "a b" is quoted. Splitting
// removes the quotes again, and a blank line splits into an empty list.
TEST_F(DesktopTest, RegistryCommandLinesSplitAndJoin) {
  EXPECT_EQ(desktop::SplitCommandLine("\"/opt/Orvane Mail/Orvane\" -m"),
            (std::vector<std::string>{"/opt/Orvane Mail/Orvane", "-m"}));
  EXPECT_EQ(desktop::SplitCommandLine("/usr/bin/Orvane -m"), (std::vector<std::string>{"/usr/bin/Orvane", "-m"}));
  EXPECT_EQ(desktop::SplitCommandLine("  "), std::vector<std::string>{});
  EXPECT_EQ(desktop::JoinCommandLine({"/opt/Orvane Mail/Orvane", "%1"}), "\"/opt/Orvane Mail/Orvane\" %1");
  EXPECT_EQ(desktop::JoinCommandLine({"thunderbird", "-compose", "a b"}), "\"thunderbird\" -compose \"a b\"");
}

TEST_F(DesktopTest, AutostartEntriesTheSessionSkips) {
  const std::string user = desktop::UserAutostartFolder() + "/app.desktop";
  // Rewrites the whole file, so each case starts from the same valid entry and differs by its
  // extra line alone.
  auto write = [&](const std::string& extra) {
    Put(user, "[Desktop Entry]\nType=Application\nName=App\nExec=/bin/true -m\n" + extra);
  };
  write("");
  // The plain entry must start first; otherwise the refusals below could come from something other
  // than the added line.
  EXPECT_EQ(desktop::AutostartCommand("app.desktop"), (std::vector<std::string>{"/bin/true", "-m"}));
  // The OnlyShowIn case is skipped because no current desktop is set at this point.
  const std::vector<std::string> skipped = {"Hidden=true\n", "X-GNOME-Autostart-enabled=false\n",
                                            "TryExec=/no/such/program\n", "OnlyShowIn=KDE;\n"};
  for (const std::string& extra : skipped) {
    write(extra);
    EXPECT_FALSE(desktop::AutostartCommand("app.desktop")) << extra;
  }
  // The variable is a colon-separated list, and a match on any element counts: GNOME is the second
  // one here. The lower-case gnome further down shows that the comparison ignores case.
  setenv("XDG_CURRENT_DESKTOP", "ubuntu:GNOME", 1);
  write("OnlyShowIn=GNOME;\n");
  EXPECT_TRUE(desktop::AutostartCommand("app.desktop"));
  write("NotShowIn=gnome;\n");
  EXPECT_FALSE(desktop::AutostartCommand("app.desktop"));
}

TEST_F(DesktopTest, ASystemAutostartEntryIsSwitchedOffByTheUsersHiddenOne) {
  Put(systemConfig + "/autostart/app.desktop", "[Desktop Entry]\nType=Application\nName=App\nExec=/bin/true\n");
  EXPECT_TRUE(desktop::AutostartCommand("app.desktop"));
  // Only the user's side may change. The system file has to survive, so the entry is switched off
  // by a user entry of the same name that hides it.
  EXPECT_TRUE(desktop::RemoveAutostartEntry("app.desktop"));
  EXPECT_FALSE(desktop::AutostartCommand("app.desktop"));
  EXPECT_TRUE(files::FileExists(systemConfig + "/autostart/app.desktop"));
  // Installing again replaces the hiding entry, and the user's command with -x now wins over the
  // system's, which has no argument.
  ASSERT_TRUE(desktop::InstallAutostartEntry("app.desktop", "App", "", "", {"/bin/true", "-x"}));
  EXPECT_EQ(desktop::AutostartCommand("app.desktop"), (std::vector<std::string>{"/bin/true", "-x"}));
}

TEST_F(DesktopTest, TheDefaultApplicationIsLookedUpInTheDesktopsOrder) {
  const std::string userData = files::DataHome();
  App(systemData, "sys.desktop", "/bin/true %u");
  App(userData, "user.desktop", "/bin/true --user %u");
  Put(systemData + "/applications/mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=sys.desktop\n");
  // The user has no list yet, so the one beside the system's applications decides.
  EXPECT_EQ(desktop::DefaultApplication(kMailto), "sys.desktop");
  // The user's configuration comes first; an id that is not installed is passed over.
  Put(files::ConfigHome() + "/mimeapps.list",
                 "[Default Applications]\nx-scheme-handler/mailto = missing.desktop;user.desktop;\n");
  EXPECT_EQ(desktop::DefaultApplication(kMailto), "user.desktop");
  // A desktop's own list comes before the plain one.
  setenv("XDG_CURRENT_DESKTOP", "KDE", 1);
  Put(systemConfig + "/kde-mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=sys.desktop;\n");
  // The folder outranks the file name: a KDE list in the system configuration still loses to the
  // user's plain list. The same KDE list in the user's own folder wins just below.
  EXPECT_EQ(desktop::DefaultApplication(kMailto), "user.desktop");
  Put(files::ConfigHome() + "/kde-mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=sys.desktop;\n");
  EXPECT_EQ(desktop::DefaultApplication(kMailto), "sys.desktop");
  // A user's hidden entry deletes the system's one.
  App(userData, "sys.desktop", "/bin/true", "Hidden=true\n");
  // The KDE list still names sys.desktop, but the id now counts as not installed. The search moves
  // on to the user's plain list, passes over missing.desktop and ends at user.desktop.
  EXPECT_EQ(desktop::DefaultApplication(kMailto), "user.desktop");
  // Vendor prefixes name subfolders.
  App(systemData, "vendor/mail.desktop", "/bin/true %u");
  // A dash in the id stands for the folder separator, so vendor-mail.desktop is found as
  // vendor/mail.desktop.
  EXPECT_EQ(desktop::FindApplicationEntry("vendor-mail.desktop"), systemData + "/applications/vendor/mail.desktop");
}

TEST_F(DesktopTest, SettingAndRemovingOurDefaultKeepsTheRestOfTheList) {
  App(systemData, "other.desktop", "/bin/true %u");
  App(files::DataHome(), "ours.desktop", "/bin/true --ours %u");
  const std::string list = files::ConfigHome() + "/mimeapps.list";
  // The comment, the blank lines, the unrelated types and the empty last section are there to be
  // preserved: after setting and removing, the file must equal this text byte for byte.
  const std::string before =
      "# mine\n[Added Associations]\ntext/plain=editor.desktop;\n\n[Default Applications]\n"
      "text/html=browser.desktop;\nx-scheme-handler/mailto=other.desktop;\n\n[Removed Associations]\n";
  Put(list, before);
  ASSERT_TRUE(desktop::SetUserDefaultApplication(kMailto, "ours.desktop"));
  // Ours goes in front and the earlier choice stays behind it, so removing ours brings the old
  // default back.
  EXPECT_NE(ReadFileBytes(list).find("x-scheme-handler/mailto=ours.desktop;other.desktop;\n"), std::string::npos);
  ASSERT_TRUE(desktop::SetUserDefaultApplication(kMailto, "ours.desktop"));  // not twice
  EXPECT_NE(ReadFileBytes(list).find("x-scheme-handler/mailto=ours.desktop;other.desktop;\n"), std::string::npos);
  ASSERT_TRUE(desktop::RemoveUserDefaultApplication(kMailto, "ours.desktop"));
  EXPECT_EQ(ReadFileBytes(list), before);

  // Without a list of its own the user gets one, and loses it again.
  files::DeleteFile(list);
  ASSERT_TRUE(desktop::SetUserDefaultApplication(kMailto, "ours.desktop"));
  EXPECT_EQ(ReadFileBytes(list), "[Default Applications]\nx-scheme-handler/mailto=ours.desktop;\n");
  ASSERT_TRUE(desktop::RemoveUserDefaultApplication(kMailto, "ours.desktop"));
  // Our key goes but the section header stays; the file is not deleted.
  EXPECT_EQ(ReadFileBytes(list), "[Default Applications]\n");
  // Both entries are still installed and declare mailto, yet neither is reported: only a list
  // makes an application the default.
  EXPECT_FALSE(desktop::DefaultApplication(kMailto));
}

// The desktop's own list is read before the plain one, so an entry in mimeapps.list alone would
// lose to other.desktop here. Setting our default has to take effect regardless, and removing it
// must uncover other.desktop again.
TEST_F(DesktopTest, OurDefaultWinsOverTheCurrentDesktopsList) {
  setenv("XDG_CURRENT_DESKTOP", "GNOME", 1);
  App(systemData, "other.desktop", "/bin/true %u");
  App(files::DataHome(), "ours.desktop", "/bin/true --ours %u");
  Put(files::ConfigHome() + "/gnome-mimeapps.list", "[Default Applications]\nx-scheme-handler/mailto=other.desktop;\n");
  ASSERT_TRUE(desktop::SetUserDefaultApplication(kMailto, "ours.desktop"));
  EXPECT_EQ(desktop::DefaultApplication(kMailto), "ours.desktop");
  desktop::RemoveUserDefaultApplication(kMailto, "ours.desktop");
  EXPECT_EQ(desktop::DefaultApplication(kMailto), "other.desktop");
}

TEST_F(DesktopTest, TheRunValueReadsTheStoredTextWhileTheSessionAgrees) {
  // Outer backslashes and the case of the value name do not matter. The two checks that follow
  // show that an empty name or another root key is not covered.
  ASSERT_TRUE(desktop::IsDesktopRegistryValue(HKEY_LOCAL_MACHINE, std::string("\\") + kRun + "\\", "orvane"));
  EXPECT_FALSE(desktop::IsDesktopRegistryValue(HKEY_LOCAL_MACHINE, kRun, ""));
  EXPECT_FALSE(desktop::IsDesktopRegistryValue(HKEY_CLASSES_ROOT, kRun, "Orvane"));
  const std::string unquoted = "/bin/true -m";
  desktop::WriteDesktopRegistryValue(HKEY_LOCAL_MACHINE, kRun, "Orvane", unquoted);
  // Stored text is returned as it was written while it means the same command as the autostart
  // entry: quoted or not, both split into /bin/true and -m.
  EXPECT_EQ(desktop::ReadDesktopRegistryValue(HKEY_LOCAL_MACHINE, kRun, "Orvane", unquoted), unquoted);
  // Without stored text the command line is rebuilt from the autostart entry, which puts quotes
  // around the program.
  EXPECT_EQ(desktop::ReadDesktopRegistryValue(HKEY_LOCAL_MACHINE, kRun, "Orvane", std::nullopt), "\"/bin/true\" -m");
  // This stored text lacks -m and so disagrees with the session; the session's command wins.
  EXPECT_EQ(desktop::ReadDesktopRegistryValue(HKEY_LOCAL_MACHINE, kRun, "Orvane", std::string("\"/bin/true\"")),
            "\"/bin/true\" -m");
  desktop::RemoveDesktopRegistryValue(HKEY_LOCAL_MACHINE, kRun, "Orvane");
  // Once the entry is gone, leftover stored text must not make the value appear to exist.
  EXPECT_FALSE(desktop::ReadDesktopRegistryValue(HKEY_LOCAL_MACHINE, kRun, "Orvane", unquoted));
}

TEST_F(DesktopTest, AHandlerCommandOfNoInstalledProgramTakesOnlyOursAway) {
  const std::string mailtoKey = "mailto\\shell\\open\\command";
  const std::string own = "\"" + files::ExecutablePath() + "\" %1";
  // The identity's first field becomes the Name of the handler entry, checked below. TearDown
  // restores the previous identity.
  desktop::SetDesktopIdentity({"Test Mail", "", ""});
  desktop::WriteDesktopRegistryValue(HKEY_CLASSES_ROOT, mailtoKey, "", own);
  EXPECT_EQ(desktop::DefaultApplication(kMailto), desktop::OwnHandlerId("mailto"));
  EXPECT_EQ(desktop::ReadDesktopRegistryValue(HKEY_CLASSES_ROOT, mailtoKey, "", std::nullopt), own);
  auto keys = desktop::ReadDesktopEntry(desktop::UserApplicationsFolder() + "/" + desktop::OwnHandlerId("mailto"));
  ASSERT_TRUE(keys);
  EXPECT_EQ(keys->at("Name"), "Test Mail");
  // No installed entry matches this program, so nothing can take over as default; the write only
  // withdraws ours, and stored text cannot bring a value back.
  desktop::WriteDesktopRegistryValue(HKEY_CLASSES_ROOT, mailtoKey, "", "\"C:\\Program Files\\Other\\other.exe\" %1");
  EXPECT_FALSE(desktop::DefaultApplication(kMailto));
  EXPECT_FALSE(desktop::ReadDesktopRegistryValue(HKEY_CLASSES_ROOT, mailtoKey, "", std::string("anything")));
  // Nor does the desktop fall back on us: our entry that declared the type is gone.
  EXPECT_TRUE(desktop::ApplicationsFor(kMailto).empty());
}
