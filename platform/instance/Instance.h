#pragma once
// One program on one set of files. A process claims the folders it works in for as long as it
// runs; a later start that finds a folder claimed hands its message (its command line) to the
// process that holds it, instead of opening the same files a second time.
//
// A claim is an exclusive lock (flock) on the folder itself, on a descriptor kept open for the
// process's life and never passed on to programs it starts. The kernel lets go of it when the
// process ends, however it ends, so a killed or crashed program never blocks the next start, and
// nothing is written into the folder. The holder takes messages on a local socket named after
// the folder's identity (device and inode) in the user's runtime folder, so every path that leads
// to the folder leads to the same socket; a new holder first removes a socket that a holder which
// died left under that name. Only the user's own processes can reach the socket.
//
// A claim belongs to the process that made it: a child made by fork() does not hold its parent's
// folders.
#include <chrono>
#include <functional>
#include <string>

namespace platform::instance {

enum class ClaimResult {
  Claimed,       // this process holds the folder (also when it already did)
  HandedOver,    // another process holds it and took the message
  NotAnswering,  // another process holds it and did not take the message in time
  NotLockable,   // the folder cannot be made, opened or locked here: nothing is held
};

// Claims `folder` (made with mode 0700 when missing) for this process. When another process holds
// it, hands `message` to that process, waiting at most `wait` for it to be taken; when the holder
// ends meanwhile, the folder goes to this process. Blocks; needs no event loop. Taking messages
// needs the application object: without one the folder is held all the same.
ClaimResult ClaimFolder(const std::string& folder, const std::string& message, std::chrono::milliseconds wait);

// Whether this process holds `folder`.
bool HoldsFolder(const std::string& folder);

// Hands `message` to the process that holds `folder`, without claiming it: true when it was
// taken within `wait`.
bool SendToHolder(const std::string& folder, const std::string& message, std::chrono::milliseconds wait);

// The socket on which the holder of `folder` takes messages; "" when the folder cannot be found
// or the name would be too long for a local socket.
std::string SocketPath(const std::string& folder);

// Receives the messages that later starts hand over: on the event loop, one call each, in the
// order they came. Messages taken while there is no handler wait for one (the holder answers at
// once all the same, so a later start never waits for the program to finish starting).
using MessageHandler = std::function<void(const std::string& message)>;
void SetMessageHandler(MessageHandler handler);

// Lets go of every folder this process holds and removes its sockets; drops waiting messages and
// the handler. The program calls it as it ends; tests call it between cases.
void ReleaseAll();

}  // namespace platform::instance
