// Words of a message as the viewer acts on them: the link under a caret anywhere in the text,
// and the file names a part gives. A link is only ever a mail address or a web address with a
// web scheme; a name is only ever a bare file name.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "core/TextRoutines.h"
#include "viewer/Attachments.h"
#include "viewer/Links.h"

namespace {

bool HasWebScheme(const std::string& target) {
  std::string lower = LowerCase(target);
  return lower.rfind("http://", 0) == 0 || lower.rfind("https://", 0) == 0 || lower.rfind("ftp://", 0) == 0;
}

void CheckBareName(const std::string& name) {
  if (name.size() > 255 || name == "." || name == "..") __builtin_trap();
  for (unsigned char c : name)
    if (c < 0x20 || c == 0x7f || c == '/' || c == '\\' || c == ':') __builtin_trap();
  if (!name.empty() && (name.front() == ' ' || name.front() == '-')) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  // A few carets spread over the text, and the ends.
  for (std::size_t caret : {std::size_t(0), size / 3, size / 2, size - size / 4, size}) {
    LinkTarget link = LinkUnderCaret(text, long(caret));
    if (link.kind == LinkTarget::Web && !HasWebScheme(link.target)) __builtin_trap();
    if (link.kind == LinkTarget::Mail && link.target.find('@') == std::string::npos) __builtin_trap();
    if (link.kind == LinkTarget::None && !link.target.empty()) __builtin_trap();
  }
  CheckBareName(BareAttachmentName(text));
  CheckBareName(SafeAttachmentName(text));
  CheckBareName(BareAttachmentName(NameOfPart(text)));
  CheckBareName(BareAttachmentName(NameInNotice(text)));
  return 0;
}
