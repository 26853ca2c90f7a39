/*
 * One process-wide list keeps names, repeats included, for counting.
 */
#include "mainwindow/StandInCalls.h"

#include <algorithm>

std::vector<std::string>& StandInCalls() {
  // Built on first call, so static initialisers may record too.
  static std::vector<std::string> calls;
  return calls;
}

void RecordStandInCall(const std::string& name) { StandInCalls().push_back(name); }

// Exact, case-sensitive match; 0 when never recorded.
int StandInCallCount(const std::string& name) {
  return int(std::count(StandInCalls().begin(), StandInCalls().end(), name));
}
