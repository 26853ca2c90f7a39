#pragma once
// The address book file "mlsadd.ini" in UserDataDir, as every part of the program reads and
// writes it: section "Index" holds "Nick" + n, entry n keeps its fields in section "Nick" + n.
// Entries are numbered from 0 without gaps; the list ends at the first empty nickname (a
// nickname that reads "False" is an entry like any other). Every change is written as the whole
// file beside the old one and renamed into place, so a failure leaves the old file as it was.
#include <optional>
#include <string>
#include <vector>

struct AddressBookEntry {
  std::string Nick, Name, Email, Comment, Phone, ICQ, Postal;  // Postal with CR LF line breaks
};

// UserDataDir + "mlsadd.ini".
std::string AddressBookPath();

// The nicknames in entry order, as the lists show them: up to the first empty value.
std::vector<std::string> AddressBookNicknames();

// The "Email" value of the first entry whose nickname equals `nickname` without regard to
// letter case; nothing when no entry has it.
std::optional<std::string> LookUpNickname(const std::string& nickname);

// Entry n as stored ("$$%0D" in Postal, in any letter case, read back as CR LF); missing values
// read as empty.
AddressBookEntry ReadAddressBookEntry(long n);

// The first free entry number (where the list ends).
long FirstFreeAddressBookEntry();

// Writes entry n: its six fields and its nickname ("Blank" for an empty one). False when the
// file could not be read or written (it is then unchanged).
bool WriteAddressBookEntry(long n, AddressBookEntry entry);

// Writes only the nickname of entry n (a new entry whose other values are still empty).
bool WriteAddressBookNickname(long n, const std::string& nick);

// Adds the entry at the first free number; that number, or nothing when the write failed.
std::optional<long> AddAddressBookEntry(const AddressBookEntry& entry);

// Deletes entry k: every later entry moves down one number, values as stored, and the seven
// values of the last number are emptied. False when nothing was written (no such entry, or the
// file could not be read or written).
bool DeleteAddressBookEntry(long k);
