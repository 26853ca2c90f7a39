#pragma once
// The commands the menus, the toolbars and the timer reach note here that they were asked for,
// so that the dispatch of every item can be tested without watching each window it opens.
#include <string>
#include <vector>

// The names of the commands asked for, in order.
std::vector<std::string>& StandInCalls();
void RecordStandInCall(const std::string& name);
// How often one was asked for.
int StandInCallCount(const std::string& name);
