// The web-mail response reader and page reader on whatever a server may send: the bytes are cut
// into pieces, read as one HTTP response, and the page (or, when the bytes are no response, the
// bytes themselves) read as a listing page and as a message page. No crash, no page over the
// limit, and the row search always moves on.
//
// Input: byte 0 the size of the pieces (0: all at once), byte 1 bit 0 the server closes after the
// bytes; the rest is what the server sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "mainwindow/BuildConfig.h"
#include "transfer/HttpResponse.h"
#include "transfer/WebMailPage.h"

namespace {

void ReadPage(const std::string& page) {
  (void)WebMailNewCount(page);
  (void)NextListingPagePath(page);
  std::size_t from = 0;
  for (;;) {
    WebMailRow row = FindNewMessageRow(page, from, WebMailImageHost);
    if (row.Result != WebMailRow::Kind::Found) break;
    if (row.Next <= from && from != 0) std::abort();  // the search must move on
    if (row.Next > page.size()) std::abort();
    from = row.Next;
  }
  (void)ParseMessagePage(page);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const std::size_t piece = data[0];
  const bool close = data[1] & 1;
  const std::string bytes(reinterpret_cast<const char*>(data + 2), size - 2);

  HttpResponseReader reader;
  HttpResponseReader::Event last = HttpResponseReader::Event::NeedMore;
  auto drain = [&] {
    for (int guard = 0; guard < 100000; ++guard) {
      if (last == HttpResponseReader::Event::Complete || last == HttpResponseReader::Event::Failed) return;
      HttpResponseReader::Event e = reader.Next();
      if (e == HttpResponseReader::Event::NeedMore) return;
      last = e;
    }
    std::abort();  // events without end
  };
  for (std::size_t at = 0; at < bytes.size(); at += piece ? piece : bytes.size()) {
    reader.Feed(std::string_view(bytes).substr(at, piece ? piece : bytes.size()));
    drain();
  }
  if (close) {
    reader.PeerClosed();
    drain();
  }
  if (reader.Body().size() > HttpResponseReader::kMaxBody) std::abort();
  if (last == HttpResponseReader::Event::Complete)
    ReadPage(reader.Body());
  else
    ReadPage(bytes);
  return 0;
}
