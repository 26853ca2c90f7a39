#pragma once
// The filter file "ovfilt.ini" in UserDataDir: its keys, the numbered-list rules and the three
// changes (save, append, delete with renumbering). The filter editor, the filter engine and the
// viewer's block-sender command all go through here; none of it touches a window.
//
// Section "main" holds "length"; filter n lives in section "filt<n>". A list ("keybody0",
// "keybody1", ...) ends at its first empty or missing entry; a writer writes the whole list
// from index 0 and then one empty entry.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace filters {

// UserDataDir + "ovfilt.ini".
std::string FilterFilePath();

// Filter numbers are 16-bit.
inline constexpr long kMaxFilterNumber = 32767;

// One filter as the file holds it. Keywords are kept as stored (writers store them lower-cased).
struct FilterDefinition {
  std::vector<std::string> BodyKeywords;     // "keybody"
  std::vector<std::string> SubjectKeywords;  // "keysubj"
  std::vector<std::string> FromKeywords;     // "keyfrom"
  std::vector<std::string> HeaderKeywords;   // "keyhead"
  std::vector<std::string> ToKeywords;       // "keyto"
  std::vector<std::string> ConditionPlugins; // "plugin": ProgIDs
  std::vector<std::string> ActionPlugins;    // "plugina": ProgIDs
  std::vector<long> Mailboxes;               // "tofilter": ends at the first entry that is no number
  bool UseAnd = true;                        // "boolean": only "False" (any case) is OR
  bool PlaySound = false;                    // "playen"
  bool ShowAlert = false;                    // "txtalen"
  bool Delete = false;                       // "delete"
  bool Copy = false;                         // "copyen"
  bool Move = false;                         // "moveen"
  bool AutoReply = false;                    // "areply"
  std::string SoundFile;                     // "playfle"
  std::string AlertText;                     // "txtaltxt"
  std::string CopyTo;                        // "copyto": a mailbox number, as stored
  std::string MoveTo;                        // "moveto"

  bool HasConditions() const;
  bool operator==(const FilterDefinition&) const = default;
};

// Reads one key of one section ("" when missing).
using KeyReader = std::function<std::string(const std::string& section, const std::string& key)>;
// A reader over the filter file on disk, one read per key.
KeyReader FileKeyReader(const std::string& path);

// "filt" + n.
std::string FilterSection(long n);
// A list of a section by the reading rule (entries from index 0 up to the first empty one).
std::vector<std::string> ReadList(const KeyReader& read, const std::string& section, const std::string& key);
FilterDefinition ReadFilter(const KeyReader& read, long n);

// The value of "length" when it is a whole number; nothing when missing or not a number.
std::optional<long> FilterLength(std::string_view lengthValue);

// Writes a list whole, then its ending empty entry. False when a write failed.
bool WriteList(const std::string& path, const std::string& section, const std::string& key,
               const std::vector<std::string>& values);
// Every change of the filter file below first gives it the accounts' new numbers when an account
// removal could not yet (see AccountRemoval::FilterFileWritable); while that still fails the
// change is refused, nothing is written and `error` says why.

// Writes every key of section "filt<n>" in the file's key order; never "length". False when a
// write failed (the keys written before it stay written) or was refused (`error` set).
bool SaveFilter(const std::string& path, long n, const FilterDefinition& filter, std::string* error = nullptr);

// Appends a filter: "length" first, then its section. The new filter's number, or nothing when
// the file holds no room for another one (a "length" past the last filter number), a write
// failed or it was refused (`error` set).
std::optional<long> AppendFilter(const std::string& path, const FilterDefinition& filter,
                                 std::string* error = nullptr);

// Sets "length". False when the write failed or was refused (`error` set).
bool SetFilterLength(const std::string& path, long length, std::string* error = nullptr);

// The file's contents after deleting filter n (sections found as the engine and the editor find
// them: the profile reader's rules): its section cut, the later ones renumbered down
// to the first gap, empty lines removed, "length" lowered by one when n is not 0 and it is a
// number above 0. Only header lines are changed or cut.
std::string ContentsAfterDelete(std::string_view contents, long n);
// Deletes filter n from the file in one atomic replace: a failed write leaves the file as it
// was, and `error` says why.
bool DeleteFilter(const std::string& path, long n, std::string* error = nullptr);

// The file's contents once account `removed` is gone and every later account has moved down by
// one: every filter's mailboxes ("tofilter") without the removed one and the later ones a number
// lower; a copy target ("copyto", "moveto") that was the removed account emptied (the action
// then does nothing), a later one a number lower. Only the values that change are rewritten.
struct RenumberedFilters {
  std::string Contents;
  // The filters whose copy (or second copy) was on and lost its target, in filter order.
  std::vector<long> LostTarget;
};
RenumberedFilters FiltersAfterRemoval(std::string_view contents, long removed);

}  // namespace filters
