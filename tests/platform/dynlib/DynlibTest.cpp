/*
 * Checks that Library opens a shared library at the first call made through a bound function, and
 * that a missing library or function turns that call into a zero result. The first test needs a
 * process in which the probe is not loaded yet, because it compares the state before and after
 * that call and reads a counter kept inside the probe. The last test makes real calls into the
 * store library, bound by bare name and by full path.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include <dlfcn.h>

#include "platform/dynlib/Library.h"
#include "platform/files/Files.h"
#include "storelib/include/OrvaneAPI.h"

using platform::dynlib::Library;

namespace {
constexpr const char* kProbe = "libOrvaneDynlibProbe.so";

bool LoadedInProcess(const std::string& path) {
  // RTLD_NOLOAD gives a handle just when the library is already in the process. That handle adds a
  // reference, so it is closed again to leave the count as it was.
  void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_NOLOAD);
  if (h) dlclose(h);
  return h != nullptr;
}
}  // namespace

TEST(Dynlib, LoadsOnTheFirstCallFromBesideTheExecutable) {
  const std::string beside = platform::files::ExecutableFolder() + "/" + kProbe;
  ASSERT_TRUE(platform::files::FileExists(beside));
  ASSERT_FALSE(LoadedInProcess(beside));
  Library lib(kProbe);
  auto add = lib.Function<int32_t(int32_t, int32_t)>("ProbeAdd");
  auto calls = lib.Function<int32_t()>("ProbeCalls");
  EXPECT_FALSE(lib.IsLoaded());
  EXPECT_FALSE(LoadedInProcess(beside));  // binding a function loads nothing
  EXPECT_EQ(add(2, 40), 42);
  EXPECT_TRUE(lib.IsLoaded());
  EXPECT_EQ(lib.LoadedPath(), beside);
  EXPECT_EQ(add(-1, 1), 0);
  // The two additions brought the probe's counter to 2, and ProbeCalls reads it without counting
  // itself.
  EXPECT_EQ(calls(), 2);

  // Out-buffers owned by the caller and void results pass through unchanged.
  char buffer[16] = {};
  // ProbeFill takes a char**, so the array needs a pointer variable whose address can be passed.
  char* p = buffer;
  EXPECT_EQ(lib.Function<int32_t(char**)>("ProbeFill")(&p), 1);
  EXPECT_STREQ(buffer, "filled");
  int flag = 0;
  lib.Function<void(int*)>("ProbeTouch")(&flag);
  EXPECT_EQ(flag, 1);
}

TEST(Dynlib, MissingLibraryOrFunctionFailsThatCallAsZero) {
  Library missing("libOrvaneNoSuchLibrary.so");
  auto add = missing.Function<int32_t(int32_t, int32_t)>("ProbeAdd");
  EXPECT_EQ(add(2, 40), 0);
  EXPECT_FALSE(add.Available());
  EXPECT_FALSE(missing.IsLoaded());
  EXPECT_NE(missing.LastError(), "");
  int flag = 0;
  missing.Function<void(int*)>("ProbeTouch")(&flag);  // does nothing
  EXPECT_EQ(flag, 0);
  EXPECT_EQ(missing.Function<const char*()>("Name")(), nullptr);

  Library lib(kProbe);
  auto none = lib.Function<int32_t(int32_t)>("ProbeNoSuchFunction");
  EXPECT_EQ(none(7), 0);
  EXPECT_FALSE(none.Available());
  // The library itself is fine: its other functions still work.
  EXPECT_EQ(lib.Function<int32_t(int32_t, int32_t)>("ProbeAdd")(1, 2), 3);
}

TEST(Dynlib, BindsTheStoreLibrary) {
  // By the name the program uses, found beside the executable, and by its full path.
  for (std::string name : {std::string("libOrvaneAPI.so"), std::string(ORVANE_STORELIB_PATH)}) {
    Library lib(name);
    auto encode = lib.Function<decltype(Base64Encode)>("Base64Encode");
    char out[64];
    std::memset(out, 0, sizeof out);  // the encoder writes no NUL after its text
    char* p = out;
    const unsigned char data[] = {'M', 'a', 'n', 'y'};
    ASSERT_EQ(encode(data, 4, &p), 1) << name << ": " << lib.LastError();
    // The bytes M, a, n become TWFu, and the single y left over becomes eQ with two signs of
    // padding: 8 characters from 4 bytes.
    EXPECT_STREQ(out, "TWFueQ==") << name;
    auto count = lib.Function<decltype(GetEmailInfoCount)>("GetEmailInfoCount");
    int32_t n = -1;
    EXPECT_EQ(count("/nonexistent/ovtoc0.dat", &n), 0) << name;
    EXPECT_EQ(lib.Function<int32_t()>("NotAnExport")(), 0) << name;
  }
}
