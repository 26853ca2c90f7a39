/*
 * Splits address text into a host and a port, and writes such a pair back as URL text. Account
 * settings are read leniently: the host is taken as it stands, even when empty, so callers such as
 * ConnectSmtp test it themselves. The authority of a URL is checked strictly, and a malformed one
 * gives nothing. The functions share no state.
 */
#include "transfer/ServerAddress.h"

#include "core/Numbers.h"
#include "core/TextRoutines.h"
#include "mainwindow/BuildConfig.h"

std::optional<HostAndPort> ParseHostAndPort(const std::string& text, long defaultPort) {
  std::size_t colon = text.find(':');
  if (colon == std::string::npos) return HostAndPort{text, defaultPort};
  // The range is that of a 32-bit integer, not of ports, so zero and negative numbers pass through
  // to the caller.
  auto port = WholeNumberInRange(text.substr(colon + 1), -2147483647 - 1, 2147483647);
  if (!port) return std::nullopt;
  return HostAndPort{text.substr(0, colon), long(*port)};
}

std::optional<std::string> CheckAddressPart(const std::string& address) {
  if (address.find(',') == std::string::npos) return address;
  // The separator need not be the first comma: "a,b, c" gives "a,b", while "a,b" gives nothing.
  std::size_t separator = address.find(", ");
  if (separator == std::string::npos) return std::nullopt;
  return address.substr(0, separator);
}

bool IsWebMailForm(const std::string& part) {
  std::string lower = LowerCase(part);
  return lower == LowerCase(WebMailHost) || lower.compare(0, 2, "p@") == 0;
}

std::optional<HostAndPort> WebMailServerOf(const std::string& part) {
  std::string rest = part;
  long port = 80;
  std::size_t colon = rest.find(':');
  if (colon != std::string::npos) {
    auto given = WholeNumberInRange(rest.substr(colon + 1), -2147483647 - 1, 2147483647);
    if (!given) return std::nullopt;
    port = long(*given);
    rest = rest.substr(0, colon);
  }
  if (LowerCase(rest) == LowerCase(WebMailHost)) return HostAndPort{WebMailHost, port};
  // Drops the two characters of "p@" without looking at them, so the part must have passed
  // IsWebMailForm: "p@proxy:8080" gives "proxy" and 8080.
  return HostAndPort{rest.size() >= 2 ? rest.substr(2) : std::string(), port};
}

std::optional<HostAndPort> SmtpServerOf(const std::string& address, const std::string& globalSmtp) {
  std::size_t separator = address.find(", ");
  // Cutting at ", " comes first, so that a POP3 port is not taken for the SMTP one: "pop.test:110,
  // smtp.test:587" leaves "smtp.test:587". An empty part after the separator still wins over the
  // global setting.
  std::string server = separator != std::string::npos ? address.substr(separator + 2) : globalSmtp;
  return ParseHostAndPort(server, 25);
}

namespace {

bool IsHostNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

bool IsHostName(const std::string& host) {
  if (host.empty() || host.size() > 253) return false;
  std::size_t from = 0;
  for (;;) {
    std::size_t dot = host.find('.', from);
    std::size_t end = dot == std::string::npos ? host.size() : dot;
    const std::size_t length = end - from;
    // The zero length is tested first because the reads of host[from] and host[end - 1] need a
    // character. It also refuses "a..b" and a dot at the end.
    if (length == 0 || length > 63 || host[from] == '-' || host[end - 1] == '-') return false;
    for (std::size_t i = from; i < end; ++i)
      if (!IsHostNameChar(host[i])) return false;
    if (dot == std::string::npos) return true;
    from = dot + 1;
  }
}

bool IsIpv6Literal(const std::string& host) {
  if (host.size() < 2 || host.size() > 45 || host.find(':') == std::string::npos) return false;
  for (char c : host)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F') || c == ':' || c == '.'))
      return false;
  return true;
}

}  // namespace

std::optional<HostAndPort> ParseUrlAuthority(const std::string& authority, long defaultPort) {
  std::string host, port;
  if (!authority.empty() && authority[0] == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string::npos) return std::nullopt;
    // For "[::1]:8080" the bracket closes at 4, so three characters from 1 give "::1" and ":8080"
    // remains.
    host = authority.substr(1, close - 1);
    if (!IsIpv6Literal(host)) return std::nullopt;
    const std::string rest = authority.substr(close + 1);
    if (!rest.empty()) {
      if (rest[0] != ':') return std::nullopt;
      port = rest.substr(1);
      if (port.empty()) return std::nullopt;
    }
  } else {
    const std::size_t colon = authority.find(':');
    host = authority.substr(0, colon);
    if (!IsHostName(host)) return std::nullopt;
    if (colon != std::string::npos) {
      port = authority.substr(colon + 1);
      if (port.empty()) return std::nullopt;
    }
  }
  long number = defaultPort;
  if (!port.empty()) {
    // At most five digits reach std::stol, so it cannot throw. A sign, a blank or a second ":"
    // ends here too.
    if (port.size() > 5 || port.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    number = std::stol(port);
    if (number < 1 || number > 65535) return std::nullopt;
  }
  return HostAndPort{host, number};
}

std::string UrlAuthority(const HostAndPort& at, long defaultPort) {
  std::string host = at.Host.find(':') != std::string::npos ? "[" + at.Host + "]" : at.Host;
  return at.Port == defaultPort ? host : host + ":" + std::to_string(at.Port);
}

bool IsWebMailServiceHost(const std::string& host) {
  const std::string lower = LowerCase(host);
  const std::string service = LowerCase(WebMailHost);
  if (lower == service || lower == WebMailHostAddress1 || lower == WebMailHostAddress2) return true;
  // The size test keeps the subtractions from wrapping below zero. The dot before the suffix keeps
  // out a longer name that merely ends in the same letters.
  return lower.size() > service.size() + 1 && lower.compare(lower.size() - service.size(), service.size(), service) == 0 &&
         lower[lower.size() - service.size() - 1] == '.';
}
