#pragma once
// Where viewer windows keep the files of a message's parts: each window a private folder of its
// own (mode 0700, files 0600) under the user's runtime folder, or the cache folder when there is
// no usable runtime folder. A folder goes when its window closes, and every one that is left
// goes when the program quits. File names are the window's own; nothing of a message names a
// file here.
#include <optional>
#include <set>
#include <string>
#include <string_view>

// The folder the part folders are made in ("" when none can be made).
std::string PartFoldersHome();
// A new private folder for one window, remembered until it is removed.
std::optional<std::string> MakePartFolder();
// Removes a folder made by MakePartFolder with everything in it.
void RemovePartFolder(const std::string& folder);
// Removes every part folder still there (the program's quit).
void RemoveAllPartFolders();
// The part folders that exist now.
const std::set<std::string>& PartFolders();

// Creates a new file (0600; fails when the name exists) holding `text`, and CR LF after it when
// `lineEnd` is set.
bool WritePartFile(const std::string& path, std::string_view text, bool lineEnd);
