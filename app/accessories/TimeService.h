#pragma once
// Setting the clock needs a privilege the program does not have: it asks the system's time
// service (systemd's timedated, org.freedesktop.timedate1 on the system bus), which asks the
// user for authorisation itself and answers whether it set the clock.
#include <cstdint>
#include <functional>
#include <string>

// Asks the time service to move the clock by `seconds`. `done` runs later, from the event loop,
// with whether the clock was moved and, when not, the service's (or the bus's) reason. The
// system bus is the one DBUS_SYSTEM_BUS_ADDRESS names, when set.
void AdjustSystemClock(std::int64_t seconds, std::function<void(bool moved, const std::string& reason)> done);
