// Any bytes as an index file: reading, replacing, removing and appending records stay inside the
// file and keep the format's arithmetic, and the one-pass reader of every record agrees with the
// reader of one record, index by index.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "storelib/src/IndexFile.h"

using namespace orvane::storelib;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view file(reinterpret_cast<const char*>(data), size);
  char buffers[7][kFieldBufferSize];
  char* p[7];
  for (int i = 0; i < 7; ++i) p[i] = buffers[i];
  std::int32_t priority = 0, length = 0;
  EmailInfoOutputs out{&p[0], &priority, &p[1], &p[2], &p[3], &p[4], &p[5], &p[6], &length};
  const EmailInfoFields fields{"subject", 3, "from", "date", "received", "U", "uidl", "ABCDEFGHIJKLMNOP", 42};

  std::uint32_t count = size >= 4 ? ReadLittleEndian32(file, 0) : 0;

  const EmailInfoList all = ReadAllEmailInfo(file);
  if (all.recordCount != count) std::abort();
  std::uint64_t through = std::min<std::uint64_t>(count, all.records.size() + 2);
  for (std::uint64_t index = 0; index < through; ++index) {
    bool one = ReadEmailInfo(file, static_cast<std::uint32_t>(index), out);
    bool inList = index < all.records.size() && all.records[index].readable;
    if (one != inList) std::abort();
    if (!one) continue;
    const EmailInfoView& r = all.records[index];
    const std::string_view fieldsOfList[] = {r.subject, r.from, r.date, r.received, r.status, r.storeId, r.uidl};
    // Output order of `p`: subject, from, date, received, status, uidl, storeId.
    const int slot[] = {0, 1, 2, 3, 4, 6, 5};
    for (int f = 0; f < 7; ++f) {
      std::string_view cut = fieldsOfList[f].substr(0, kFieldBufferSize - 1);
      if (std::string_view(p[slot[f]]) != cut) std::abort();
    }
    if (priority != r.priority || length != r.length) std::abort();
  }

  std::uint32_t last = count < 40 ? count : 40;
  for (std::uint32_t index = 0; index <= last; ++index) {
    ReadEmailInfo(file, index, out);
    if (auto replaced = ReplaceEmailInfo(file, index, fields)) {
      if (ReadLittleEndian32(*replaced, 0) != count) std::abort();
    }
    if (auto removed = RemoveEmailInfo(file, index)) {
      if (removed->size() >= file.size() || ReadLittleEndian32(*removed, 0) != count - 1) std::abort();
    }
  }
  ReadEmailInfo(file, 0xFFFFFFFFu, out);
  if (auto appended = AppendEmailInfo(file, fields)) {
    if (!ReadEmailInfo(*appended, ReadLittleEndian32(*appended, 0) - 1, out) && size < 5) std::abort();
  }
  return 0;
}
