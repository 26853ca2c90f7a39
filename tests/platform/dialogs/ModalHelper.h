#pragma once
// Drives a real Qt dialog from a test: `act` runs on the modal widget once it is up. A dialog
// still open after a few seconds fails the test and is rejected, so a test never hangs.
#include <functional>

class QWidget;

namespace orvane::test {
void WhenModalAppears(std::function<void(QWidget*)> act);
}
