// A session manager for the lost-connection check: it listens for session clients on a local
// ICE socket, accepts any client of this host without a cookie, registers it, and otherwise does
// nothing. Its first line on standard output is the SESSION_MANAGER value; a line "registered"
// follows each registration. Killing it is how the check makes the session manager crash.
#include <poll.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <X11/ICE/ICElib.h>
#include <X11/ICE/ICEutil.h>
#include <X11/SM/SMlib.h>

namespace {

// Plays the manager's side of the X session protocol over ICE. main sets up the library, keeps the
// local listeners and prints their address; then its poll loop accepts clients and lets
// IceProcessMessages pass their messages to the callbacks that NewClient installed. g_connections
// holds the accepted connections between rounds, and one whose reading fails is closed and
// dropped. Of the callbacks, RegisterClient alone sends an answer; the others ignore the message
// or free what came with it.
std::vector<IceConn> g_connections;

// Used twice, for the session protocol in SmsInitialize and for each ICE listener, since each
// layer does its own check of the client.
Bool AnyLocalClient(char*) { return True; }

Status RegisterClient(SmsConn conn, SmPointer, char* previousId) {
  static int count = 0;
  char* id = previousId;
  char made[64];
  if (!id) {
    std::snprintf(made, sizeof made, "1stand-in-%d-%d", int(::getpid()), ++count);
    id = made;
  }
  SmsRegisterClientReply(conn, id);
  std::printf("registered\n");
  // Standard output to a pipe is buffered in blocks, so without the flush a waiting reader would
  // not see the line.
  std::fflush(stdout);
  // The callback owns the earlier id, but id still points to it until the reply is sent, so it is
  // freed last.
  if (previousId) std::free(previousId);
  return 1;
}

void Ignore(SmsConn, SmPointer) {}
void IgnoreInteract(SmsConn, SmPointer, int) {}
void IgnoreDone(SmsConn, SmPointer, Bool) {}
void IgnoreSaveRequest(SmsConn, SmPointer, int, Bool, int, Bool, Bool) {}
// Ends the session layer of the connection only; the ICE connection below it stays with the poll
// loop.
void Close(SmsConn conn, SmPointer, int count, char** reasons) {
  SmFreeReasons(count, reasons);
  SmsCleanUp(conn);
}
// The array and each property in it belong to the callback, so both are freed although nothing is
// stored.
void IgnoreSet(SmsConn, SmPointer, int count, SmProp** props) {
  for (int i = 0; i < count; ++i) SmFreeProperty(props[i]);
  std::free(props);
}
void IgnoreDelete(SmsConn, SmPointer, int count, char** names) {
  for (int i = 0; i < count; ++i) std::free(names[i]);
  std::free(names);
}

Status NewClient(SmsConn, SmPointer, unsigned long* mask, SmsCallbacks* cb, char**) {
  // The library reads the callbacks that the mask names, so a callback added here needs its bit in
  // the mask below as well.
  std::memset(cb, 0, sizeof *cb);
  cb->register_client.callback = RegisterClient;
  cb->interact_request.callback = IgnoreInteract;
  cb->interact_done.callback = IgnoreDone;
  cb->save_yourself_request.callback = IgnoreSaveRequest;
  cb->save_yourself_phase2_request.callback = Ignore;
  cb->save_yourself_done.callback = IgnoreDone;
  cb->close_connection.callback = Close;
  cb->set_properties.callback = IgnoreSet;
  cb->delete_properties.callback = IgnoreDelete;
  cb->get_properties.callback = Ignore;
  *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask |
          SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask |
          SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask |
          SmsGetPropertiesProcMask;
  return 1;
}

}  // namespace

// A client that goes away is no reason to end.
void IgnoreIoError(IceConn) {}

int main() {
  // The default handler of libICE ends the process on an I/O error, so this one has to be in place
  // before any client connects.
  IceSetIOErrorHandler(IgnoreIoError);
  char error[256] = "";
  if (!SmsInitialize("Orvane tests", "1", NewClient, nullptr, AnyLocalClient, sizeof error, error)) {
    std::fprintf(stderr, "stand-in session manager: %s\n", error);
    return 1;
  }
  int count = 0;
  IceListenObj* listeners = nullptr;
  if (!IceListenForConnections(&count, &listeners, sizeof error, error) || count == 0) {
    std::fprintf(stderr, "stand-in session manager: %s\n", error);
    return 1;
  }
  // Local sockets only: a check never opens a port.
  std::vector<IceListenObj> local;
  for (int i = 0; i < count; ++i) {
    char* id = IceGetListenConnectionString(listeners[i]);
    if (std::strncmp(id, "local/", 6) == 0) local.push_back(listeners[i]);
    std::free(id);
  }
  if (local.empty()) return 1;
  for (IceListenObj l : local) IceSetHostBasedAuthProc(l, AnyLocalClient);
  char* ids = IceComposeNetworkIdList(int(local.size()), local.data());
  std::printf("%s\n", ids);
  std::fflush(stdout);
  std::free(ids);
  for (;;) {
    std::vector<pollfd> fds;
    // Listeners come first and connections after them, in the order of g_connections: with one
    // listener, connection 0 is at fds[1]. The lookup below relies on this order.
    for (IceListenObj l : local) fds.push_back({IceGetListenConnectionNumber(l), POLLIN, 0});
    for (IceConn c : g_connections) fds.push_back({IceConnectionNumber(c), POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) continue;
    std::vector<IceConn> still;
    for (std::size_t i = 0; i < g_connections.size(); ++i) {
      IceConn c = g_connections[i];
      const pollfd& p = fds[local.size() + i];
      if (p.revents & (POLLIN | POLLHUP | POLLERR)) {
        if (IceProcessMessages(c, nullptr, nullptr) == IceProcessMessagesIOError) {
          // The other end is gone, so closing must not wait for it to agree to the shutdown.
          IceSetShutdownNegotiation(c, False);
          IceCloseConnection(c);
          continue;
        }
      }
      still.push_back(c);
    }
    g_connections = still;
    // New clients are taken only after the connections were gone through, because fds has no entry
    // for them until the next round.
    for (std::size_t i = 0; i < local.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      IceAcceptStatus status;
      IceConn conn = IceAcceptConnection(local[i], &status);
      if (conn) g_connections.push_back(conn);
    }
  }
}
