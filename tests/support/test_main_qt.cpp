/*
 * Runs the tests that need a QApplication, inside a private home and with leftover forms discarded
 * after each test.
 */
#include <cstdlib>

#include <QApplication>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "platform/ui/Form.h"
#include "support/TestEnvironment.h"

int main(int argc, char** argv) {
  orvane::test::SetUpPrivateHome();
  // The final 0 keeps a value set from outside. Qt reads the variable when the QApplication is
  // constructed, so this has to come first.
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  ::testing::InitGoogleMock(&argc, argv);
  orvane::test::InstallPerTestHome();
  // No window of one test reaches the next.
  orvane::test::AddAfterEachTestHook([] { platform::ui::Form::DiscardAll(); });
  QApplication app(argc, argv);
  QApplication::setApplicationName("Orvane");
  QApplication::setOrganizationName("Kestova");
  int rc = RUN_ALL_TESTS();
  orvane::test::RemovePrivateHome();
  return rc;
}
