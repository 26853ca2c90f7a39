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
// died left under that name.
//
// The socket's folder is $XDG_RUNTIME_DIR when that is a folder of the user's own that no one else
// can write to and its path leaves room for the socket's name; else "orvane-<uid>" in the
// temporary folder, made for the user alone. Each side checks that the other end of a connection
// is a process of the same user before it reads or sends anything.
//
// A hand-over is carried out only when the start still wants it: the holder asks once it has the
// whole message, and the start says go before its own deadline. A start that gave up (ended, or
// its deadline passed while the holder was stopped) is dropped, so it never opens late.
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
  CannotHandOver,  // another process holds it, and this one cannot reach it (`why` says why)
  NotLockable,   // the folder cannot be made, opened or locked here: nothing is held
};

// Claims `folder` (made with mode 0700 when missing) for this process. When another process holds
// it, hands `message` to that process, waiting at most `wait` for it to be taken; when the holder
// ends meanwhile, the folder goes to this process. Blocks; needs no event loop. Taking messages
// needs the application object: without one the folder is held all the same.
// `why` (when given) is set for Claimed to why later starts cannot reach this process ("" when
// they can), and for CannotHandOver to why this start cannot reach the holder.
ClaimResult ClaimFolder(const std::string& folder, const std::string& message, std::chrono::milliseconds wait,
                        std::string* why = nullptr);

// Whether this process holds `folder`.
bool HoldsFolder(const std::string& folder);

// Hands `message` to the process that holds `folder`, without claiming it: true when it was
// taken within `wait`.
bool SendToHolder(const std::string& folder, const std::string& message, std::chrono::milliseconds wait);

// The socket on which the holder of `folder` takes messages; "" when the folder cannot be found
// or there is no folder for the socket (`why`, when given, then says why).
std::string SocketPath(const std::string& folder, std::string* why = nullptr);

// Receives the messages that later starts hand over: on the event loop, one call each, in the
// order they came. Messages taken while there is no handler wait for one (the holder answers at
// once all the same, so a later start never waits for the program to finish starting).
using MessageHandler = std::function<void(const std::string& message)>;
void SetMessageHandler(MessageHandler handler);

// Lets go of every folder this process holds and removes its sockets; drops waiting messages and
// the handler. The program calls it as it ends; tests call it between cases.
void ReleaseAll();

}  // namespace platform::instance
