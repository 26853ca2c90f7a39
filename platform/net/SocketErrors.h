#pragma once
// The socket error numbers of the platform and their descriptions. Winsock reports these in its
// Error event and returns WrongState from a method called in the wrong state.
#include <string>

namespace platform::net {

namespace SocketError {
// The computer has no working network at all (no interface up, or no route to any network):
// "not connected to the Internet", as against one server that cannot be reached. Reported for
// the system's "network is down" and "network is unreachable".
constexpr int NotConnectedToNetwork = 1093;
constexpr int PermissionDenied = 10013;
constexpr int TooManySockets = 10024;
constexpr int FamilyNotSupported = 10047;
constexpr int AddressInUse = 10048;
constexpr int AddressNotAvailable = 10049;
constexpr int NetworkDown = 10050;         // not reported: see NotConnectedToNetwork
constexpr int NetworkUnreachable = 10051;  // not reported: see NotConnectedToNetwork
constexpr int ConnectionAborted = 10053;
constexpr int ConnectionReset = 10054;
constexpr int NoBufferSpace = 10055;
constexpr int TimedOut = 10060;
constexpr int ConnectionRefused = 10061;
constexpr int HostDown = 10064;
constexpr int HostUnreachable = 10065;
constexpr int HostNotFound = 11001;
constexpr int TryAgain = 11002;
constexpr int WrongState = 40006;
}  // namespace SocketError

// The description that goes with an error number ("" for a number not in the table).
std::string SocketErrorDescription(int number);

// The error number for a system errno value from a socket call (ConnectionAborted for one that
// has no number of its own).
int SocketErrorFromErrno(int error);

}  // namespace platform::net
