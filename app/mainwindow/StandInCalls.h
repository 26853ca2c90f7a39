#pragma once
// Commands whose own subsystems are not built yet (Check Mail, Check All Accounts, the quote
// client, the account loader) are reached by their final names already; until they are built
// they only note here that they were asked for, so the callers can be tested.
#include <string>
#include <vector>

// The names of the commands asked for, in order.
std::vector<std::string>& StandInCalls();
void RecordStandInCall(const std::string& name);
// How often one was asked for.
int StandInCallCount(const std::string& name);
