#pragma once
// The plug-in table "ovtocplg.ini" in ProgramDataDir: section "TOC" holds "len", plug-in i
// lives in section "Plug<i>" (class, name, version and seven hook flags). Plug-in numbers are
// dense, in the order of adding. Everything that reads or changes the table goes through here:
// the start-up's Init calls, the main window's menus, the compose window's send plug-in menu,
// the filter editor and the plug-in manager. No window is touched.
//
//   for (const PluginTable::Entry& e : PluginTable::ReadAll())
//     if (e.SendProc) menu.Add(e.Number + 1, e.Name, e.Class);
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace PluginTable {

// The hook flags, by their bits in GetPlugInfo's flags and their keys in the table.
enum Hook : std::int32_t {
  kInit = 1,       // "init": Init at start-up
  kStart = 2,      // "start": an item of the main window's Plug-ins menu
  kSendProc = 4,   // "sendproc": an item of the compose window's plug-in menu
  kCFilter = 8,    // "cfilter": offered as a filter condition
  kAFilter = 16,   // "afilter": offered as a filter action
  kDispProc = 32,  // "dispproc": stored only
  kCheck = 64,     // "check": a mail source in the server-type menu
};
// The seven keys in the order the table writes them, with their bits.
struct HookKey {
  Hook Bit;
  const char* Key;
};
inline constexpr HookKey kHookKeys[] = {{kInit, "init"},       {kStart, "start"},   {kSendProc, "sendproc"},
                                        {kCFilter, "cfilter"}, {kAFilter, "afilter"}, {kDispProc, "dispproc"},
                                        {kCheck, "check"}};

struct Entry {
  long Number = 0;     // the plug-in number: section "Plug<Number>"
  std::string Class;   // ProgID, compared exactly
  std::string Name;    // friendly name
  std::string Version;
  bool Init = false, Start = false, SendProc = false, CFilter = false, AFilter = false, DispProc = false,
       Check = false;
  bool Has(Hook hook) const;
};

// ProgramDataDir + "ovtocplg.ini".
std::string TablePath();
// "Plug" + n.
std::string Section(long n);

// The number of plug-ins: "len" as a whole number; missing, empty, not a number or negative
// counts as 0 (never -1), and a count is capped at kMaxPlugins.
inline constexpr long kMaxPlugins = 10000;
long Count();
Entry Read(long n);
// Entries 0 to Count() - 1.
std::vector<Entry> ReadAll();
// A flag's raw value ("1", "0", or anything stored), for readers that leave a box as it was when
// the value is neither.
std::string FlagValue(long n, const char* key);

// Appends an entry (len first, then class, name, version and the seven flags from `flags`).
// The new plug-in number, or nothing when a write failed.
std::optional<long> Append(const std::string& progId, const std::string& name, const std::string& version,
                           std::int32_t flags);
// Sets one hook flag ("1" or "0"), or the friendly name, of plug-in n.
bool SetFlag(long n, const char* key, bool on);
bool SetName(long n, const std::string& name);

// The table's contents after removing plug-in n, or nothing when the contents hold no header of
// it (exactly "[Plug<n>]", else one in another letter case). "len" is lowered by one, the
// later headers renumbered, empty lines removed; only header lines are changed or cut.
std::optional<std::string> ContentsAfterRemove(std::string_view contents, long n);
// Removes plug-in n in one atomic replace. False, with the file unchanged and `error` set,
// when the entry is not in the file or the file cannot be read or rewritten.
bool Remove(long n, std::string* error = nullptr);

}  // namespace PluginTable
