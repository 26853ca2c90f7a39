// The RTF reader on arbitrary bytes: read whole and inserted at a caret, then written and read
// again. The writer's output must read back to the same RTF.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>

#include "platform/richtext/Rtf.h"

using namespace platform::richtext;

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  static int argc = 1;
  static char name[] = "fuzz_rtf_reader";
  static char* argv[] = {name, nullptr};
  new QGuiApplication(argc, argv);  // fonts for the documents; lives for the whole run
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);
  QTextDocument doc;
  if (!ReadRtf(in, doc)) return 0;
  std::string out = WriteRtf(doc);
  QTextDocument again;
  if (!ReadRtf(out, again) || WriteRtf(again) != out) std::abort();

  QTextDocument target;
  QTextCursor cursor(&target);
  cursor.insertText(QStringLiteral("before after"));
  cursor.setPosition(7);
  InsertRtf(in, cursor);
  (void)WriteRtf(target, 3, target.characterCount() - 3);
  return 0;
}
