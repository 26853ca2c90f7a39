// The internet time window against a scripted RFC 868 server (the test clock stands still, so
// the server's value decides the offset), and Set Time against a fake time service on a
// private bus: the real clock is never touched.
#include <gtest/gtest.h>

#include <QByteArray>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVirtualObject>
#include <QProcess>

#include <chrono>
#include <cstdlib>

#include "accessories/AccessoryFixture.h"
#include "accessories/NetworkReplies.h"
#include "accessories/frmTime.h"
#include "mainwindow/BuildConfig.h"

using orvane::test::ScriptedServer;
using orvane::test::WaitUntil;
namespace dlg = platform::dialogs;
namespace ui = platform::ui;

namespace {

// Reads the platform clock that the tests hold still, so two calls with no Advance between them
// agree. The cast drops the fraction: after SetUp's half second this still gives the whole second.
std::int64_t NowUnixSeconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(platform::clock::SystemNow().time_since_epoch()).count();
}

// Each test queues what the server will do, opens the window on that server's port, presses Check
// Time and then reads the window's public controls and fields. The server answers one connection
// per check, so scripts must be queued in the order in which the checks are made.
class TimeClientTest : public orvane::test::AccessoryTest {
 protected:
  void SetUp() override {
    AccessoryTest::SetUp();
    // Half way through a second: a server value a whole number of seconds off then gives
    // exactly that offset.
    clock->Advance(std::chrono::milliseconds(500));
  }
  // The address goes in after the window has loaded, because loading fills the field with
  // DefaultTimeServer and the check would otherwise go there.
  frmTime& Window() {
    frmTime& w = ui::SingleInstance<frmTime>();
    w.Show();
    w.txtServer.SetText(ScriptedServer::Host() + ":" + std::to_string(server.Port()));
    return w;
  }
  // Presses Check Time and waits until the check has ended.
  static bool Check(frmTime& w) {
    // True means only that the check ended, with a result or with a failure; false means the wait
    // ran out. Callers look at the offset or at the prompts to tell which it was.
    w.Command1.Press();
    return WaitUntil([&] { return !w.Checking; });
  }
  ScriptedServer server;
};

struct OffsetCase {
  // Positive means the server is ahead, which makes the local clock slow; negative makes it fast.
  std::int64_t serverAhead;  // seconds
  const char* verdict;
  const char* lines;         // the first five result lines
};

TEST_F(TimeClientTest, TheOffsetAndVerdictHoweverTheFourBytesAreCut) {
  // The lines show the size of the offset and leave its direction to the verdict, so -5 reads "5
  // seconds". 86400 + 3600 + 60 + 1 = 90061 seconds puts a 1 in every unit, and 40 * 365 days
  // gives 14600 days, showing that days are not folded into a larger unit.
  const std::vector<OffsetCase> cases = {
      {0, "Clocks Match", "0 days\r\n0 hours\r\n0 minutes\r\n0 seconds\r\n0ms Net Lag"},
      {86400 + 3600 + 60 + 1, "Clock Slow", "1 days\r\n1 hours\r\n1 minutes\r\n1 seconds\r\n0ms Net Lag"},
      {-5, "Clock Fast", "0 days\r\n0 hours\r\n0 minutes\r\n5 seconds\r\n0ms Net Lag"},
      {-(40LL * 365 * 86400), "Clock Fast", "14600 days\r\n0 hours\r\n0 minutes\r\n0 seconds\r\n0ms Net Lag"},
  };
  // Positions at which the four bytes are cut: none sends them whole, {2} sends two and two, {1,
  // 2, 3} sends them one at a time.
  const std::vector<std::vector<size_t>> cuts = {{}, {2}, {1, 2, 3}};
  const std::int64_t now = NowUnixSeconds();
  int connection = 0;
  for (const OffsetCase& c : cases)
    for (const auto& cut : cuts) {
      // The script starts out on the first connection, so only later ones need NextConnection.
      // This loop and the checking loop below must nest the same way, since the twelve replies are
      // matched to the twelve checks by order alone.
      if (connection++ > 0) server.NextConnection();
      server.SendSplit(TimeReplyFor(now + c.serverAhead), cut).Close();
    }
  frmTime& w = Window();
  for (const OffsetCase& c : cases)
    for (const auto& cut : cuts) {
      SCOPED_TRACE(testing::PrintToString(cut) + " " + c.verdict);
      // Stops the test on a timeout, because a check that never ended would leave the later
      // replies paired with the wrong cases.
      ASSERT_TRUE(Check(w));
      EXPECT_EQ(w.ClockOffset, c.serverAhead);
      EXPECT_EQ(w.lblInfo2.Caption(), c.verdict);
      const std::string info = w.lblInfo.Caption();
      // Cuts off the last line, the server time. It depends on the chosen zone and has its own
      // test below.
      EXPECT_EQ(info.substr(0, info.rfind("\r\n")), c.lines);
      EXPECT_TRUE(w.Command1.Enabled());
    }
  // One beep for each successful check, 4 cases * 3 cuts = 12.
  EXPECT_EQ(beeps, int(cases.size() * cuts.size()));
  EXPECT_TRUE(prompter.Prompts().empty());
  // The server is listed once however often it was checked.
  ASSERT_EQ(w.txtServer.ListCount(), 1);
  EXPECT_EQ(w.txtServer.List(0), ScriptedServer::Host() + ":" + std::to_string(server.Port()));
}

TEST_F(TimeClientTest, TheZoneOnlyChangesTheServerTimeShown) {
  // The entries are list positions, not hours. The hour list runs from "12" at 0 down to "-12" at
  // 24, so 17 selects -5 and 7 selects +5; minute entry 1 is "30".
  struct Case { int hoursEntry, minutesEntry; bool dst; const char* shown; };
  // The server says 2026-03-01 12:00:00 UTC.
  const std::int64_t noon = 1772366400;
  // Minutes count away from zero: -5 with 30 is GMT-5:30, so noon shows as 06:30, while +5 with 30
  // shows 17:30. Daylight saving adds an hour, turning -5 into GMT-4:00 and noon into 08:00.
  const std::vector<Case> cases = {
      {12, 0, false, "Server time: 2026-03-01 12:00:00 GMT+0:00"},
      {17, 0, true, "Server time: 2026-03-01 08:00:00 GMT-4:00"},
      {17, 1, false, "Server time: 2026-03-01 06:30:00 GMT-5:30"},
      {15, 1, false, "Server time: 2026-03-01 08:30:00 GMT-3:30"},
      {7, 1, false, "Server time: 2026-03-01 17:30:00 GMT+5:30"},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    if (i > 0) server.NextConnection();
    server.Send(TimeReplyFor(noon)).Close();
  }
  frmTime& w = Window();
  std::optional<std::int64_t> offset;
  for (const Case& c : cases) {
    w.cboHours.SetListIndex(c.hoursEntry);
    w.cboMinutes.SetListIndex(c.minutesEntry);
    w.chkDST.SetValue(c.dst ? ui::vbChecked : ui::vbUnchecked);
    ASSERT_TRUE(Check(w));
    const std::string info = w.lblInfo.Caption();
    EXPECT_EQ(info.substr(info.rfind("\r\n") + 2), c.shown);
    // Each offset is compared with the one before it, and the last with the expected value after
    // the loop, so together they pin every case. The first pass has nothing to compare with.
    if (offset) EXPECT_EQ(w.ClockOffset, *offset) << c.shown;
    offset = w.ClockOffset;
  }
  EXPECT_EQ(*offset, noon - NowUnixSeconds());
}

// The script acts on whichever connection is current when it is called.
struct FailureCase {
  const char* name;
  std::function<void(ScriptedServer&)> script;
  std::string message;
};

TEST_F(TimeClientTest, AnythingButFourBytesIsAClearMessageAndTheResultStays) {
  // The byte count in the message is the total received: "123" cut after its first byte still
  // reports 3 bytes, not the size of the last piece.
  const std::vector<FailureCase> cases = {
      {"five bytes", [](ScriptedServer& s) { s.Send("12345").Close(); },
       "The time server sent more than the four bytes of a time reply; the clock was not compared."},
      {"three bytes", [](ScriptedServer& s) { s.SendSplit("123", {1}).Close(); },
       "The time server closed the connection after 3 bytes; a time reply is four bytes. The clock was not compared."},
      {"nothing", [](ScriptedServer& s) { s.Close(); },
       "The time server closed the connection after 0 bytes; a time reply is four bytes. The clock was not compared."},
  };
  // The first check succeeds with an offset of 7, so the failures that follow have a real result
  // they could spoil.
  server.Send(TimeReplyFor(NowUnixSeconds() + 7)).Close();
  // NextConnection has to come before the script, or the failure would be added to the connection
  // already scripted.
  for (const FailureCase& c : cases) server.NextConnection(), c.script(server);
  frmTime& w = Window();
  ASSERT_TRUE(Check(w));
  ASSERT_EQ(w.ClockOffset, 7);
  const std::string lines = w.lblInfo.Caption();
  for (const FailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    // The box is shown while the check runs, so it has to be expected beforehand. Remaining() at
    // zero afterwards proves that it appeared.
    prompter.ExpectMsgBox(c.message, dlg::vbOK);
    ASSERT_TRUE(Check(w));
    EXPECT_EQ(prompter.Remaining(), 0u);
    EXPECT_EQ(w.ClockOffset, 7);
    EXPECT_EQ(w.lblInfo.Caption(), lines);
    EXPECT_EQ(w.lblInfo2.Caption(), "Clock Slow");
    EXPECT_TRUE(w.Command1.Enabled());
  }
}

TEST_F(TimeClientTest, ARefusedOrSilentServerEndsTheCheckWithAMessage) {
  frmTime& w = Window();
  // The server takes the connection but sends nothing, so only the silence limit can end this
  // check.
  server.Stall();
  w.Command1.Press();
  ASSERT_TRUE(server.WaitForConnections(1));
  EXPECT_FALSE(w.Command1.Enabled());
  // Tests both sides of the limit: one millisecond short of it the check goes on, and exactly at
  // it the check ends. The timer handler is called directly, so no real time has to pass.
  clock->Advance(std::chrono::milliseconds(frmTime::kSilenceMilliseconds - 1));
  w.tmrTime_Timer();
  EXPECT_TRUE(w.Checking);
  clock->Advance(std::chrono::milliseconds(1));
  prompter.ExpectMsgBox("The time server did not answer for 30 seconds; the connection was closed.", dlg::vbOK);
  w.tmrTime_Timer();
  EXPECT_FALSE(w.Checking);
  EXPECT_TRUE(w.Command1.Enabled());
  EXPECT_TRUE(server.WaitForClientClose());

  // The same window is used again, which also shows that a timed-out check leaves it able to start
  // another.
  server.StopAccepting();
  prompter.ExpectMsgBox("Winsock error #10061 Connection refused", dlg::vbOK);
  ASSERT_TRUE(Check(w));
  EXPECT_EQ(prompter.Remaining(), 0u);
  EXPECT_EQ(w.ClockOffset, 0);
}

TEST_F(TimeClientTest, TheWindowKeepsItsZoneAndServersInTheSettings) {
  // The settings are stored before the window is created because it reads them while loading. The
  // empty TS2 ends the server list, so TS3 is not read and two servers are listed.
  Store("TZH", "30");  // not an entry: the default "-5"
  Store("TZM", "1");
  Store("DST", "1");
  Store("TS0", "time.one.example");
  Store("TS1", "time.two.example");
  Store("TS2", "");
  Store("TS3", "after.the.end.example");
  // Window() is not used here because it would overwrite the server text this test looks at.
  frmTime& w = ui::SingleInstance<frmTime>();
  EXPECT_EQ(w.cboHours.Text(), "-5");
  EXPECT_EQ(w.cboMinutes.Text(), "30");
  EXPECT_EQ(w.chkDST.Value(), ui::vbChecked);
  ASSERT_EQ(w.txtServer.ListCount(), 2);
  EXPECT_EQ(w.txtServer.Text(), DefaultTimeServer);
  EXPECT_EQ(w.cboHours.ListCount(), 25);
  EXPECT_EQ(w.cboHours.List(0), "12");
  EXPECT_EQ(w.cboHours.List(24), "-12");
  w.txtServer.AddItem("time.three.example");
  // Entry 12 is the hour "0", yet "12" is what gets stored below: the setting holds the list
  // position, not the text shown.
  w.cboHours.SetListIndex(12);
  w.chkDST.SetValue(ui::vbUnchecked);
  // Unloading writes the settings back. The added server takes TS2, and the old TS3 is emptied so
  // that the next load ends the list after three servers.
  ui::Unload(w);
  EXPECT_EQ(Setting("TZH"), "12");
  EXPECT_EQ(Setting("TZM"), "1");
  EXPECT_EQ(Setting("DST"), "0");
  EXPECT_EQ(Setting("TS2"), "time.three.example");
  EXPECT_EQ(Setting("TS3"), "");
}

// ---- Set Time through a fake system time service on a private bus -----------------------------

// org.freedesktop.timedate1 as far as Set Time uses it: SetTime(x usec, b relative, b
// interactive), answered with success or with the error the test chose.
class FakeTimedated : public QDBusVirtualObject {
 public:
  // Recorded in order of arrival, including calls that are then refused.
  struct Call { qlonglong usec; bool relative, interactive; };
  std::vector<Call> calls;
  QString refusal;  // empty: the clock is "set"

  QString introspect(const QString&) const override {
    return QStringLiteral(
        "<interface name=\"org.freedesktop.timedate1\"><method name=\"SetTime\"><arg type=\"x\" direction=\"in\"/>"
        "<arg type=\"b\" direction=\"in\"/><arg type=\"b\" direction=\"in\"/></method></interface>");
  }
  // Returning false leaves the message unhandled, and Qt then answers the caller with an error.
  // Checking for three arguments first is what makes the indexing below valid.
  bool handleMessage(const QDBusMessage& message, const QDBusConnection& connection) override {
    if (message.member() != QLatin1String("SetTime") || message.arguments().size() != 3) return false;
    const QVariantList a = message.arguments();
    calls.push_back({a[0].toLongLong(), a[1].toBool(), a[2].toBool()});
    QDBusMessage reply = refusal.isEmpty()
                             ? message.createReply()
                             : message.createErrorReply(QStringLiteral("org.freedesktop.timedate1.AutomaticTimeSyncEnabled"),
                                                        refusal);
    return connection.send(reply);
  }
};

// Set Time finds its service through the system bus, so the fixture starts a private bus, points
// the system bus address at it and registers the fake there under the real service name.
class SetTimeTest : public TimeClientTest {
 protected:
  void SetUp() override {
    TimeClientTest::SetUp();
    bus.setProgram(QStringLiteral("dbus-daemon"));
    // Without forking the daemon stays a child that TearDown can kill, and it prints its address
    // on standard output, where it is read below.
    bus.setArguments({QStringLiteral("--session"), QStringLiteral("--nofork"), QStringLiteral("--print-address=1")});
    bus.start();
    ASSERT_TRUE(bus.waitForStarted(5000)) << "dbus-daemon is needed (scripts/install-deps installs it)";
    // Ends when a whole line has arrived or when nothing came for five seconds; in the second case
    // the address is empty and the assertion fails.
    while (!bus.canReadLine() && bus.waitForReadyRead(5000)) {
    }
    address = QString::fromUtf8(bus.readLine().trimmed());
    ASSERT_FALSE(address.isEmpty());
    previous = qgetenv("DBUS_SYSTEM_BUS_ADDRESS");
    // qgetenv gives an empty value both for an unset and for an empty variable, so this flag is
    // needed to restore the right one.
    hadPrevious = qEnvironmentVariableIsSet("DBUS_SYSTEM_BUS_ADDRESS");
    qputenv("DBUS_SYSTEM_BUS_ADDRESS", address.toUtf8());
    // The local variable is only a handle. The connection lives on under its name until
    // disconnectFromBus is called with that name.
    QDBusConnection service = QDBusConnection::connectToBus(address, QStringLiteral("fake-timedated"));
    ASSERT_TRUE(service.isConnected());
    ASSERT_TRUE(service.registerService(QStringLiteral("org.freedesktop.timedate1")));
    ASSERT_TRUE(service.registerVirtualObject(QStringLiteral("/org/freedesktop/timedate1"), &timedated));
  }
  void TearDown() override {
    // The fake leaves the bus while both still exist. The variable is put back because the
    // environment belongs to the whole process and would reach later tests.
    QDBusConnection::disconnectFromBus(QStringLiteral("fake-timedated"));
    if (hadPrevious) qputenv("DBUS_SYSTEM_BUS_ADDRESS", previous);
    else qunsetenv("DBUS_SYSTEM_BUS_ADDRESS");
    bus.kill();
    bus.waitForFinished(5000);
    TimeClientTest::TearDown();
  }
  // A check that finds the server `ahead` seconds ahead.
  frmTime& Checked(std::int64_t ahead) {
    server.Send(TimeReplyFor(NowUnixSeconds() + ahead)).Close();
    frmTime& w = Window();
    // EXPECT and not ASSERT, since ASSERT returns without a value and cannot be used in a function
    // that returns a reference.
    EXPECT_TRUE(Check(w));
    EXPECT_EQ(w.ClockOffset, ahead);
    return w;
  }
  QProcess bus;
  QString address;
  QByteArray previous;
  bool hadPrevious = false;
  FakeTimedated timedated;
};

TEST_F(SetTimeTest, TheServiceMovesTheClockByTheOffsetOnce) {
  frmTime& w = Checked(-90);
  prompter.ExpectMsgBox("The system clock was set.", dlg::vbOK);
  w.Command2.Press();
  ASSERT_TRUE(WaitUntil([&] { return prompter.Remaining() == 0; }));
  ASSERT_EQ(timedated.calls.size(), 1u);
  // The offset goes out in microseconds as a relative move: -90 seconds becomes -90000000.
  EXPECT_EQ(timedated.calls[0].usec, -90LL * 1000000);
  EXPECT_TRUE(timedated.calls[0].relative);
  EXPECT_TRUE(timedated.calls[0].interactive);
  // Success clears the offset and updates the verdict without a new check, which is why the second
  // press below has nothing to send.
  EXPECT_EQ(w.ClockOffset, 0);
  EXPECT_EQ(w.lblInfo2.Caption(), "Clocks Match");
  // A second Set Time has nothing left to move.
  w.Command2.Press();
  // The condition is never true, so this waits out its full limit and gives an unwanted call time
  // to arrive.
  WaitUntil([] { return false; }, 200);
  EXPECT_EQ(timedated.calls.size(), 1u);
}

TEST_F(SetTimeTest, ARefusalIsReportedAndTheOffsetKept) {
  timedated.refusal = QStringLiteral("Automatic time synchronization is enabled");
  frmTime& w = Checked(42);
  prompter.ExpectMsgBox("The system clock was not set: Automatic time synchronization is enabled", dlg::vbOK);
  w.Command2.Press();
  // While the service is asked, a second press asks nothing more.
  w.Command2.Press();
  ASSERT_TRUE(WaitUntil([&] { return prompter.Remaining() == 0; }));
  EXPECT_EQ(timedated.calls.size(), 1u);
  // The clock did not move, so the offset still holds and the button is enabled for another try.
  EXPECT_EQ(w.ClockOffset, 42);
  EXPECT_TRUE(w.Command2.Enabled());
}

TEST_F(SetTimeTest, NoServiceOnTheBusIsReported) {
  // Takes the service name off the bus while the bus keeps running, so the request reaches a bus
  // but no receiver.
  QDBusConnection::disconnectFromBus(QStringLiteral("fake-timedated"));
  frmTime& w = Checked(3);
  // The reason comes from the bus and is not fixed here, so any text is accepted and only its
  // beginning is checked below.
  prompter.ExpectMsgBox(dlg::vbOK);
  w.Command2.Press();
  ASSERT_TRUE(WaitUntil([&] { return prompter.Remaining() == 0; }));
  EXPECT_EQ(prompter.Prompts().back().Text.rfind("The system clock was not set: ", 0), 0u);
  EXPECT_EQ(w.ClockOffset, 3);
}

// With no check made there is no offset to apply, so the press neither calls the service nor shows
// a message.
TEST_F(SetTimeTest, NothingIsAskedBeforeACheck) {
  frmTime& w = Window();
  w.Command2.Press();
  WaitUntil([] { return false; }, 200);
  EXPECT_TRUE(timedated.calls.empty());
  EXPECT_TRUE(prompter.Prompts().empty());
}

}  // namespace
