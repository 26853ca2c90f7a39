#pragma once
// An account's server address: the text of the field Text2, stored as "A" + the account number.
//
//   POP3      pop-host [":" pop-port] [", " smtp-host [":" smtp-port]]   (ports 110 and 25)
//   web-mail  WebMailHost, in any case                                    (port 80)
//   proxy     "p@" proxy-host [":" port], "p@" in any case                (port 80)
//
// Without an SMTP part the SMTP server is the program-wide setting "smtp" (host [":" port]).
#include <optional>
#include <string>

struct HostAndPort {
  std::string Host;
  long Port = 0;
};

// "host" or "host:port": the host is the text before the first ":", the port the number after
// it; `defaultPort` without a ":". Nothing when the port is not a number.
std::optional<HostAndPort> ParseHostAndPort(const std::string& text, long defaultPort);

// The part Check Mail reads: the text before the first ", " when the address holds a ",",
// else all of it. Nothing when a "," is never followed by a blank.
std::optional<std::string> CheckAddressPart(const std::string& address);

// The web-mail or proxy form of an address part (the part in lower case is WebMailHost, or
// begins with "p@").
bool IsWebMailForm(const std::string& part);

// Where the web-mail exchange connects for such a part: WebMailHost (direct) or the proxy,
// port 80 unless the part gives one. Nothing when the port is not a number.
std::optional<HostAndPort> WebMailServerOf(const std::string& part);

// The SMTP server an account sends through: the part after the first ", " of its address when
// there is one, else `globalSmtp` (the "smtp" setting); port 25 unless given. Nothing when the
// port is not a number.
std::optional<HostAndPort> SmtpServerOf(const std::string& address, const std::string& globalSmtp);

// The authority of an http URL (a redirect's Location): a host name, an IPv4 address or an IPv6
// address in brackets, then optionally ":" and a port of digits (1 to 65535); `defaultPort`
// without one. Nothing for anything else (user information, blanks, control characters, an
// empty or overlong host). An IPv6 host is given without its brackets.
std::optional<HostAndPort> ParseUrlAuthority(const std::string& authority, long defaultPort);

// The authority to write for `at` in a URL: the host (in brackets when it is an IPv6 address),
// and ":" and the port unless it is `defaultPort`.
std::string UrlAuthority(const HostAndPort& at, long defaultPort);

// One of the web-mail service's own hosts: WebMailHost (or a host under it), or one of its
// host addresses.
bool IsWebMailServiceHost(const std::string& host);
