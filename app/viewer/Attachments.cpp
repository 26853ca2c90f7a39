/*
 * Works out what an attachment is called and splits a stored part into its head and its data.
 * NameOfPart and NameInNotice return a name as the message wrote it, path and all;
 * BareAttachmentName and SafeAttachmentName reduce such a name to a plain file name. PartFileHead
 * and PartFileData divide a part at the same place, its first empty line.
 */
#include "viewer/Attachments.h"

#include "core/HeaderParser.h"
#include "core/OrvaneEncryption.h"
#include "core/TextRoutines.h"

namespace {

constexpr std::size_t kMaxNameBytes = 255;

// A cut that does not split a UTF-8 sequence. A sequence is at most four bytes, so a run of
// stray continuation bytes is cut where it stands.
std::size_t Utf8Boundary(std::string_view s, std::size_t at) {
  // Kept for the case where three steps back still end on a continuation byte.
  std::size_t from = at;
  while (at > 0 && at < s.size() && from - at < 3 && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80) --at;
  return at < s.size() && (static_cast<unsigned char>(s[at]) & 0xC0) == 0x80 ? from : at;
}

}  // namespace

std::string BareAttachmentName(std::string_view name) {
  // Cuts at the last separator of either style or a drive's colon, so "C:\dir\a.txt" gives "a.txt"
  // and a name ending in a separator gives "".
  std::size_t cut = name.find_last_of("\\/:");
  if (cut != std::string_view::npos) name = name.substr(cut + 1);
  std::string clean;
  clean.reserve(name.size());
  for (char ch : name) {
    unsigned char u = static_cast<unsigned char>(ch);
    if (u < 0x20 || u == 0x7f) continue;
    clean += ch;
  }
  if (clean.size() > kMaxNameBytes) {
    std::size_t dot = clean.rfind('.');
    // An extension of up to 16 bytes, dot included, survives the cut: a 300-byte name ending in
    // ".txt" keeps at most 251 bytes in front of it. A longer one is cut like the rest of the
    // name.
    std::string ext = dot != std::string::npos && clean.size() - dot <= 16 ? clean.substr(dot) : std::string();
    std::size_t keep = Utf8Boundary(clean, kMaxNameBytes - ext.size());
    clean = clean.substr(0, keep) + ext;
  }
  // Checked after the cut, which can leave a name of dots or blanks. A name never starts like
  // an option.
  std::size_t start = clean.find_first_not_of(" -");
  clean.erase(0, start == std::string::npos ? clean.size() : start);
  clean = TrimBlanks(clean);
  if (clean == "." || clean == "..") return "";
  return clean;
}

std::string SafeAttachmentName(std::string_view name) {
  std::string bare = BareAttachmentName(name);
  return bare.empty() ? std::string("attachment") : bare;
}

// Expects a lower-case name. The last four characters are compared, so "jpeg" and "tiff" stand
// without their dot, and the test for a dot keeps a file called just "jpeg" out.
bool IsPictureName(std::string_view lowerName) {
  if (lowerName.find('.') == std::string_view::npos || lowerName.size() < 4) return false;
  std::string_view end = lowerName.substr(lowerName.size() - 4);
  for (const char* e : {".jpg", ".gif", ".bmp", ".dib", ".ico", "jpeg", ".tif", "tiff", ".wmf", ".emf", ".cur"})
    if (end == e) return true;
  return false;
}

std::string NameOfPart(std::string_view partText) {
  std::string lower = LowerCase(partText);
  // Also matches the end of `filename="`, so whichever of the two comes first gives the name. The
  // lower-case copy serves the search only; the name keeps its own case.
  std::size_t at = lower.find("name=\"");
  if (at != std::string::npos) {
    std::size_t from = at + 6;
    std::size_t to = partText.find('"', from);
    if (to != std::string_view::npos) return std::string(partText.substr(from, to - from));
  }
  // A name written as a plain token, without quotes.
  std::string head = PartFileHead(partText);
  if (head.empty()) return "";
  std::string name = GetHeaderParam(GetHeaderField(head, "content-disposition"), "filename");
  if (name.empty()) name = GetHeaderParam(GetHeaderField(head, "content-type"), "name");
  return name;
}

std::string NameInNotice(std::string_view notice) {
  static const std::string_view marker = "Filename: \"";
  std::size_t at = notice.find(marker);
  if (at == std::string_view::npos) return "";
  std::size_t from = at + marker.size();
  std::size_t to = notice.find('"', from);
  if (to == std::string_view::npos) return "";
  return std::string(notice.substr(from, to - from));
}

// The result is a view into the argument and must not outlive it. Without an empty line the whole
// text counts as data, and PartFileHead returns "".
std::string_view PartFileData(std::string_view partFileText) {
  std::size_t sep = partFileText.find("\r\n\r\n");
  return sep == std::string_view::npos ? partFileText : partFileText.substr(sep + 4);
}

// Decodes as base64 without looking at the encoding the head names.
std::string DecodedPartData(std::string_view partFileText) {
  return DecodeBase64Text(std::string(PartFileData(partFileText)));
}

std::string PartFileHead(std::string_view partFileText) {
  std::size_t sep = partFileText.find("\r\n\r\n");
  return sep == std::string_view::npos ? std::string() : std::string(partFileText.substr(0, sep));
}
