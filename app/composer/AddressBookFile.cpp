#include "composer/AddressBookFile.h"

#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "platform/text/Text.h"

namespace {
std::string NickKey(long n) { return "Nick" + std::to_string(n); }
}  // namespace

std::string AddressBookPath() { return UserDataDir + "mlsadd.ini"; }

std::vector<std::string> AddressBookNicknames() {
  std::vector<std::string> out;
  const std::string path = AddressBookPath();
  for (long n = 0;; ++n) {
    std::string nick = ReadIniValue("Index", NickKey(n), path);
    if (nick.empty()) break;
    out.push_back(nick);
  }
  return out;
}

std::optional<std::string> LookUpNickname(const std::string& nickname) {
  const std::string path = AddressBookPath();
  for (long n = 0;; ++n) {
    std::string nick = ReadIniValue("Index", NickKey(n), path);
    if (nick.empty()) return std::nullopt;
    if (platform::text::EqualsIgnoreCase(nick, nickname)) return ReadIniValue(NickKey(n), "Email", path);
  }
}

AddressBookEntry ReadAddressBookEntry(long n) {
  const std::string path = AddressBookPath();
  const std::string section = NickKey(n);
  AddressBookEntry e;
  e.Nick = ReadIniValue("Index", section, path);
  e.Name = ReadIniValue(section, "Name", path);
  e.Email = ReadIniValue(section, "Email", path);
  e.Comment = ReadIniValue(section, "Comment", path);
  e.Phone = ReadIniValue(section, "Phone", path);
  e.ICQ = ReadIniValue(section, "ICQ", path);
  e.Postal = ReplaceNoCase(ReadIniValue(section, "Postal", path), "$$%0D", "\r\n");
  return e;
}

long FirstFreeAddressBookEntry() { return long(AddressBookNicknames().size()); }

void WriteAddressBookEntry(long n, AddressBookEntry entry) {
  const std::string path = AddressBookPath();
  const std::string section = NickKey(n);
  if (entry.Nick.empty()) entry.Nick = "Blank";
  WriteIniValue(section, "Name", entry.Name, path);
  WriteIniValue(section, "Email", entry.Email, path);
  WriteIniValue(section, "Comment", entry.Comment, path);
  WriteIniValue(section, "Phone", entry.Phone, path);
  WriteIniValue(section, "ICQ", entry.ICQ, path);
  std::string postal = entry.Postal;
  std::string::size_type p = 0;
  while ((p = postal.find("\r\n", p)) != std::string::npos) {
    postal.replace(p, 2, "$$%0D");
    p += 5;
  }
  WriteIniValue(section, "Postal", postal, path);
  WriteIniValue("Index", section, entry.Nick, path);
}
