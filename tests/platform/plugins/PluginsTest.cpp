/*
 * Exercises the plug-in layer from registration to call: a class name is looked up as a .plugin
 * file in a list of folders, the library named there is loaded, and its methods are invoked with
 * arguments by value or by reference. The fixture writes registrations into a temporary folder and
 * opens the same test library itself to read its call log, count its live objects and script its
 * answers. Tests then compare the caller's variables, the returned value and the log. The folder
 * list and the library's state outlive a single test, so the fixture clears the library before
 * each test and restores the default folders after it.
 */
#include "platform/plugins/Plugins.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

using platform::plugins::Arg;
using platform::plugins::ControlText;
using platform::plugins::CreateObject;
using platform::plugins::PluginError;
using platform::plugins::Value;
using Kind = platform::plugins::PluginError::Kind;

namespace {

const char kRecorder[] = "OrvaneTest.Recorder";

// The test plug-in's own exports: its call log and its script.
struct TestPluginLog {
  // Loading a library that is already loaded yields the same instance, so these functions see the
  // very state that calls made through CreateObject change. The handle is not closed, which keeps
  // the library and its log in memory between tests. On failure the pointers stay null for SetUp
  // to detect.
  TestPluginLog() {
    handle = dlopen(TEST_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!handle) return;
    log = reinterpret_cast<const char* (*)()>(dlsym(handle, "orvane_test_plugin_log"));
    clear = reinterpret_cast<void (*)()>(dlsym(handle, "orvane_test_plugin_clear"));
    live = reinterpret_cast<int (*)()>(dlsym(handle, "orvane_test_plugin_live_objects"));
    script = reinterpret_cast<void (*)(const char*, int)>(dlsym(handle, "orvane_test_plugin_script"));
  }
  void* handle = nullptr;
  const char* (*log)() = nullptr;
  void (*clear)() = nullptr;
  int (*live)() = nullptr;
  void (*script)(const char*, int) = nullptr;
};

// Stands in for a control of the program's window: it holds a text that the plug-in can read and
// replace through the host.
class TextBox : public ControlText {
 public:
  explicit TextBox(std::string text) : text_(std::move(text)) {}
  std::string Text() const override { return text_; }
  void SetText(const std::string& text) override { text_ = text; }

 private:
  std::string text_;
};

class PluginsTest : public ::testing::Test {
 protected:
  // The assertions come first because a null function pointer would crash the later steps; a
  // failed one also keeps the test body from running. Clearing last makes object numbers start at
  // 1, which the log comparisons count on.
  void SetUp() override {
    ASSERT_NE(plugin.handle, nullptr) << dlerror();
    ASSERT_TRUE(plugin.log && plugin.clear && plugin.live && plugin.script);
    folder = orvane::test::MakeTempDir("plugins");
    platform::plugins::SetPluginFolders({folder});
    Register(kRecorder, TEST_PLUGIN_PATH);
    Register("OrvaneTest.Failing", TEST_PLUGIN_PATH);
    plugin.clear();
  }
  // The folder list is shared by the whole process; without this step the test of the default
  // folders would find the last temporary folder instead.
  void TearDown() override { platform::plugins::UseDefaultPluginFolders(); }
  // Writes the registration file, named after the class, into the fixture's folder unless another
  // one is given. A library path is written as it stands, so a test can register one that does not
  // exist.
  void Register(const std::string& progId, const std::string& library, const std::string& in = "") {
    orvane::test::WriteFileBytes((in.empty() ? folder : in) + "/" + progId + ".plugin",
                                 "# test registration\nLibrary=" + library + "\n");
  }
  // Copies the log, because the plug-in's buffer may move when a later call makes it grow. The
  // copy ends at the first zero byte.
  std::string Log() const { return plugin.log(); }
  // One call on a fresh object, as the program makes them.
  Value Call(const std::string& method, std::vector<Arg> args, const std::string& progId = kRecorder) {
    // The object is released when this function returns or throws, so two calls in a row are
    // logged under two object numbers and the returned value is read after its object has gone.
    auto object = CreateObject(progId);
    return object->Invoke(method, std::move(args));
  }
  // Gives the kind of the PluginError that f throws and, if asked, its message. Exceptions of
  // another type pass through and fail the test.
  static Kind ErrorKindOf(const std::function<void()>& f, std::string* message = nullptr) {
    try {
      f();
    } catch (const PluginError& e) {
      if (message) *message = e.what();
      return e.kind();
    }
    // The returned kind is a filler; this recorded failure is what keeps a test that expects
    // CallFailed from passing when nothing was thrown.
    ADD_FAILURE() << "no PluginError";
    return Kind::CallFailed;
  }

  TestPluginLog plugin;
  std::string folder;
};

// The log shows the values as they were on entry, the variables show them afterwards. In each
// array the old first element changes and one is added: {5} becomes {6, 99}. The empty array has
// no first element, so it just gains "added".
TEST_F(PluginsTest, EveryArgumentKindByReferenceChangesTheCallersVariables) {
  std::string text = "abc";
  int16_t small = 7;
  int32_t large = 70000;
  bool flag = true;
  std::vector<std::string> texts = {"one", "two"};
  std::vector<int16_t> numbers = {5};
  std::vector<std::string> emptyTexts;
  TextBox box("server");
  Value result = Call("Mutate", {Arg::Ref(text), Arg::Ref(small), Arg::Ref(large), Arg::Ref(flag),
                                 Arg::Ref(texts), Arg::Ref(numbers), Arg::Ref(emptyTexts), Arg::Control(box)});
  // An ampersand marks an argument passed by reference; a control is written with ctl: instead.
  EXPECT_NE(Log().find(" Mutate(&\"abc\", &i16:7, &i32:70000, &true, &[\"one\",\"two\"], &[5], &[], "
                       "ctl:\"server\")\n"),
            std::string::npos)
      << Log();
  EXPECT_EQ(text, "abc!");
  EXPECT_EQ(small, 8);
  EXPECT_EQ(large, 70001);
  EXPECT_FALSE(flag);
  EXPECT_EQ(texts, (std::vector<std::string>{"one!", "two", "added"}));
  EXPECT_EQ(numbers, (std::vector<int16_t>{6, 99}));
  EXPECT_EQ(emptyTexts, (std::vector<std::string>{"added"}));
  EXPECT_EQ(box.Text(), "server!");
  EXPECT_EQ(std::get<std::string>(result.Get()), "done");
}

TEST_F(PluginsTest, ArgumentsByValueReachThePluginButCannotBeChanged) {
  std::vector<std::string> texts = {"x"};
  Value result = Call("Mutate", {Arg::Text("abc"), Arg::Int16(-3), Arg::Int32(-70000), Arg::Bool(false),
                                 Arg::TextArray(texts), Arg::Int16Array({1, 2})});
  std::string log = Log();
  EXPECT_NE(log.find(" Mutate(\"abc\", i16:-3, i32:-70000, false, [\"x\"], [1,2])\n"), std::string::npos) << log;
  // Mutate tries to change each of the six arguments and logs the status the host answers with,
  // counting from 1. The call as a whole still succeeds and returns "done".
  for (int i = 1; i <= 6; ++i) {
    EXPECT_NE(log.find("  arg " + std::to_string(i) + " by value: status 3\n"), std::string::npos) << log;
  }
  EXPECT_EQ(texts, std::vector<std::string>{"x"});
  EXPECT_EQ(std::get<std::string>(result.Get()), "done");
}

TEST_F(PluginsTest, TextsKeepTheirBytes) {
  // The explicit length keeps the zero byte inside the text. The bytes after it are not valid
  // UTF-8, so a conversion or a zero-terminated copy on the way would show up here.
  std::string bytes("a\0b\xe9\xff", 5);
  Call("Mutate", {Arg::Ref(bytes)});
  EXPECT_EQ(bytes, std::string("a\0b\xe9\xff!", 6));
}

TEST_F(PluginsTest, MethodNamesIgnoreLetterCase) {
  std::string name, version, unused;
  int32_t flags = 0;
  // The lower-case name must reach the same branch as GetPlugInfo, which the name written back
  // proves.
  EXPECT_TRUE(Call("getpluginfo", {Arg::Ref(name), Arg::Ref(version), Arg::Ref(unused), Arg::Ref(flags)}).IsTrue());
  EXPECT_EQ(name, "Recorder Plug-in");
  EXPECT_NO_THROW(Call("ABOUT", {}));
  EXPECT_NO_THROW(Call("Start", {}));
}

TEST_F(PluginsTest, EveryCreateObjectMakesAFreshObjectReleasedWithIt) {
  {
    // Two objects of one class must be separate instances, so the live count is 2 and each call is
    // logged under its own number.
    auto first = CreateObject(kRecorder);
    auto second = CreateObject(kRecorder);
    EXPECT_EQ(plugin.live(), 2);
    first->Invoke("start");
    second->Invoke("start");
  }
  EXPECT_EQ(plugin.live(), 0);
  // Locals are destroyed in reverse order of creation, hence release #2 before release #1.
  EXPECT_EQ(Log(),
            "create OrvaneTest.Recorder#1\ncreate OrvaneTest.Recorder#2\n"
            "OrvaneTest.Recorder#1 start()\nOrvaneTest.Recorder#2 start()\nrelease #2\nrelease #1\n");
}

TEST_F(PluginsTest, GetPlugInfoWritesBackNameVersionAndFlags) {
  // The third text is left alone by the plug-in, so "keep" must come back unchanged.
  std::string name, version, unused = "keep";
  int32_t flags = 0;
  Value ok = Call("GetPlugInfo", {Arg::Ref(name), Arg::Ref(version), Arg::Ref(unused), Arg::Ref(flags)});
  EXPECT_TRUE(ok.IsTrue());
  EXPECT_EQ(name, "Recorder Plug-in");
  EXPECT_EQ(version, "1.2");
  EXPECT_EQ(unused, "keep");
  // 72 is the plug-in's answer when no "flags" value has been scripted.
  EXPECT_EQ(flags, 72);

  // A scripted 0 turns the returned value into False; the arguments are still written back.
  plugin.script("GetPlugInfo", 0);
  EXPECT_FALSE(Call("GetPlugInfo", {Arg::Ref(name), Arg::Ref(version), Arg::Ref(unused), Arg::Ref(flags)}).IsTrue());
}

TEST_F(PluginsTest, AboutConfigAndStartTakeNoArguments) {
  // About and start set no result, which the caller sees as an empty value, unlike the True or
  // False of Config.
  EXPECT_TRUE(Call("About", {}).IsEmpty());
  EXPECT_TRUE(Call("Config", {}).IsTrue());
  plugin.script("Config", 0);
  EXPECT_FALSE(Call("Config", {}).IsTrue());
  EXPECT_TRUE(Call("start", {}).IsEmpty());
  EXPECT_NE(Log().find("#1 About()\n"), std::string::npos);
  // Each Call makes a new object: About is #1, the two Config calls are #2 and #3, so start runs
  // on #4.
  EXPECT_NE(Log().find("#4 start()\n"), std::string::npos);
}

// The plug-in accepts Init without looking at its arguments, so the log line is the evidence that
// the order, types and values arrived; no ampersand may appear in it.
TEST_F(PluginsTest, InitGetsItsNineArgumentsByValue) {
  Call("Init", {Arg::Int16(2), Arg::Int16(0), Arg::Text("Orvane Mail"), Arg::Int16(1), Arg::Int16(0),
                Arg::Int16(3), Arg::Bool(false), Arg::Bool(true), Arg::Int16(1)});
  EXPECT_NE(Log().find(" Init(i16:2, i16:0, \"Orvane Mail\", i16:1, i16:0, i16:3, false, true, i16:1)\n"),
            std::string::npos)
      << Log();
}

// The plug-in changes the subject and empties the attachments. The eighth argument goes by value,
// so it is logged as i16:0 without an ampersand between two by-reference numbers.
TEST_F(PluginsTest, SendProcChangesTheMessageAndLeavesTheByValueZero) {
  std::string to = "a@example.org", cc = "", subject = "Hello", plain = "text\r\n", rtf = "{\\rtf1 text}",
              attachments = "part1|part2";
  int16_t account = 2, signature = -1;
  Value ok = Call("SendProc", {Arg::Ref(to), Arg::Ref(cc), Arg::Ref(subject), Arg::Ref(plain), Arg::Ref(rtf),
                               Arg::Ref(attachments), Arg::Ref(account), Arg::Int16(0), Arg::Ref(signature)});
  EXPECT_TRUE(ok.IsTrue());
  EXPECT_NE(Log().find(" SendProc(&\"a@example.org\", &\"\", &\"Hello\", &\"text\r\n\", &\"{\\rtf1 text}\", "
                       "&\"part1|part2\", &i16:2, i16:0, &i16:-1)\n"),
            std::string::npos)
      << Log();
  EXPECT_EQ(subject, "Hello [processed]");
  EXPECT_EQ(attachments, "");
  EXPECT_EQ(to, "a@example.org");

  plugin.script("SendProc", 0);
  // The attachments are already empty from the first call; the subject is set anew so that its
  // suffix shows what the second call did.
  subject = "Again";
  EXPECT_FALSE(Call("SendProc", {Arg::Ref(to), Arg::Ref(cc), Arg::Ref(subject), Arg::Ref(plain), Arg::Ref(rtf),
                                 Arg::Ref(attachments), Arg::Ref(account), Arg::Int16(0), Arg::Ref(signature)})
                   .IsTrue());
  EXPECT_EQ(subject, "Again [processed]");  // changed even though the answer is False
}

// The verdict depends on the third argument: "a match" contains the default word "match",
// "nothing" does not. A different word set in the environment for either filter would change these
// answers.
TEST_F(PluginsTest, FiltersAnswerWithTheirVerdict) {
  for (const char* method : {"CFilter", "AFilter"}) {
    std::string to = "a@example.org", headers = "From: b\r\n", body = "body", from = "b@example.org";
    std::string hit = "a match", miss = "nothing";
    EXPECT_TRUE(Call(method, {Arg::Ref(to), Arg::Ref(headers), Arg::Ref(hit), Arg::Ref(body), Arg::Int16(0),
                              Arg::Ref(from)})
                    .IsTrue())
        << method;
    EXPECT_FALSE(Call(method, {Arg::Ref(to), Arg::Ref(headers), Arg::Ref(miss), Arg::Ref(body), Arg::Int16(0),
                               Arg::Ref(from)})
                     .IsTrue())
        << method;
  }
  EXPECT_NE(Log().find(" AFilter(&\"a@example.org\", &\"From: b\r\n\", &\"nothing\", &\"body\", i16:0, "
                       "&\"b@example.org\")\n"),
            std::string::npos)
      << Log();
}

TEST_F(PluginsTest, CheckMailFillsTheArraysFromOneAndSetsTheCount) {
  // The stale element must vanish: the plug-in resizes each array to two and overwrites both
  // slots. Its slots 1 and 2 are elements 0 and 1 of the vectors here.
  std::vector<std::string> messages = {"stale"}, uids;
  std::vector<int16_t> numbers;
  int16_t count = 0;
  TextBox server("pop.example.org"), password("secret"), user("joe");
  Call("CheckMail", {Arg::Ref(messages), Arg::Ref(uids), Arg::Ref(numbers), Arg::Ref(count), Arg::Control(server),
                     Arg::Control(password), Arg::Control(user)});
  EXPECT_NE(Log().find(" CheckMail(&[\"stale\"], &[], &[], &i16:0, ctl:\"pop.example.org\", ctl:\"secret\", "
                       "ctl:\"joe\")\n"),
            std::string::npos)
      << Log();
  // An assertion rather than an expectation, as the comparisons below make sense just for two
  // messages.
  ASSERT_EQ(count, 2);
  EXPECT_EQ(messages, (std::vector<std::string>{"Subject: message 1\r\n\r\nBody 1\r\n",
                                                "Subject: message 2\r\n\r\nBody 2\r\n"}));
  EXPECT_EQ(uids, (std::vector<std::string>{"uid-1", "uid-2"}));
  EXPECT_EQ(numbers, (std::vector<int16_t>{11, 12}));
}

// Separates a method the plug-in does not know from one that ran and reported failure; in both
// cases the message must carry enough to tell what went wrong.
TEST_F(PluginsTest, CallErrorsAreCatchable) {
  std::string message;
  EXPECT_EQ(ErrorKindOf([&] { Call("NoSuchMethod", {}); }, &message), Kind::MissingMethod);
  EXPECT_NE(message.find("NoSuchMethod"), std::string::npos);
  EXPECT_EQ(ErrorKindOf([&] { Call("Fail", {}); }, &message), Kind::CallFailed);
  EXPECT_NE(message.find("asked to fail"), std::string::npos) << message;
  // This class refuses every method, so even Config, which the recorder class answers, must fail.
  EXPECT_EQ(ErrorKindOf([&] { Call("Config", {}, "OrvaneTest.Failing"); }, &message), Kind::CallFailed);
  EXPECT_NE(message.find("scripted failure"), std::string::npos) << message;
  // A call with the wrong arguments is the plug-in's failure, not a crash.
  EXPECT_EQ(ErrorKindOf([&] { Call("GetPlugInfo", {Arg::Int16(1)}); }), Kind::CallFailed);
  // Objects must be released while the exception unwinds, not just after a successful call.
  EXPECT_EQ(plugin.live(), 0);
}

// Write-back to the caller's variable is not undone when the method fails after changing it.
TEST_F(PluginsTest, AChangeMadeBeforeAFailureStays) {
  std::string text = "before";
  EXPECT_THROW(Call("Fail", {Arg::Ref(text)}), PluginError);
  EXPECT_EQ(text, "before!");
}

// Each way creation can go wrong must give the same error kind: a file that is no library, a
// missing one, another interface version, no entry point, a class the library does not make, a
// registration without a Library line, and names that are unregistered or malformed.
TEST_F(PluginsTest, ClassesThatCannotBeCreated) {
  std::string other = orvane::test::MakeTempDir("libs");
  orvane::test::WriteFileBytes(other + "/libnotelf.so", "this is not a shared object\n");
  Register("Test.NotElf", other + "/libnotelf.so");
  Register("Test.Missing", other + "/libgone.so");
  Register("Test.OtherVersion", TEST_PLUGIN_OTHER_VERSION_PATH);
  Register("Test.NoEntry", TEST_PLUGIN_NO_ENTRY_PATH);
  Register("Test.NotInLibrary", TEST_PLUGIN_PATH);
  orvane::test::WriteFileBytes(folder + "/Test.NoLibrary.plugin", "# nothing here\nName=x\n");
  for (const std::string& progId :
       {std::string("Test.Unregistered"), std::string("Test.NotElf"), std::string("Test.Missing"),
        std::string("Test.OtherVersion"), std::string("Test.NoEntry"), std::string("Test.NotInLibrary"),
        std::string("Test.NoLibrary"), std::string(""), std::string("../plugins/OrvaneTest.Recorder"),
        std::string("Orvane Test"), std::string("a;b"), std::string("a/b"), std::string(201, 'a')}) {
    std::string message;
    EXPECT_EQ(ErrorKindOf([&] { CreateObject(progId); }, &message), Kind::UnknownClass) << progId;
    EXPECT_FALSE(message.empty());
  }
  // A refused class must leave no object behind in the test library.
  EXPECT_EQ(plugin.live(), 0);
}

// Letters, digits, dot, underscore and hyphen are accepted. Blanks, slashes, colons, line breaks
// and non-ASCII bytes are refused, as is the empty name; the name becomes part of a file name.
TEST_F(PluginsTest, ProgIdCharacters) {
  for (const char* ok : {"A", "Orvane.Spam_Filter-2", "x.y.z"}) EXPECT_TRUE(platform::plugins::IsValidProgId(ok));
  for (const char* bad : {"", "a b", "a/b", "a\\b", "a:b", "\xc3\xa9", "a\n"}) {
    EXPECT_FALSE(platform::plugins::IsValidProgId(bad)) << bad;
  }
}

TEST_F(PluginsTest, RegistrationFoundWhateverItsLetterCaseAndWithARelativeLibrary) {
  std::string other = orvane::test::MakeTempDir("more");
  // The link puts the library beside its registration, so the bare name librecorder.so can be
  // found relative to that folder.
  ASSERT_EQ(symlink(TEST_PLUGIN_PATH, (other + "/librecorder.so").c_str()), 0);
  orvane::test::WriteFileBytes(other + "/orvanetest.recorder.plugin", "Library=librecorder.so\n");
  // The first folder does not exist and must be passed over without an error.
  platform::plugins::SetPluginFolders({other + "/missing", other});
  auto object = CreateObject("OrvaneTest.RECORDER");
  // The object reports the spelling of the registration's file name, not the one asked for.
  EXPECT_EQ(object->ProgId(), "orvanetest.recorder");
  EXPECT_NO_THROW(object->Invoke("start"));
}

// The registration in the first folder names a missing library. Creation must fail there instead
// of falling through to the working one in the second; with the order swapped it succeeds.
TEST_F(PluginsTest, TheFirstFolderHoldingARegistrationWins) {
  std::string first = orvane::test::MakeTempDir("first");
  Register(kRecorder, first + "/libgone.so", first);
  platform::plugins::SetPluginFolders({first, folder});
  EXPECT_EQ(ErrorKindOf([&] { CreateObject(kRecorder); }), Kind::UnknownClass);
  platform::plugins::SetPluginFolders({folder, first});
  EXPECT_NO_THROW(CreateObject(kRecorder));
}

TEST(PluginFolders, DefaultsToBesideTheProgramAndTheUsersDataFolder) {
  std::vector<std::string> folders = platform::plugins::DefaultPluginFolders();
  ASSERT_EQ(folders.size(), 2u);
  char exe[4096];
  // readlink adds no terminating zero, so the returned length is used to build the path.
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  std::string exePath(exe, static_cast<size_t>(n));
  EXPECT_EQ(folders[0], exePath.substr(0, exePath.rfind('/')) + "/plugins");
  // XDG_DATA_HOME has to be set when this runs, since a string cannot be built from a null
  // pointer.
  EXPECT_EQ(folders[1], std::string(getenv("XDG_DATA_HOME")) + "/Orvane/plugins");
  EXPECT_EQ(platform::plugins::PluginFolders(), folders);
}

// Numbers are true when they are not zero. A text is true when it reads "True" or is a nonzero
// number, blanks around it allowed; other words, the empty text and an empty value are false.
TEST(PluginValue, ReadAsTrueOrFalse) {
  struct Case {
    Value value;
    bool isTrue;
  } cases[] = {
      {Value(), false},
      {Value(Value::Storage(true)), true},
      {Value(Value::Storage(false)), false},
      {Value(Value::Storage(int16_t{-1})), true},
      {Value(Value::Storage(int16_t{0})), false},
      {Value(Value::Storage(int32_t{2})), true},
      {Value(Value::Storage(std::string("True"))), true},
      {Value(Value::Storage(std::string(" -1 "))), true},
      {Value(Value::Storage(std::string("0"))), false},
      {Value(Value::Storage(std::string("False"))), false},
      {Value(Value::Storage(std::string("yes please"))), false},
      {Value(Value::Storage(std::string())), false},
  };
  // The index is printed on failure to tell which row of the table did not hold.
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].value.IsTrue(), cases[i].isTrue) << i;
}

}  // namespace
