/*
 * Writes the header lines of a saved message and reads them back by position, so the line order
 * and label lengths written must match the skips used in reading.
 */
#include "composer/SavedMessage.h"

std::string SavedMessageHeader(const std::string& date, const std::string& subject, const std::string& to,
                               const std::string& cc) {
  return std::string(kSavedMessageMark) + date + "\r\nSubject: " + subject + "\r\nTo: " + to + "\r\nCc: " + cc +
         "\r\n\r\n";
}

bool LooksSaved(const std::string& text) {
  // A text shorter than the mark simply compares unequal.
  return text.compare(0, std::char_traits<char>::length(kSavedMessageMark), kSavedMessageMark) == 0;
}

SavedMessageFields ReadSavedMessageHeader(const std::string& text) {
  SavedMessageFields fields;
  std::size_t pos = text.find("\r\n");
  if (pos == std::string::npos) return fields;
  pos += 2;
  // Each call takes one line and moves pos past its CR LF; a bare "To: " with skip 4 gives an
  // empty value, not nullopt.
  auto line = [&](std::size_t skip) -> std::optional<std::string> {
    std::size_t end = text.find("\r\n", pos);
    if (end == std::string::npos) return std::nullopt;
    std::string value = end - pos > skip ? text.substr(pos + skip, end - pos - skip) : std::string();
    pos = end + 2;
    return value;
  };
  if (!(fields.Subject = line(9))) return fields;
  if (!(fields.To = line(4))) return fields;
  if (!(fields.Cc = line(4))) return fields;
  // Only its CR LF is required; characters on it are skipped unchecked.
  if (!line(0)) return fields;  // the empty line
  fields.Complete = true;
  fields.BodyStart = pos;
  return fields;
}
