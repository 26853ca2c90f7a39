/*
 * Looks up interface texts by number in a constant table fixed at compile time.
 */
#include "core/StringTable.h"

#include <utility>

namespace {
// Leading and trailing blanks are part of the texts.
constexpr std::pair<int, const char*> kTexts[] = {
    {10, "&Check Mail"},
    {20, " Outbox"},
    {39, "To:"},
    {40, "Subject:"},
    {47, "&Forward"},
    {49, "From:"},
    {91, "Delete selected message?"},
    {92, "No wave devices available, unable to play sound"},
    {102, "&Cancel"},
    {103, "Task Completed"},
    {104, "Checking Mail..."},
    {106, "Downloading Message(s)..."},
    {107, "Getting Message "},
    {108, "Message is larger than "},
    {109, " bytes, continue loading?"},
    {110, "Messages Transferred"},
    {111, "Error: Server said "},
    {112, "Connecting to mail server..."},
    {113, "Done checking mail"},
    {114, "[en]"},
    {115, "Connected..."},
    {122, "Resend Message"},
};
}  // namespace

std::string LoadInterfaceText(int number) {
  // A linear scan, so entries may stand in any order and leave gaps; were a number entered twice,
  // the first entry would win.
  for (const auto& [n, text] : kTexts)
    if (n == number) return text;
  // Reached for an unlisted number, such as 105 between 104 and 106.
  return {};
}
