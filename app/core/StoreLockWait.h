#pragma once
// How the program waits for a mailbox's lock (held by every writer of its files, this program's
// and any other's), and how it says why a lock could not be taken.
#include <chrono>
#include <string>

namespace OrvaneMsgIO {

// The longest the program waits for the lock another program holds. A writer's hold is a few
// writes long, and the program waits on its one window thread, which does not answer meanwhile.
std::chrono::milliseconds LockWait();
// For tests that need it shorter; zero or less restores the usual wait.
void SetLockWait(std::chrono::milliseconds wait);

// Why the last mailbox lock this thread could not take was refused, in words that fit into a
// sentence after "could not be ... (": "another program is writing to this mailbox", or that the
// lock file (named) cannot be used, or that the data folder (named) cannot be written. "" when no
// lock was refused since the last call; the problem is forgotten either way.
std::string TakeLockProblem();
// Forgets an earlier problem before a new operation.
inline void ForgetLockProblem() { TakeLockProblem(); }

}  // namespace OrvaneMsgIO
