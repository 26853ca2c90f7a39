// The session's end as the program hears it: a terminate signal or a hang-up reaches the
// handler from the event loop, as a request that cannot ask; a hang-up ignored at the start
// stays ignored; stopping the watch puts the signals back.
#include <gtest/gtest.h>

#include <signal.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include "platform/session/Session.h"

namespace session = platform::session;

namespace {

struct Heard {
  int requests = 0;
  int couldAsk = 0;
};

// Runs the event loop until `heard` has `n` requests or a second has passed.
void WaitFor(const Heard& heard, int n) {
  QElapsedTimer timer;
  timer.start();
  while (heard.requests < n && timer.elapsed() < 1000) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void (*Disposition(int signal))(int) {
  struct sigaction now{};
  ::sigaction(signal, nullptr, &now);
  return now.sa_handler;
}

class SessionTest : public ::testing::Test {
 protected:
  void TearDown() override {
    session::WatchSessionEnd(nullptr);
    ::signal(SIGHUP, SIG_DFL);
  }
};

}  // namespace

TEST_F(SessionTest, TerminateAndHangUpReachTheHandlerFromTheLoopAndCannotAsk) {
  Heard heard;
  session::WatchSessionEnd([&heard](session::EndRequest& request) {
    ++heard.requests;
    if (request.MayAsk()) ++heard.couldAsk;
  });
  ASSERT_EQ(::raise(SIGTERM), 0);
  // Not inside the signal: nothing has run until the loop turns.
  EXPECT_EQ(heard.requests, 0);
  WaitFor(heard, 1);
  EXPECT_EQ(heard.requests, 1);
  ASSERT_EQ(::raise(SIGHUP), 0);
  WaitFor(heard, 2);
  EXPECT_EQ(heard.requests, 2);
  EXPECT_EQ(heard.couldAsk, 0);
}

TEST_F(SessionTest, AHangUpIgnoredAtTheStartStaysIgnoredAndStoppingPutsTheSignalsBack) {
  ::signal(SIGHUP, SIG_IGN);
  void (*termBefore)(int) = Disposition(SIGTERM);
  Heard heard;
  session::WatchSessionEnd([&heard](session::EndRequest&) { ++heard.requests; });
  EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
  EXPECT_NE(Disposition(SIGTERM), termBefore);
  ASSERT_EQ(::raise(SIGHUP), 0);
  QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
  EXPECT_EQ(heard.requests, 0);
  session::WatchSessionEnd(nullptr);
  EXPECT_EQ(Disposition(SIGTERM), termBefore);
  EXPECT_EQ(Disposition(SIGHUP), SIG_IGN);
}
