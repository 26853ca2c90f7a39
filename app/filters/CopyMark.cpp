/*
 * Builds the prefix that ties a copied message's unique id to its source account, and rewrites
 * just the account number in it when accounts are renumbered.
 */
#include "filters/CopyMark.h"

#include "core/Numbers.h"
#include "core/Settings.h"
#include "core/TextRoutines.h"

namespace filters {
namespace {

constexpr char kMarkByte = '\x1F';
// The number of a removed account's marks: no account is numbered so.
constexpr const char* kNoAccount = "-";

}  // namespace

std::string CopyMark(long account) {
  auto setting = [](const std::string& name) {
    std::string value = GetRegSetting(name);
    return value == "False" ? std::string() : value;
  };
  const std::string n = std::to_string(account);
  const std::string server = setting("A" + n);
  // Without a comma, find gives npos and substr keeps the whole setting.
  const std::string incoming = TrimBlanks(server.substr(0, server.find(',')));
  return std::string(1, kMarkByte) + n + kMarkByte + setting("U" + n) + kMarkByte + incoming + kMarkByte;
}

std::string MarkedUidl(const std::string& mark, const std::string& uidl) {
  const std::string id = TrimBlanks(uidl);
  return id.empty() ? std::string() : mark + id;
}

std::optional<std::string> UidlAfterRemoval(const std::string& uidl, long removed) {
  if (uidl.empty() || uidl[0] != kMarkByte) return std::nullopt;
  const std::size_t end = uidl.find(kMarkByte, 1);
  if (end == std::string::npos || end == 1) return std::nullopt;
  const std::string number = uidl.substr(1, end - 1);
  // A mark already turned to "-" stops here, so later removals leave it alone.
  if (number.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
  auto n = WholeNumberInRange(number, 0, 2147483647);
  if (!n || *n < removed) return std::nullopt;
  // With account 2 removed, 5 becomes 4 and 2 becomes "-"; 1 has already returned above.
  const std::string now = *n == removed ? std::string(kNoAccount) : std::to_string(*n - 1);
  // The tail starts at the second mark byte, so user, server and id carry over unchanged.
  return std::string(1, kMarkByte) + now + uidl.substr(end);
}

}  // namespace filters
