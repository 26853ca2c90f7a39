#pragma once
// The saved-message file the compose window's Save writes and Open reads: a first line
// "Saved from Orvane Mail at " and the date, the Subject, To and Cc lines, an empty line and
// the message. Nothing here needs a window.
#include <optional>
#include <string>

inline constexpr const char* kSavedMessageMark = "Saved from Orvane Mail at ";

// The header lines that go in front of the message (ending with the empty line).
std::string SavedMessageHeader(const std::string& date, const std::string& subject, const std::string& to,
                               const std::string& cc);

// True when the text begins as a saved message does.
bool LooksSaved(const std::string& text);

// The header read from the start of a saved message. Each line's value is taken from its
// fixed position ("Subject: " is 9 characters, "To: " and "Cc: " 4) whatever the line's first
// characters say; a header that ends before its empty line is not complete, and the values
// read before that point are kept.
struct SavedMessageFields {
  std::optional<std::string> Subject, To, Cc;
  bool Complete = false;
  std::size_t BodyStart = 0;  // where the message starts, when complete
};
SavedMessageFields ReadSavedMessageHeader(const std::string& text);
