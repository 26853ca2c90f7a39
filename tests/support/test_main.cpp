/*
 * Runs the GoogleTest and GoogleMock tests inside a private home, which is removed before the
 * result is returned.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "support/TestEnvironment.h"

int main(int argc, char** argv) {
  orvane::test::SetUpPrivateHome();
  ::testing::InitGoogleMock(&argc, argv);
  orvane::test::InstallPerTestHome();
  int rc = RUN_ALL_TESTS();
  orvane::test::RemovePrivateHome();
  return rc;
}
