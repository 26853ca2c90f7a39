// The server-address syntax of an account.
#include <gtest/gtest.h>

#include "mainwindow/BuildConfig.h"
#include "transfer/ServerAddress.h"

namespace {

// The separator is a comma followed by a blank, not the comma alone: "a,b, c" splits after "a,b".
// An address without any comma is taken whole, while one whose commas all lack the blank yields
// nullopt rather than a guess at the first part.
TEST(ServerAddress, CheckMailReadsThePartBeforeTheSmtpServer) {
  struct Case {
    std::string address;
    std::optional<std::string> part;
  } cases[] = {
      {"pop.example.com", "pop.example.com"},
      {"pop.example.com:1110, smtp.example.com:2525", "pop.example.com:1110"},
      {"pop.example.com, smtp.example.com", "pop.example.com"},
      {"pop.example.com,smtp.example.com", std::nullopt},  // a "," never followed by a blank
      {"a,b, c", "a,b"},
  };
  for (const auto& c : cases) EXPECT_EQ(CheckAddressPart(c.address), c.part) << c.address;
}

// The default port stands in only when the text has no colon. Once there is one, a number must
// follow: "pop.example.com:" fails instead of falling back to 110, though a blank before the
// digits is accepted here.
TEST(ServerAddress, HostAndPort) {
  struct Case {
    std::string text;
    long defaultPort;
    bool ok;
    std::string host;
    long port;
  } cases[] = {
      {"pop.example.com", 110, true, "pop.example.com", 110},
      {"pop.example.com:1110", 110, true, "pop.example.com", 1110},
      {"pop.example.com: 995", 110, true, "pop.example.com", 995},
      {"pop.example.com:", 110, false, "", 0},
      {"pop.example.com:pop3", 110, false, "", 0},
      {"smtp.example.com", 25, true, "smtp.example.com", 25},
  };
  for (const auto& c : cases) {
    auto r = ParseHostAndPort(c.text, c.defaultPort);
    ASSERT_EQ(r.has_value(), c.ok) << c.text;
    // Refused rows have no value to dereference; their host and port are only fillers.
    if (!r) continue;
    EXPECT_EQ(r->Host, c.host) << c.text;
    EXPECT_EQ(r->Port, c.port) << c.text;
  }
}

TEST(ServerAddress, WebMailAndProxyForms) {
  const std::string host = WebMailHost;
  std::string upper = host;
  // toupper is undefined for negative values, which a plain char can hold, hence the cast.
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(IsWebMailForm(host));
  EXPECT_TRUE(IsWebMailForm(upper));                 // any case
  EXPECT_FALSE(IsWebMailForm(host + ":8080"));       // with a port it is a POP3 address
  // The "p@" prefix, in either case, marks a proxy, and unlike the bare host it may carry a port.
  EXPECT_TRUE(IsWebMailForm("p@proxy.example.com"));
  EXPECT_TRUE(IsWebMailForm("P@proxy.example.com:3128"));
  EXPECT_FALSE(IsWebMailForm("pop.example.com"));

  // The text goes in as capitals, but Host comes back in the spelling of WebMailHost.
  auto direct = WebMailServerOf(upper);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->Host, host);
  EXPECT_EQ(direct->Port, 80);
  // Host and Port are the proxy's own, with "p@" stripped; without a port it gets 80, and a port
  // that is no number gives no server at all.
  auto proxy = WebMailServerOf("p@proxy.example.com:3128");
  ASSERT_TRUE(proxy);
  EXPECT_EQ(proxy->Host, "proxy.example.com");
  EXPECT_EQ(proxy->Port, 3128);
  auto plain = WebMailServerOf("p@proxy.example.com");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Host, "proxy.example.com");
  EXPECT_EQ(plain->Port, 80);
  EXPECT_FALSE(WebMailServerOf("p@proxy:none"));
}

// A part after the comma and blank wins over the global setting, so port 2525 is used here and
// mail.example.org is ignored. The setting, with its own port, serves only an address without that
// part.
TEST(ServerAddress, SmtpServerFromTheAddressOrTheGlobalSetting) {
  auto own = SmtpServerOf("pop.example.com:1110, smtp.example.com:2525", "mail.example.org");
  ASSERT_TRUE(own);
  EXPECT_EQ(own->Host, "smtp.example.com");
  EXPECT_EQ(own->Port, 2525);
  auto global = SmtpServerOf("pop.example.com", "mail.example.org:587");
  ASSERT_TRUE(global);
  EXPECT_EQ(global->Host, "mail.example.org");
  EXPECT_EQ(global->Port, 587);
  auto plain = SmtpServerOf("pop.example.com, smtp.example.com", "");
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->Port, 25);
}

// Stricter than the account syntax: ports run from 1 to 65535, a blank before the digits is
// refused, and an IPv6 address needs its brackets closed. Letter case in the host is kept.
TEST(ServerAddress, ARedirectsAuthorityIsAHostOrAnAddressWithANumericPort) {
  struct Case {
    std::string authority;
    bool valid;
    std::string host;
    long port;
  } cases[] = {
      {"webmail.example.com", true, "webmail.example.com", 80},
      {"WebMail.Example.COM:8080", true, "WebMail.Example.COM", 8080},
      {"192.0.2.11:65535", true, "192.0.2.11", 65535},
      {"[::1]:8080", true, "::1", 8080},
      {"[2001:db8::7]", true, "2001:db8::7", 80},
      {"a-b.example", true, "a-b.example", 80},
      {"", false, "", 0},
      {"host:", false, "", 0},
      {"host:0", false, "", 0},
      {"host:65536", false, "", 0},
      {"host:80x", false, "", 0},
      {"host:-1", false, "", 0},
      {"host: 80", false, "", 0},
      {"user@host", false, "", 0},
      {"user:pw@host", false, "", 0},
      {"ho st", false, "", 0},
      {"host\rX-Injected: 1", false, "", 0},
      {"host\n", false, "", 0},
      {"host%0d", false, "", 0},
      {"-host.example", false, "", 0},
      {"host..example", false, "", 0},
      {"host.example.", false, "", 0},
      {std::string(64, 'a') + ".example", false, "", 0},
      {"[::1", false, "", 0},
      {"[::1]x", false, "", 0},
      {"[fe80::1%eth0]", false, "", 0},
      {"[host]", false, "", 0},
  };
  for (const auto& c : cases) {
    // Names the row in every failure below, as those checks print no text of their own.
    SCOPED_TRACE(c.authority);
    auto at = ParseUrlAuthority(c.authority, 80);
    ASSERT_EQ(at.has_value(), c.valid);
    if (!at) continue;
    // Host is held without brackets: "[::1]:8080" gives "::1" and 8080, so UrlAuthority must write
    // them so that address and port can be told apart again.
    EXPECT_EQ(at->Host, c.host);
    EXPECT_EQ(at->Port, c.port);
    // Written back, it reads the same.
    auto again = ParseUrlAuthority(UrlAuthority(*at, 80), 80);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->Host, c.host);
    EXPECT_EQ(again->Port, c.port);
  }
}

TEST(ServerAddress, TheWebMailServicesOwnHosts) {
  const std::string host = WebMailHost;
  for (const std::string& own : {host, std::string("WEBMAIL.example.com"), "mx1." + host,
                                 std::string(WebMailHostAddress1), std::string(WebMailHostAddress2)})
    EXPECT_TRUE(IsWebMailServiceHost(own)) << own;
  // A name must equal the host or end in a dot plus the host: "evil" + host lacks the dot, and
  // host + ".evil.org" only begins with it.
  for (const std::string& other : {std::string("evil.example.org"), "evil" + host, host + ".evil.org",
                                   std::string("127.0.0.1"), std::string(WebMailImageHost), std::string("::1"),
                                   std::string("")})
    EXPECT_FALSE(IsWebMailServiceHost(other)) << other;
}

}  // namespace

