#pragma once
// The app's program-wide state, put back to how a fresh program starts, so no test sees what an
// earlier test in the same process left behind.

namespace orvane::test {

// Every program-wide value of app/ (folders, settings mode, passwords, the main window's and the
// transfer's state, the tray icon, the noted stand-in calls) as it is at program start. Fixtures
// of app tests call it first thing in SetUp. A new program-wide value belongs here too.
void ResetProgramState();

}  // namespace orvane::test
