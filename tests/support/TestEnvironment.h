#pragma once
// Every test process gets its own temporary HOME and XDG folders, so no test reads or writes the
// real home or another test's files.
#include <string>

namespace orvane::test {

// Creates the private home and points HOME, XDG_CONFIG_HOME, XDG_DATA_HOME, XDG_CACHE_HOME and
// XDG_RUNTIME_DIR at folders inside it. Called by the test mains before anything else runs.
void SetUpPrivateHome();
// Gives every test a home of its own: before each test HOME and the XDG folders point at fresh
// folders (also undoing a test's own changes to them), and after each test the hooks run. So a
// test executable passes whole as well as one test at a time. Called by the test mains.
void InstallPerTestHome();
// Runs after every test (the Qt main discards the test's windows here).
void AddAfterEachTestHook(void (*hook)());
// Removes the private home (unless ORVANE_KEEP_TEST_HOME is set).
void RemovePrivateHome();
// The private home of this process ("" before SetUpPrivateHome).
const std::string& PrivateHome();
// A fresh folder inside the private home (mode 0700), e.g. for a test's own files.
std::string MakeTempDir(const std::string& hint = "tmp");
// Whole-file helpers for tests.
std::string ReadFileBytes(const std::string& path);
void WriteFileBytes(const std::string& path, const std::string& bytes);
// Path of a file under tests/fixtures.
std::string FixturePath(const std::string& name);

}  // namespace orvane::test
