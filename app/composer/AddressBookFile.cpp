/*
 * Keeps the address book in an INI file where the "Index" section maps Nick0, Nick1 and so on to
 * nicknames, and a section of the same name holds each entry's details. Each public function loads
 * the whole file into an AddressBookText, reads or changes it in memory, and writers replace the
 * file once at the end. Entries are numbered from 0 without gaps, and the first empty nickname
 * ends the book, so the writing and deleting code must keep that order.
 */
#include "composer/AddressBookFile.h"

#include <array>
#include <utility>

#include "core/Settings.h"
#include "core/TextRoutines.h"
#include "platform/files/Files.h"
#include "platform/profile/Profile.h"
#include "platform/text/Text.h"

namespace profile = platform::profile;

namespace {

// The same text serves as a key in "Index" and as the name of the entry's own section.
std::string NickKey(long n) { return "Nick" + std::to_string(n); }

// The six values of an entry's own section, in the order they are written.
constexpr std::array<const char*, 6> kFields = {"Name", "Email", "Comment", "Phone", "ICQ", "Postal"};

// The file's contents in memory, changed value by value and written back whole once.
class AddressBookText {
 public:
  // A missing file is an empty book and may be created by Save. A file that exists but cannot be
  // read blocks Save, so its contents are not replaced by an almost empty book.
  AddressBookText() : path_(AddressBookPath()) {
    if (platform::files::FileExists(path_)) {
      std::optional<std::string> bytes = platform::files::ReadWholeFile(path_);
      if (bytes) text_ = std::move(*bytes);
      else readable_ = false;  // never replace what could not be read
    }
  }
  std::string Get(const std::string& section, const std::string& key) const {
    return profile::LookupProfileValue(text_, section, key).value_or("");
  }
  void Set(const std::string& section, const std::string& key, const std::string& value) {
    // One failed change leaves ok_ false for the life of the object. Save then refuses, and a
    // partly changed entry does not reach the file.
    if (auto updated = profile::UpdateProfileText(text_, section, key, value)) text_ = std::move(*updated);
    else ok_ = false;
  }
  long Count() const {
    long n = 0;
    while (!Get("Index", NickKey(n)).empty()) ++n;
    // Counting stops at the first empty nickname: with Nick0, Nick1 and Nick3 present the result
    // is 2.
    return n;
  }
  bool Save() const { return readable_ && ok_ && platform::files::ReplaceFileAtomically(path_, text_); }

 private:
  std::string path_;
  std::string text_;
  bool readable_ = true;
  bool ok_ = true;
};

// Values are one line each: a line break typed or pasted into a one-line field becomes a blank.
std::string OneLine(std::string value) {
  // Each character is replaced on its own, so a CR LF pair becomes two blanks. A break left in
  // place would start a new line in the file and split the value.
  for (char& c : value)
    if (c == '\r' || c == '\n') c = ' ';
  return value;
}

// CR LF is written as the marker "$$%0D", so "a\r\nb" is stored as "a$$%0Db" and
// ReadAddressBookEntry can restore it. A lone CR or LF gets no marker and becomes a blank.
std::string EscapedPostal(const std::string& postal) {
  std::string out;
  for (std::size_t i = 0; i < postal.size(); ++i) {
    if (postal[i] == '\r' && i + 1 < postal.size() && postal[i + 1] == '\n') {
      out += "$$%0D";
      ++i;
    } else {
      out += postal[i];
    }
  }
  return OneLine(out);
}

void PutEntry(AddressBookText& book, long n, AddressBookEntry entry) {
  const std::string section = NickKey(n);
  // An empty nickname would end the book at this entry and hide the ones after it, so a
  // placeholder is stored.
  if (entry.Nick.empty()) entry.Nick = "Blank";
  book.Set(section, "Name", OneLine(entry.Name));
  book.Set(section, "Email", OneLine(entry.Email));
  book.Set(section, "Comment", OneLine(entry.Comment));
  book.Set(section, "Phone", OneLine(entry.Phone));
  book.Set(section, "ICQ", OneLine(entry.ICQ));
  book.Set(section, "Postal", EscapedPostal(entry.Postal));
  book.Set("Index", section, OneLine(entry.Nick));
}

}  // namespace

std::string AddressBookPath() { return UserDataDir + "mlsadd.ini"; }

std::vector<std::string> AddressBookNicknames() {
  AddressBookText book;
  std::vector<std::string> out;
  for (long n = 0;; ++n) {
    std::string nick = book.Get("Index", NickKey(n));
    if (nick.empty()) break;
    out.push_back(nick);
  }
  return out;
}

// The first match wins when a nickname occurs twice, and case is ignored. A found entry without an
// address gives an empty string, while an unknown nickname gives no value.
std::optional<std::string> LookUpNickname(const std::string& nickname) {
  AddressBookText book;
  for (long n = 0;; ++n) {
    std::string nick = book.Get("Index", NickKey(n));
    if (nick.empty()) return std::nullopt;
    if (platform::text::EqualsIgnoreCase(nick, nickname)) return book.Get(NickKey(n), "Email");
  }
}

AddressBookEntry ReadAddressBookEntry(long n) {
  AddressBookText book;
  const std::string section = NickKey(n);
  AddressBookEntry e;
  e.Nick = book.Get("Index", section);
  e.Name = book.Get(section, "Name");
  e.Email = book.Get(section, "Email");
  e.Comment = book.Get(section, "Comment");
  e.Phone = book.Get(section, "Phone");
  e.ICQ = book.Get(section, "ICQ");
  e.Postal = ReplaceNoCase(book.Get(section, "Postal"), "$$%0D", "\r\n");
  return e;
}

long FirstFreeAddressBookEntry() { return AddressBookText().Count(); }

// Entry n is overwritten or created. A number above FirstFreeAddressBookEntry would leave a gap,
// and the entry would not be listed or found until the gap is filled.
bool WriteAddressBookEntry(long n, AddressBookEntry entry) {
  AddressBookText book;
  PutEntry(book, n, std::move(entry));
  return book.Save();
}

bool WriteAddressBookNickname(long n, const std::string& nick) {
  AddressBookText book;
  book.Set("Index", NickKey(n), OneLine(nick.empty() ? "Blank" : nick));
  return book.Save();
}

std::optional<long> AddAddressBookEntry(const AddressBookEntry& entry) {
  AddressBookText book;
  // The count is also the first free number, because numbering starts at 0. It is returned only
  // once the file has been written.
  const long n = book.Count();
  PutEntry(book, n, entry);
  if (!book.Save()) return std::nullopt;
  return n;
}

bool DeleteAddressBookEntry(long k) {
  AddressBookText book;
  const long count = book.Count();
  if (k < 0 || k >= count) return false;
  // The later entries move down by one to close the gap, lowest first, so that each is read before
  // it is overwritten. Deleting entry 1 of 4 copies 2 to 1 and 3 to 2. Numbers above k that a
  // caller still holds are then one too high.
  for (long m = k + 1; m < count; ++m) {
    const std::string from = NickKey(m), to = NickKey(m - 1);
    book.Set("Index", to, book.Get("Index", from));
    for (const char* field : kFields) book.Set(to, field, book.Get(from, field));
  }
  // After the move the last entry exists twice, so its old place is emptied. When the last entry
  // itself is deleted, the loop does nothing and this step alone removes it.
  const std::string last = NickKey(count - 1);
  book.Set("Index", last, "");
  for (const char* field : kFields) book.Set(last, field, "");
  return book.Save();
}
