#include "transfer/ServerAddress.h"

#include "core/Numbers.h"
#include "core/TextRoutines.h"
#include "mainwindow/BuildConfig.h"

std::optional<HostAndPort> ParseHostAndPort(const std::string& text, long defaultPort) {
  std::size_t colon = text.find(':');
  if (colon == std::string::npos) return HostAndPort{text, defaultPort};
  auto port = WholeNumberInRange(text.substr(colon + 1), -2147483647 - 1, 2147483647);
  if (!port) return std::nullopt;
  return HostAndPort{text.substr(0, colon), long(*port)};
}

std::optional<std::string> CheckAddressPart(const std::string& address) {
  if (address.find(',') == std::string::npos) return address;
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
  return HostAndPort{rest.size() >= 2 ? rest.substr(2) : std::string(), port};
}

std::optional<HostAndPort> SmtpServerOf(const std::string& address, const std::string& globalSmtp) {
  std::size_t separator = address.find(", ");
  std::string server = separator != std::string::npos ? address.substr(separator + 2) : globalSmtp;
  return ParseHostAndPort(server, 25);
}
