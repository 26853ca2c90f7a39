#pragma once
// The unique id a filter's copy keeps in another account's mailbox. Unique ids are unique on one
// server only, and servers that number their messages ("1", "2", ...) give different messages
// the same ones: the id is marked with the account the message came from (its number, user name
// and incoming server). Only a copy of the same message from the same account then counts as
// already stored, and the target account's own check never takes a copy for one of its
// messages. The mark begins with the byte 0x1F: a server's unique id holds the characters 0x21 to
// 0x7E only, and an index field keeps any byte but NUL.
//
//   0x1F number 0x1F user 0x1F incoming server 0x1F unique id
//
// The number follows the accounts: when a removal renumbers them, the marks are renumbered with
// them, and the marks of the removed account get "-" for a number, which no account has.
#include <optional>
#include <string>

namespace filters {

// The mark of copies from `account`, from its settings ("U" and the incoming part of "A").
std::string CopyMark(long account);
// The id of a copy of the message with unique id `uidl` under `mark`; "" when it has none.
std::string MarkedUidl(const std::string& mark, const std::string& uidl);

// What a copy's id becomes once account `removed` is gone and every later account has moved down
// by one; nothing when it stays as it is (no mark, or the mark of an account before `removed`).
std::optional<std::string> UidlAfterRemoval(const std::string& uidl, long removed);

}  // namespace filters
