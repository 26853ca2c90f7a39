/*
 * Turns socket error numbers into text and system errno values into those numbers. Winsock's
 * FailErrno chains the two: errno goes through SocketErrorFromErrno, and the number it gives goes
 * through SocketErrorDescription. Both are plain lookups without shared state, so they can be
 * called in any order and from any thread.
 */
#include "platform/net/SocketErrors.h"

#include <cerrno>

namespace platform::net {

std::string SocketErrorDescription(int number) {
  switch (number) {
    case SocketError::NotConnectedToNetwork: return "The computer is not connected to a network";
    case SocketError::PermissionDenied: return "Permission denied";
    case SocketError::TooManySockets: return "Too many open sockets";
    case SocketError::FamilyNotSupported: return "Address family not supported";
    case SocketError::AddressInUse: return "Local address already in use";
    case SocketError::AddressNotAvailable: return "Address not available";
    case SocketError::NetworkDown: return "Network is down";
    case SocketError::NetworkUnreachable: return "Network is unreachable";
    case SocketError::ConnectionAborted: return "Connection aborted";
    case SocketError::ConnectionReset: return "Connection reset by the remote host";
    case SocketError::NoBufferSpace: return "No buffer space available";
    case SocketError::TimedOut: return "Connection timed out";
    case SocketError::ConnectionRefused: return "Connection refused";
    case SocketError::HostDown: return "Host is down";
    case SocketError::HostUnreachable: return "No route to host";
    // This number, TryAgain and WrongState have no errno behind them in SocketErrorFromErrno;
    // Winsock uses them directly for lookups and for calls made in the wrong state.
    case SocketError::HostNotFound: return "Host not found";
    case SocketError::TryAgain: return "Host name lookup failed; the name server did not answer";
    case SocketError::WrongState: return "Wrong connection state for the requested operation";
    default: return "";
  }
}

int SocketErrorFromErrno(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return SocketError::PermissionDenied;
    case EMFILE:
    case ENFILE: return SocketError::TooManySockets;
    case EAFNOSUPPORT: return SocketError::FamilyNotSupported;
    case EADDRINUSE: return SocketError::AddressInUse;
    case EADDRNOTAVAIL: return SocketError::AddressNotAvailable;
    case ENETDOWN:
    case ENETUNREACH: return SocketError::NotConnectedToNetwork;
    case ECONNRESET:
    // EPIPE means sending on a connection that is already gone, so it counts as a reset. Winsock's
    // Flush also passes it when send returns 0.
    case EPIPE: return SocketError::ConnectionReset;
    case ENOBUFS:
    case ENOMEM: return SocketError::NoBufferSpace;
    case ETIMEDOUT: return SocketError::TimedOut;
    case ECONNREFUSED: return SocketError::ConnectionRefused;
    case EHOSTDOWN: return SocketError::HostDown;
    case EHOSTUNREACH: return SocketError::HostUnreachable;
    // ECONNABORTED lands here along with every errno not listed above. FailErrno tells them apart
    // by adding the strerror text for anything but ECONNABORTED.
    default: return SocketError::ConnectionAborted;
  }
}

}  // namespace platform::net
