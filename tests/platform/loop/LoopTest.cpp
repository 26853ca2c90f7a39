#include <ctime>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include "platform/loop/DoEvents.h"
#include "platform/loop/Timer.h"
#include "support/net/ScriptedServer.h"

using orvane::test::WaitUntil;
using platform::loop::DoEvents;
using platform::loop::Timer;

namespace {

// Runs the event loop for a while, so that a timer that should stay silent would have ticked.
void RunLoopFor(int milliseconds) {
  QEventLoop loop;
  QTimer::singleShot(milliseconds, &loop, &QEventLoop::quit);
  loop.exec();
}

TEST(DoEvents, RunsWorkPostedBeforeIt) {
  bool ran = false;
  QTimer::singleShot(0, [&] { ran = true; });
  // A zero timer is due at once; one pass may have to wait for the dispatcher to see it.
  EXPECT_TRUE(WaitUntil([&] { DoEvents(); return ran; }, 2000));
}

TEST(DoEvents, ReturnsWhenNothingIsPending) {
  QElapsedTimer clock;
  clock.start();
  DoEvents();
  EXPECT_LT(clock.elapsed(), 1000);
}

double ProcessCpuMilliseconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1000.0 + double(t.tv_nsec) / 1e6;
}

TEST(WaitForEvents, SleepsUntilTheTimeIsUpWhenNothingComes) {
  // Whatever the start-up left pending runs at once; after that each call sleeps its time.
  QElapsedTimer clock;
  clock.start();
  int calls = 0;
  const double cpu = ProcessCpuMilliseconds();
  while (clock.elapsed() < 250) {
    platform::loop::WaitForEvents(50);
    ++calls;
  }
  EXPECT_LE(calls, 40);  // a wait that returned at once would be called many thousand times
  EXPECT_LT(ProcessCpuMilliseconds() - cpu, 120.0);
}

TEST(WaitForEvents, WakesAndRunsWorkThatArrives) {
  bool ran = false;
  QTimer::singleShot(20, [&] { ran = true; });
  QElapsedTimer clock;
  clock.start();
  while (!ran && clock.elapsed() < 5000) platform::loop::WaitForEvents(5000);
  EXPECT_TRUE(ran);
  EXPECT_LT(clock.elapsed(), 2500);
}

TEST(DoEventsUntil, WaitsWithoutSpinningAndEndsWhenTheConditionHolds) {
  bool done = false;
  QTimer::singleShot(300, [&] { done = true; });
  const double cpu = ProcessCpuMilliseconds();
  QElapsedTimer clock;
  clock.start();
  EXPECT_TRUE(platform::loop::DoEventsUntil([&] { return done; }, -1));
  EXPECT_GE(clock.elapsed(), 250);
  // A spinning wait would use about the whole 300 ms of processor time.
  EXPECT_LT(ProcessCpuMilliseconds() - cpu, 120.0);
}

TEST(DoEventsUntil, GivesUpAtTheDeadline) {
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(platform::loop::DoEventsUntil([] { return false; }, 80));
  EXPECT_GE(clock.elapsed(), 70);
  EXPECT_LT(clock.elapsed(), 3000);
}

TEST(Timer, NewTimerIsEnabledWithNoIntervalAndDoesNotTick) {
  Timer t;
  int ticks = 0;
  t.TimerEvent = [&] { ++ticks; };
  EXPECT_TRUE(t.Enabled());
  EXPECT_EQ(t.Interval(), 0);
  RunLoopFor(50);
  EXPECT_EQ(ticks, 0);
}

TEST(Timer, TicksWhileEnabledWithAnInterval) {
  Timer t;
  int ticks = 0;
  t.TimerEvent = [&] { ++ticks; };
  t.SetInterval(5);
  EXPECT_TRUE(WaitUntil([&] { return ticks >= 3; }, 3000));
}

TEST(Timer, StopsOnDisableAndOnIntervalZero) {
  struct Case {
    const char* name;
    void (*stop)(Timer&);
  } cases[] = {
      {"disabled", [](Timer& t) { t.SetEnabled(false); }},
      {"interval 0", [](Timer& t) { t.SetInterval(0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Timer t;
    int ticks = 0;
    t.TimerEvent = [&] { ++ticks; };
    t.SetInterval(5);
    ASSERT_TRUE(WaitUntil([&] { return ticks >= 1; }, 3000));
    c.stop(t);
    int seen = ticks;
    RunLoopFor(60);
    EXPECT_EQ(ticks, seen);
  }
}

TEST(Timer, DisabledTimerKeepsItsIntervalAndResumesWhenEnabled) {
  Timer t;
  int ticks = 0;
  t.TimerEvent = [&] { ++ticks; };
  t.SetEnabled(false);
  t.SetInterval(5);
  RunLoopFor(40);
  EXPECT_EQ(ticks, 0);
  EXPECT_EQ(t.Interval(), 5);
  t.SetEnabled(true);
  EXPECT_TRUE(WaitUntil([&] { return ticks >= 1; }, 3000));
}

TEST(Timer, HandlerCanChangeTheIntervalAndStopItself) {
  // The main window's pattern: a short first interval, changed on a later tick.
  Timer t;
  int ticks = 0;
  t.TimerEvent = [&] {
    ++ticks;
    if (ticks == 2) t.SetInterval(10);
    if (ticks == 4) t.SetEnabled(false);
  };
  t.SetInterval(1);
  ASSERT_TRUE(WaitUntil([&] { return ticks >= 4; }, 3000));
  EXPECT_EQ(t.Interval(), 10);
  RunLoopFor(50);
  EXPECT_EQ(ticks, 4);
}

TEST(Timer, TicksGoOnInsideAModalLoop) {
  Timer t;
  int ticks = 0;
  QEventLoop modal;  // what a modal dialog runs
  t.TimerEvent = [&] {
    if (++ticks == 3) modal.quit();
  };
  t.SetInterval(5);
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, &modal, &QEventLoop::quit);
  guard.start(3000);
  modal.exec();
  EXPECT_EQ(ticks, 3);
}

TEST(Timer, HandlerMayDestroyItsTimer) {
  auto* t = new Timer;
  bool ticked = false;
  t->TimerEvent = [&] {
    ticked = true;
    delete t;
  };
  t->SetInterval(1);
  ASSERT_TRUE(WaitUntil([&] { return ticked; }, 3000));
  RunLoopFor(20);
}

TEST(Timer, HandlerMayDestroyItsTimerAndThenThrow) {
  // A form that unloads itself on a tick and then fails in the same handler.
  auto* t = new Timer;
  t->Name = "Timer1";
  bool ticked = false;
  t->TimerEvent = [&] {
    ticked = true;
    delete t;
    throw std::runtime_error("failed after closing");
  };
  t->SetInterval(1);
  ASSERT_TRUE(WaitUntil([&] { return ticked; }, 3000));
  RunLoopFor(20);
}

TEST(Timer, ThrowingHandlerDoesNotStopTheTimer) {
  Timer t;
  int ticks = 0;
  t.TimerEvent = [&] {
    ++ticks;
    throw std::runtime_error("handler failed");
  };
  t.SetInterval(2);
  EXPECT_TRUE(WaitUntil([&] { return ticks >= 2; }, 3000));
}

}  // namespace
