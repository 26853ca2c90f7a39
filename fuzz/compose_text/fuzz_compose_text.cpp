// Files a user opens into the compose window and the signature editor, and the wrapping of
// what they hold: the saved-message header reader stays inside the text and reads back what
// the writer wrote; a stored text field reads back its text; WrapText never cuts a character
// (valid UTF-8 stays valid) and only adds line breaks and dashes, or takes blanks at breaks.
#include <cstddef>
#include <cstdint>
#include <string>

#include "composer/SavedMessage.h"
#include "composer/SignatureFiles.h"
#include "core/TextRoutines.h"
#include "platform/text/Text.h"

namespace {

// The text without line ends, dashes and blanks: what wrapping may add or take.
std::string Letters(const std::string& text) {
  std::string out;
  for (char c : text)
    if (c != '\r' && c != '\n' && c != '-' && c != ' ') out += c;
  return out;
}

bool OneLine(const std::string& s) { return s.find('\r') == std::string::npos && s.find('\n') == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string input(reinterpret_cast<const char*>(data), size);

  SavedMessageFields fields = ReadSavedMessageHeader(input);
  if (fields.Complete && fields.BodyStart > input.size()) __builtin_trap();
  if (fields.Complete && !(fields.Subject && fields.To && fields.Cc)) __builtin_trap();

  // Three pieces of the input as the boxes' values, one more as the message.
  std::size_t a = size / 4, b = size / 2, c = 3 * size / 4;
  std::string subject = input.substr(0, a), to = input.substr(a, b - a), cc = input.substr(b, c - b);
  std::string body = input.substr(c);
  if (OneLine(subject) && OneLine(to) && OneLine(cc)) {
    std::string saved = SavedMessageHeader("2003-01-05 13:45:10", subject, to, cc) + body;
    SavedMessageFields back = ReadSavedMessageHeader(saved);
    if (!LooksSaved(saved) || !back.Complete || *back.Subject != subject || *back.To != to || *back.Cc != cc ||
        saved.substr(back.BodyStart) != body)
      __builtin_trap();
  }

  // A stored text field reads back whole, whatever quotation marks its text holds; any bytes
  // read as one give a part of them.
  if (StoredTextFieldValue(StoredTextField(input)) != input) __builtin_trap();
  if (input.find(StoredTextFieldValue(input)) == std::string::npos) __builtin_trap();

  std::string copy = input;
  std::string wrapped = WrapText(copy);
  if (!copy.empty()) __builtin_trap();
  if (platform::text::IsValidUtf8(input) && !platform::text::IsValidUtf8(wrapped)) __builtin_trap();
  if (Letters(wrapped) != Letters(input)) __builtin_trap();
  return 0;
}
