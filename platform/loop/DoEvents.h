#pragma once
// Lets the one event loop run pending work once from inside a handler. Whatever runs in there
// may be another handler of the caller's own window; socket handlers are protected against
// re-entry for the same connection by Winsock itself.

namespace platform::loop {

void DoEvents();

}  // namespace platform::loop
