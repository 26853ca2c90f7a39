#pragma once
// The end of the desktop session as the program hears it: the session manager's request to keep
// what the user holds (it may let the program ask the user, and the program may then keep the
// session from ending), or a terminate signal (SIGTERM; SIGHUP when the terminal it was started
// from closes), which leaves no time to ask.
#include <functional>

namespace platform::session {

class EndRequest {
 public:
  virtual ~EndRequest() = default;
  // Whether the program may ask the user now. Asks the session manager once; always false for
  // a signal.
  virtual bool MayAsk() = 0;
  // Keeps the session from ending (after the user said so to a question).
  virtual void Cancel() = 0;
};

using EndHandler = std::function<void(EndRequest&)>;

// Hands the session manager's requests and SIGTERM and SIGHUP to `handler`; a signal reaches it
// from the event loop, never inside the signal. A SIGHUP that was ignored when the program
// started (nohup) stays ignored. Needs the application object. An empty handler stops watching
// and puts the signals back as they were.
void WatchSessionEnd(EndHandler handler);

// The ends that the program's own handlers would not see in time: the session manager's
// connection lost (its library's own handler exits at once) and the display's connection broken
// (the toolkit says so, then exits). Each runs `keep` once, on the user-interface thread that
// noticed it, and then ends the process at once with status 1, without the library's exit.
// Call before the application object is made: the session manager's connection comes with it.
void WatchLostConnections(std::function<void()> keep);

// A request that cannot ask, as a signal brings it.
class SignalRequest : public EndRequest {
 public:
  bool MayAsk() override { return false; }
  void Cancel() override {}
};

}  // namespace platform::session
