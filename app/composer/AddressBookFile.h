#pragma once
// The address book file "mlsadd.ini" in UserDataDir, as every part of the program reads and adds
// to it: section "Index" holds "Nick" + n, entry n keeps its fields in section "Nick" + n.
#include <optional>
#include <string>
#include <vector>

struct AddressBookEntry {
  std::string Nick, Name, Email, Comment, Phone, ICQ, Postal;  // Postal with CR LF line breaks
};

// UserDataDir + "mlsadd.ini".
std::string AddressBookPath();

// The nicknames in entry order, as the lists show them: up to the first empty value (a
// nickname that reads "False" is an entry like any other).
std::vector<std::string> AddressBookNicknames();

// The "Email" value of the first entry whose nickname equals `nickname` without regard to
// letter case; nothing when no entry has it.
std::optional<std::string> LookUpNickname(const std::string& nickname);

// Entry n as stored ("$$%0D" in Postal read back as CR LF); missing values read as empty.
AddressBookEntry ReadAddressBookEntry(long n);

// The first free entry number (where the list ends).
long FirstFreeAddressBookEntry();

// Writes entry n: its six fields first, its nickname last ("Blank" for an empty one).
void WriteAddressBookEntry(long n, AddressBookEntry entry);
