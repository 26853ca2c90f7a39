// The server-address syntax of an account.
#include <gtest/gtest.h>

#include "mainwindow/BuildConfig.h"
#include "transfer/ServerAddress.h"

namespace {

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
    if (!r) continue;
    EXPECT_EQ(r->Host, c.host) << c.text;
    EXPECT_EQ(r->Port, c.port) << c.text;
  }
}

TEST(ServerAddress, WebMailAndProxyForms) {
  const std::string host = WebMailHost;
  std::string upper = host;
  for (char& ch : upper) ch = char(std::toupper(static_cast<unsigned char>(ch)));
  EXPECT_TRUE(IsWebMailForm(host));
  EXPECT_TRUE(IsWebMailForm(upper));                 // any case
  EXPECT_FALSE(IsWebMailForm(host + ":8080"));       // with a port it is a POP3 address
  EXPECT_TRUE(IsWebMailForm("p@proxy.example.com"));
  EXPECT_TRUE(IsWebMailForm("P@proxy.example.com:3128"));
  EXPECT_FALSE(IsWebMailForm("pop.example.com"));

  auto direct = WebMailServerOf(upper);
  ASSERT_TRUE(direct);
  EXPECT_EQ(direct->Host, host);
  EXPECT_EQ(direct->Port, 80);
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

}  // namespace
