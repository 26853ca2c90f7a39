// The web-mail response reader and page reader on whatever a server may send: the bytes are cut
// into pieces, read as one HTTP response, and the page (or, when the bytes are no response, the
// bytes themselves) read as a listing page and as a message page. No crash, no page over the
// limit, and the row search always moves on. The header fields hold no control character, and
// a Location's authority, when it reads, is a host and port that read the same written back.
//
// Input: byte 0 the size of the pieces (0: all at once), byte 1 bit 0 the server closes after the
// bytes; the rest is what the server sends.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

#include "mainwindow/BuildConfig.h"
#include "transfer/HttpResponse.h"
#include "transfer/ServerAddress.h"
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
  (void)WebMailPageKindOf(page);
  const std::string title = WebMailPageTitle(page);
  if (title.size() > 80) std::abort();
  for (unsigned char c : title)
    if (c < 0x20 || c == 0x7F) std::abort();
}

// The authority of an absolute address (what a redirect's host is read from).
void ReadAuthority(const std::string& location) {
  std::string rest = location;
  const std::size_t scheme = rest.find("://");
  if (scheme != std::string::npos) rest = rest.substr(scheme + 3);
  const std::optional<HostAndPort> at = ParseUrlAuthority(rest.substr(0, rest.find_first_of("/?")), 80);
  if (!at) return;
  if (at->Host.empty() || at->Port < 1 || at->Port > 65535) std::abort();
  for (unsigned char c : at->Host)
    if (c <= 0x20 || c >= 0x7F || c == '/' || c == '@' || c == '%') std::abort();
  const std::optional<HostAndPort> again = ParseUrlAuthority(UrlAuthority(*at, 80), 80);
  if (!again || again->Host != at->Host || again->Port != at->Port) std::abort();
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
  for (const auto& [field, value] : reader.Headers())
    for (unsigned char c : field + value)
      if ((c < 0x20 && c != '\t') || c == 0x7F) std::abort();
  if (auto location = reader.Header("Location")) ReadAuthority(*location);
  ReadAuthority(bytes.substr(0, 300));
  if (last == HttpResponseReader::Event::Complete)
    ReadPage(reader.Body());
  else
    ReadPage(bytes);
  return 0;
}
