#pragma once
// Lets the one event loop run pending work once from inside a handler. Whatever runs in there
// may be another handler of the caller's own window; socket handlers are protected against
// re-entry for the same connection by Winsock itself.
#include <functional>

namespace platform::loop {

// Runs what is pending and returns at once, also when nothing was pending.
void DoEvents();

// Runs what is pending; when nothing is, sleeps until something arrives (a socket, a timer,
// posted work) or `maxMilliseconds` have passed, and runs that. For loops that wait while
// letting the program run: they block instead of spinning a processor.
void WaitForEvents(int maxMilliseconds);

// Lets the loop run, blocking between events, until `condition()` holds or `maxMilliseconds`
// have passed (a negative value: no time limit). Returns condition().
bool DoEventsUntil(const std::function<bool()>& condition, int maxMilliseconds);

}  // namespace platform::loop
