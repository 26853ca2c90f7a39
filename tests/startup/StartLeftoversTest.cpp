// A start removes the temporary files that killed rewrites of the mailboxes and of the filter
// file left behind, once the data folder is held, and nothing else.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include "core/StartUp.h"
#include "mainwindow/MainWindowFixture.h"
#include "platform/files/Files.h"
#include "support/TestEnvironment.h"

namespace files = platform::files;

class StartLeftovers : public orvane::test::MainWindowTest {};

TEST_F(StartLeftovers, AStartRemovesTheStoresLeftoverTemporaryFilesAndNothingElse) {
  StoreAccounts({"Outbox", "Work"});
  Store("Splash", "0");
  Store("ShowTips", "0");
  // The data folder a start settles on for these settings.
  const std::string folder = files::DataHome() + "/Orvane/";
  ASSERT_TRUE(files::CreateFolderPath(folder));
  // The program's temporaries and the store library's ("ovmbx1.dat.tmp-abcdef").
  const std::vector<std::string> leftovers = {".ovmbx1.dat.tmp-a1B2c3", ".ovtoc1.dat.tmp-ZZZZZZ", ".ovmbx12.dat.tmp-000000",
                                              "ovmbx1.dat.tmp-abcdef", ".ovfilt.ini.tmp-q9W8e7"};
  const std::vector<std::string> others = {".ovmbx1.dat.tmp-held00", ".ovmbx1.dat.bak",
                                           ".settings.ini.tmp-abcdef", ".ovmbxA.dat.tmp-abcdef",
                                           ".ovfilt.ini.tmp-toolong1"};
  for (const auto& name : leftovers) orvane::test::WriteFileBytes(folder + name, std::string(4096, 'x'));
  for (const auto& name : others) orvane::test::WriteFileBytes(folder + name, "not a leftover");
  // A rewrite under way in another program that uses the store holds its temporary locked.
  const int held = ::open((folder + others[0]).c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(::flock(held, LOCK_EX), 0);
  StartUp();
  ::close(held);
  ASSERT_EQ(UserDataDir, folder);
  for (const auto& name : leftovers) EXPECT_FALSE(files::FileExists(UserDataDir + name)) << name;
  for (const auto& name : others) EXPECT_TRUE(files::FileExists(UserDataDir + name)) << name;
}
